// The shader manager on a real render thread drawing through Mesa: the demo
// shader set, start-up failures, program sharing, reloading, and the
// hardware-depth name adjustment.

#include "AssetTestSupport.h"

#include "render/shaders/ShaderDefinitionFile.h"
#include "render/shaders/ShaderDefinitions.h"
#include "render/shaders/ShaderManager.h"
#include "render/shaders/ShaderObject.h"
#include "render/shaders/ShaderSource.h"

#include "core/files/FileReader.h"
#include "core/files/MemoryStreams.h"
#include "core/resources/ResourceManager.h"

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Root of the built data. Definitions are read from Common below it, and shader sources such as
// iphoneui.vsh from the root itself.
const std::string kDataRoot = TESSARY_DATA_DIR;

// Pads the digit part of variant names. A full name is a family, a slash, 32 digits and .vsh or
// .psh, so a name with one digit of its own takes Zeros(31).
std::string Zeros(int n)
{
    return std::string(size_t(n), '0');
}

// The demo's families as the build wrote them.
DynArray<ShaderFamily*> ReadDemoFamilies(uint64_t& stamp)
{
    // The caller owns the families and frees them with DeleteFamilies.
    DynArray<ShaderFamily*> families;
    FileReader reader((kDataRoot + "/Common/Shaders/Shaders.DefBin").c_str(), nullptr, nullptr);
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one. After a failed read the caller still gets whatever is in the
    // array.
    EXPECT_TRUE(ReadShaderDefinitions(reader, stamp, families)) << "the build's Shaders.DefBin does not read";
    return families;
}

// Serializes families into the bytes of a definition file. The stamp is written as given, so a
// caller that changes the families has to compute a fresh one.
std::vector<uint8_t> DefinitionBytes(const DynArray<ShaderFamily*>& families, uint64_t stamp)
{
    MemoryOutputStream* stream = new MemoryOutputStream();
    FileWriter writer(stream);
    EXPECT_TRUE(WriteShaderDefinitions(writer, stamp, families));
    // The bytes are copied out while the writer is still in scope, so the result does not depend
    // on the stream's buffer.
    return std::vector<uint8_t>(stream->GetData(), stream->GetData() + stream->GetLength());
}

// Moves the definition file's folder and leaves the other folders at the defaults of AssetFolders.
AssetFolders CommonAt(const std::string& folder)
{
    AssetFolders folders;
    folders.common = folder;
    return folders;
}

// The build's data, but the shader sources are read from the given folder.
AssetFolders BuiltDataWithShadersFrom(const std::string& folder)
{
    AssetFolders folders;
    // Sources are looked up in the data root while definitions come from common, so a test can
    // edit a source and still run with the build's definitions.
    folders.dataRoot = folder;
    folders.common = kDataRoot + "/Common";
    folders.textures = kDataRoot + "/textures";
    return folders;
}

// The array holds plain pointers, so each family is deleted first and the array of dangling
// pointers is dropped after.
void DeleteFamilies(DynArray<ShaderFamily*>& families)
{
    for (ShaderFamily* family : families)
        delete family;
    families.Release();
}

// The number beside an option is a stage mask: 1 for vertex, 2 for pixel, 3 for both. Options keep
// the order of the list, and that position is the option's bit in variant names. The caller owns
// the family.
ShaderFamily* MakeFamily(const char* name, std::initializer_list<std::pair<const char*, int>> options)
{
    ShaderFamily* family = new ShaderFamily();
    family->SetName(name);
    for (const auto& [option, stages] : options)
        family->EditOptions().AddDefault().Set(option, stages & 1, stages & 2);
    return family;
}

