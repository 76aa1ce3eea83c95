/*
 * Supplies the GLSL text of both stages. The vertex text is one constant, while the fragment text
 * is joined from a head, a generated margin colour and a body. Each is built on the first call and
 * kept in a function-local static, so the returned references stay valid until static destruction.
 */
#include "render/shader_source.h"

#include "render/palette.h"

namespace plumvane {

namespace {

// The text starts right after the opening parenthesis, so that #version is its first line.
constexpr char vertexSource[] = R"(#version 330 core
// One triangle that covers the whole target: (-1,-1), (3,-1), (-1,3); the parts outside the
// viewport are clipped, so every pixel is shaded exactly once and no vertex buffer is needed.
vec4 terminalVertex(int vertexIndex) {
    return vec4(vertexIndex == 1 ? 3.0 : -1.0, vertexIndex == 2 ? 3.0 : -1.0, 0.0, 1.0);
}

void main() { gl_Position = terminalVertex(gl_VertexID); }
)";

// The widget's framebuffer is plain 8-bit RGBA that the compositor shows as sRGB, so the shader
// mixes in linear light and encodes sRGB itself; GL_FRAMEBUFFER_SRGB stays off.
constexpr char fragmentHead[] = R"(#version 330 core
// Pixel coordinates with the origin at the top left, as rows are numbered.
layout(origin_upper_left) in vec4 gl_FragCoord;

uniform usamplerBuffer cells;
uniform usamplerBuffer atlas;
uniform uvec4 grid;

out vec4 fragmentColor;
)";

// Uses marginColor, which is declared only in the assembled source. With 80 columns and 8 x 16
// glyphs, pixel (17, 35) lies in cell (2, 2), so it reads record 2 * 80 + 2 = 162 and the coverage
// texel at that record's glyph offset + 3 * 8 + 1 = 25.
constexpr char fragmentBody[] = R"(
// 0xRRGGBB as stored: sRGB components, 0 to 1.
vec3 terminalSRGB(uint rgb) {
    return vec3(uvec3(rgb >> 16u, rgb >> 8u, rgb) & 255u) / 255.0;
}

// 0xRRGGBB (sRGB) to linear light.
vec3 terminalRGB(uint rgb) {
    vec3 c = terminalSRGB(rgb);
    return mix(pow((c + 0.055) / 1.055, vec3(2.4)), c / 12.92, lessThanEqual(c, vec3(0.04045)));
}

vec3 srgbEncoded(vec3 linear) {
    return mix(1.055 * pow(linear, vec3(1.0 / 2.4)) - 0.055, linear * 12.92,
               lessThanEqual(linear, vec3(0.0031308)));
}

// The pixel's colour, sRGB-encoded for the target. Only pixels on the edge of a glyph mix two
// colours, in linear light; a pixel with no ink or full ink is one colour as stored, which is
// what encoding its linear form again gives to well within a step of the 8-bit target. Nearly
// every pixel is one of those, and a software rasteriser then skips all the powers.
vec4 terminalFragment(uvec2 pixel) {
    uvec2 cell = pixel / grid.zw;
    if (cell.x >= grid.x || cell.y >= grid.y) return vec4(terminalSRGB(marginColor), 1.0);
    uvec4 record = texelFetch(cells, int(cell.y * grid.x + cell.x));
    uvec2 inGlyph = pixel % grid.zw;
    uint coverage = texelFetch(atlas, int(record.x + inGlyph.y * grid.z + inGlyph.x)).r;
    if (coverage == 0u) return vec4(terminalSRGB(record.z), 1.0);
    if (coverage == 255u) return vec4(terminalSRGB(record.y), 1.0);
    float ink = float(coverage) / 255.0;
    vec3 background = terminalRGB(record.z);
    vec3 foreground = terminalRGB(record.y);
    return vec4(srgbEncoded(background + (foreground - background) * ink), 1.0);
}

void main() { fragmentColor = terminalFragment(uvec2(gl_FragCoord.xy)); }
)";

// The order matters: #version must precede all other code, and the constant must precede the body
// that uses it. The colour is written in decimal, so 0x102030 becomes 1056816u; the suffix is
// needed because GLSL 3.30 has no implicit int to uint conversion.
QByteArray assembleFragment() {
    QByteArray source(fragmentHead);
    source += "const uint marginColor = " + QByteArray::number(defaultBackgroundRGB) + "u;\n";
    source += fragmentBody;
    return source;
}

}  // namespace

const QByteArray& vertexShaderSource() {
    static const QByteArray source(vertexSource);
    return source;
}

const QByteArray& fragmentShaderSource() {
    static const QByteArray source = assembleFragment();
    return source;
}

}  // namespace plumvane
