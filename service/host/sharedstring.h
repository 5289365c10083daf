#pragma once

#include <mutex>
#include <string>

namespace zentrana {

// A text setting that command threads replace as a whole while worker threads read it.
class SharedString {
  public:
    SharedString() = default;
    explicit SharedString(std::string value) : value_(std::move(value)) {}

    std::string get() const {
        std::lock_guard lock(mutex_);
        return value_;
    }
    void set(std::string value) {
        std::lock_guard lock(mutex_);
        value_ = std::move(value);
    }
    SharedString& operator=(std::string value) {
        set(std::move(value));
        return *this;
    }
    operator std::string() const { return get(); }

  private:
    mutable std::mutex mutex_;
    std::string value_;
};

}  // namespace zentrana
