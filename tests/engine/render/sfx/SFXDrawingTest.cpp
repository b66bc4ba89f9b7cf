// Effects drawn on Mesa with the demo's "FixedPipelineReplacement" shaders:
// a frame read back shows a quad element where its effect placed it, and
// nothing once its colour has faded out; the demo's cooked explosion lights
// up the middle of the frame and is gone when it has played out.

#include "AssetTestSupport.h"

#include "core/CoreClasses.h"
#include "core/files/FileReader.h"
#include "core/files/MemoryStreams.h"
#include "core/resources/ResourceManager.h"
#include "render/GLResource.h"
#include "render/RendererFeature.h"
#include "render/shaders/RenderAssets.h"
#include "render/textures/TextureResource.h"
#include "scene/kinds/SFXEntity.h"
#include "scene/sfx/SFXClasses.h"
#include "scene/sfx/SFXDefinition.h"
#include "scene/sfx/SFXEffects.h"
#include "scene/sfx/SFXElementDefinitions.h"
#include "scene/sfx/SFXRenderObject.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

namespace {

class SFXDrawingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_ENVIRONMENT(environment_);
        RegisterCoreClasses();
        RegisterSFXClasses();
        ASSERT_TRUE(LoadShaderDefinitions()) << log_.Matching("hader");
        R().Flush(1);
    }
    TovrinRenderer& R() { return environment_.Renderer(); }

    // The camera 10 units above the origin looking down (z up on screen);
    // the effect advanced by seconds, then drawn in the forward pass in the
    // colour tint.
    FrameImage Frame(SFXRenderObject* object, float seconds, const Vector& tint = Vector(1, 1, 1, 1))
    {
        return environment_.CaptureTopDownFrame([&] {
            FrameClocks clocks;
            clocks.stepB = seconds;
            SFXRenderObject::AdvanceAll(clocks);
            object->Draw(Matrix::ONE, &tint, 0, SFXPASS_FORWARD, 0);
        });
    }
    // A white-textured quad facing the screen added to the definition; the
    // caller sets what its case needs.
    static SFXQuadElementDefinition* AddScreenQuad(SFXDefinition& definition, uint32_t blendingMode)
    {
        auto* quad = new SFXQuadElementDefinition;
        quad->textureFileName = "System/White_4x4$cxy.dds";
        quad->blendingMode = blendingMode;
        quad->faceCameraMode = 1;  // "Screen-full"
        definition.elements.Add(quad);
        return quad;
    }
    // The definition's effect at the origin, started; the caller releases it.
    SFXRenderObject* StartEffect(SFXDefinition& definition)
    {
        definition.PrepareAll(1);
        auto* object = new SFXRenderObject(1, nullptr, SFXOBJECT_NO_SECTOR_GRID, false);
        object->SetDefinition(&definition, Matrix::ONE, false);
        object->Start(false, false);
        R().Flush(1);
        return object;
    }

    LogCapture log_;
    AssetEnvironment environment_;
};

TEST_F(SFXDrawingTest, AQuadElementShowsWhereItsEffectPutItAndFades)
{
    // An opaque red quad of 2 units facing the screen, 2 units right of the
    // middle, red for a second and then transparent.
    SFXDefinition definition;
    SFXQuadElementDefinition* quad = AddScreenQuad(definition, 1);  // "Alpha"
    quad->position.SetConstant(Vector(2, 0, 0, 1));
    quad->scale.SetConstant(Vector(2, 2, 2, 0));
    quad->color.SetInterpolation(ENVELOPEINTERPOLATION_NONE);
    quad->color.AddKey(0, HDRColor(255, 0, 0, 255, 1.0f));
    quad->color.AddKey(1024, HDRColor(255, 0, 0, 0, 1.0f));
    SFXRenderObject* object = StartEffect(definition);

    // 10 units away with a 60 degree view: x = 2 is 11 pixels right of the middle.
    const FrameImage shown = Frame(object, 0.1f);
    EXPECT_GT(ChannelOf(shown, 32 + 11, 32, 0), 200) << "red where the quad is";
    EXPECT_LT(ChannelOf(shown, 32 + 11, 32, 16), 60) << "the background's blue is covered";
    EXPECT_LT(ChannelOf(shown, 32 - 11, 32, 0), 40) << "nothing on the other side";

    const FrameImage faded = Frame(object, 1.0f);
    EXPECT_LT(ChannelOf(faded, 32 + 11, 32, 0), 40) << "an element of alpha 0 is not drawn";

    object->Release();
    R().Flush(1);
}

