#version 450
layout(local_size_x = 1) in;
layout(set = 0, binding = 0) buffer Output { uint values[]; };
void main() {
#if defined(WRITE_SEVEN)
    values[0] = 7u;
#elif defined(WRITE_VALUE)
    values[0] = WRITE_VALUE;
#else
#error no variant selected
#endif
}
