/*
 * Describes the project settings and their font replacements to the reflection, and passes them on
 * to the rest of the engine. The font lookup and the two Apply methods read the values and write
 * only into the object the caller hands in. A change goes through OnPropertyChanged, first to an
 * installed language function and then to the listeners. That function is shared by the whole
 * process, while the listeners are bare pointers kept in the object, so a listener has to be
 * removed before it is destroyed.
 */
#include "core/config/ProjectConfig.h"

#include "core/config/EngineConfig.h"
#include "core/config/Languages.h"
#include "core/reflection/PropertyTemplates.h"

#include <cctype>
#include <cstring>

namespace {

// A name's position is its value, so the default visualizationMode_ of 0 reads as "PC"; the null
// entry ends the list.
const char* const kVisualizationModeNames[] = {"PC", "iPhone", "iPad2", nullptr};
const char* const kSubtitleModeNames[] = {"Default", "On", "Off", nullptr};

// Null until SetLanguageChoiceHandler is called; one pointer serves every ProjectConfig object,
// copies included.
void (*chooseLanguage)() = nullptr;

}  // namespace

ProjectConfig gProjectConfig;

// --- FontReplacement ------------------------------------------------------------------

TOVRIN_CLASS_DESCRIPTOR(FontReplacement, "FontReplacement", ReflectionRoot)
{
    using C = FontReplacement;
    ClassDescriptor* d = descriptor;
    // The object holds a number and the property holds text, so this one goes through accessors
    // that convert between them.
    d->AddProperty(MakeAccessorProperty<PROPERTY_STRING>("Language", &C::GetLanguageName, &C::SetLanguageName));
    // Loading has to pass through SetOriginal for the lower-casing; "Replacement" below is bound
    // to its field and gets none here.
    d->AddProperty(MakeAccessorProperty<PROPERTY_NAMESTRING>("Original", &C::GetOriginalText, &C::SetOriginal));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Replacement", &C::replacement_));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Scale", &C::scale_));
    d->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("Granularity", &C::granularity_));
    d->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("MaxSize", &C::maxSize_));
}

const char* FontReplacement::GetLanguageName() const
{
    // The leading :: selects the free function of Languages.h; without it the name would find this
    // member, which takes no argument.
    return ::GetLanguageName(language_);
}

void FontReplacement::SetLanguageName(const char* name)
{
    // Case does not matter, so "german" gives 2; a null or unknown name is not refused but stored
    // as 11.
    language_ = GetLanguageIndex(name);
}

void FontReplacement::SetOriginal(const char* fontName)
{
    // A null name counts as length 0, so the loop below never touches the text pointer.
    const size_t length = fontName ? std::strlen(fontName) : 0;
    OwnedText lower(fontName);
    char* text = const_cast<char*>(lower.Get());
    // Lower-cases in place, which keeps the length: "Arial" becomes "arial". The cast to unsigned
    // char is needed because tolower is undefined for negative values other than EOF, which a
    // plain char of 0x80 or above can be.
    for (size_t i = 0; i < length; ++i)
        text[i] = char(std::tolower(static_cast<unsigned char>(text[i])));
    original_.Set(lower.Get());
}

// --- ProjectConfig --------------------------------------------------------------------

