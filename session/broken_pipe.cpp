/*
 * Sets the SIGPIPE disposition to ignore, which covers all threads of the process.
 */
#include "session/broken_pipe.h"

#include <csignal>

namespace plumvane {

void ignoreBrokenPipe() { (void)std::signal(SIGPIPE, SIG_IGN); }

}  // namespace plumvane