TEST(ShaderManagerTest, DemoShaderSetLinksEveryBuiltInProgramOnMesa)
{
    // Declared before the environment, so it catches the environment's start-up messages and,
    // being destroyed later, its shutdown as well.
    LogCapture log;
    AssetEnvironment environment;
    ASSERT_ENVIRONMENT(environment);
    ASSERT_TRUE(LoadShaderDefinitions()) << log.Matching("Shader");
    // Compiling and linking run as jobs on the render thread. Flush(1) waits for them, so the link
    // counts and program names below are final.
    environment.Renderer().Flush(1);

    const BuiltInProgram slots[] = {
        BUILTINPROGRAM_COLOR,         BUILTINPROGRAM_MESH,
        BUILTINPROGRAM_TEXTURED,      BUILTINPROGRAM_ALPHA_TEXTURED,
        BUILTINPROGRAM_SKINNED_MESH,  BUILTINPROGRAM_OUTLINE_COMPOSITION,
        BUILTINPROGRAM_FAKE_SHADOW,   BUILTINPROGRAM_LIGHTMAP_COMPOSITION,
        BUILTINPROGRAM_FONT,          BUILTINPROGRAM_FONT_OUTLINED,
        BUILTINPROGRAM_UI_UNTEXTURED, BUILTINPROGRAM_UI_TEXTURED,
    };
    for (BuiltInProgram slot : slots) {
        const LinkedShaderProgram* program = gShaderManager.GetBuiltInProgram(slot);
        ASSERT_NE(program, nullptr) << "slot " << slot;
        // Exactly one link: start-up must not link a slot's program again.
        EXPECT_EQ(program->GetLinkCount(), 1u) << "slot " << slot;
        EXPECT_NE(program->GetProgramName(), 0u) << "slot " << slot << " did not link";
        // The outline composition program is excused from having the matrix uniform; the other
        // slots must have it.
        EXPECT_TRUE(program->HasUniform(SHADERUNIFORM_MODEL_VIEW_PROJ_MATRIX) ||
                    slot == BUILTINPROGRAM_OUTLINE_COMPOSITION)
            << "slot " << slot;
    }
    EXPECT_EQ(gShaderManager.GetBuiltInProgram(BUILTINPROGRAM_UNUSED), nullptr);
    EXPECT_EQ(
        gShaderManager.GetBuiltInProgram(BUILTINPROGRAM_SKINNED_MESH)->GetUniform(SHADERUNIFORM_BONE_MATRICES).size, 96)
        << "the bone array's size comes from the active uniform, not the bracketed name";
    EXPECT_TRUE(gShaderManager.GetBuiltInProgram(BUILTINPROGRAM_FONT)->HasUniform(SHADERUNIFORM_MAPPING_SCALE));
    EXPECT_TRUE(
        gShaderManager.GetBuiltInProgram(BUILTINPROGRAM_FONT_OUTLINED)->HasUniform(SHADERUNIFORM_USER_PSH_PARAMS));
    // The user parameters exist in the outlined variant and not in the plain one, which shows that
    // the two font slots hold different variants.
    EXPECT_FALSE(gShaderManager.GetBuiltInProgram(BUILTINPROGRAM_FONT)->HasUniform(SHADERUNIFORM_USER_PSH_PARAMS));

    EXPECT_NE(gShaderManager.GetSystemTexture(SYSTEMTEXTURE_WHITE), nullptr) << log.Matching("texture");
    EXPECT_NE(gShaderManager.GetSystemTexture(SYSTEMTEXTURE_SHADOW), nullptr) << "fake shadows are on by default";

    EXPECT_FALSE(log.Contains("Unsupported uniform")) << log.Matching("Unsupported uniform");
    EXPECT_FALSE(log.Contains("compilation error")) << log.Matching("error");
    EXPECT_FALSE(log.Contains("link error")) << log.Matching("error");
    // The checks above look for messages that must be absent. This one must be present, which
    // proves that the capture sees compiler messages at all.
    EXPECT_TRUE(log.Contains("Vertex shader successfully compiled"));
}

