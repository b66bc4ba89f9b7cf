// Texture files, the mip-skipping rule, upload jobs and texture resources,
// with the uploads the render thread made read back from a GL call recorder
// and, where the colours matter, from the presented frame.

#include "AssetTestSupport.h"

#include "render/GLCallRecorder.h"
#include "render/GLResource.h"
#include "render/QuadBatch.h"
#include "render/shaders/ShaderManager.h"
#include "render/textures/TextureFile.h"
#include "render/textures/TextureResource.h"
#include "render/textures/TextureUpload.h"

#include "core/files/FileReader.h"
#include "core/files/MemoryStreams.h"
#include "core/resources/ResourceManager.h"

#include "platform/gl/FrameImage.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A texture file of the format whose level i is filled with the byte i + 1.
std::vector<uint8_t> TextureBytes(uint32_t width, uint32_t height, uint32_t format, uint32_t levels, uint8_t flags)
{
    TextureImageRecord record;
    // A level count of 0 asks for the full chain down to 1x1: 8x4 gives 4 levels, 1024x1024 gives
    // 11. The record numbers its levels from the smallest up, so the byte 1 fills the smallest
    // level and the largest one comes last in the data.
    EXPECT_TRUE(MakeTextureImageRecord(width, height, false, format, levels, record));
    std::vector<uint8_t> data;
    for (uint32_t i = 0; i < record.levelCount; ++i)
        data.insert(data.end(), record.levels[i].faceBytes, uint8_t(i + 1));
    MemoryOutputStream* stream = new MemoryOutputStream();
    FileWriter writer(stream);
    EXPECT_TRUE(WriteTextureFile(writer, record, flags, data.data(), data.size()));
    // The bytes are copied out while the writer on the stream is still in scope; the returned
    // vector depends on neither of them.
    return std::vector<uint8_t>(stream->GetData(), stream->GetData() + stream->GetLength());
}

// The result points at the recorder's own call entries, so collect it after the Flush that runs
// the uploads and drop it before the recorder goes. The arguments follow glTexImage2D: 0 target, 1
// level, 2 internal format, 3 width, 6 external format, 8 the pixel pointer.
std::vector<const GLCallRecorder::Call*> Uploads(const GLCallRecorder& recorder)
{
    std::vector<const GLCallRecorder::Call*> uploads;
    for (const GLCallRecorder::Call& call : recorder.Calls())
        if (call.function == GLFUNCTION_TexImage2D)
            uploads.push_back(&call);
    return uploads;
}

