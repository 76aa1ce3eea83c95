// Small helpers for tests that build and look at screens.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "core/terminal_screen.h"

namespace plumvane {

TerminalScreen screenOfSize(std::int64_t columns, std::int64_t rows);

// The grid's row texts, top first, trailing blanks trimmed (as plumvane-dump prints them).
std::vector<std::string> rowTexts(const TerminalScreen& screen);

// The bytes an escaped text stands for (the notation of plumvane-dump --text); throws
// std::invalid_argument for a malformed escape, which fails the test that wrote it.
std::string bytesOf(std::string_view escaped);

// The cursor as a position, so tests compare it in one expectation.
Position cursorOf(const TerminalScreen& screen);
void PrintTo(const Position& position, std::ostream* out);

// Feeds an escaped text in one feed call and returns what feed reported.
bool feedEscaped(TerminalScreen& screen, std::string_view escaped);

}  // namespace plumvane
