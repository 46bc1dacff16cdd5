#version 450
layout(local_size_x = 64) in;
layout(set = 0, binding = 0) readonly buffer Input { uint inputs[]; };
layout(set = 0, binding = 1) writeonly buffer Output { uint outputs[]; };
layout(set = 0, binding = 2) uniform Parameters { uint multiplier; uint count; };
layout(push_constant) uniform Constants { uint offset; };
void main() {
    uint index = gl_GlobalInvocationID.x;
    if (index >= count) {
        return;
    }
    outputs[index] = (inputs[index] * multiplier + offset) ^ (index << 7);
}
