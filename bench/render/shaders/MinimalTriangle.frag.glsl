#version 450
layout(location = 0) out vec4 fragColor;
void main()
{
    fragColor = vec4(0.25, 0.5, 0.75, 1.0);
}
