/*
 * Turns a list of resource bindings into the two Vulkan layouts a pipeline needs: a
 * push-descriptor set layout with one binding per resource, and a pipeline layout over that single
 * set with an optional push-constant range. A fixed table gives each binding kind its descriptor
 * type and whether it reads a buffer, a texture or a sampler; makeResourceLayout uses it to choose
 * descriptor types, and factsOf hands it to other code. The push-constant size and index
 * uniqueness are checked before any Vulkan object exists, so only the pipeline layout step has
 * something to undo when it fails.
 */
#include "ResourceLayout.h"

#include "VulkanFormats.h"

#include <set>
#include <vector>

namespace platform::gpu {

namespace {

// Six binding kinds, each with its descriptor type and then the reads-buffer, reads-texture and
// reads-sampler flags in the order of BindingKindFacts.
constexpr Translation<BindingKind, BindingKindFacts, 6> kinds{
    {
        {BindingKind::uniformBuffer, {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, true, false, false}},
        {BindingKind::storageBuffer, {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, true, false, false}},
        {BindingKind::sampledTexture, {VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, false, true, false}},
        {BindingKind::storageTexture, {VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, false, true, false}},
        {BindingKind::sampler, {VK_DESCRIPTOR_TYPE_SAMPLER, false, false, true}},
        {BindingKind::textureWithSampler,
         {VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, false, true, true}},
    },
    {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, true, false, false}};

} // namespace

BindingKindFacts factsOf(BindingKind kind)
{
    // Looks the kind up in the table above.
    return kinds(kind);
}

std::optional<ResourceLayout> makeResourceLayout(VkDevice device,
                                                 const VkPhysicalDeviceLimits& limits,
                                                 std::span<const ResourceBinding> bindings,
                                                 VkShaderStageFlags stages,
                                                 std::uint32_t pushConstantLength)
{
    // Push-constant sizes must be whole 4-byte words within the device limit: with a limit of 128,
    // 20 passes, while 18 and 132 both fail.
    if (pushConstantLength % 4 != 0 || pushConstantLength > limits.maxPushConstantsSize) {
        return std::nullopt;
    }
    // Indices already used; a repeated index, as in bindings 0, 1, 1, fails the insert at the
    // second 1 and rejects the whole layout.
    std::set<std::uint32_t> indices;
    std::vector<VkDescriptorSetLayoutBinding> layoutBindings;
    for (const ResourceBinding& binding : bindings) {
        if (!indices.insert(binding.index).second) {
            return std::nullopt;
        }
        VkDescriptorSetLayoutBinding layoutBinding{};
        layoutBinding.binding = binding.index;
        layoutBinding.descriptorType = factsOf(binding.kind).descriptorType;
        // Each binding holds a single descriptor and is visible to the same stages as every other
        // binding.
        layoutBinding.descriptorCount = 1;
        layoutBinding.stageFlags = stages;
        layoutBindings.push_back(layoutBinding);
    }

    ResourceLayout layout;
    VkDescriptorSetLayoutCreateInfo setInfo{};
    setInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
    // With the push-descriptor flag, the set is filled by pushing descriptors while commands are
    // recorded, not by allocating sets from a pool.
    setInfo.flags = VK_DESCRIPTOR_SET_LAYOUT_CREATE_PUSH_DESCRIPTOR_BIT_KHR;
    setInfo.bindingCount = static_cast<std::uint32_t>(layoutBindings.size());
    setInfo.pBindings = layoutBindings.data();
    if (vkCreateDescriptorSetLayout(device, &setInfo, nullptr, &layout.setLayout) != VK_SUCCESS) {
        return std::nullopt;
    }

    VkPushConstantRange pushConstants{};
    pushConstants.stageFlags = stages;
    pushConstants.offset = 0;
    pushConstants.size = pushConstantLength;
    VkPipelineLayoutCreateInfo pipelineInfo{};
    pipelineInfo.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
    pipelineInfo.setLayoutCount = 1;
    pipelineInfo.pSetLayouts = &layout.setLayout;
    // Vulkan does not accept a zero-size range, so with no push constants the range is left out
    // entirely.
    pipelineInfo.pushConstantRangeCount = pushConstantLength > 0 ? 1 : 0;
    pipelineInfo.pPushConstantRanges = &pushConstants;
    if (vkCreatePipelineLayout(device, &pipelineInfo, nullptr, &layout.pipelineLayout) !=
        VK_SUCCESS) {
        // The set layout was already made; destroying it here means a failed call leaves nothing
        // behind.
        vkDestroyDescriptorSetLayout(device, layout.setLayout, nullptr);
        return std::nullopt;
    }
    // The caller now owns both handles; nothing in this function destroys them after success.
    return layout;
}

} // namespace platform::gpu
