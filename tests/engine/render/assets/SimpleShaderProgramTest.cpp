// The shader-pair record of the renderer's own passes: Load asks for the two
// sources without linking, an unknown family leaves the record as it was,
// the destructor drops nothing, Release drops everything.

#include "AssetTestSupport.h"

#include "render/shaders/ShaderManager.h"
#include "render/shaders/ShaderSource.h"
#include "render/shaders/SimpleShaderProgram.h"

namespace {

// Loads the definitions and waits for the built-in programs, so a record's requests start from a
// settled manager. The log is declared first and therefore outlives the environment.
class SimpleShaderProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_ENVIRONMENT(environment_);
        ASSERT_TRUE(LoadShaderDefinitions());
        environment_.Renderer().Flush(1);
    }
    LogCapture log_;
    AssetEnvironment environment_;
};

TEST_F(SimpleShaderProgramTest, UnknownFamilyLeavesTheRecordEmpty)
{
    SimpleShaderProgram record;
    // Load returns 0 for a refused request and 1 for an accepted one.
    EXPECT_EQ(record.Load("NoSuchFamily", "ZOOM_BLUR ", 0), 0);
    EXPECT_TRUE(log_.Contains("Cannot load shader NoSuchFamily with options ZOOM_BLUR"));
    EXPECT_EQ(record.GetVertexSource(), nullptr);
    EXPECT_EQ(record.GetFragmentSource(), nullptr);
    EXPECT_EQ(record.GetVertexShader(), nullptr);
    EXPECT_EQ(record.GetFragmentShader(), nullptr);
    EXPECT_EQ(record.GetProgram(), nullptr);
}

TEST_F(SimpleShaderProgramTest, LoadTakesTheSourcesAndTheRendererLinksThem)
{
    SimpleShaderProgram withNull;
    SimpleShaderProgram withEmpty;
    ASSERT_EQ(withNull.Load("iPhoneUI", nullptr, 0), 1);
    ASSERT_EQ(withEmpty.Load("iPhoneUI", "", 0), 1);
    ASSERT_NE(withNull.GetVertexSource(), nullptr);
    EXPECT_EQ(withNull.GetVertexSource(), withEmpty.GetVertexSource()) << "no options and empty options: one variant";
    EXPECT_EQ(withNull.GetFragmentSource(), withEmpty.GetFragmentSource());
    EXPECT_EQ(withNull.GetProgram(), nullptr) << "Load links nothing";

    // Baseline with two records loaded; one more Load must add exactly one reference.
    const uint32_t references = withNull.GetVertexSource()->GetReferenceCount();
    {
        SimpleShaderProgram temporary;
        ASSERT_EQ(temporary.Load("iPhoneUI", "", 0), 1);
        EXPECT_EQ(withNull.GetVertexSource()->GetReferenceCount(), references + 1);
        // Destroyed unreleased: its references stay (the owner releases first).
    }
    EXPECT_EQ(withNull.GetVertexSource()->GetReferenceCount(), references + 1);
    // The owner's duty, done here for the destroyed record (its sources are these).
    withNull.GetVertexSource()->Release();
    withNull.GetFragmentSource()->Release();

    // Both shaders must be compiled before linking, so the sources are loaded and their compile
    // jobs flushed first.
    withNull.GetVertexSource()->Load(RESOURCELOAD_WAIT);
    withNull.GetFragmentSource()->Load(RESOURCELOAD_WAIT);
    environment_.Renderer().Flush(1);
    bool linked = false;
    // The lambda writes to a local by reference, and the result is read right after the call.
    RunOnRenderThread([&] { linked = withNull.LinkOnRenderThread(); });
    EXPECT_TRUE(linked);
    ASSERT_NE(withNull.GetProgram(), nullptr);
    EXPECT_NE(withNull.GetVertexShader(), nullptr);

    ShaderSource* vertex = withEmpty.GetVertexSource();
    // An extra reference keeps the source alive, so its count can still be read after both records
    // have let go.
    vertex->AddRef();
    const uint32_t before = vertex->GetReferenceCount();
    RunOnRenderThread([&] {
        withNull.Release();
        withEmpty.Release();
    });
    // One reference fewer for each record. Release also clears the record's pointers, as the next
    // checks show.
    EXPECT_EQ(vertex->GetReferenceCount(), before - 2);
    EXPECT_EQ(withNull.GetVertexSource(), nullptr);
    EXPECT_EQ(withNull.GetProgram(), nullptr);
    vertex->Release();
}

}  // namespace
