#pragma once

// The classes of this layer, declared for headers that only name them.

namespace platform::gpu {

class Buffer;
class CommandBuffer;
class CommandQueue;
class ComputePipeline;
class DepthStencilState;
class Device;
class Drawable;
class FrameSlots;
class GraphicsPipeline;
class PipelineCache;
class RenderCommandEncoder;
class Sampler;
class ShaderModule;
class Swapchain;
class Texture;
struct RenderPassDescriptor;

} // namespace platform::gpu