// Both cases must fail the load with the general message. The wrong magic must also be named in
// the log and leave the manager not loaded, with no families.
TEST(ShaderManagerTest, StartUpFailsOnAWrongMagicOrAMissingFile)
{
    ScratchFolder common;
    uint64_t stamp = 0;
    DynArray<ShaderFamily*> families = ReadDemoFamilies(stamp);
    std::vector<uint8_t> bytes = DefinitionBytes(families, stamp);
    DeleteFamilies(families);
    // One flipped bit in the first byte spoils the magic and leaves the rest of the file as it
    // was.
    bytes[0] ^= 0x01;
    common.Write("Shaders/Shaders.DefBin", bytes);
    {
        // Each case has its own block, so the first environment is gone before the second one
        // starts on the same global manager.
        LogCapture log;
        AssetEnvironment environment(CommonAt(common.Path()));
        ASSERT_ENVIRONMENT(environment);
        EXPECT_FALSE(LoadShaderDefinitions());
        EXPECT_FALSE(gShaderManager.IsLoaded());
        EXPECT_EQ(gShaderManager.GetFamilyCount(), 0);
        EXPECT_TRUE(log.Contains("Shaders.DefBin magic mismatch"));
        EXPECT_TRUE(log.Contains("Unable to load shader definition file"));
    }
    {
        // Here the common folder exists but has no Shaders.DefBin in it.
        ScratchFolder empty;
        LogCapture log;
        AssetEnvironment environment(CommonAt(empty.Path()));
        ASSERT_ENVIRONMENT(environment);
        EXPECT_FALSE(LoadShaderDefinitions());
        EXPECT_TRUE(log.Contains("Unable to load shader definition file"));
    }
}

// Starts every test with the demo definitions loaded and the built-in programs already linked, so
// program counts taken in a test include those. A failed ASSERT in SetUp keeps the test body from
// running.
class ShaderRequestTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_ENVIRONMENT(environment_);
        ASSERT_TRUE(LoadShaderDefinitions());
        environment_.Renderer().Flush(1);
    }

    // Loads (waiting) and compiles both sources of a request.
    void Request(const char* family, const char* options, ShaderSource*& vertex, ShaderSource*& pixel)
    {
        // The first 0 after the load mode asks for the sources without linking a program. Each
        // successful request gives the caller a reference on both sources, to be released by the
        // test. A failed ASSERT returns from this helper alone, and the calling test carries on.
        ASSERT_TRUE(gShaderManager.LoadShader(family, options, vertex, pixel, RESOURCELOAD_WAIT, 0, 0));
        ASSERT_NE(vertex, nullptr);
        ASSERT_NE(pixel, nullptr);
        vertex->Load(RESOURCELOAD_WAIT);
        pixel->Load(RESOURCELOAD_WAIT);
        // Waits for the compile jobs, so the shader objects can be used when the helper returns.
        environment_.Renderer().Flush(1);
    }

    // Stands before the environment so that it is constructed first and destroyed last.
    LogCapture log_;
    AssetEnvironment environment_;
};

TEST_F(ShaderRequestTest, SameFamilyAndOptionsShareOneProgram)
{
    // TEXTURE_ANIMATION enforces TEXTURE: both strings make the same masks.
    ShaderSource* vertex1 = nullptr;
    ShaderSource* pixel1 = nullptr;
    ShaderSource* vertex2 = nullptr;
    ShaderSource* pixel2 = nullptr;
    // The two requests differ in letter case and in whether TEXTURE is spelled out, and must still
    // end at the same sources.
    Request("FixedPipelineReplacement", "TEXTURE TEXTURE_ANIMATION", vertex1, pixel1);
    Request("fixedpipelinereplacement", "texture_animation", vertex2, pixel2);
    EXPECT_EQ(vertex1, vertex2);
    EXPECT_EQ(pixel1, pixel2);
    ASSERT_NE(vertex1->GetVertexShader(), nullptr);
    // A source carries the shader of its own stage; the getter for the other stage gives null.
    EXPECT_EQ(vertex1->GetFragmentShader(), nullptr);
    ASSERT_NE(pixel1->GetFragmentShader(), nullptr);

    const int before = gShaderManager.GetProgramCount();
    // The first call creates the program and the second finds it by its shader pair. Each adds a
    // reference, hence a count of 2 after the flush, when the link job has let go of its own.
    LinkedShaderProgram* first =
        gShaderManager.GetProgram(vertex1->GetVertexShader(), pixel1->GetFragmentShader(), false);
    LinkedShaderProgram* second =
        gShaderManager.GetProgram(vertex2->GetVertexShader(), pixel2->GetFragmentShader(), false);
    environment_.Renderer().Flush(1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->GetReferenceCount(), 2u);
    EXPECT_EQ(gShaderManager.GetProgramCount(), before + 1);
    EXPECT_NE(first->GetProgramName(), 0u);
    EXPECT_TRUE(first->HasUniform(SHADERUNIFORM_ANIMATED_TEXTURE_FRAME_FACTOR));
    // Without both shaders there is no pair to look up, and the result is null.
    EXPECT_EQ(gShaderManager.GetProgram(nullptr, pixel1->GetFragmentShader(), false), nullptr);

    gShaderManager.ReleaseProgram(first);
    gShaderManager.ReleaseProgram(second);
    // The count is compared after a flush, so that work still queued on the render thread cannot
    // hold the program.
    environment_.Renderer().Flush(1);
    EXPECT_EQ(gShaderManager.GetProgramCount(), before);
    // vertex1 and vertex2 are the same object, but each request took its own reference, so all
    // four are released.
    for (ShaderSource* source : {vertex1, pixel1, vertex2, pixel2})
        source->Release();
}

