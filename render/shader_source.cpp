#include "render/shader_source.h"

#include "render/palette.h"

namespace plumvane {

namespace {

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

constexpr char fragmentBody[] = R"(
// 0xRRGGBB (sRGB) to linear light.
vec3 terminalRGB(uint rgb) {
    vec3 c = vec3(uvec3(rgb >> 16u, rgb >> 8u, rgb) & 255u) / 255.0;
    return mix(pow((c + 0.055) / 1.055, vec3(2.4)), c / 12.92, lessThanEqual(c, vec3(0.04045)));
}

vec3 srgbEncoded(vec3 linear) {
    return mix(1.055 * pow(linear, vec3(1.0 / 2.4)) - 0.055, linear * 12.92,
               lessThanEqual(linear, vec3(0.0031308)));
}

vec4 terminalFragment(uvec2 pixel) {
    uvec2 cell = pixel / grid.zw;
    if (cell.x >= grid.x || cell.y >= grid.y) return vec4(terminalRGB(marginColor), 1.0);
    uvec4 record = texelFetch(cells, int(cell.y * grid.x + cell.x));
    uvec2 inGlyph = pixel % grid.zw;
    float ink = float(texelFetch(atlas, int(record.x + inGlyph.y * grid.z + inGlyph.x)).r) / 255.0;
    vec3 background = terminalRGB(record.z);
    vec3 foreground = terminalRGB(record.y);
    return vec4(background + (foreground - background) * ink, 1.0);
}

void main() {
    vec4 linear = terminalFragment(uvec2(gl_FragCoord.xy));
    fragmentColor = vec4(srgbEncoded(linear.rgb), linear.a);
}
)";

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
