#version 450
// Triangles from a storage buffer of (x, y, z, 1) clip positions and (r, g, b, a) colours.
struct Corner { vec4 position; vec4 color; };
layout(std430, binding = 0) readonly buffer Corners { Corner corners[]; };
layout(location = 0) out vec4 color;
void main() {
    gl_Position = corners[gl_VertexIndex].position;
    color = corners[gl_VertexIndex].color;
}