TEST(TextureFileTest, MipSkippingModeFollowsTheLargerScreenSide)
{
    struct Case {
        uint32_t width, height;
        int mode;
    };
    // 639 and 640 pin the lower limit to the pixel, while the upper one is only bracketed between
    // 2000 and 2048. The swapped pairs, such as 480x320 and 320x480, show that orientation does
    // not matter.
    const Case cases[] = {
        {480, 320, 1},  {320, 480, 1},   {639, 400, 1},   {640, 480, 0},
        {1024, 768, 0}, {2000, 1500, 0}, {2048, 1536, 2}, {1536, 2048, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ComputeMipSkippingMode(c.width, c.height), c.mode) << c.width << "x" << c.height;
}

TEST(TextureFileTest, SkippedLevelsByModeAndFlag)
{
    struct Case {
        int mode;
        uint8_t flags;
        uint32_t levels;
        uint32_t skip;
    };
    // A droppable texture loses one level more than a plain one in modes 0 and 1, and mode 2 keeps
    // everything. One level must remain whatever the mode asks: with mode 1 and the flag, a chain
    // of 2 loses 1 level instead of 2, and a single level loses none.
    const Case cases[] = {
        {1, TEXTUREFILE_DROPPABLE, 11, 2},
        {0, TEXTUREFILE_DROPPABLE, 11, 1},
        {2, TEXTUREFILE_DROPPABLE, 11, 0},
        {1, 0, 11, 1},
        {0, 0, 11, 0},
        {2, 0, 11, 0},
        {1, TEXTUREFILE_DROPPABLE, 1, 0},
        {1, TEXTUREFILE_DROPPABLE, 2, 1},
        {1, 0, 1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ComputeSkippedLevels(c.mode, c.flags, c.levels), c.skip)
            << "mode " << c.mode << " flags " << int(c.flags) << " levels " << c.levels;
}

TEST(TextureFileTest, HeaderIsCheckedAgainstItselfAndTheFile)
{
    const std::vector<uint8_t> good = TextureBytes(8, 4, TEXTUREFORMAT_A8B8G8R8, 0, 0);
    // The parser gets the payload size apart from the header bytes, so a case can shorten the file
    // without touching the header. Here the payload is 4 + 8 + 32 + 128 = 172 bytes.
    const uint64_t dataBytes = good.size() - kTextureHeaderBytes;
    TextureImageRecord image;
    uint8_t flags = 0;
    // The unbroken header has to pass first; otherwise the refusals below would prove nothing
    // about the field each case changes.
    ASSERT_TRUE(ParseTextureHeader(good.data(), dataBytes, "good", image, flags));
    ASSERT_EQ(image.levelCount, 4u);  // 8x4, 4x2, 2x1, 1x1
    EXPECT_EQ(image.levels[0].width, 1);
    EXPECT_EQ(image.levels[3].faceBytes, 8u * 4 * 4);

    auto put32 = [](std::vector<uint8_t>& bytes, size_t at, uint32_t value) { std::memcpy(&bytes[at], &value, 4); };
    auto put16 = [](std::vector<uint8_t>& bytes, size_t at, uint16_t value) { std::memcpy(&bytes[at], &value, 2); };
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        uint64_t dataBytes;
    };
    // Each case starts as a copy of the good header and then has one thing broken in that copy.
    // The offsets used are 0 for the width, 8 for the format, 12 for the level count and 16 + 8 *
    // i for the table entry of level i.
    std::vector<Case> cases;
    cases.push_back({"no levels", good, dataBytes});
    cases.back().bytes[12] = 0;
    cases.push_back({"seventeen levels", good, dataBytes});
    cases.back().bytes[12] = 17;
    cases.push_back({"more levels than the table describes", good, dataBytes});
    // The table was filled for 4 levels, so the count now reaches an entry that describes no level
    // of an 8x4 image.
    cases.back().bytes[12] = 5;
    cases.push_back({"a level of the wrong size", good, dataBytes});
    // Entry 1 starts at offset 24 and belongs to the 2x1 level, neither side of which is 3.
    put16(cases.back().bytes, 16 + 8 * 1, 3);
    cases.push_back({"a level claiming too many bytes", good, dataBytes});
    // This is the byte count of entry 3, the 8x4 level, at offset 44. It claims 1 GiB where the
    // level has 128 bytes.
    put32(cases.back().bytes, 16 + 8 * 3 + 4, 1u << 30);
    cases.push_back({"levels beyond the file", good, dataBytes - 1});
    cases.push_back({"an unknown format", good, dataBytes});
    put32(cases.back().bytes, 8, 22);
    cases.push_back({"a zero width", good, dataBytes});
    put32(cases.back().bytes, 0, 0);
    for (const Case& c : cases)
        EXPECT_FALSE(ParseTextureHeader(c.bytes.data(), c.dataBytes, c.what, image, flags)) << c.what;
}

TEST(TextureFileTest, LevelBytesFollowTheFormatTable)
{
    // At 4 bits per texel, 4x4 would be 8 bytes, but PVRTC data covers at least 8x8 texels in this
    // format, hence 32. The 64x64 case below is past the minimum and follows the plain bit count,
    // 1024 bytes.
    EXPECT_EQ(GetTextureLevelBytes(TEXTUREFORMAT_PVRTC4, 4, 4), 32u) << "the PVRTC minimum";
    EXPECT_EQ(GetTextureLevelBytes(TEXTUREFORMAT_PVRTC2, 64, 64), 64u * 64 * 2 / 8);
    // 3 * 5 * 3 bytes: rows are packed with no padding to a multiple of four.
    EXPECT_EQ(GetTextureLevelBytes(TEXTUREFORMAT_R8G8B8, 3, 5), 45u);
    EXPECT_EQ(GetTextureLevelBytes(TEXTUREFORMAT_A8L8, 4, 4), 32u);
    EXPECT_EQ(GetTextureLevelBytes(TEXTUREFORMAT_A8R8G8B8, 2, 2), 16u);
    // An unknown format yields 0 bytes, which callers can tell apart from the size of a real
    // level.
    EXPECT_EQ(GetTextureLevelBytes(99, 4, 4), 0u);
}

class TextureUploadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_ENVIRONMENT(environment_);
        ASSERT_TRUE(LoadShaderDefinitions());
        // Loading the definitions queues the link jobs of the built-in programs. Draining them
        // here keeps their GL calls out of the recorders the tests create.
        environment_.Renderer().Flush(1);
    }
    TovrinRenderer& R() { return environment_.Renderer(); }
    // Takes null as well, so a test can pass on GetTexture() of a job that may have made no
    // texture. The Flush lets the render thread work off the release before the test goes on.
    void ReleaseTexture(GLTexture* texture)
    {
        if (texture)
            ReleaseTextureOnRenderThread(texture);
        R().Flush(1);
    }

    // Declared first, so the log is already being captured while the environment starts and still
    // is while it shuts down.
    LogCapture log_;
    ScratchFolder textures_;
    // Must stay below textures_: its initializer reads that folder's path, and members are built
    // in declaration order. In reverse, the environment is gone before the folder is.
    AssetEnvironment environment_{TexturesAt(textures_.Path())};

