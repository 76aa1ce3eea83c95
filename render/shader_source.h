// The GLSL program that turns cell records and atlas bytes into pixels.
#pragma once

#include <QByteArray>

namespace plumvane {

// Texture units of the two buffers the fragment stage reads.
inline constexpr int cellRecordsUnit = 0;
inline constexpr int atlasUnit = 1;

// Both stages for GLSL 3.30 core, assembled once. The vertex stage needs no inputs; the fragment
// stage reads the uniforms "cells" (usamplerBuffer, RGBA32UI: glyph offset, fg, bg, 0), "atlas"
// (usamplerBuffer, R8UI coverage) and "grid" (uvec4: columns, rows, glyph width, glyph height).
const QByteArray& vertexShaderSource();
const QByteArray& fragmentShaderSource();

}  // namespace plumvane
