/*
 * Sets up each GPU test with the system default device and a command queue, and turns every
 * validation message still logged at teardown into a test failure. Validation messages go into a
 * log guarded by a mutex. makeComputePipeline compiles GLSL to SPIR-V, wraps the result in a
 * shader module and builds the pipeline. It fails the test at whichever of these steps breaks.
 */
#include "GPUTestFixture.h"

#include "platform/gpu/ShaderCompiler.h"
#include "platform/gpu/ShaderModule.h"

#include <string>

using namespace platform::gpu;

DeviceOptions validatingDeviceOptions(std::function<void(const ValidationMessage&)> handler)
{
    DeviceOptions options;
    options.validation = ValidationMode::whenInstalled;
    options.validationMessageHandler = std::move(handler);
    return options;
}

void GPUTestFixture::SetUp()
{
    std::string whyUnavailable;
    m_device = Device::makeSystemDefault(
        validatingDeviceOptions([log = m_log](const ValidationMessage& message) {
            const std::lock_guard lock(log->mutex);
            log->messages.push_back(message);
        }),
        &whyUnavailable);
    // GTEST_SKIP returns from SetUp, leaving m_queue null; TearDown copes with a null device.
    if (m_device == nullptr) {
        GTEST_SKIP() << "No GPU device: " << whyUnavailable;
    }
    m_queue = m_device->makeCommandQueue();
    ASSERT_NE(m_queue, nullptr);
}

void GPUTestFixture::TearDown()
{
    // The queue is released before the device is idled and destroyed, so it is not among the
    // objects the device reports as outliving it.
    m_queue.reset();
    if (m_device != nullptr) {
        m_device->waitUntilIdle();
    }
    // Destroying the device reports objects that outlived it.
    m_device.reset();
    // Messages are read only after the device is gone, so reports made while it is destroyed also
    // fail the test. Tests that expect a message must take it before TearDown.
    for (const ValidationMessage& message : takeValidationMessages()) {
        ADD_FAILURE() << "Validation "
                      << (message.severity == ValidationSeverity::error ? "error" : "warning")
                      << ": " << message.text;
    }
}

std::vector<ValidationMessage> GPUTestFixture::takeValidationMessages()
{
    const std::lock_guard lock(m_log->mutex);
    // std::exchange returns the collected messages and leaves the log empty. It runs under the
    // same lock the handler takes.
    return std::exchange(m_log->messages, {});
}

std::shared_ptr<ComputePipeline>
GPUTestFixture::makeComputePipeline(std::string_view source, std::vector<ResourceBinding> bindings,
                                    std::uint32_t pushConstantLength)
{
    // On a compile failure the function returns before anything is made on the device; callers
    // must check for nullptr.
    const SpirvCompilation compilation = compileGLSL(source, ShaderStage::compute, "test kernel");
    if (!compilation.succeeded()) {
        ADD_FAILURE() << "The kernel does not compile:\n" << compilation.diagnostics;
        return nullptr;
    }
    ComputePipelineDescriptor descriptor;
    descriptor.computeShader = m_device->makeShaderModule(compilation.words, ShaderStage::compute);
    descriptor.bindings = std::move(bindings);
    descriptor.pushConstantLength = pushConstantLength;
    auto pipeline = m_device->makeComputePipeline(descriptor);
    if (pipeline == nullptr) {
        ADD_FAILURE() << "The compute pipeline could not be made";
    }
    return pipeline;
}