private:
    static AssetFolders TexturesAt(const std::string& folder)
    {
        AssetFolders folders;
        folders.textures = folder;
        return folders;
    }
};

TEST_F(TextureUploadTest, LoadSkipsTheLargestLevelsByScreenMode)
{
    textures_.Write("Big.texture", TextureBytes(1024, 1024, TEXTUREFORMAT_L8, 0, TEXTUREFILE_DROPPABLE));
    textures_.Write("Plain.texture", TextureBytes(1024, 1024, TEXTUREFORMAT_L8, 0, 0));
    textures_.Write("One.texture", TextureBytes(64, 64, TEXTUREFORMAT_L8, 1, TEXTUREFILE_DROPPABLE));
    struct Case {
        const char* name;  // the extension after the point is replaced by ".texture"
        int mode;
        uint32_t largestUploaded;
        uint32_t levels;
        const char* logLine;
    };
    // The same file is asked for under another name in each case, so no case is handed a resource
    // already loaded in a different mode. For Big.a two levels are skipped: 1024 >> 2 = 256 is the
    // largest left, and 11 - 2 = 9 levels are uploaded.
    const Case cases[] = {
        {"Big.a", 1, 256, 9, "Texture size: 1024x1024, skipped mipmaps: 2"},
        {"Big.b", 0, 512, 10, "Texture size: 1024x1024, skipped mipmaps: 1"},
        {"Big.c", 2, 1024, 11, "Texture size: 1024x1024, skipped mipmaps: 0"},
        {"Plain.a", 1, 512, 10, "Texture size: 1024x1024, skipped mipmaps: 1"},
        {"Plain.b", 0, 1024, 11, "Texture size: 1024x1024, skipped mipmaps: 0"},
        {"One.a", 1, 64, 1, "Texture size: 64x64, skipped mipmaps: 0"},
    };
    for (const Case& c : cases) {
        // The mode has to be set before the load, which decides how many levels to skip. The Flush
        // after it works off what the previous case queued before the new recorder starts
        // counting.
        SetMipSkippingMode(c.mode);
        R().Flush(1);
        GLCallRecorder recorder;
        Resource* resource = gResourceManager.GetResource(RESOURCE_TEXTURE, c.name);
        ASSERT_NE(resource, nullptr);
        resource->Load(RESOURCELOAD_WAIT);
        // The waiting load alone is not enough for the checks below: the upload runs on the render
        // thread, and this Flush brings it to completion.
        R().Flush(1);
        EXPECT_TRUE(resource->IsLoaded()) << c.name;
        const std::vector<const GLCallRecorder::Call*> uploads = Uploads(recorder);
        ASSERT_EQ(uploads.size(), c.levels) << c.name;
        // GL level 0 is the largest kept level; each next one halves it.
        for (uint32_t level = 0; level < c.levels; ++level) {
            // The file stores its smallest level first and the uploads keep that order, so the GL
            // level counts down as the index goes up. With 9 levels, uploads[0] is level 8 and
            // uploads[8] is level 0.
            EXPECT_EQ(uploads[c.levels - 1 - level]->arguments[1], double(level)) << c.name;
        }
        EXPECT_EQ(uploads.back()->arguments[3], double(c.largestUploaded)) << c.name;
        EXPECT_EQ(uploads.back()->arguments[2], double(GL_LUMINANCE)) << c.name;
        EXPECT_TRUE(log_.Contains(c.logLine)) << c.name << ": " << log_.Matching("Texture size");
        const GLTexture* texture = static_cast<TextureResource*>(resource)->GetTexture();
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->HasMipmaps(), c.levels > 1) << c.name;
        resource->Release();
    }
    // The mode is shared by the whole process, so it is put back for the tests that load without
    // choosing one.
    SetMipSkippingMode(0);
}