// A quad's pixels pass its alpha test: a red quad of alpha 0.3 is drawn
// without a test, with "Less" than 0.5 and "Greater" than 0.2, and dropped
// with "Greater" than 0.5 and "Less" than 0.2.
TEST_F(SFXDrawingTest, AQuadElementHonoursItsAlphaTest)
{
    struct Case {
        uint32_t mode;  // 0 "None", 1 "Greater", 2 "Less"
        float reference;
        bool drawn;
    } cases[] = {{0, 0.5f, true}, {1, 0.5f, false}, {1, 0.2f, true}, {2, 0.5f, true}, {2, 0.2f, false}};
    for (const Case& c : cases) {
        SFXDefinition definition;
        SFXQuadElementDefinition* quad = AddScreenQuad(definition, 1);  // "Alpha"
        quad->alphaTestMode = c.mode;
        quad->alphaReference = c.reference;
        quad->scale.SetConstant(Vector(2, 2, 2, 0));
        quad->color.SetConstant(HDRColor(255, 0, 0, 77, 1.0f));
        SFXRenderObject* object = StartEffect(definition);
        const FrameImage frame = Frame(object, 0.1f);
        if (c.drawn)
            EXPECT_GT(ChannelOf(frame, 32, 32, 0), 50) << "mode " << c.mode << ", reference " << c.reference;
        else
            EXPECT_LT(ChannelOf(frame, 32, 32, 0), 10) << "mode " << c.mode << ", reference " << c.reference;
        object->Release();
        R().Flush(1);
    }
}

// A quad faded to nothing for its blend mode (by the colour its effect is
// drawn with) is not drawn at all, and the frame is the background's, pixel
// for pixel; a quad that is merely faint, or whose zero colour still
// darkens, is drawn and shows.
TEST_F(SFXDrawingTest, AQuadThatLeavesNoMarkIsNotDrawn)
{
    struct Case {
        const char* name;
        uint32_t blendingMode;
        Vector tint;
        bool drawn;
    } cases[] = {
        {"alpha blending, alpha 0", 1, Vector(1, 1, 1, 0), false},
        {"additive with alpha, alpha 0", 3, Vector(1, 1, 1, 0), false},
        {"additive, black and clear", 2, Vector(0, 0, 0, 0), false},
        {"additive, clear but a dim red", 2, Vector(8.0f / 255.0f, 0, 0, 0), true},
        {"alpha blending, alpha 1 / 255", 1, Vector(1, 1, 1, 1.0f / 255.0f), true},
        {"multiply by black", 6, Vector(0, 0, 0, 0), true},
    };
    const FrameImage background = environment_.CaptureTopDownFrame([] {});
    const uint32_t backgroundDraws = R().GetLastFrameCounters().drawCalls;
    for (const Case& c : cases) {
        SFXDefinition definition;
        SFXQuadElementDefinition* quad = AddScreenQuad(definition, c.blendingMode);
        quad->alphaTestMode = 0;
        quad->scale.SetConstant(Vector(3, 3, 3, 0));
        quad->color.SetConstant(HDRColor(255, 255, 255, 255, 1.0f));
        SFXRenderObject* object = StartEffect(definition);
        const FrameImage frame = Frame(object, 0.1f, c.tint);
        const uint32_t draws = R().GetLastFrameCounters().drawCalls;
        int differing = 0;
        for (int y = 0; y < frame.GetHeight(); ++y)
            for (int x = 0; x < frame.GetWidth(); ++x)
                differing += frame.GetPixel(x, y) != background.GetPixel(x, y) ? 1 : 0;
        if (c.drawn) {
            EXPECT_EQ(draws, backgroundDraws + 1) << c.name;
            EXPECT_GT(differing, 100) << c.name << ": the quad shows";
        } else {
            EXPECT_EQ(draws, backgroundDraws) << c.name << ": not drawn";
            EXPECT_EQ(differing, 0) << c.name << ": the background, pixel for pixel";
        }
        object->Release();
        R().Flush(1);
    }
}

TEST_F(SFXDrawingTest, TheCookedExplosionFlaresAndPlaysOut)
{
    SFXEffects::Install();
    const std::string path =
        std::string(TESSARY_DATA_DIR) + "/Templates/iPHONE/EFEKTY/Towers/Tower_Explosion_01.BinaryTemplate";
    std::ifstream file(path, std::ios::binary);
    ASSERT_TRUE(file) << path;
    const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    SFXTemplate explosion;
    FileReader reader(new MemoryInputStream(bytes.data(), uint32_t(bytes.size())));
    ASSERT_TRUE(explosion.ReadTemplateData(reader));
    ASSERT_NE(explosion.GetDefinition(), nullptr);
    ASSERT_GE(explosion.GetDefinition()->GetElements().Count(), 2);
    R().Flush(1);

    auto* object = new SFXRenderObject(1, nullptr, SFXOBJECT_NO_SECTOR_GRID, false);
    object->SetDefinition(explosion.GetDefinition(), Matrix::ONE, false);
    object->Start(false, false);
    R().Flush(1);
    const FrameImage flare = Frame(object, 0.1f);
    EXPECT_GT(ChannelOf(flare, 32, 32, 0), 150) << "the fireball's red over the blue background";
    EXPECT_GT(ChannelOf(flare, 32, 32, 8), 80) << "and its yellow";
    const FrameImage after = Frame(object, 3.0f);
    EXPECT_LT(ChannelOf(after, 32, 32, 0), 40) << "played out";
    object->Release();
    R().Flush(1);
}

}  // namespace

