#version 450
// One triangle that covers the frame; v = 0 is the layer's top row.
layout(location = 0) out vec2 layerUV;
void main()
{
    vec2 corner = vec2(float((gl_VertexIndex << 1) & 2), float(gl_VertexIndex & 2));
    layerUV = vec2(corner.x, corner.y);
    gl_Position = vec4(corner.x * 2.0 - 1.0, 1.0 - corner.y * 2.0, 0.0, 1.0);
}