namespace {

// Holds the render thread inside one job until the test opens the gate, so
// jobs queued meanwhile are certainly still waiting.
class GateJob : public RenderJob {
public:
    GateJob() : RenderJob(false, false, false) {}
    ~GateJob() override = default;
    uint32_t Execute() override
    {
        // Signals first that the render thread has arrived, then blocks it until the test signals
        // the gate.
        entered.Signal();
        gate.Wait();
        return 1;
    }
    // Both semaphores start at zero, so a Wait blocks until the other thread has signalled.
    Semaphore entered{0};
    Semaphore gate{0};
};

}  // namespace

TEST_F(ShaderRequestTest, ProgramReleasedBeforeItsLinkJobGoesAfterIt)
{
    ShaderSource* vertex = nullptr;
    ShaderSource* pixel = nullptr;
    Request("FixedPipelineReplacement", "TEXTURE DENORMALIZATION", vertex, pixel);
    const int before = gShaderManager.GetProgramCount();
    // The job lives on the stack, so it must have finished before the test returns; the Flush(1)
    // further down sees to that.
    GateJob gate;
    gate.Submit(false);
    // Flush(0) hands the queue over without waiting. Flush(1) would hang here, since the gate is
    // still closed.
    environment_.Renderer().Flush(0);
    // Once this returns, the render thread is inside the gate, and the link job queued next cannot
    // start.
    gate.entered.Wait();
    LinkedShaderProgram* program =
        gShaderManager.GetProgram(vertex->GetVertexShader(), pixel->GetFragmentShader(), false);
    ASSERT_NE(program, nullptr);
    // Drops the test's reference, which leaves the one held by the link job.
    gShaderManager.ReleaseProgram(program);
    // The queued link job still holds the program.
    EXPECT_EQ(gShaderManager.GetProgramCount(), before + 1);
    // Opening the gate lets the link job run and drop the last reference.
    gate.gate.Signal();
    environment_.Renderer().Flush(1);
    EXPECT_EQ(gShaderManager.GetProgramCount(), before) << "deleted once the link job ran";
    vertex->Release();
    pixel->Release();
}

TEST_F(ShaderRequestTest, FamilyWithoutOptionsGetsNoDefines)
{
    DynArray<ShaderDefineName> defines;
    uint64_t stamp = 0;
    // A variant name is split into family, digits and stage. All digits zero means that no option
    // is set, and the call still succeeds with an empty list.
    ASSERT_TRUE(gShaderManager.GetVariantDefines(("OutlineComposition/" + Zeros(32) + ".psh").c_str(), defines, stamp));
    EXPECT_EQ(defines.Count(), 0);
    // Defines come with the stamp of the definitions they were made from.
    EXPECT_EQ(stamp, gShaderManager.GetDefinitionStamp());
    ASSERT_TRUE(gShaderManager.GetVariantDefines(("font/" + Zeros(31) + "1.psh").c_str(), defines, stamp))
        << "family names are found without regard to case";
    // A bare family name, without slash, digits and extension, is not a variant name.
    EXPECT_FALSE(gShaderManager.GetVariantDefines("Font", defines, stamp));
}