TEST_F(TextureUploadTest, CubeMapFileKeepsItsSixFaces)
{
    TextureImageRecord record;
    // A cube map is described by its width alone, with a height of 0. The total covers all six
    // faces: 6 * (4 + 16 + 64 + 256) = 2040 bytes.
    ASSERT_TRUE(MakeTextureImageRecord(8, 0, true, TEXTUREFORMAT_A8B8G8R8, 0, record));
    std::vector<uint8_t> data(size_t(record.GetTotalBytes()), 0x80);
    MemoryOutputStream* stream = new MemoryOutputStream();
    {
        FileWriter writer(stream);
        ASSERT_TRUE(WriteTextureFile(writer, record, 0, data.data(), data.size()));
        textures_.Write("Sky.texture",
                        std::vector<uint8_t>(stream->GetData(), stream->GetData() + stream->GetLength()));
    }
    // Mode 2 skips nothing, so all four levels of the file are expected among the uploads.
    SetMipSkippingMode(2);
    R().Flush(1);
    GLCallRecorder recorder;
    Resource* resource = gResourceManager.GetResource(RESOURCE_TEXTURE, "Sky.dds");
    resource->Load(RESOURCELOAD_WAIT);
    R().Flush(1);
    ASSERT_TRUE(resource->IsLoaded());
    EXPECT_TRUE(log_.Contains("Texture size: 8x8, skipped mipmaps: 0")) << "the width twice";
    const GLTexture* texture = static_cast<TextureResource*>(resource)->GetTexture();
    ASSERT_NE(texture, nullptr);
    EXPECT_TRUE(texture->IsCubeMap());
    // 4 levels (8, 4, 2, 1) of 6 faces, faces of one level one after another.
    const std::vector<const GLCallRecorder::Call*> uploads = Uploads(recorder);
    ASSERT_EQ(uploads.size(), 24u);
    EXPECT_EQ(uploads[0]->arguments[0], double(GL_TEXTURE_CUBE_MAP_POSITIVE_X));
    EXPECT_EQ(uploads[0]->arguments[1], 3.0) << "the smallest level comes first";
    EXPECT_EQ(uploads[5]->arguments[0], double(GL_TEXTURE_CUBE_MAP_POSITIVE_X + 5));
    EXPECT_EQ(uploads[23]->arguments[1], 0.0);
    EXPECT_EQ(uploads[23]->arguments[3], 8.0);
    resource->Release();
    SetMipSkippingMode(0);
}

TEST_F(TextureUploadTest, MissingAndBrokenFilesFailTheLoad)
{
    std::vector<uint8_t> cut = TextureBytes(16, 16, TEXTUREFORMAT_A8B8G8R8, 0, 0);
    // The header stays intact and still describes the full payload; the file is just one byte
    // short of it.
    cut.resize(cut.size() - 1);
    textures_.Write("Cut.texture", cut);
    // Whatever the parser reads from this file is zero, including the width and the level count,
    // and either of those is reason enough to refuse it.
    textures_.Write("Tiny.texture", std::vector<uint8_t>(144, 0));
    for (const char* name : {"Missing.dds", "Cut.dds", "Tiny.dds"}) {
        Resource* resource = gResourceManager.GetResource(RESOURCE_TEXTURE, name);
        resource->Load(RESOURCELOAD_WAIT);
        EXPECT_TRUE(resource->HasFailed()) << name;
        EXPECT_EQ(static_cast<TextureResource*>(resource)->GetTexture(), nullptr) << name;
        resource->Release();
    }
    EXPECT_TRUE(log_.Contains("Unable to open texture file Missing"));
}

