/*
 * Raises the process's soft open-file limit to its hard limit, ignoring any failure.
 */
#include "bench/openfilelimit.h"

#include <sys/resource.h>

namespace zentrana::bench {

void RaiseOpenFileLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

}  // namespace zentrana::bench