TEST_F(ShaderRequestTest, LinkedRequestGivesTheProgramToItsSources)
{
    ShaderSource* vertex = nullptr;
    ShaderSource* pixel = nullptr;
    // The 1 after the load mode asks for a linked program too, so the test needs no GetProgram
    // call of its own.
    ASSERT_TRUE(gShaderManager.LoadShader("Font", "OUTLINES", vertex, pixel, RESOURCELOAD_WAIT, 1, 0));
    environment_.Renderer().Flush(1);
    ASSERT_NE(vertex, nullptr);
    EXPECT_EQ(vertex->GetProgramCount(), 1);
    EXPECT_EQ(pixel->GetProgramCount(), 1);
    // The same pair as the outlined font's built-in program: the same object,
    // held by the built-in slot and by both sources.
    LinkedShaderProgram* builtIn = gShaderManager.GetBuiltInProgram(BUILTINPROGRAM_FONT_OUTLINED);
    EXPECT_EQ(builtIn->GetReferenceCount(), 3u);
    vertex->Release();
    pixel->Release();
}

TEST_F(ShaderRequestTest, UnknownFamilyAndVariantNamesAreRefused)
{
    ShaderSource* vertex = nullptr;
    ShaderSource* pixel = nullptr;
    EXPECT_FALSE(gShaderManager.LoadShader("NoSuchFamily", "TEXTURE", vertex, pixel, RESOURCELOAD_WAIT, 1, 0));
    // A refused request leaves the caller's pointers as they were, so there is nothing to release.
    EXPECT_EQ(vertex, nullptr);
    EXPECT_TRUE(log_.Contains("Cannot load shader NoSuchFamily with options TEXTURE"));

    // 31 digits: no defines, the source fails to load.
    Resource* broken = gResourceManager.GetResource(RESOURCE_SHADER, ("Font/" + Zeros(31) + ".vsh").c_str());
    // The resource is created even for a malformed name. The fault shows when it is loaded, and
    // the reference must be released all the same.
    ASSERT_NE(broken, nullptr);
    broken->Load(RESOURCELOAD_WAIT);
    EXPECT_TRUE(broken->HasFailed());
    broken->Release();
}

TEST_F(ShaderRequestTest, ReloadKeepsUnchangedDefinitions)
{
    const int families = gShaderManager.GetFamilyCount();
    const uint64_t stamp = gShaderManager.GetDefinitionStamp();
    // The file on disk is the one already loaded, so the family count and the stamp must stay, and
    // a linked request afterwards must still work.
    gShaderManager.ReloadShaders();
    EXPECT_EQ(gShaderManager.GetFamilyCount(), families);
    EXPECT_EQ(gShaderManager.GetDefinitionStamp(), stamp);
    ShaderSource* vertex = nullptr;
    ShaderSource* pixel = nullptr;
    EXPECT_TRUE(gShaderManager.LoadShader("iPhoneUI", "", vertex, pixel, RESOURCELOAD_WAIT, 1, 0));
    environment_.Renderer().Flush(1);
    EXPECT_FALSE(log_.Contains("Cannot reload shader"));
    vertex->Release();
    pixel->Release();
}

TEST(ShaderManagerTest, ReloadReadsChangedDefinitionsAgain)
{
    ScratchFolder common;
    uint64_t stamp = 0;
    DynArray<ShaderFamily*> families = ReadDemoFamilies(stamp);
    // The definitions go to a scratch folder because the test overwrites them twice.
    common.Write("Shaders/Shaders.DefBin", DefinitionBytes(families, stamp));

    LogCapture log;
    AssetEnvironment environment(CommonAt(common.Path()));
    ASSERT_ENVIRONMENT(environment);
    ASSERT_TRUE(LoadShaderDefinitions());
    const int before = gShaderManager.GetFamilyCount();

    families.Add(MakeFamily("Zzz", {{"EXTRA", 3}}));
    // Sorting comes before the stamp is computed and the bytes are written, so both describe the
    // same order.
    SortShaderDefinitions(families);
    // The stamp is computed from the enlarged set, so it differs from the one in use.
    common.Write("Shaders/Shaders.DefBin", DefinitionBytes(families, ComputeShaderDefinitionStamp(families)));
    DeleteFamilies(families);

    gShaderManager.ReloadShaders();
    EXPECT_EQ(gShaderManager.GetFamilyCount(), before + 1) << "the reload read the new file";
    EXPECT_NE(gShaderManager.GetDefinitionStamp(), stamp);
    EXPECT_TRUE(log.Contains("because definition file has changed"))
        << "sources made from the old definitions refuse to reload";

    // A file that cannot be read keeps the definitions in use.
    common.Write("Shaders/Shaders.DefBin", {1, 2, 3});
    gShaderManager.ReloadShaders();
    EXPECT_EQ(gShaderManager.GetFamilyCount(), before + 1);
}