TOVRIN_CLASS_DESCRIPTOR(ProjectConfig, "ProjectConfig", ReflectionRoot)
{
    using C = ProjectConfig;
    ClassDescriptor* d = descriptor;
    d->AddProperty(MakeProperty<PROPERTY_STRING>("Default scene", &C::defaultScene_, PROPERTYFLAG_ENGINE_MAINTAINED));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Default asset import scale", &C::defaultAssetImportScale_));
    d->AddProperty(MakeProperty<PROPERTY_STRING>("Executable file name", &C::executableFileName_));
    d->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("Language mask", &C::languageMask_));
    // OnPropertyChanged compares against this exact text, so a rename here must be made there too,
    // or the language is no longer chosen again.
    d->AddProperty(MakeEnumProperty<PROPERTY_UNSIGNED>("Default language", &C::defaultLanguage_, kLanguageNames));
    d->AddProperty(MakeEmbeddedArrayProperty("Font replacement", &C::fontReplacements_));
    d->AddProperty(MakeProperty<PROPERTY_STRING>("Default delegate tag", &C::defaultDelegateTag_));
    d->AddProperty(MakeProperty<PROPERTY_STRING>("Store definition file", &C::storeDefinitionFile_));
    d->AddProperty(
        MakeEnumProperty<PROPERTY_UNSIGNED>("Visualization mode", &C::visualizationMode_, kVisualizationModeNames));
    // A group binds no field; it heads the properties that follow, here the three that
    // ApplyLanguageCustomization copies.
    d->AddProperty(MakeGroup("EngineConfigCustomization"));
    d->AddProperty(MakeEnumProperty<PROPERTY_UNSIGNED>("Text language", &C::textLanguage_, kLanguageNames));
    d->AddProperty(MakeEnumProperty<PROPERTY_UNSIGNED>("Voice language", &C::voiceLanguage_, kLanguageNames));
    d->AddProperty(MakeEnumProperty<PROPERTY_UNSIGNED>("Subtitle mode", &C::subtitleMode_, kSubtitleModeNames));
    d->AddProperty(MakeGroup("Input"));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("XBox controller dead zone", &C::controllerDeadZone_));
    d->AddProperty(MakeGroup("Editor"));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Editor FOV", &C::editorFOV_));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Editor near plane", &C::editorNearPlane_));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Editor far plane", &C::editorFarPlane_));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Editor helper scale", &C::editorHelperScale_));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Editor zoom speed scale", &C::editorZoomSpeedScale_));
    d->AddProperty(MakeGroup("Shadows"));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Filter kernel size", &C::filterKernelSize_));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Depth bias", &C::depthBias_));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Slope depth bias", &C::slopeDepthBias_));
    d->AddProperty(MakeEmbeddedProperty("Outline", &C::outline_));
    d->AddProperty(MakeEmbeddedProperty("UI outline", &C::uiOutline_));
    d->AddProperty(MakeGroup("Various effects"));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Effect softness distance", &C::effectSoftnessDistance_));
    d->AddProperty(MakeGroup("Rendering features"));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("Fake shadows", &C::fakeShadows_));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("Outlines", &C::outlines_));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("Post upscale depth/stencil", &C::postUpscaleDepthStencil_));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Lightmap texel density", &C::lightmapTexelDensity_));
    d->AddProperty(MakeGroup("Default volumes"));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Default sound volume", &C::defaultSoundVolume_));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Default music volume", &C::defaultMusicVolume_));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Default speech volume", &C::defaultSpeechVolume_));
    d->AddProperty(MakeGroup("UI"));
    // LoadProjectConfig refuses the file unless this width and the height below are finite and
    // above 0.
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("UI screen width", &C::uiScreenWidth_));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("UI screen height", &C::uiScreenHeight_));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("UI screen Z Near Mult", &C::uiScreenZNearMult_));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("UI screen Z Far Mult", &C::uiScreenZFarMult_));
    d->AddProperty(MakeProperty<PROPERTY_GUID>("UI scene param template", &C::uiSceneParamTemplate_,
                                               PROPERTYFLAG_TEMPLATE_REFERENCE));
    d->AddProperty(MakeGroup("Mobile memory"));
    d->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("Sound pool MB", &C::soundPoolMB_));
    d->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("Sound decoders", &C::soundDecoders_));
    d->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("Animation buffer KB", &C::animationBufferKB_));
    // LoadProjectConfig checks range and cell together: 2 x range / cell is the number of cells a
    // side, with the defaults 2 x 2400 / 40 = 120, and too large a result refuses the file.
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("World range", &C::worldRange_));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("World cell", &C::worldCell_));
    d->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("Max particles", &C::maxParticles_));
    d->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("Particles per system", &C::particlesPerSystem_));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("Particle pausing", &C::particlePausing_));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("Collision vertices", &C::collisionVertices_));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("PC uses mobile settings", &C::pcUsesMobileSettings_));
}

