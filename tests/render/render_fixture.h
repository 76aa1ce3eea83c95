// Shared set-up for the renderer tests: one QGuiApplication for the process, the test font, and
// small screen builders.
#pragma once

#include <QFont>
#include <cstdint>
#include <memory>
#include <string_view>

#include "core/terminal_screen.h"
#include "render/terminal_renderer.h"

namespace plumvane {

// Creates the process's QGuiApplication (after configureOpenGL) on first use.
void ensureGuiApplication();

// DejaVu Sans Mono, which the dependency installer provides.
QFont testFont(double points = 12);

// A renderer for the test font; fails the calling test (and returns null) when the GL set-up
// cannot be had.
std::shared_ptr<TerminalRenderer> makeRenderer(const QFont& font);

// Writes one-byte texts into a grid row, starting at `column`, with the given colours.
void writeCells(TerminalScreen& screen,
                std::int64_t row,
                std::int64_t column,
                std::string_view ascii,
                Color foreground = Color::defaultForeground(),
                Color background = Color::defaultBackground());

}  // namespace plumvane
