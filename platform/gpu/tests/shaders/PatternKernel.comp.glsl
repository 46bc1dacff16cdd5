#version 450
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;
layout(set = 0, binding = 0, rgba8) uniform writeonly image2DArray target;
void main() {
    ivec3 texel = ivec3(gl_GlobalInvocationID);
    if (any(greaterThanEqual(texel, imageSize(target)))) {
        return;
    }
    vec4 value = vec4(texel.x, texel.y, texel.z * 40 + 5, 255) / 255.0;
    imageStore(target, texel, value);
}
