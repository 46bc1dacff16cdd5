#version 450
// One triangle over the whole target, with texture coordinates that cover it once.
layout(location = 0) out vec2 uv;
void main() {
    vec2 corner = vec2[3](vec2(-1, -1), vec2(3, -1), vec2(-1, 3))[gl_VertexIndex];
    gl_Position = vec4(corner, 0, 1);
    uv = vec2(corner.x * 0.5 + 0.5, 0.5 - corner.y * 0.5);
}
