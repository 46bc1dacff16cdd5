/*
 * Opens the platform's Vulkan device in two steps, an instance and then a logical device on the
 * first physical device, which together require Vulkan 1.3, dynamic rendering, synchronization2
 * and push descriptors. makeSystemDefault returns null along with a reason when either step fails.
 * Validation messages reach the caller's handler through MessageSink. The device's identity and
 * pipeline cache header are built from its reported properties. All queue access is serialized on
 * one mutex, and the factory methods turn objects whose Vulkan handles stayed null into null
 * results.
 */
#include "platform/gpu/Device.h"

#include "platform/gpu/Buffer.h"
#include "platform/gpu/CommandQueue.h"
#include "platform/gpu/ComputePipeline.h"
#include "platform/gpu/Sampler.h"
#include "platform/gpu/ShaderModule.h"
#include "platform/gpu/Texture.h"

#include "DeviceVulkan.h"
#include "VulkanObjects.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <type_traits>
#include <utility>

namespace platform::gpu {

namespace {

constexpr const char* validationLayerName = "VK_LAYER_KHRONOS_validation";

// Compares names by text, because each extensionName is a fixed-size, null-terminated array.
bool hasExtension(const std::vector<VkExtensionProperties>& available, std::string_view name)
{
    return std::any_of(
        available.begin(), available.end(),
        [&](const VkExtensionProperties& extension) { return name == extension.extensionName; });
}

// Passing a layer name lists the extensions that layer provides, while null lists those of the
// loader and drivers; an empty list stands for a failed query.
std::vector<VkExtensionProperties> instanceExtensions(const char* layer)
{
    std::uint32_t count = 0;
    if (vkEnumerateInstanceExtensionProperties(layer, &count, nullptr) != VK_SUCCESS) {
        return {};
    }
    std::vector<VkExtensionProperties> extensions(count);
    if (vkEnumerateInstanceExtensionProperties(layer, &count, extensions.data()) != VK_SUCCESS) {
        return {};
    }
    extensions.resize(count);
    return extensions;
}

// A failed enumeration counts as the layer being absent.
bool isLayerInstalled(std::string_view name)
{
    std::uint32_t count = 0;
    if (vkEnumerateInstanceLayerProperties(&count, nullptr) != VK_SUCCESS) {
        return false;
    }
    std::vector<VkLayerProperties> layers(count);
    if (vkEnumerateInstanceLayerProperties(&count, layers.data()) != VK_SUCCESS) {
        return false;
    }
    layers.resize(count);
    return std::any_of(layers.begin(), layers.end(),
                       [&](const VkLayerProperties& layer) { return name == layer.layerName; });
}

// What a physical device reports through query (its properties or its features) for the core
// record and one extension record chained to it.
template <class Core, class Extension, class Query>
std::pair<Core, Extension> queryChain(VkPhysicalDevice device, Query query,
                                      VkStructureType coreType, VkStructureType extensionType)
{
    // The records are value-initialized, so every field the driver leaves alone stays zero.
    std::pair<Core, Extension> records{};
    records.second.sType = extensionType;
    records.first.sType = coreType;
    // The extension record is chained after the core one so a single query fills both.
    records.first.pNext = &records.second;
    query(device, &records.first);
    // Cleared because the pair is returned by value, and the pointer would otherwise still point
    // into this function's local copy.
    records.first.pNext = nullptr;
    return records;
}

std::string versionText(std::uint32_t version)
{
    // Only the major and minor parts are shown; VK_API_VERSION_1_2 gives "1.2".
    return std::to_string(VK_API_VERSION_MAJOR(version)) + "." +
           std::to_string(VK_API_VERSION_MINOR(version));
}

// Every field of a pipeline cache header is written least significant byte first.
void appendLittleEndianWord(std::vector<std::byte>& bytes, std::uint32_t word)
{
    // Example: 0x01020304 is appended as the bytes 04, 03, 02, 01.
    for (int shift = 0; shift < 32; shift += 8) {
        bytes.push_back(static_cast<std::byte>((word >> shift) & 0xFFu));
    }
}

} // namespace

// Bridges Vulkan's C callback to the caller's handler; its heap address, held by the Device, is
// what the messenger passes back as userData.
struct Device::MessageSink {
    std::function<void(const ValidationMessage&)> handler;

