#include "session/posix_error.h"

#include <cerrno>
#include <cstring>

namespace plumvane {

PosixError PosixError::fromErrno() { return fromCode(errno); }

PosixError PosixError::fromCode(int code) {
    // glibc names every error it knows; anything else (0, negative, out of range) is not an
    // error a caller could act on or describe.
    const bool known = code > 0 && strerrorname_np(code) != nullptr;
    return PosixError{known ? code : EIO};
}

std::string PosixError::description() const { return std::strerror(code); }

}  // namespace plumvane