ProjectConfig::~ProjectConfig() = default;

bool ProjectConfig::FindFontReplacement(uint32_t language, const NameString& fontName, FontChoice& choice) const
{
    for (const FontReplacement& entry : fontReplacements_) {
        // The language must be equal as a number, so an entry for 12 ("Default") is no fallback
        // for the others. The entry's name is lower-cased, while fontName is compared as given.
        if (entry.GetLanguage() != language || entry.GetOriginal() != fontName)
            continue;
        choice.fontName = entry.GetReplacement();
        choice.scale = entry.GetScale();
        choice.granularity = entry.GetGranularity();
        choice.maxSize = entry.GetMaxSize();
        return true;
    }
    // All four fields are written on this path too, so a FontChoice reused from an earlier call
    // keeps nothing of its old answer.
    choice.fontName = fontName;
    choice.scale = 1.0f;
    choice.granularity = 1;
    choice.maxSize = 0;
    return false;
}

void ProjectConfig::ApplyLanguageCustomization(EngineConfig& settings) const
{
    // Languages are passed on as plain indices, 12 included; turning "Default" into a real
    // language is not done here.
    settings.SetTextLanguage(textLanguage_);
    settings.SetVoiceLanguage(voiceLanguage_);
    // The narrowing loses nothing for the listed modes 0 to 2, but a value of 256 would arrive as
    // 0.
    settings.SetSubtitleMode(uint8_t(subtitleMode_));
}

void ProjectConfig::ApplyDefaultVolumes(EngineConfig& settings) const
{
    // Only a negative volume counts as not set: with a default of 1, -1 becomes 1, while 0 is a
    // chosen silence and stays. Each volume is tested by itself.
    if (settings.GetSFXVolume() < 0.0f)
        settings.SetSFXVolume(defaultSoundVolume_);
    if (settings.GetMusicVolume() < 0.0f)
        settings.SetMusicVolume(defaultMusicVolume_);
    if (settings.GetVoiceVolume() < 0.0f)
        settings.SetVoiceVolume(defaultSpeechVolume_);
}

void ProjectConfig::SetLanguageChoiceHandler(void (*choose)())
{
    // Replaces the function installed before; null switches the language choice off.
    chooseLanguage = choose;
}

void ProjectConfig::OnPropertyChanged(const char* propertyName)
{
    // The null test must come first, since strcmp may not be given a null pointer. The language
    // function runs before the loop, so listeners are called after the new choice.
    if ((!propertyName || std::strcmp(propertyName, "Default language") == 0) && chooseLanguage)
        chooseLanguage();
    // The loop walks listeners_ itself, so a listener should not add or remove entries during the
    // call.
    for (ProjectConfigListener* listener : listeners_)
        listener->OnProjectConfigChanged(*this, propertyName);
}

void ProjectConfig::AddListener(ProjectConfigListener* listener)
{
    // Null and repeated pointers are ignored, so each listener is told once per change and a
    // single RemoveListener is enough.
    if (listener && listeners_.Find(listener) < 0)
        listeners_.Add(listener);
}

void ProjectConfig::RemoveListener(ProjectConfigListener* listener)
{
    // A negative index means not found, so removing an unknown listener does nothing.
    const int at = listeners_.Find(listener);
    if (at >= 0)
        listeners_.RemoveAt(at);
}

void ProjectConfig::ReleaseData()
{
    executableFileName_.Clear();
    defaultScene_.Clear();
    defaultDelegateTag_.Clear();
    storeDefinitionFile_.Clear();
    // Drops only the list of pointers; the listeners belong to others and are not told. Numbers,
    // flags and the installed language function stay as they were.
    listeners_.Release();
    fontReplacements_.Release();
}