TEST_F(TextureUploadTest, CubeMapFacesStartAtTheirShareOfThePayload)
{
    // Six faces of 4x4 alpha texels with 3 levels: 16 + 4 + 1 bytes per face.
    std::vector<uint8_t> payload(6 * 21);
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = uint8_t(i);
    GLCallRecorder recorder;
    // A height of -1 makes the job build a cube map. Unlike the file in the test above, this raw
    // payload is ordered by face, with the largest level of each face first.
    TextureUploadJob job(false, 4, -1, 3, TEXTUREFORMAT_A8, 0, nullptr, payload.data(), uint32_t(payload.size()), true);
    job.Submit(true);
    R().Flush(1);
    const std::vector<const GLCallRecorder::Call*> uploads = Uploads(recorder);
    ASSERT_EQ(uploads.size(), 18u);
    for (uint32_t face = 0; face < 6; ++face) {
        // Each face uploads its 3 levels in a row, so face f begins at index 3 * f.
        const GLCallRecorder::Call& first = *uploads[face * 3];
        EXPECT_EQ(first.arguments[0], double(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face));
        EXPECT_EQ(first.arguments[3], 4.0);
        const uintptr_t expected = uintptr_t(payload.data()) + face * payload.size() / 6;
        // Face 1 is expected at byte 21 and face 5 at byte 105. The recorded pointers lie inside
        // the caller's own buffer, so that buffer has to stay alive until the Flush has run the
        // job.
        EXPECT_EQ(uintptr_t(first.arguments[8]), expected) << "face " << face;
    }
    ASSERT_NE(job.GetTexture(), nullptr);
    EXPECT_TRUE(job.GetTexture()->IsCubeMap());
    ReleaseTexture(job.GetTexture());
}

TEST_F(TextureUploadTest, SkipFlagLeavesOutTheLargestLevelOnlyWhenThereAreMore)
{
    std::vector<uint8_t> payload(16 + 4 + 1, 7);
    GLCallRecorder recorder;
    {
        TextureUploadJob single(false, 4, 4, 1, TEXTUREFORMAT_L8, TEXTUREUPLOAD_SKIP_LARGEST, nullptr, payload.data(),
                                16, true);
        single.Submit(true);
        TextureUploadJob chain(false, 4, 4, 3, TEXTUREFORMAT_L8, TEXTUREUPLOAD_SKIP_LARGEST, nullptr, payload.data(),
                               uint32_t(payload.size()), true);
        chain.Submit(true);
        // One Flush runs both jobs in the order they were submitted: uploads[0] belongs to the
        // single level, uploads[1] and uploads[2] to the 2x2 and 1x1 levels of the chain.
        R().Flush(1);
        const std::vector<const GLCallRecorder::Call*> uploads = Uploads(recorder);
        ASSERT_EQ(uploads.size(), 3u);
        EXPECT_EQ(uploads[0]->arguments[3], 4.0) << "a single level is uploaded as it is";
        EXPECT_EQ(uploads[1]->arguments[1], 0.0);
        EXPECT_EQ(uploads[1]->arguments[3], 2.0) << "the 4x4 level is left out";
        // The kept part starts behind the 16 bytes of the 4x4 level, and GL level 0 is now the 2x2
        // one.
        EXPECT_EQ(uintptr_t(uploads[1]->arguments[8]), uintptr_t(payload.data()) + 16);
        EXPECT_TRUE(chain.GetTexture()->HasMipmaps());
        ReleaseTexture(single.GetTexture());
        ReleaseTexture(chain.GetTexture());
    }
}

TEST_F(TextureUploadTest, ShortPayloadUploadsNothingAndPvrtcIsSkippedOnce)
{
    // Three levels need 16 + 4 + 1 = 21 bytes. The first two would fit into these 20 exactly, so
    // finding no upload at all shows that the size is checked for the whole chain beforehand.
    std::vector<uint8_t> payload(20, 1);
    GLCallRecorder recorder;
    TextureUploadJob shortJob(false, 4, 4, 3, TEXTUREFORMAT_L8, 0, nullptr, payload.data(), 20, true);
    shortJob.Submit(true);
    std::vector<uint8_t> pvrtc(64, 0);
    // 32 bytes is the right size for 4x4 in this format, so the upload is left out for lack of
    // PVRTC support and not for a short payload.
    TextureUploadJob first(false, 4, 4, 1, TEXTUREFORMAT_PVRTC4, 0, nullptr, pvrtc.data(), 32, true);
    first.Submit(true);
    TextureUploadJob second(false, 4, 4, 1, TEXTUREFORMAT_PVRTC2, 0, nullptr, pvrtc.data(), 32, true);
    second.Submit(true);
    R().Flush(1);
    EXPECT_EQ(Uploads(recorder).size(), 0u);
    EXPECT_TRUE(log_.Contains("TextureUploadJob: 20 bytes hold fewer than the 3 levels"));
    const std::string pvrtcLines = log_.Matching("this GL has no PVRTC");
    // Matching returns the matching log lines as one text, so counting line ends counts reports;
    // two jobs must give one.
    EXPECT_EQ(std::count(pvrtcLines.begin(), pvrtcLines.end(), '\n'), 1) << "reported once: " << pvrtcLines;
    ReleaseTexture(shortJob.GetTexture());
    ReleaseTexture(first.GetTexture());
    ReleaseTexture(second.GetTexture());
}

