#pragma once

#include <chrono>

namespace zentrana {

// How a discovery pass learns that it has to end early: the thread was told to terminate or the
// service is stopping. Every network wait of a pass goes through it.
class TAXLPassControl {
  public:
    virtual ~TAXLPassControl() = default;

    virtual bool StopRequested() const = 0;
    // Sleeps for the duration unless a stop is requested first; false when it was cut short.
    virtual bool WaitUnlessStopped(std::chrono::milliseconds duration) = 0;
};

}  // namespace zentrana
