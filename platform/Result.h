#pragma once
// The outcome of a platform call: success (with the call's value), or the error number that the
// system gave for the failure. Callers learn why a call failed from here, never from errno, which
// any later call (a destructor's close, an allocation) may have changed.

#include <cerrno>
#include <utility>

namespace platform {

// Success, or the error number of a failure.
class [[nodiscard]] Status {
  public:
    constexpr Status() = default;
    // A failure with the given error number. 0 is taken as EIO, since a failure must never read
    // as success, whatever the system left in errno.
    static constexpr Status Failure(int error) { return Status(error != 0 ? error : EIO); }
    // A failure with what errno holds now: for the line right after the failed system call.
    static Status FromErrno() { return Failure(errno); }

    constexpr bool Ok() const { return error == 0; }
    constexpr explicit operator bool() const { return Ok(); }
    // 0 for success.
    constexpr int Error() const { return error; }

  private:
    constexpr explicit Status(int number) : error(number) {}

    int error = 0;
};

// A value on success, or the error number of a failure. A failure still holds a value, the one
// it was made with: for a file handle that is kInvalidFile, so that code which keeps the value
// either way holds no handle it must close.
template <typename T>
class [[nodiscard]] Result {
  public:
    // Success with its value.
    Result(T value) : value(std::move(value)) {}
    Result(Status failure, T placeholder) : value(std::move(placeholder)), status(failure) {}
    static Result Failure(int error, T placeholder = T{}) {
        return Result(Status::Failure(error), std::move(placeholder));
    }
    static Result FromErrno(T placeholder = T{}) {
        return Result(Status::FromErrno(), std::move(placeholder));
    }

    bool Ok() const { return status.Ok(); }
    explicit operator bool() const { return Ok(); }
    int Error() const { return status.Error(); }
    Status AsStatus() const { return status; }

    // The value of a success; of a failure, the placeholder it was made with.
    const T& Value() const& { return value; }
    T& Value() & { return value; }
    T&& Value() && { return std::move(value); }
    const T& operator*() const& { return value; }
    const T* operator->() const { return &value; }

  private:
    T value;
    Status status;
};

}  // namespace platform
