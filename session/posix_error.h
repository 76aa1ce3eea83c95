// PosixError and PosixResult: how a failed POSIX call crosses a constructor as a value. Nothing in
// the session throws; callers test the result and log the error's description.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace plumvane {

struct PosixError {
    int code = 0;

    // The current errno; a value that names no known error becomes EIO, so callers can always
    // print a meaningful description.
    [[nodiscard]] static PosixError fromErrno();
    [[nodiscard]] static PosixError fromCode(int code);

    [[nodiscard]] std::string description() const;
    bool operator==(const PosixError&) const = default;
};

// A value or the POSIX error that prevented it.
template <typename T>
class [[nodiscard]] PosixResult {
public:
    PosixResult(T value) : state_(std::move(value)) {}
    PosixResult(PosixError error) : state_(error) {}

    bool ok() const { return std::holds_alternative<T>(state_); }
    explicit operator bool() const { return ok(); }

    T& value() { return std::get<T>(state_); }
    const T& value() const { return std::get<T>(state_); }
    T& operator*() { return value(); }
    T* operator->() { return &value(); }

    PosixError error() const { return ok() ? PosixError{} : std::get<PosixError>(state_); }

private:
    std::variant<T, PosixError> state_;
};

}  // namespace plumvane
