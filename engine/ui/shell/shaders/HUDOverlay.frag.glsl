#version 450
// The layer is premultiplied already.
layout(location = 0) in vec2 layerUV;
layout(location = 0) out vec4 color;
layout(set = 0, binding = 0) uniform sampler2D layer;
void main()
{
    color = texture(layer, layerUV);
}
