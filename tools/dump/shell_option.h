// The session's options of plumvane-dump: --shell runs a real shell on a pseudo-terminal and
// feeds its output to the screen; --send and --send-file give it input; --timeout bounds the
// wait. Registered in the option table of plumvane_dump.cpp.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "tools/dump/dump_options.h"

namespace plumvane {

// Exit status of plumvane-dump when a shell did not exit within --timeout.
inline constexpr int shellTimeoutStatus = 3;

std::optional<std::string> shellOption(std::string_view value, DumpPlan& plan);
std::optional<std::string> sendOption(std::string_view value, DumpPlan& plan);
std::optional<std::string> sendFileOption(std::string_view value, DumpPlan& plan);
std::optional<std::string> timeoutOption(std::string_view value, DumpPlan& plan);

}  // namespace plumvane
