#pragma once

namespace zentrana::bench {

// Lifts this process's soft limit of open files to its hard limit, for benchmarks that hold
// many sockets at once; the limit stays as it was when it cannot be changed.
void RaiseOpenFileLimit();

}  // namespace zentrana::bench