TEST_F(TextureUploadTest, BgraTexelsReachTheScreenWithRedAndBlueInPlace)
{
    // 2x2 texels of format 21 (B, G, R, A in memory): red, green, blue, white.
    const uint8_t bgra[] = {0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 255, 255, 255, 255, 255};
    GLCallRecorder recorder;
    TextureUploadJob job(false, 2, 2, 1, TEXTUREFORMAT_A8R8G8B8, TEXTUREUPLOAD_CLAMP_U | TEXTUREUPLOAD_CLAMP_V, nullptr,
                         bgra, sizeof(bgra), false);
    job.Submit(true);
    R().Flush(1);
    const std::vector<const GLCallRecorder::Call*> uploads = Uploads(recorder);
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0]->arguments[2], double(GL_RGBA)) << "internal format";
    // With the same format on both sides GL copies the channels as they come and swaps nothing, so
    // these two checks cannot show whether red and blue are right. The frame read back below does.
    EXPECT_EQ(uploads[0]->arguments[6], double(GL_RGBA)) << "external format matches it";
    GLTexture* texture = job.GetTexture();
    ASSERT_NE(texture, nullptr);

    // Draw the texture over the 64x64 screen with the textured built-in
    // program, point-sampled, and read the frame back.
    // The UI's screen space: pixels, y down from the top-left corner.
    Matrix projection;
    projection.LoadOrthoOffCenterLH(0, 64, 64, 0, 0, 1);
    environment_.BeginScreenFrame(64, 64);
    R().Clear(GL_COLOR_BUFFER_BIT, Vector(0, 0, 0, 1), 1.0f, 0);
    // The camera itself does not mirror; the quads go through UI matrix A.
    R().SetUIMatrices(Matrix::ONE, Matrix::ONE, Matrix::ONE, projection, Matrix::ONE);
    RunOnRenderThread([&] {
        QuadBatch& batch = QuadBatch::GetBatch(0);
        // Point sampling keeps each texel a flat 32x32 block on the screen, with no blending at
        // the borders, so the pixels can be compared exactly.
        batch.SetState(R(), BLENDMODE_NONE, texture, SAMPLER_CLAMP_U | SAMPLER_CLAMP_V | SAMPLER_POINT,
                       gShaderManager.GetBuiltInProgram(BUILTINPROGRAM_TEXTURED));
        // The rows are the quad's x axis, y axis, normal and origin: the unit quad is stretched to
        // 64x64 pixels from the top-left corner.
        const Matrix full(Vector(64, 0, 0, 0), Vector(0, 64, 0, 0), Vector(0, 0, 1, 0), Vector(0, 0, 0, 1));
        batch.AddQuad(R(), full, Vector(1, 1, 1, 1), false, Vector(), Vector(0, 0, 0, 0), Vector(1, 1, 0, 0));
        batch.Flush(R());
    });
    FrameImage frame;
    ASSERT_TRUE(environment_.EndFrameAndCapture(frame));
    // Texel row 0 (red, green) lies at v = 0: the quad's corner (0, 0), the
    // top of the screen.
    const uint32_t red = 0xFF0000FFu, green = 0xFF00FF00u, blue = 0xFFFF0000u, white = 0xFFFFFFFFu;
    EXPECT_EQ(frame.GetPixel(16, 16), red);
    EXPECT_EQ(frame.GetPixel(48, 16), green);
    EXPECT_EQ(frame.GetPixel(16, 48), blue);
    EXPECT_EQ(frame.GetPixel(48, 48), white);
    // Released after the capture, since the frame is drawn with this texture.
    ReleaseTexture(texture);
}

}  // namespace
