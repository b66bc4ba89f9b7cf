/*
 * Follows scene parameters from plain values to the set in force. The first tests fill
 * SceneParametersRenderObject through CopyFromTemplate, SetDefaults and Blend, and check the
 * resolved colours, directions and sampled tables; one more covers the order of envelope keys. The
 * fixture tests then activate parameter boxes through the scene root or directly, and read what
 * reached the renderer's side from the last recorded activation. That record outlives a single
 * test, so the fixture resets it first.
 */
#include "SceneFileTestSupport.h"

#include "render/scene/SceneParameterReceiver.h"
#include "render/scene/SceneParametersRenderObject.h"
#include "scene/EntityManager.h"
#include "scene/SceneEntity.h"
#include "scene/SceneParametersEntity.h"
#include "scene/SceneParametersTemplate.h"
#include "scene/TemplateRegistry.h"

#include <memory>

using namespace scenetest;

namespace {

// --- the render object -------------------------------------------------------------------------

TEST(SceneParametersRenderObjectTest, TwoSidedGoochSideColourFollowsTheSideColoursAlpha)
{
    // Both expected colours have an alpha of 1: the side colour's own alpha only weighs the mix
    // and is not passed on.
    struct Case {
        uint8_t sideAlpha;
        Vector expected;
    };
    // Light (1, 0, 0, 1), secondary (0, 0, 1, 1), side colour (0, 1, 0, a).
    const Case cases[] = {
        {255, Vector(0, 1, 0, 1)},      // opaque: the side colour itself
        {0, Vector(0.5f, 0, 0.5f, 1)},  // transparent: half secondary plus half light
    };
    for (const Case& c : cases) {
        SceneParameterValues values;
        values.color = HDRColor(255, 0, 0, 255, 1.0f);
        values.secondaryColor = HDRColor(0, 0, 255, 255, 1.0f);
        values.sideColor = HDRColor(0, 255, 0, c.sideAlpha, 1.0f);
        values.twoSidedMode = SCENETWOSIDED_GOOCH;
        SceneParametersRenderObject object;
        object.CopyFromTemplate(values, 0);
        EXPECT_TRUE(VectorNear(object.sideColor, c.expected)) << int(c.sideAlpha);
    }
}

TEST(SceneParametersRenderObjectTest, CurvesBecomeTablesAndAKeylessCurveItsClampedConstant)
{
    SceneParameterValues values;
    SceneParametersRenderObject object;
    object.CopyFromTemplate(values, 0);
    // The default tone curve rises linearly from 0 at 0 s to 1 at 1 s: entry
    // i samples 4 i / 1023 seconds.
    EXPECT_TRUE(VectorNear(object.toneMapping[0], Vector(0, 0, 0, 0)));
    // Entry 100 samples 400 / 1023, about 0.391 s, where the linear curve has the same value.
    // Neighbouring entries lie about 0.004 apart, so a tolerance of 0.001 still catches a table
    // shifted by one entry.
    EXPECT_TRUE(VectorNear(object.toneMapping[100], Vector::Splat(400.0f / 1023.0f), 1e-3f));
    // The last entry samples 4 s, well past the last key at 1 s, so the curve has to hold its
    // final value.
    EXPECT_TRUE(VectorNear(object.toneMapping[1023], Vector(1, 1, 1, 1)));
    // The default colour lookup runs from black to (1, 1, 1, 0) over 63 entries.
    EXPECT_TRUE(VectorNear(object.colorLookup[63], Vector(1, 1, 1, 0), 1e-2f));

    SceneParameterValues keyless;
    // With no keys to sample, the constant fills the whole table, each component clamped to 0..1:
    // 2 becomes 1, -1 becomes 0, 0.5 stays and 7 becomes 1. The object still holds the default
    // ramp from the copy above, so the second copy must overwrite it.
    keyless.toneMappingCurve = TEnvelopeVector(ENVELOPECOMBINE_REPLACE, Vector(2.0f, -1.0f, 0.5f, 7.0f));
    object.CopyFromTemplate(keyless, 0);
    for (int i : {0, 511, 1023})
        EXPECT_TRUE(VectorNear(object.toneMapping[i], Vector(1.0f, 0.0f, 0.5f, 1.0f))) << i;
}

TEST(SceneParametersRenderObjectTest, SpecularFollowsTheLightUnlessSeparate)
{
    SceneParameterValues values;
    // The multiplier of 0.5 ends up in the specular colour's fourth component, while the 2.0 given
    // to the light's colour does not show in the expected result at all.
    values.color = HDRColor(255, 255, 255, 255, 2.0f);
    values.specularMultiplier = 0.5f;
    // Yaw 90 with pitch 0 points the light along +x. The specular direction is expected to match
    // it until separateSpecularParams is set.
    values.lightYaw = 90.0f;
    values.lightPitch = 0.0f;
    SceneParametersRenderObject object;
    object.CopyFromTemplate(values, 0);
    EXPECT_TRUE(VectorNear(object.specularColor, Vector(1, 1, 1, 0.5f)));
    EXPECT_TRUE(VectorNear(object.specularDirection, object.lightDirection));
    EXPECT_TRUE(VectorNear(object.lightDirection, Vector(1, 0, 0, 0)));
    values.separateSpecularParams = true;
    // A pitch of 90 points straight down, (0, -1, 0). The horizontal part vanishes there, so the
    // specular yaw, left at its default, does not matter.
    values.specularPitch = 90.0f;
    object.CopyFromTemplate(values, 0);
    EXPECT_TRUE(VectorNear(object.specularDirection, Vector(0, -1, 0, 0)));
}

TEST(SceneParametersRenderObjectTest, BlendIsExactAtBothEndsExceptTheUnblendedValues)
{
    SceneParameterValues first;
    first.fogStart = 100.0f;
    first.fogColor = HDRColor(255, 0, 0, 255, 1.0f);
    first.lightPitch = 10.0f;
    // The two sets disagree on FXAA and on the SSAO radius, so the checks below can tell which one
    // Blend copied them from.
    first.fxaaEnabled = true;
    first.ssaoRadius = 3.0f;
    first.zoomBlurStrength = 1.0f;
    first.zoomBlurSourceRatio = 0.2f;
    first.zoomBlurBlurredRatio = 0.6f;
    SceneParameterValues second;
    second.fogStart = 300.0f;
    second.fogColor = HDRColor(0, 0, 255, 255, 1.0f);
    second.lightPitch = 80.0f;
    second.fxaaEnabled = false;
    second.ssaoRadius = 9.0f;
    auto a = std::make_unique<SceneParametersRenderObject>();
    auto b = std::make_unique<SceneParametersRenderObject>();
    a->CopyFromTemplate(first, 0);
    b->CopyFromTemplate(second, 0);
    SceneParametersRenderObject mix;

    mix.Blend(*a, *b, 0.0f);
    // Compared with EXPECT_EQ, not a tolerance: at t = 0 and t = 1 the fog start must equal its
    // source exactly, with no rounding left from the interpolation.
    EXPECT_EQ(mix.fogStart, 100.0f);
    EXPECT_TRUE(VectorNear(mix.fogColor, a->fogColor));
    EXPECT_TRUE(VectorNear(mix.lightDirection, a->lightDirection));
    // Taken from b whatever t is.
    EXPECT_EQ(mix.fxaaEnabled, 0);
    EXPECT_EQ(mix.ssaoRadius, 9.0f);
    // Zoom blur fading out: the source ratio runs to 1 and the blurred to 0.
    EXPECT_FLOAT_EQ(mix.zoomBlurSourceRatio, 0.2f);
    EXPECT_FLOAT_EQ(mix.zoomBlurBlurredRatio, 0.6f);

    mix.Blend(*a, *b, 1.0f);
    EXPECT_EQ(mix.fogStart, 300.0f);
    EXPECT_TRUE(VectorNear(mix.fogColor, b->fogColor));
    EXPECT_TRUE(VectorNear(mix.lightDirection, b->lightDirection));
    EXPECT_FLOAT_EQ(mix.zoomBlurSourceRatio, 1.0f);
    EXPECT_FLOAT_EQ(mix.zoomBlurBlurredRatio, 0.0f);

    // Halfway, the fog start is 100 + 0.5 * 200 = 200 and the pitch 10 + 0.5 * 70 = 45. Both sets
    // kept the default tone curve, so mixing two equal table entries must give that entry again.
    mix.Blend(*a, *b, 0.5f);
    EXPECT_FLOAT_EQ(mix.fogStart, 200.0f);
    EXPECT_FLOAT_EQ(mix.lightPitch, 45.0f);
    EXPECT_TRUE(VectorNear(mix.toneMapping[512], a->toneMapping[512]));
}

TEST(SceneParametersRenderObjectTest, DefaultsAreTheBuiltInSet)
{
    SceneParametersRenderObject object;
    object.SetDefaults();
    // Entry i samples 4 i / 1023 s, which is i / 255.75. Entry 255 is therefore the last one below
    // 1, at about 0.997.
    EXPECT_TRUE(VectorNear(object.toneMapping[255], Vector::Splat(255.0f / 255.75f)));
    // The fourth component is 1 here, but 0 when default SceneParameterValues are copied, so
    // SetDefaults and such a copy are not interchangeable.
    EXPECT_TRUE(VectorNear(object.colorLookup[63], Vector(1, 1, 1, 1)));
    EXPECT_EQ(object.cloudScale, 5.0f);
    EXPECT_EQ(object.srgb, 1);
    EXPECT_EQ(object.lightPitch, 45.0f);
    EXPECT_TRUE(VectorNear(object.colorMultipliers[0], Vector(1, 1, 1, 1)));
}

// Without an index a key is appended and must come after the last one; with an index it goes in at
// that position and must lie strictly between its neighbours. A refused key leaves the curve as it
// was, which is why three keys remain after four refusals.
TEST(SceneParameterKeysTest, KeyTimesStayStrictlyIncreasing)
{
    TEnvelopeVector curve;
    EXPECT_TRUE(InsertEnvelopeKey(curve, Vector(0, 0, 0, 0), 0.0f));
    EXPECT_TRUE(InsertEnvelopeKey(curve, Vector(1, 1, 1, 1), 2.0f));
    EXPECT_FALSE(InsertEnvelopeKey(curve, Vector(2, 2, 2, 2), 2.0f));     // append at the last time
    EXPECT_FALSE(InsertEnvelopeKey(curve, Vector(2, 2, 2, 2), 1.0f));     // append before it
    EXPECT_FALSE(InsertEnvelopeKey(curve, Vector(2, 2, 2, 2), -1.0f));    // negative
    EXPECT_FALSE(InsertEnvelopeKey(curve, Vector(2, 2, 2, 2), 0.0f, 1));  // equal to the key before
    EXPECT_TRUE(InsertEnvelopeKey(curve, Vector(3, 3, 3, 3), 1.0f, 1));   // between the two
    ASSERT_EQ(curve.GetKeyCount(), 3);
    // Key times are stored in units of 1/1024 second, so the key inserted at 1.0 s reads back as
    // 1024.
    EXPECT_EQ(curve.GetKeyTimes()[1], 1024u);
    EXPECT_EQ(curve.GetKeys()[1].x, 3.0f);
}

// --- activation through the scene -----------------------------------------------------------------

class SceneParametersSceneTest : public SceneFileTest {
protected:
    void SetUp() override
    {
        SceneFileTest::SetUp();
        // Comes after the base SetUp, so that an activation recorded during setup is cleared along
        // with the previous test's.
        ResetLastSceneParameterActivation();
    }
    // MakeDetachedEntity generates no GUID, yet the root refers to its box by GUID, so each box
    // needs a distinct one. The cast gives null if the Sky template made something other than a
    // SceneParametersEntity.
    SceneParametersEntity* MakeBox(const char* name, const GUID& guid)
    {
        Entity* box = MakeDetachedEntity(SkyTemplateGuid());
        box->SetName(name);
        box->SetGUID(guid);
        return dynamic_cast<SceneParametersEntity*>(box);
    }
};

TEST_F(SceneParametersSceneTest, RootActivatesItsBoxOrNone)
{
    SceneEntity* root = SceneEntity::GetRoot();
    ASSERT_NE(root, nullptr);
    // With no box set, the activation still goes through and is recorded, with null parameters and
    // flags 10 rather than the 2 seen once a box is found.
    root->ActivateSceneParameters();
    EXPECT_EQ(GetLastSceneParameterActivation().parameters, nullptr);
    EXPECT_EQ(GetLastSceneParameterActivation().flags, 10u);

    SceneParametersEntity* box = MakeBox("Sky", MakeTestGuid(0x50, 1));
    ASSERT_NE(box, nullptr);
    // The root keeps only the GUID; the box behind it is looked up when ActivateSceneParameters
    // runs, so setting it alone activates nothing.
    root->SetActiveSceneParamBox(box->GetGUID());
    root->ActivateSceneParameters();
    const SceneParameterActivation& last = GetLastSceneParameterActivation();
    ASSERT_NE(last.parameters, nullptr);
    // The activation refers to the template's own render object, not to a copy of it.
    EXPECT_EQ(last.parameters, box->GetSceneParametersTemplate()->GetRenderObject());
    EXPECT_EQ(last.parameters->fogStart, 100.0f);  // the cooked template's value
    EXPECT_EQ(last.flags, 2u);
    EXPECT_EQ(last.blendSeconds, 0.0f);

    // A box naming an entity that is not a parameter box gives none again.
    Entity* crate = MakeDetachedEntity(CrateTemplateGuid());
    crate->SetGUID(MakeTestGuid(0x50, 2));
    root->SetActiveSceneParamBox(crate->GetGUID());
    root->ActivateSceneParameters();
    EXPECT_EQ(GetLastSceneParameterActivation().parameters, nullptr);
}

TEST_F(SceneParametersSceneTest, OverrideLeavesTheRootAloneAndNegativeBlendUsesAttackTime)
{
    SceneParametersEntity* scene = MakeBox("SceneSky", MakeTestGuid(0x51, 1));
    SceneParametersEntity* flash = MakeBox("Flash", MakeTestGuid(0x51, 2));
    // Flags of 0 make this the scene's lasting choice, which the root remembers. A negative blend
    // time means the template's attack time is used instead, here 2.5 s.
    scene->Activate(0, -1.0f);
    EXPECT_EQ(SceneEntity::GetRoot()->GetActiveSceneParamBox(), scene->GetGUID());
    EXPECT_EQ(GetLastSceneParameterActivation().blendSeconds, 2.5f);  // "Attack time" of the template

    // Both boxes share the Sky template, so the parameters could not tell them apart; the flag and
    // the root's unchanged GUID show that this was an override.
    flash->Activate(ACTIVATESCENEPARAMSETFLAG_OVERRIDEMODE, 0.25f);
    EXPECT_EQ(SceneEntity::GetRoot()->GetActiveSceneParamBox(), scene->GetGUID());
    EXPECT_EQ(GetLastSceneParameterActivation().flags, uint32_t(ACTIVATESCENEPARAMSETFLAG_OVERRIDEMODE));

    // Ending the override is recorded as an activation with null parameters and the override flag,
    // which tells it apart from clearing the scene's own set.
    SceneParametersEntity::DeactivateOverrideParams();
    EXPECT_EQ(GetLastSceneParameterActivation().parameters, nullptr);
    EXPECT_EQ(GetLastSceneParameterActivation().flags, uint32_t(ACTIVATESCENEPARAMSETFLAG_OVERRIDEMODE));
}

TEST_F(SceneParametersSceneTest, ChangingTheActiveBoxsTemplateAppliesAtOnce)
{
    SceneParametersEntity* box = MakeBox("Sky", MakeTestGuid(0x52, 1));
    // The box has to be the root's active one for the template change below to be applied.
    box->Activate(0, 1.0f);
    SceneParametersTemplate* sky = box->GetSceneParametersTemplate();
    // Taken as a number beforehand, since the next activation replaces the record.
    const uint32_t calls = GetLastSceneParameterActivation().count;
    sky->fogEnd = 640.0f;
    // Writing the field directly notifies nobody, so the call is made by hand; it has to refresh
    // the render object and activate it again. The blend time is then 0, not the 1 s of the
    // activation above, so the edit shows at once.
    sky->OnPropertyChanged("Fog end");
    const SceneParameterActivation& last = GetLastSceneParameterActivation();
    EXPECT_GT(last.count, calls);
    EXPECT_EQ(last.blendSeconds, 0.0f);
    ASSERT_EQ(last.parameters, sky->GetRenderObject());
    EXPECT_EQ(last.parameters->fogEnd, 640.0f);
}

}  // namespace
