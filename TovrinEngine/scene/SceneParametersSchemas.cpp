// The scene parameter template's and entity's data apart from their
// behaviour: a program that only reads parameter sets (the content tools)
// links no render object, texture or activation through them.

#include "core/reflection/ClassDescriptor.h"
#include "core/reflection/PropertyTemplates.h"
#include "scene/EntityTypeHierarchy.h"
#include "scene/SceneParametersEntity.h"
#include "scene/SceneParametersTemplate.h"
#include "scene/TemplateWireframeColor.h"

namespace {

// The position of a name is the number stored in twoSidedMode, so 2 reads as "Gooch lighting". New
// names go just before the null entry, which ends the list; inserting one earlier would change the
// meaning of values already stored.
const char* const kTwoSidedModeNames[] = {"Single sided", "Double sided", "Gooch lighting", nullptr};
const char* const kTexturesFolder = "Textures";

// The values live in the SceneParameterValues base; a property names its
// member as a member of the template.
template <class T>
constexpr T SceneParametersTemplateSchema::*Field(T SceneParameterValues::*member)
{
    // The conversion from base member pointer to derived member pointer is implicit and accounts
    // for where the base lies in the object. That matters here because SceneParameterValues is the
    // second base, after EntityTemplate. It also needs a base that is neither virtual nor
    // ambiguous, otherwise this line does not compile.
    return member;
}

}  // namespace

