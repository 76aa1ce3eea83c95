// plumvane-dump's drawing options: after the operations, the screen is drawn by the real
// renderer into an offscreen framebuffer and written as an 8-bit RGB PNG.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "tools/dump/dump_options.h"

namespace plumvane {

std::optional<std::string> pngOption(std::string_view value, DumpPlan& plan);
std::optional<std::string> pngSizeOption(std::string_view value, DumpPlan& plan);
std::optional<std::string> scaleOption(std::string_view value, DumpPlan& plan);
std::optional<std::string> scrollOption(std::string_view value, DumpPlan& plan);
std::optional<std::string> selectOption(std::string_view value, DumpPlan& plan);

// Draws and writes the PNG when --png was given; runs after every operation. Needs a display
// (or Xvfb) for the OpenGL context and a QGuiApplication, which it creates itself.
std::optional<std::string> writeRequestedPng(DumpContext& context);

}  // namespace plumvane
