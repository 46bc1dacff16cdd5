#version 450
layout(local_size_x = 16) in;
layout(set = 0, binding = 0) uniform texture2D source;
layout(set = 0, binding = 1) uniform sampler nearest;
layout(set = 0, binding = 2) uniform sampler2D combined;
layout(set = 0, binding = 3) writeonly buffer Output { vec4 samples[]; };
void main() {
    uint index = gl_GlobalInvocationID.x;
    vec2 uv = (vec2(index % 4u, index / 4u) + 0.5) / 4.0;
    samples[index] = textureLod(sampler2D(source, nearest), uv, 0.0);
    samples[index + 16u] = textureLod(combined, uv, 0.0);
}
