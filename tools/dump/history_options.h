// plumvane-dump's history options: resizing with a scrolled-back top row, the rows shown at a
// scroll offset, and the selection queries (row width, word, copied text).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "tools/dump/dump_options.h"

namespace plumvane {

std::optional<std::string> resizeOption(std::string_view value, DumpPlan& plan);
std::optional<std::string> visibleOption(std::string_view value, DumpPlan& plan);
std::optional<std::string> queryWidthOption(std::string_view value, DumpPlan& plan);
std::optional<std::string> queryWordOption(std::string_view value, DumpPlan& plan);
std::optional<std::string> queryTextOption(std::string_view value, DumpPlan& plan);

// The text dump's rows when --visible was given: one line per row of visibleRows, else none.
std::optional<std::string> visibleRowsText(const DumpContext& context);
// Adds "topRow" (after --resize) and "visible" (with --visible) to a JSON dump.
void addHistoryJson(std::string& json, const DumpContext& context);

}  // namespace plumvane
