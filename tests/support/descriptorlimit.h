#pragma once

#include <sys/resource.h>

#include <cstddef>

namespace zentrana::test {

// A test that opens hundreds of connections needs more descriptors than the usual soft limit of
// 1024; running out would fail the test rather than the program under test.
inline void RaiseDescriptorLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// The soft limit of descriptors of this process; 0 when unknown.
inline std::size_t DescriptorLimit() {
    rlimit limit{};
    return ::getrlimit(RLIMIT_NOFILE, &limit) == 0 ? limit.rlim_cur : 0;
}

}  // namespace zentrana::test
