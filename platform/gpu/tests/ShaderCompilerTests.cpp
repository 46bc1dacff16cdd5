/*
 * Tests run-time GLSL to SPIR-V compilation and the checks made on its result. A failed compile
 * gives no words and diagnostics naming the source and line. Macros choose among variants of one
 * kernel, and a device refuses words that are not SPIR-V. Making a compute pipeline fails when the
 * entry point, bindings, constants size, module or stage do not fit. The compiler tests need no
 * device; the module tests use GPUTestFixture's.
 */
#include "GPUTestFixture.h"
#include "TestShaders.h"

#include "platform/gpu/ComputePipeline.h"
#include "platform/gpu/ShaderCompiler.h"
#include "platform/gpu/ShaderModule.h"

#include <gtest/gtest.h>

using namespace platform::gpu;

TEST(ShaderCompilerTest, ReportsErrorsWithTheSourceNameAndLine)
{
    const SpirvCompilation compilation = compileGLSL(testShaderSource("BrokenKernel.comp.glsl"),
                                                     ShaderStage::compute, "broken kernel");
    EXPECT_FALSE(compilation.succeeded());
    EXPECT_TRUE(compilation.words.empty());
    // The diagnostics cite the name passed to compileGLSL, a colon and the line of the error, not
    // the shader's file name.
    EXPECT_NE(compilation.diagnostics.find("broken kernel:3"), std::string::npos)
        << compilation.diagnostics;
    EXPECT_NE(compilation.diagnostics.find("undeclared"), std::string::npos);
}

TEST(ShaderCompilerTest, MacrosSelectTheVariant)
{
    const std::string selectableKernel = testShaderSource("SelectableKernel.comp.glsl");
    // With neither macro defined the kernel does not compile, so each variant needs one of them.
    EXPECT_FALSE(compileGLSL(selectableKernel, ShaderStage::compute, "kernel").succeeded());
    // An empty value only defines the macro, while WRITE_VALUE also carries the value to write.
    const ShaderMacro seven[] = {{"WRITE_SEVEN", ""}};
    EXPECT_TRUE(compileGLSL(selectableKernel, ShaderStage::compute, "kernel", seven).succeeded());
    const ShaderMacro value[] = {{"WRITE_VALUE", "12u"}};
    EXPECT_TRUE(compileGLSL(selectableKernel, ShaderStage::compute, "kernel", value).succeeded());
}

TEST(ShaderCompilerTest, CompilesEveryStage)
{
    const SpirvCompilation vertex =
        compileGLSL(testShaderSource("ColoredCorners.vert.glsl"), ShaderStage::vertex, "vertex");
    EXPECT_TRUE(vertex.succeeded()) << vertex.diagnostics;
    const SpirvCompilation fragment = compileGLSL(testShaderSource("InterpolatedColor.frag.glsl"),
                                                  ShaderStage::fragment, "fragment");
    EXPECT_TRUE(fragment.succeeded()) << fragment.diagnostics;
}

class ShaderModuleTest : public GPUTestFixture {
protected:
    // The module of the selectable kernel that writes seven.
    std::shared_ptr<ShaderModule> sevenWriter()
    {
        const ShaderMacro seven[] = {{"WRITE_SEVEN", ""}};
        const auto compilation = compileGLSL(testShaderSource("SelectableKernel.comp.glsl"),
                                             ShaderStage::compute, "kernel", seven);
        EXPECT_TRUE(compilation.succeeded()) << compilation.diagnostics;
        return m_device->makeShaderModule(compilation.words, ShaderStage::compute);
    }
};

TEST_F(ShaderModuleTest, KnowsItsEntryPoint)
{
    const auto module = sevenWriter();
    ASSERT_NE(module, nullptr);
    EXPECT_TRUE(module->hasEntryPoint("main"));
    EXPECT_FALSE(module->hasEntryPoint("cs_missing"));
}

TEST_F(ShaderModuleTest, RefusesWhatIsNotSpirv)
{
    // These are words of one repeated value, not a SPIR-V module. An empty span is refused as
    // well.
    const std::vector<std::uint32_t> garbage(16, 0xdeadbeefu);
    EXPECT_EQ(m_device->makeShaderModule(garbage, ShaderStage::compute), nullptr);
    EXPECT_EQ(m_device->makeShaderModule({}, ShaderStage::compute), nullptr);
}

TEST_F(ShaderModuleTest, PipelineCreationFailsOnAMismatch)
{
    const auto module = sevenWriter();
    ASSERT_NE(module, nullptr);
    // Each descriptor below differs from the valid one at the end in a single field, so each
    // refusal is due to that field.
    const std::vector<ResourceBinding> output = {{0, BindingKind::storageBuffer}};

    ComputePipelineDescriptor missingEntry{module, "cs_missing", output, 0};
    EXPECT_EQ(m_device->makeComputePipeline(missingEntry), nullptr);
    ComputePipelineDescriptor duplicateIndex{
        module, "main", {{0, BindingKind::storageBuffer}, {0, BindingKind::uniformBuffer}}, 0};
    EXPECT_EQ(m_device->makeComputePipeline(duplicateIndex), nullptr);
    // A constants size of 6 is refused, where 0 is accepted.
    ComputePipelineDescriptor unalignedConstants{module, "main", output, 6};
    EXPECT_EQ(m_device->makeComputePipeline(unalignedConstants), nullptr);
    ComputePipelineDescriptor noShader{nullptr, "main", output, 0};
    EXPECT_EQ(m_device->makeComputePipeline(noShader), nullptr);

    const auto vertex =
        compileGLSL(testShaderSource("Point.vert.glsl"), ShaderStage::vertex, "vertex");
    ASSERT_TRUE(vertex.succeeded());
    // This is a valid vertex module with a main entry point, yet it cannot make a compute
    // pipeline.
    ComputePipelineDescriptor wrongStage{
        m_device->makeShaderModule(vertex.words, ShaderStage::vertex), "main", output, 0};
    EXPECT_EQ(m_device->makeComputePipeline(wrongStage), nullptr);

    ComputePipelineDescriptor valid{module, "main", output, 0};
    EXPECT_NE(m_device->makeComputePipeline(valid), nullptr);
}
