// spawnOnPty: the one place that creates a child process. It starts a shell on a new
// pseudo-terminal with the terminal's own environment and hands back the controller side.
// Event sources, buffering and signals on close belong to ShellSession, its only caller.
#pragma once

#include <cstdint>

namespace plumvane {

// The child environment: every entry of `parent` except TERM=... and COLORTERM=..., in order,
// then "TERM=xterm-256color" and "COLORTERM=truecolor", then a null pointer. The array is
// allocated with malloc and holds pointers only (into `parent` and to constant strings); the
// caller frees it with free. Returns nullptr with errno set when it cannot be allocated.
[[nodiscard]] char** childEnvironment(char* const* parent);

// Runs `path` with the single argument `argv0` on a new pseudo-terminal of columns x rows.
// Returns the child's process id and stores the close-on-exec, non-blocking controller
// descriptor in `master`; returns -1 with errno on failure, leaving nothing behind. A path that
// cannot be executed is not a failure here: the child exits with status 127.
[[nodiscard]] int spawnOnPty(
    const char* path, const char* argv0, int& master, std::uint16_t columns, std::uint16_t rows);

}  // namespace plumvane