// Lists the parameter values for reflection under the same name that GetClassName returns. The
// descriptor belongs to the schema class, and SceneParametersTemplate declares none of its own, so
// the property list is kept in this one place. Each entry ties a text to a member, and the
// PROPERTY_ constant has to suit that member's type. A new value needs a member in
// SceneParameterValues as well as an entry here.
TOVRIN_CLASS_DESCRIPTOR(SceneParametersTemplateSchema, "SceneParametersTemplate", EntityTemplate)
{
    ClassDescriptor* d = descriptor;
    using V = SceneParameterValues;
    // SceneParametersTemplate::Activate falls back on this value when its caller passes a negative
    // blend time. With 2.0 stored here, a request of -1.0 blends over 2.0, while a request of 0.5
    // keeps 0.5.
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Attack time", Field(&V::attackTime)));
    // A group entry has a title but no member, so only the order of the calls links it to its
    // properties. Moving a property past another MakeGroup call puts it under a different title.
    d->AddProperty(MakeGroup("SUN"));
    // Nothing in the descriptor ties a switch like this to the values listed after it. They are
    // registered whatever it holds, and acting on it is left to the code that reads the set.
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("Affects sun", Field(&V::affectsSun)));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Light yaw", Field(&V::lightYaw)));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Light pitch", Field(&V::lightPitch)));
    // PROPERTY_COLOR and PROPERTYFLAG_COLOR are separate choices: this colour, "Secondary color"
    // and "Specular color" have both, while the other colours, starting with "Side color", have
    // the type alone.
    d->AddProperty(MakeProperty<PROPERTY_COLOR>("Color", Field(&V::color), PROPERTYFLAG_COLOR));
    d->AddProperty(MakeEnumProperty<PROPERTY_UNSIGNED>("Two sided mode", Field(&V::twoSidedMode), kTwoSidedModeNames));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Wrap around factor", Field(&V::wrapAroundFactor)));
    d->AddProperty(MakeProperty<PROPERTY_COLOR>("Secondary color", Field(&V::secondaryColor), PROPERTYFLAG_COLOR));
    d->AddProperty(MakeProperty<PROPERTY_COLOR>("Side color", Field(&V::sideColor)));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Shadow strength", Field(&V::shadowStrength)));
    d->AddProperty(MakeSeparator("Specular"));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("Separate specular params", Field(&V::separateSpecularParams)));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Specular yaw", Field(&V::specularYaw)));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Specular pitch", Field(&V::specularPitch)));
    d->AddProperty(MakeProperty<PROPERTY_COLOR>("Specular color", Field(&V::specularColor), PROPERTYFLAG_COLOR));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Specular multiplier", Field(&V::specularMultiplier)));
    d->AddProperty(MakeGroup("Cloud look"));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("Affects texture and color", Field(&V::affectsTextureAndColor)));
    // This is the name of a texture, not the texture itself. SceneParametersTemplate looks the
    // resource up again at each rebuild, and an empty name leaves it with no texture.
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Cloud texture file name", Field(&V::cloudTextureFileName),
                                                     PROPERTYFLAG_RESOURCE, kTexturesFolder));
    d->AddProperty(MakeProperty<PROPERTY_COLOR>("Cloud color", Field(&V::cloudColor)));
    d->AddProperty(MakeGroup("Cloud projection"));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("Affects projection", Field(&V::affectsProjection)));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Cloud projection yaw", Field(&V::cloudProjectionYaw)));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Cloud projection pitch", Field(&V::cloudProjectionPitch)));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Cloud projection scale", Field(&V::cloudProjectionScale)));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Cloud projection rotation", Field(&V::cloudProjectionRotation)));
    d->AddProperty(MakeProperty<PROPERTY_VECTOR>("Cloud drift", Field(&V::cloudDrift)));
    // One group covers what the clouds above split into look and projection, so it holds two
    // switches: the first stands before the texture and colour, the second before the height,
    // scale, rotation and drift.
    d->AddProperty(MakeGroup("Layer clouds"));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("Affects layer texture", Field(&V::affectsLayerTexture)));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Texture file name", Field(&V::layerTextureFileName),
                                                     PROPERTYFLAG_RESOURCE, kTexturesFolder));
    d->AddProperty(MakeProperty<PROPERTY_COLOR>("Layer cloud color", Field(&V::layerCloudColor)));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("Affects layer projection", Field(&V::affectsLayerProjection)));
    // The property is known by this text, not by the member's name layerCloudHeight. Changing the
    // text renames the property for anything that refers to it by name.
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Layer cloud heigh", Field(&V::layerCloudHeight)));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Layer projection scale", Field(&V::layerProjectionScale)));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Layer projection rotation", Field(&V::layerProjectionRotation)));
    d->AddProperty(MakeProperty<PROPERTY_VECTOR>("Layer cloud drift", Field(&V::layerCloudDrift)));
    d->AddProperty(MakeGroup("Fog"));
    // The fog colour of the set in force also serves as the sky: SceneRenderPass clears the
    // world's backdrop to it with alpha set to 1, so editing it changes more than distant objects.
    d->AddProperty(MakeProperty<PROPERTY_COLOR>("Fog color", Field(&V::fogColor)));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Fog start", Field(&V::fogStart)));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Fog end", Field(&V::fogEnd)));
    d->AddProperty(MakeGroup("Glow"));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Glow threshold", Field(&V::glowThreshold)));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Glow softness", Field(&V::glowSoftness)));
    d->AddProperty(MakeProperty<PROPERTY_COLOR>("Glow color", Field(&V::glowColor)));
    d->AddProperty(MakeGroup("Tone mapping"));
    // A curve is added as an embedded property, without a PROPERTY_ constant, unlike the single
    // values around it.
    d->AddProperty(MakeEmbeddedProperty("Tone mapping curve", Field(&V::toneMappingCurve)));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Exposition", Field(&V::exposition)));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("SRGB", Field(&V::srgb)));
    d->AddProperty(
        MakeProperty<PROPERTY_COLOR>("Low spec mode color correction", Field(&V::lowSpecModeColorCorrection)));
    d->AddProperty(MakeGroup("Color lookup"));
    d->AddProperty(MakeEmbeddedProperty("Color lookup curve", Field(&V::colorLookupCurve)));
    d->AddProperty(MakeProperty<PROPERTY_COLOR>("Exclude color 0", Field(&V::excludeColor0)));
    d->AddProperty(MakeProperty<PROPERTY_COLOR>("Exclude color 1", Field(&V::excludeColor1)));
    // The four falloff members are all floats, so a swapped pointer would still compile. Keep the
    // colour index and the start or end in the text in step with the member.
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Exclude color 0 falloff start", Field(&V::excludeColor0FalloffStart)));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Exclude color 0 falloff end", Field(&V::excludeColor0FalloffEnd)));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Exclude color 1 falloff start", Field(&V::excludeColor1FalloffStart)));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Exclude color 1 falloff end", Field(&V::excludeColor1FalloffEnd)));
    d->AddProperty(MakeGroup("Screen color"));
    d->AddProperty(MakeProperty<PROPERTY_COLOR>("Top color", Field(&V::topColor)));
    d->AddProperty(MakeProperty<PROPERTY_COLOR>("Bottom color", Field(&V::bottomColor)));
    d->AddProperty(MakeGroup("Vignette"));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Vignette start", Field(&V::vignetteStart)));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Vignette end", Field(&V::vignetteEnd)));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Vignette aspect", Field(&V::vignetteAspect)));
    d->AddProperty(MakeGroup("Contrast and saturation"));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Image local contrast", Field(&V::imageLocalContrast)));
    d->AddProperty(
        MakeProperty<PROPERTY_FLOAT>("Image local contrast variation", Field(&V::imageLocalContrastVariation)));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Image contrast", Field(&V::imageContrast)));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Image saturation", Field(&V::imageSaturation)));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Low spec contrast multiplier", Field(&V::lowSpecContrastMultiplier)));
    d->AddProperty(
        MakeProperty<PROPERTY_FLOAT>("Low spec saturation multiplier", Field(&V::lowSpecSaturationMultiplier)));
    d->AddProperty(MakeGroup("Zoom blur"));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Zoom blur strength", Field(&V::zoomBlurStrength)));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Zoom blur source ratio", Field(&V::zoomBlurSourceRatio)));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Zoom blur blurred ratio", Field(&V::zoomBlurBlurredRatio)));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Mac zoom blur source ratio multiplier",
                                                Field(&V::macZoomBlurSourceRatioMultiplier)));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Mac zoom blur blurred ratio multiplier",
                                                Field(&V::macZoomBlurBlurredRatioMultiplier)));
    d->AddProperty(MakeProperty<PROPERTY_COLOR>("No blur color correction", Field(&V::noBlurColorCorrection)));
    d->AddProperty(MakeGroup("Sharpen"));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Sharpen strength", Field(&V::sharpenStrength)));
    d->AddProperty(MakeGroup("RGB shift"));
    d->AddProperty(MakeEmbeddedProperty("RGB shift scale curve", Field(&V::rgbShiftScaleCurve)));
    // The limit is part of the label; no range is passed with the property, so code reading the
    // value cannot count on one from here.
    d->AddProperty(
        MakeProperty<PROPERTY_FLOAT>("RGB shift scale curve length (max=5)", Field(&V::rgbShiftScaleCurveLength)));
    d->AddProperty(MakeGroup("FXAA"));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("FXAA enabled", Field(&V::fxaaEnabled)));
    d->AddProperty(
        MakeProperty<PROPERTY_FLOAT>("Subpix aliasing (0.5 - sharper, 1.0 - softer)", Field(&V::subpixAliasing)));
    // In FXAA the edge threshold is a contrast relative to the brightness around the pixel, and
    // the minimum is an absolute floor that keeps dark areas from being processed needlessly.
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Edge treshold", Field(&V::edgeThreshold)));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Edge treshold min", Field(&V::edgeThresholdMin)));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Console subpix aliasing (0.33 - sharper, 0.5 - default)",
                                                Field(&V::consoleSubpixAliasing)));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Console edge treshold", Field(&V::consoleEdgeThreshold)));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Console edge treshold min", Field(&V::consoleEdgeThresholdMin)));
    d->AddProperty(MakeGroup("SSAO"));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("SSAO intensity", Field(&V::ssaoIntensity)));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("SSAO radius", Field(&V::ssaoRadius)));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("SSAO use normal maps", Field(&V::ssaoUseNormalMaps)));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("SSAO decrease with lighting", Field(&V::ssaoDecreaseWithLighting)));
    d->AddProperty(MakeGroup("Shader effect"));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Battle mode desaturation", Field(&V::battleModeDesaturation)));
    d->AddProperty(MakeProperty<PROPERTY_COLOR>("Diffuse color multiplier", Field(&V::diffuseColorMultiplier)));
    d->AddProperty(MakeProperty<PROPERTY_COLOR>("SFX color multiplier", Field(&V::sfxColorMultiplier)));
    d->AddProperty(MakeGroup("iOS specific"));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("iPad2 square contrast factor", Field(&V::iPad2SquareContrastFactor)));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("iPad2 brightness", Field(&V::iPad2Brightness)));
    // The type entry is filled in together with the descriptor, so a program that links only the
    // schema classes still gets it. The name has to stay equal to the one the descriptor is
    // registered under.
    EntityTypeHierarchy::SetEntry(ENTITY_SCENEPARAMBOX, ENTITY_NULL, "SceneParametersTemplate");
}

SceneParametersTemplateSchema::SceneParametersTemplateSchema()
{
    // The defaulted constructor of SceneParametersTemplate runs this one first, so the type and
    // the wireframe colour are set here for both classes.
    SetType(ENTITY_SCENEPARAMBOX);
    SetTemplateWireframeColor(*this, HDRColor(255, 127, 0, 255, 1.0f));
}

Entity* SceneParametersTemplateSchema::CreateEntityInstance()
{
    // The class is found by name at run time, which lets this file create the entity without
    // linking its activation code. SceneParametersTemplate overrides the method and constructs
    // SceneParametersEntity directly.
    return CreateRegisteredEntity(GetEntityClassName());
}

// The text has to match what SceneParametersTemplateSchema::GetEntityClassName returns, because
// that is the name its CreateEntityInstance asks for.
TOVRIN_CLASS_DESCRIPTOR(SceneParametersEntitySchema, "SceneParametersEntity", Entity)
{
    // No properties of its own: the template holds the values.
}