    static VKAPI_ATTR VkBool32 VKAPI_CALL receive(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
                                                  VkDebugUtilsMessageTypeFlagsEXT,
                                                  const VkDebugUtilsMessengerCallbackDataEXT* data,
                                                  void* userData)
    {
        const auto* sink = static_cast<const MessageSink*>(userData);
        if (sink != nullptr && sink->handler && data != nullptr) {
            ValidationMessage message;
            // Only warning and error severities are requested, so anything without the error bit
            // is reported as a warning.
            message.severity = (severity & VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT) != 0
                                   ? ValidationSeverity::error
                                   : ValidationSeverity::warning;
            // A null message becomes empty text, so the handler always receives a valid string.
            message.text = data->pMessage != nullptr ? data->pMessage : "";
            sink->handler(message);
        }
        // Returning VK_FALSE lets the Vulkan call that raised the message go on.
        return VK_FALSE;
    }
};

Device::Device()
    : m_messageSink(std::make_unique<MessageSink>())
    , m_vulkan(std::make_unique<Vulkan>())
{
}

// Children go before their parents: the device first, after its queue has drained, then the
// messenger, then the instance. Each handle is checked because a failed setup can leave any of
// them null.
Device::~Device()
{
    const Vulkan& vulkan = *m_vulkan;
    if (vulkan.device != VK_NULL_HANDLE) {
        vkDeviceWaitIdle(vulkan.device);
        vkDestroyDevice(vulkan.device, nullptr);
    }
    if (vulkan.messenger != VK_NULL_HANDLE) {
        // The messenger comes from an extension, so its destroy function is looked up at run time;
        // when the lookup fails the messenger is not destroyed.
        const auto destroyMessenger = reinterpret_cast<PFN_vkDestroyDebugUtilsMessengerEXT>(
            vkGetInstanceProcAddr(vulkan.instance, "vkDestroyDebugUtilsMessengerEXT"));
        if (destroyMessenger != nullptr) {
            destroyMessenger(vulkan.instance, vulkan.messenger, nullptr);
        }
    }
    if (vulkan.instance != VK_NULL_HANDLE) {
        vkDestroyInstance(vulkan.instance, nullptr);
    }
}

std::shared_ptr<Device> Device::makeSystemDefault(const DeviceOptions& options,
                                                  std::string* whyUnavailable)
{
    std::shared_ptr<Device> device(new Device());
    std::string reason;
    // Short-circuits, so createDevice runs only on a working instance, and reason always holds the
    // message of whichever step failed.
    if (!device->createInstance(options, reason) || !device->createDevice(options, reason)) {
        if (whyUnavailable != nullptr) {
            *whyUnavailable = reason;
        }
        return nullptr;
    }
    return device;
}

bool Device::createInstance(const DeviceOptions& options, std::string& whyUnavailable)
{
    // Starts at 1.0, which a failed query would leave in the error text.
    std::uint32_t loaderVersion = VK_API_VERSION_1_0;
    if (vkEnumerateInstanceVersion(&loaderVersion) != VK_SUCCESS ||
        loaderVersion < VK_API_VERSION_1_3) {
        whyUnavailable =
            "the Vulkan loader offers version " + versionText(loaderVersion) + ", 1.3 is needed";
        return false;
    }

    std::vector<const char*> layers;
    std::vector<const char*> extensions;
    // Validation is turned on only when the options ask for it and the layer is actually
    // installed; otherwise the instance is made without it.
    const bool wantsValidation = options.validation == ValidationMode::whenInstalled &&
                                 isLayerInstalled(validationLayerName);
    if (wantsValidation) {
        const auto layerExtensions = instanceExtensions(validationLayerName);
        // The debug utils extension may come from the layer itself or from the loader, and without
        // it the layer is not enabled at all, so m_validationEnabled stays false.
        if (hasExtension(layerExtensions, VK_EXT_DEBUG_UTILS_EXTENSION_NAME) ||
            hasExtension(instanceExtensions(nullptr), VK_EXT_DEBUG_UTILS_EXTENSION_NAME)) {
            layers.push_back(validationLayerName);
            extensions.push_back(VK_EXT_DEBUG_UTILS_EXTENSION_NAME);
            m_validationEnabled = true;
        }
    }
    // Unlike validation, a missing extension the caller asked for stops instance creation.
    const auto available = instanceExtensions(nullptr);
    for (const std::string& name : options.instanceExtensions) {
        if (!hasExtension(available, name)) {
            whyUnavailable = "the Vulkan instance extension " + name + " is missing";
            return false;
        }
        // These pointers stay valid only while options lives, which covers this call.
        extensions.push_back(name.c_str());
    }

    VkApplicationInfo application{};
    application.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    application.pApplicationName = "Vollary";
    application.apiVersion = VK_API_VERSION_1_3;

    // Set before vkCreateInstance because the chained messenger can already call the handler while
    // the instance is being made.
    m_messageSink->handler = options.validationMessageHandler;
    VkDebugUtilsMessengerCreateInfoEXT messengerInfo{};
    messengerInfo.sType = VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT;
    messengerInfo.messageSeverity = VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT |
                                    VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
    // General messages are the loader's own (missing drivers, manifests it skipped): not
    // findings about this program's use of Vulkan, and silenced like the rest of the loader.
    messengerInfo.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT |
                                VK_DEBUG_UTILS_MESSAGE_TYPE_PERFORMANCE_BIT_EXT;
    messengerInfo.pfnUserCallback = &MessageSink::receive;
    // receive reads this pointer back as its userData.
    messengerInfo.pUserData = m_messageSink.get();

    // Turns on synchronization validation, so missing barriers and hazards between commands are
    // reported as well.
    const VkValidationFeatureEnableEXT enabledChecks[] = {
        VK_VALIDATION_FEATURE_ENABLE_SYNCHRONIZATION_VALIDATION_EXT};
    VkValidationFeaturesEXT validationFeatures{};
    validationFeatures.sType = VK_STRUCTURE_TYPE_VALIDATION_FEATURES_EXT;
    validationFeatures.enabledValidationFeatureCount = 1;
    validationFeatures.pEnabledValidationFeatures = enabledChecks;
    validationFeatures.pNext = &messengerInfo;

    VkInstanceCreateInfo instanceInfo{};
    instanceInfo.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    instanceInfo.pApplicationInfo = &application;
    instanceInfo.enabledLayerCount = static_cast<std::uint32_t>(layers.size());
    instanceInfo.ppEnabledLayerNames = layers.data();
    instanceInfo.enabledExtensionCount = static_cast<std::uint32_t>(extensions.size());
    instanceInfo.ppEnabledExtensionNames = extensions.data();
    // The messenger in the chain also hears what happens while the instance is made.
    if (m_validationEnabled) {
        instanceInfo.pNext = &validationFeatures;
    }

    // On failure the handle is reset to null so the destructor skips it.
    VkInstance& instance = m_vulkan->instance;
    const VkResult result = vkCreateInstance(&instanceInfo, nullptr, &instance);
    if (result != VK_SUCCESS) {
        instance = VK_NULL_HANDLE;
        whyUnavailable = "no Vulkan instance could be created (VkResult " +
                         std::to_string(static_cast<int>(result)) + ")";
        return false;
    }
    if (m_validationEnabled) {
        // The persistent messenger is made separately from the one chained into instance creation,
        // because that one only covers creating and destroying the instance.
        const auto createMessenger = reinterpret_cast<PFN_vkCreateDebugUtilsMessengerEXT>(
            vkGetInstanceProcAddr(instance, "vkCreateDebugUtilsMessengerEXT"));
        VkDebugUtilsMessengerEXT& messenger = m_vulkan->messenger;
        if (createMessenger == nullptr ||
            createMessenger(instance, &messengerInfo, nullptr, &messenger) != VK_SUCCESS) {
            // A failure here leaves the instance made; the destructor destroys it when the device
            // is dropped.
            messenger = VK_NULL_HANDLE;
            whyUnavailable = "the validation messenger could not be created";
            return false;
        }
    }
    return true;
}

// Lays out the same bytes a driver writes at the start of its pipeline cache data: header length,
// header version, vendor ID, device ID, then the cache UUID.
std::vector<std::byte> Device::pipelineCacheHeaderOf(const PipelineCacheOrigin& origin)
{
    std::vector<std::byte> header;
    // The header's own length in bytes: four 4-byte words plus the UUID.
    appendLittleEndianWord(header, 16 + VK_UUID_SIZE);
    appendLittleEndianWord(header, VK_PIPELINE_CACHE_HEADER_VERSION_ONE);
    appendLittleEndianWord(header, origin.vendorID);
    appendLittleEndianWord(header, origin.deviceID);
    const auto uuid = std::as_bytes(std::span(origin.pipelineCacheUUID));
    header.insert(header.end(), uuid.begin(), uuid.end());
    return header;
}

// The identity extends the cache header with the driver and API versions and the device name's
// characters, so a change to any of them yields different bytes.
void Device::recordIdentity(const PipelineCacheOrigin& origin, std::uint32_t driverVersion,
                            std::uint32_t apiVersion)
{
    m_pipelineCacheHeader = pipelineCacheHeaderOf(origin);
    // The copy is kept before the extra fields are appended, so m_pipelineCacheHeader stays the
    // bare header.
    m_identity = m_pipelineCacheHeader;
    appendLittleEndianWord(m_identity, driverVersion);
    appendLittleEndianWord(m_identity, apiVersion);
    const auto name = std::as_bytes(std::span(m_name));
    m_identity.insert(m_identity.end(), name.begin(), name.end());
}

bool Device::createDevice(const DeviceOptions& options, std::string& whyUnavailable)
{
    Vulkan& vulkan = *m_vulkan;
    std::uint32_t count = 0;
    // The first call only counts the devices; zero devices is treated the same as a failed call.
    if (vkEnumeratePhysicalDevices(vulkan.instance, &count, nullptr) != VK_SUCCESS || count == 0) {
        whyUnavailable = "the system has no Vulkan device";
        return false;
    }
    std::vector<VkPhysicalDevice> physicalDevices(count);
    const VkResult enumerated =
        vkEnumeratePhysicalDevices(vulkan.instance, &count, physicalDevices.data());
    // VK_INCOMPLETE is accepted because the devices that were written can still be used.
    if ((enumerated != VK_SUCCESS && enumerated != VK_INCOMPLETE) || count == 0) {
        whyUnavailable = "the system has no Vulkan device";
        return false;
    }
    // The first enumerated device is taken, with no ranking among several.
    vulkan.physicalDevice = physicalDevices.front();
    const VkPhysicalDevice physicalDevice = vulkan.physicalDevice;

    const auto [properties2, allocationProperties] =
        queryChain<VkPhysicalDeviceProperties2, VkPhysicalDeviceMaintenance3Properties>(
            physicalDevice, vkGetPhysicalDeviceProperties2,
            VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2,
            VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_MAINTENANCE_3_PROPERTIES);
    const VkPhysicalDeviceProperties& properties = properties2.properties;
    // Kept so makeBuffer can refuse lengths above the largest single allocation the device
    // reports.
    vulkan.maxAllocationSize = allocationProperties.maxMemoryAllocationSize;
    m_name = properties.deviceName;
    vulkan.limits = properties.limits;
    m_limits.minUniformBufferOffsetAlignment = properties.limits.minUniformBufferOffsetAlignment;
    PipelineCacheOrigin origin{properties.vendorID, properties.deviceID, {}};
    std::copy(std::begin(properties.pipelineCacheUUID), std::end(properties.pipelineCacheUUID),
              origin.pipelineCacheUUID.begin());
    // Recorded before the version check, so even a device that is then refused has its name and
    // identity filled in.
    recordIdentity(origin, properties.driverVersion, properties.apiVersion);
    if (properties.apiVersion < VK_API_VERSION_1_3) {
        whyUnavailable = "the device " + m_name + " offers Vulkan " +
                         versionText(properties.apiVersion) + ", 1.3 is needed";
        return false;
    }
    vkGetPhysicalDeviceMemoryProperties(physicalDevice, &vulkan.memoryProperties);

    std::uint32_t familyCount = 0;
    vkGetPhysicalDeviceQueueFamilyProperties(physicalDevice, &familyCount, nullptr);
    std::vector<VkQueueFamilyProperties> families(familyCount);
    vkGetPhysicalDeviceQueueFamilyProperties(physicalDevice, &familyCount, families.data());
    // One family must provide both graphics and compute, because a single queue serves all work.
    const VkQueueFlags wanted = VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_COMPUTE_BIT;
    const auto family = std::find_if(
        families.begin(), families.end(), [&](const VkQueueFamilyProperties& candidate) {
            return (candidate.queueFlags & wanted) == wanted && candidate.queueCount > 0;
        });
    if (family == families.end()) {
        whyUnavailable = "the device " + m_name + " has no graphics and compute queue";
        return false;
    }
    // The index of the first family that provides both, counted from the start of the list.
    vulkan.queueFamilyIndex = static_cast<std::uint32_t>(family - families.begin());

    std::uint32_t extensionCount = 0;
    vkEnumerateDeviceExtensionProperties(physicalDevice, nullptr, &extensionCount, nullptr);
    std::vector<VkExtensionProperties> available(extensionCount);
    vkEnumerateDeviceExtensionProperties(physicalDevice, nullptr, &extensionCount,
                                         available.data());
    // Push descriptors are always required; the caller's names are added after them, and each must
    // be present or opening fails.
    std::vector<const char*> extensions = {VK_KHR_PUSH_DESCRIPTOR_EXTENSION_NAME};
    for (const std::string& name : options.deviceExtensions) {
        extensions.push_back(name.c_str());
    }
    for (const char* name : extensions) {
        if (!hasExtension(available, name)) {
            whyUnavailable = "the device " + m_name + " lacks the extension " + name;
            return false;
        }
    }

    const auto [supported, supported13] =
        queryChain<VkPhysicalDeviceFeatures2, VkPhysicalDeviceVulkan13Features>(
            physicalDevice, vkGetPhysicalDeviceFeatures2,
            VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2,
            VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES);
    // Both features are required and always enabled; the rest are enabled only when the device
    // supports them.
    if (supported13.dynamicRendering != VK_TRUE || supported13.synchronization2 != VK_TRUE) {
        whyUnavailable = "the device " + m_name + " lacks dynamic rendering or synchronization2";
        return false;
    }

    VkPhysicalDeviceVulkan13Features enabled13{};
    enabled13.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES;
    enabled13.dynamicRendering = VK_TRUE;
    enabled13.synchronization2 = VK_TRUE;
    // Maintenance4 is passed through as the device reports it, enabled when supported and left off
    // otherwise.
    enabled13.maintenance4 = supported13.maintenance4;
    VkPhysicalDeviceFeatures2 enabled{};
    enabled.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2;
    enabled.pNext = &enabled13;
    // The flags record what was enabled, so samplers and pipelines can test them instead of
    // querying the device again.
    m_anisotropyEnabled = supported.features.samplerAnisotropy == VK_TRUE;
    enabled.features.samplerAnisotropy = supported.features.samplerAnisotropy;
    m_depthBiasClampEnabled = supported.features.depthBiasClamp == VK_TRUE;
    enabled.features.depthBiasClamp = supported.features.depthBiasClamp;
    // A limit of 1.0 means no anisotropy when the feature is off.
    m_maxSamplerAnisotropy = m_anisotropyEnabled ? vulkan.limits.maxSamplerAnisotropy : 1.0f;

    // One queue of the chosen family; the priority has no effect with a single queue, but it must
    // still be provided.
    const float priority = 1.0f;
    VkDeviceQueueCreateInfo queueInfo{};
    queueInfo.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO;
    queueInfo.queueFamilyIndex = vulkan.queueFamilyIndex;
    queueInfo.queueCount = 1;
    queueInfo.pQueuePriorities = &priority;

    VkDeviceCreateInfo deviceInfo{};
    deviceInfo.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
    deviceInfo.pNext = &enabled;
    deviceInfo.queueCreateInfoCount = 1;
    deviceInfo.pQueueCreateInfos = &queueInfo;
    deviceInfo.enabledExtensionCount = static_cast<std::uint32_t>(extensions.size());
    deviceInfo.ppEnabledExtensionNames = extensions.data();
    const VkResult result = vkCreateDevice(physicalDevice, &deviceInfo, nullptr, &vulkan.device);
    if (result != VK_SUCCESS) {
        vulkan.device = VK_NULL_HANDLE;
        whyUnavailable = "the device " + m_name + " could not be opened (VkResult " +
                         std::to_string(static_cast<int>(result)) + ")";
        return false;
    }
    vkGetDeviceQueue(vulkan.device, vulkan.queueFamilyIndex, 0, &vulkan.queue);
    // Extension commands are not exported by the loader, so the entry point is looked up on the
    // opened device.
    vulkan.pushDescriptorSet = reinterpret_cast<PFN_vkCmdPushDescriptorSetKHR>(
        vkGetDeviceProcAddr(vulkan.device, "vkCmdPushDescriptorSetKHR"));
    if (vulkan.pushDescriptorSet == nullptr) {
        whyUnavailable = "the device " + m_name + " does not provide push descriptors";
        return false;
    }
    return true;
}

// Returns the lowest memory type that is both allowed by the bitmask and has every required flag.
// Example: with allowedTypes 0b0110, type 0 is skipped as not allowed, and if type 1 lacks a
// required flag, type 2 is returned.
std::optional<std::uint32_t> Device::Vulkan::memoryTypeIndex(std::uint32_t allowedTypes,
                                                             VkMemoryPropertyFlags required) const
{
    for (std::uint32_t index = 0; index < memoryProperties.memoryTypeCount; ++index) {
        const bool allowed = (allowedTypes & (1u << index)) != 0;
        const VkMemoryPropertyFlags flags = memoryProperties.memoryTypes[index].propertyFlags;
        if (allowed && (flags & required) == required) {
            return index;
        }
    }
    return std::nullopt;
}

// Vulkan's handles are distinct pointer types on the 64-bit targets this layer is built for.
static_assert(!std::is_same_v<VkBuffer, VkImage>);

// Allocates memory of exactly the size the resource needs, in a type that meets required, and
// binds it at offset 0. The caller owns the returned memory; null means no suitable type, a failed
// allocation or a failed bind, and nothing is left allocated in any of those cases.
VkDeviceMemory Device::Vulkan::bindMemory(std::variant<VkBuffer, VkImage> resource,
                                          VkMemoryPropertyFlags required) const
{
    const VkBuffer* const buffer = std::get_if<VkBuffer>(&resource);
    VkMemoryRequirements requirements{};
    if (buffer != nullptr) {
        vkGetBufferMemoryRequirements(device, *buffer, &requirements);
    } else {
        vkGetImageMemoryRequirements(device, std::get<VkImage>(resource), &requirements);
    }
    const auto typeIndex = memoryTypeIndex(requirements.memoryTypeBits, required);
    if (!typeIndex) {
        return VK_NULL_HANDLE;
    }
    VkMemoryAllocateInfo allocation{};
    allocation.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    allocation.allocationSize = requirements.size;
    allocation.memoryTypeIndex = *typeIndex;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    if (vkAllocateMemory(device, &allocation, nullptr, &memory) != VK_SUCCESS) {
        return VK_NULL_HANDLE;
    }
    const VkResult bound = buffer != nullptr
                               ? vkBindBufferMemory(device, *buffer, memory, 0)
                               : vkBindImageMemory(device, std::get<VkImage>(resource), memory, 0);
    // Frees the allocation on a failed bind so that nothing leaks when null is returned.
    if (bound != VK_SUCCESS) {
        vkFreeMemory(device, memory, nullptr);
        return VK_NULL_HANDLE;
    }
    return memory;
}

// Vulkan requires access to a queue to be externally synchronized, so submissions, presents and
// idle waits from any thread take the same mutex.
VkResult Device::Vulkan::submit(const VkSubmitInfo2& submitInfo, VkFence fence)
{
    const std::lock_guard lock(queueMutex);
    return vkQueueSubmit2(queue, 1, &submitInfo, fence);
}

VkResult Device::Vulkan::present(const VkPresentInfoKHR& presentInfo)
{
    const std::lock_guard lock(queueMutex);
    return vkQueuePresentKHR(queue, &presentInfo);
}

void Device::Vulkan::waitUntilIdle()
{
    // vkDeviceWaitIdle also needs every queue of the device synchronized, so it holds the queue
    // mutex while it waits.
    const std::lock_guard lock(queueMutex);
    vkDeviceWaitIdle(device);
}

void Device::waitUntilIdle()
{
    m_vulkan->waitUntilIdle();
}

std::shared_ptr<CommandQueue> Device::makeCommandQueue()
{
    std::shared_ptr<CommandQueue> queue(new CommandQueue(shared_from_this()));
    // A queue whose command pool could not be made is returned as null.
    return queue->vulkan().pool != VK_NULL_HANDLE ? queue : nullptr;
}

std::shared_ptr<Buffer> Device::makeBuffer(std::uint64_t length, StorageMode storageMode)
{
    // A zero length or one above the device's largest allocation is refused before any Vulkan
    // call.
    if (length == 0 || length > m_vulkan->maxAllocationSize) {
        return nullptr;
    }
    std::shared_ptr<Buffer> buffer(new Buffer(shared_from_this(), length, storageMode));
    // Null memory means the buffer's allocation or bind failed, and such a buffer is discarded.
    return buffer->vulkan().memory != VK_NULL_HANDLE ? buffer : nullptr;
}

// Always makes shared memory, so the bytes can be copied in through the host mapping; empty bytes
// give null because of the zero-length rule.
std::shared_ptr<Buffer> Device::makeBuffer(std::span<const std::byte> bytes)
{
    auto buffer = makeBuffer(bytes.size(), StorageMode::shared);
    if (buffer != nullptr) {
        std::memcpy(buffer->contents().data(), bytes.data(), bytes.size());
    }
    return buffer;
}

std::shared_ptr<Texture> Device::makeTexture(const TextureDescriptor& descriptor)
{
    const std::uint32_t fullChain =
        TextureDescriptor::fullMipmapLevelCount(descriptor.width, descriptor.height);
    const bool isArray = descriptor.textureType == TextureType::type2DArray;
    // Zero sizes, no usage and a mipmap count outside 1 to the full chain are refused, and only 2D
    // array textures may have more than one slice.
    if (descriptor.width == 0 || descriptor.height == 0 || descriptor.arrayLength == 0 ||
        descriptor.mipmapLevelCount == 0 || descriptor.mipmapLevelCount > fullChain ||
        (!isArray && descriptor.arrayLength != 1) || descriptor.usage == TextureUsage::none) {
        return nullptr;
    }
    std::shared_ptr<Texture> texture(new Texture(shared_from_this(), descriptor));
    // A missing image view stands for any failure while the texture was being created.
    return texture->vulkan().view != VK_NULL_HANDLE ? texture : nullptr;
}

std::shared_ptr<Sampler> Device::makeSampler(const SamplerDescriptor& descriptor)
{
    std::shared_ptr<Sampler> sampler(new Sampler(shared_from_this(), descriptor));
    // Null is returned when the Vulkan sampler could not be made.
    return sampler->vulkan().sampler != VK_NULL_HANDLE ? sampler : nullptr;
}

} // namespace platform::gpu
