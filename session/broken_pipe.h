// The application's own SIGPIPE policy. Children get the default disposition back before they
// start, so this never reaches a shell.
#pragma once

namespace plumvane {

// Ignores SIGPIPE in this process: a pipe whose reader goes away (a clipboard transfer to a
// program that quit) must fail the write with EPIPE, not end the terminal and all its shells.
void ignoreBrokenPipe();

}  // namespace plumvane