// With HARDWARE_DEPTH on and RAWZ off, names and requests must both follow the flags.
TEST(ShaderManagerTest, HardwareDepthOptionsFollowTheDeviceFlags)
{
    ScratchFolder common;
    DynArray<ShaderFamily*> families;
    // Index 0 HARDWARE_DEPTH (pixel), 1 HARDWARE_DEPTH_RAWZ (both), 2 OTHER (both).
    families.Add(MakeFamily("Depth", {{"HARDWARE_DEPTH", 2}, {"HARDWARE_DEPTH_RAWZ", 3}, {"OTHER", 3}}));
    common.Write("Shaders/Shaders.DefBin", DefinitionBytes(families, 5));
    DeleteFamilies(families);

    AssetEnvironment environment(CommonAt(common.Path()));
    ASSERT_ENVIRONMENT(environment);
    // The load succeeds although the file holds a single family and none that the built-in
    // programs use.
    ASSERT_TRUE(LoadShaderDefinitions());
    gShaderManager.SetHardwareDepthFlags(true, false);

    struct Case {
        std::string in;
        std::string out;
    };
    // The first digit holds options 0 to 2 as bits 1, 2 and 4. Pixel 6 is RAWZ plus OTHER;
    // clearing 2 and setting 1 gives 5. Vertex 7 loses 2 and keeps the rest, also giving 5. An
    // unknown family and a name with 31 digits stay unchanged.
    const Case cases[] = {
        // pixel: HARDWARE_DEPTH set, RAWZ cleared, OTHER kept
        {"Depth/6" + Zeros(31) + ".psh", "Depth/5" + Zeros(31) + ".psh"},
        // vertex: only RAWZ affects the vertex stage
        {"Depth/7" + Zeros(31) + ".vsh", "Depth/5" + Zeros(31) + ".vsh"},
        {"Other/7" + Zeros(31) + ".vsh", "Other/7" + Zeros(31) + ".vsh"},
        {"Depth/7" + Zeros(30) + ".vsh", "Depth/7" + Zeros(30) + ".vsh"},
    };
    for (const Case& c : cases) {
        // The name is edited in place, so it needs a writable buffer with a terminating zero.
        std::vector<char> name(c.in.begin(), c.in.end());
        name.push_back(0);
        gShaderManager.AdjustHardwareDepthName(name.data());
        EXPECT_EQ(std::string(name.data()), c.out) << c.in;
    }

    // Requests get the device options appended before the names are made.
    ShaderSource* vertex = nullptr;
    ShaderSource* pixel = nullptr;
    ASSERT_TRUE(gShaderManager.LoadShader("Depth", "OTHER", vertex, pixel, RESOURCELOAD_WAIT, 0, 0));
    // OTHER is 4 and the device adds HARDWARE_DEPTH as 1, giving 5. That option belongs to the
    // pixel stage alone, so the vertex name stays at 4.
    EXPECT_STREQ(pixel->GetName(), ("Depth/5" + Zeros(31) + ".psh").c_str());
    EXPECT_STREQ(vertex->GetName(), ("Depth/4" + Zeros(31) + ".vsh").c_str());
    vertex->Release();
    pixel->Release();
    // The manager is global, so the flags are put back for the tests that follow.
    gShaderManager.SetHardwareDepthFlags(false, false);
}

}  // namespace

