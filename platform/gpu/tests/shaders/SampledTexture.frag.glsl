#version 450
// The texture sampled at the triangle's own texture coordinates.
layout(binding = 1) uniform texture2D source;
layout(binding = 2) uniform sampler nearest;
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 fragColor;
void main() { fragColor = texture(sampler2D(source, nearest), uv); }