// The main screen's vignette (clear in the middle, dark towards the edges)
// on a quad larger than the frame: drawn around its clear centre (four
// scissored draws) it gives the frame one draw of the whole quad gives, pixel
// for pixel, for each blend mode and alpha test that leaves alpha 0 unseen.
TEST_F(SFXDrawingTest, AQuadDrawnAroundItsClearCentreMatchesTheWholeQuad)
{
    struct Case {
        const char* name;
        uint32_t blendingMode;
        uint32_t alphaTestMode;
        float alphaReference;
        bool shows;  // adding the black vignette changes nothing
    } cases[] = {
        {"alpha blending", 1, 0, 0.0f, true},
        {"additive with alpha", 3, 0, 0.0f, false},
        {"alpha blending, alpha test less than 0.5", 1, 2, 0.5f, true},
    };
    const char* kVignette = "iPhone/UI/Vinietka_01.dds";
    const FrameImage background = environment_.CaptureTopDownFrame([] {});
    const uint32_t backgroundDraws = R().GetLastFrameCounters().drawCalls;
    for (const Case& c : cases) {
        SFXDefinition definition;
        SFXQuadElementDefinition* quad = AddScreenQuad(definition, c.blendingMode);
        quad->textureFileName = kVignette;
        quad->alphaTestMode = c.alphaTestMode;
        quad->alphaReference = c.alphaReference;
        // Two pixels or more a texel (so only the largest level is sampled),
        // the frame around a corner of the clear centre, where the vignette
        // starts to darken.
        quad->scale.SetConstant(Vector(100, 100, 100, 0));
        quad->position.SetConstant(Vector(22, 0, 22, 1));
        quad->color.SetConstant(HDRColor(255, 128, 0, 255, 1.0f));
        SFXRenderObject* object = StartEffect(definition);
        Resource* texture = gResourceManager.GetResource(RESOURCE_TEXTURE, kVignette);
        ASSERT_NE(texture, nullptr);

        const FrameImage around = Frame(object, 0.1f);
        const uint32_t aroundDraws = R().GetLastFrameCounters().drawCalls;
        // The same quad once more with its texture's clear centre forgotten.
        const FrameImage whole = environment_.CaptureTopDownFrame([&] {
            GLTexture* gl = static_cast<TextureResource*>(texture)->GetTexture();
            ASSERT_NE(gl, nullptr);
            const GLTexture::ClearRectangle clear = gl->GetClearCentre();
            EXPECT_GT(clear.u1 - clear.u0, 0.25f) << c.name << ": the clear centre is found";
            EXPECT_GT(clear.v1 - clear.v0, 0.25f) << c.name;
            gl->SetClearCentre({});
            FrameClocks clocks;
            clocks.stepB = 0.1f;
            SFXRenderObject::AdvanceAll(clocks);
            const Vector tint(1, 1, 1, 1);
            object->Draw(Matrix::ONE, &tint, 0, SFXPASS_FORWARD, 0);
            gl->SetClearCentre(clear);
        });
        const uint32_t wholeDraws = R().GetLastFrameCounters().drawCalls;
        EXPECT_EQ(wholeDraws, backgroundDraws + 1) << c.name;
        EXPECT_EQ(aroundDraws, backgroundDraws + 4) << c.name << ": four draws around the centre";

        int differing = 0, shown = 0;
        for (int y = 0; y < whole.GetHeight(); ++y)
            for (int x = 0; x < whole.GetWidth(); ++x) {
                differing += around.GetPixel(x, y) != whole.GetPixel(x, y) ? 1 : 0;
                shown += whole.GetPixel(x, y) != background.GetPixel(x, y) ? 1 : 0;
            }
        EXPECT_EQ(differing, 0) << c.name << ": the same picture, pixel for pixel";
        if (c.shows) {
            EXPECT_GT(shown, 500) << c.name << ": the vignette darkens the frame";
        }
        texture->Release();
        object->Release();
        R().Flush(1);
    }
}