namespace {

TEST(ShaderManagerTest, ReloadRecompilesChangedSourcesAndRelinksTheirPrograms)
{
    namespace fs = std::filesystem;
    ScratchFolder bundle;
    // Copies, so that the test can change a source without touching the build's data.
    for (const char* file : {"iphoneui.vsh", "iphoneui.fsh"})
        fs::copy_file(kDataRoot + "/" + file, bundle.Path() + "/" + file);
    LogCapture log;
    AssetEnvironment environment(BuiltDataWithShadersFrom(bundle.Path()));
    ASSERT_ENVIRONMENT(environment);
    ASSERT_TRUE(LoadShaderDefinitions());
    environment.Renderer().Flush(1);

    ShaderSource* vertex = nullptr;
    ShaderSource* pixel = nullptr;
    ASSERT_TRUE(gShaderManager.LoadShader("iPhoneUI", "", vertex, pixel, RESOURCELOAD_WAIT, 1, 0));
    environment.Renderer().Flush(1);
    ShaderObject* vertexShader = vertex->GetVertexShader();
    ShaderObject* pixelShader = pixel->GetFragmentShader();
    // Finds the program that the request has already linked and adds a reference, so the link
    // count below stays at 1.
    LinkedShaderProgram* program = gShaderManager.GetProgram(vertexShader, pixelShader, false);
    environment.Renderer().Flush(1);
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(vertexShader->GetCompileCount(), 1u);
    EXPECT_EQ(program->GetLinkCount(), 1u);

    // Only the vertex source changes on disk.
    const fs::path changed = fs::path(bundle.Path()) / "iphoneui.vsh";
    // An added comment changes the file but not the shader, so the second compile must succeed.
    std::ofstream(changed, std::ios::app) << "\n// changed\n";
    // Moves the time well past the old one, so the change shows even where file times are coarse
    // or the copy and the edit fall in the same tick.
    fs::last_write_time(changed, fs::last_write_time(changed) + std::chrono::seconds(2));
    gShaderManager.ReloadShaders();
    environment.Renderer().Flush(1);
    // The same shader object is compiled again in place, so the pointers taken before the reload
    // stay valid.
    EXPECT_EQ(vertexShader->GetCompileCount(), 2u) << "the changed source is compiled again";
    EXPECT_EQ(pixelShader->GetCompileCount(), 1u) << "the unchanged one is not";
    EXPECT_EQ(program->GetLinkCount(), 2u) << "its program is linked again";
    EXPECT_NE(program->GetProgramName(), 0u);
    EXPECT_TRUE(vertexShader->HasCompiledSuccessfully());
    EXPECT_FALSE(log.Contains("Cannot reload shader"));

    gShaderManager.ReleaseProgram(program);
    vertex->Release();
    pixel->Release();
}

TEST(ShaderManagerTest, ASourceThatDoesNotCompileIsAnErrorAndCounted)
{
    namespace fs = std::filesystem;
    ScratchFolder bundle;
    fs::copy_file(kDataRoot + "/iphoneui.fsh", bundle.Path() + "/iphoneui.fsh");
    // Valid syntax with an unknown name, so the compiler's log has a distinctive word to search
    // for.
    std::ofstream(fs::path(bundle.Path()) / "iphoneui.vsh") << "void main() { gl_Position = undeclared_name; }\n";
    LogCapture log;
    AssetEnvironment environment(BuiltDataWithShadersFrom(bundle.Path()));
    ASSERT_ENVIRONMENT(environment);
    // Taken before loading, because the counter belongs to the global manager and may already hold
    // failures from other tests.
    const uint32_t failuresBefore = gShaderManager.GetShaderFailures();
    // The built-in UI programs compile the broken source at start-up.
    ASSERT_TRUE(LoadShaderDefinitions());
    environment.Renderer().Flush(1);

    const LinkedShaderProgram* program = gShaderManager.GetBuiltInProgram(BUILTINPROGRAM_UI_TEXTURED);
    // The slot still holds a program object; the failure shows as a program name of 0.
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(program->GetProgramName(), 0u) << "a program of a shader that did not compile cannot link";
    // An error line naming the shader, and the compiler's log saying why.
    EXPECT_TRUE(log.Contains("Vertex shader iPhoneUI/")) << log.Matching("shader");
    EXPECT_TRUE(log.Contains(".vsh compilation error")) << log.Matching("shader");
    EXPECT_TRUE(log.Contains("undeclared_name")) << log.Matching("undeclared");
    EXPECT_FALSE(log.Contains("Pixel shader iPhoneUI")) << "the pixel shader is sound";
    // Greater and not an exact number, since more than one built-in variant may use the broken
    // source.
    EXPECT_GT(gShaderManager.GetShaderFailures(), failuresBefore);
}

}  // namespace
