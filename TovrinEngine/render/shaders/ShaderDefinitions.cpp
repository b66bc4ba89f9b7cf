#include "render/shaders/ShaderDefinitions.h"

#include "core/base/Memory.h"
#include "core/reflection/PropertyTemplates.h"
#include "core/text/TextUtils.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

const char* const kShaderNamedRegisters[kShaderNamedRegisterCount] = {
    "AlphaTest",
    "AlphaRef",
    "BlendMode",
    "CullMode",
    "DepthBias",
    "MappingScale",
    "MappingOffset",
    "MappingDrift",
    "RefractionPower",
    "RefractionGranularity",
    "OutlineIndex",
    "SunShadow",
    "ColorWrite",
    "MinRefractionQualityLevel",
    "RenderToLightmap",
    "DesaturationPower",
    "BattleDesaturationPower",
    "DepthWrite",
    "DepthRead",
    "LineWidth",
    "LineSoftness",
    "UseLocalColor",
};

namespace {

const char* const kParameterTypeNames[SHADERPARAM_TYPE_COUNT] = {
    "unknown", "option", "texture", "vector", "color", "float", "mask", "group", "enum", "bool",
};
const char* const kSubregisterNames[4] = {"x", "y", "z", "w"};

// Case-insensitive comparison of a counted name with a terminated one, the
// order the option arrays are sorted in.
int CompareCounted(const char* a, size_t aLength, const char* b)
{
    for (size_t i = 0;; ++i) {
        const int ca = i < aLength ? (unsigned char)a[i] : 0;
        const int cb = (unsigned char)b[i];
        const int la = (ca >= 'A' && ca <= 'Z') ? ca + 32 : ca;
        const int lb = (cb >= 'A' && cb <= 'Z') ? cb + 32 : cb;
        if (la != lb || la == 0)
            return la - lb;
    }
}

void FormatVariantName(char* out, const char* family, const ShaderOptionMask& mask, const char* extension)
{
    char digits[ShaderOptionMask::kTextDigits + 1];
    mask.ToText(digits);
    // The part before the extension is cut to 127 characters.
    char base[ShaderFamily::kMaxVariantNameCharacters + 1];
    std::snprintf(base, sizeof(base), "%s/%s", family, digits);
    std::snprintf(out, ShaderFamily::kVariantNameBytes, "%s.%s", base, extension);
}

}  // namespace

// --- ShaderParameterDefinition ---------------------------------------------------------------

TOVRIN_CLASS_DESCRIPTOR(ShaderParameterDefinition, "ShaderParameterDefinition", ReflectionRoot)
{
    using C = ShaderParameterDefinition;
    ClassDescriptor* d = descriptor;
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Name", &C::name_));
    d->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("ParamType", &C::paramType_));
    d->AddProperty(
        MakeAccessorProperty<PROPERTY_STRING>("Type", &C::GetTypeText, &C::SetTypeText, PROPERTYFLAG_DERIVED));
    d->AddProperty(MakeAccessorProperty<PROPERTY_STRING>("Subregister", &C::GetSubregisterText, &C::SetSubregisterText,
                                                         PROPERTYFLAG_DERIVED));
    d->AddProperty(
        MakeAccessorProperty<PROPERTY_STRING>("Shader", &C::GetShaderText, &C::SetShaderText, PROPERTYFLAG_DERIVED));
    d->AddProperty(
        MakeAccessorProperty<PROPERTY_STRING>("SRGB", &C::GetSRGBText, &C::SetSRGBText, PROPERTYFLAG_DERIVED));
    d->AddProperty(
        MakeAccessorProperty<PROPERTY_STRING>("NoAlpha", &C::GetNoAlphaText, &C::SetNoAlphaText, PROPERTYFLAG_DERIVED));
    d->AddProperty(MakeAccessorProperty<PROPERTY_STRING>("Register", &C::GetRegisterText, &C::SetRegisterText));
    d->AddProperty(MakeAccessorProperty<PROPERTY_STRING>("Trilinear", &C::GetTrilinearText, &C::SetTrilinearText,
                                                         PROPERTYFLAG_DERIVED));
    d->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("Flags", &C::flags_));
    d->AddProperty(MakeProperty<PROPERTY_INT>("SecondaryRegister", &C::secondaryRegister_));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Default", &C::default_));
    d->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("DefaultFlags", &C::defaultFlags_));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("AssociatedOption", &C::associatedOption_));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("RequiredOption", &C::requiredOption_));
}

const char* ShaderParameterDefinition::GetTypeText() const
{
    return paramType_ < SHADERPARAM_TYPE_COUNT ? kParameterTypeNames[paramType_] : "unknown";
}

void ShaderParameterDefinition::SetTypeText(const char* text)
{
    for (uint32_t i = 0; i < SHADERPARAM_TYPE_COUNT; ++i) {
        if (text && std::strcmp(text, kParameterTypeNames[i]) == 0) {
            paramType_ = i;
            return;
        }
    }
    flags_ |= SHADERPARAMFLAG_INVALID_TEXT;
}

const char* ShaderParameterDefinition::GetSubregisterText() const
{
    return kSubregisterNames[(flags_ & SHADERPARAMFLAG_SUBREGISTER_MASK) >> SHADERPARAMFLAG_SUBREGISTER_SHIFT];
}

void ShaderParameterDefinition::SetSubregisterText(const char* text)
{
    for (uint32_t i = 0; i < 4; ++i) {
        if (text && std::strcmp(text, kSubregisterNames[i]) == 0) {
            flags_ = (flags_ & ~SHADERPARAMFLAG_SUBREGISTER_MASK) | (i << SHADERPARAMFLAG_SUBREGISTER_SHIFT);
            return;
        }
    }
    flags_ |= SHADERPARAMFLAG_INVALID_TEXT;
}

const char* ShaderParameterDefinition::GetShaderText() const
{
    return (flags_ & SHADERPARAMFLAG_PIXEL) ? "pixel" : "vertex";
}

void ShaderParameterDefinition::SetShaderText(const char* text)
{
    SetFlagBit(SHADERPARAMFLAG_PIXEL, text, "pixel", "vertex");
}

// Bit 3 set means "not sRGB": the text "1" clears it.
const char* ShaderParameterDefinition::GetSRGBText() const
{
    return (flags_ & SHADERPARAMFLAG_NOT_SRGB) ? "0" : "1";
}

void ShaderParameterDefinition::SetSRGBText(const char* text)
{
    SetFlagBit(SHADERPARAMFLAG_NOT_SRGB, text, "0", "1");
}

const char* ShaderParameterDefinition::GetNoAlphaText() const
{
    return (flags_ & SHADERPARAMFLAG_NO_ALPHA) ? "1" : "0";
}

void ShaderParameterDefinition::SetNoAlphaText(const char* text)
{
    SetFlagBit(SHADERPARAMFLAG_NO_ALPHA, text, "1", "0");
}

const char* ShaderParameterDefinition::GetTrilinearText() const
{
    return (flags_ & SHADERPARAMFLAG_TRILINEAR) ? "1" : "0";
}

void ShaderParameterDefinition::SetTrilinearText(const char* text)
{
    SetFlagBit(SHADERPARAMFLAG_TRILINEAR, text, "1", "0");
}

void ShaderParameterDefinition::SetFlagBit(uint32_t bit, const char* text, const char* setText, const char* clearText)
{
    if (text && std::strcmp(text, setText) == 0)
        flags_ |= bit;
    else if (text && std::strcmp(text, clearText) == 0)
        flags_ &= ~bit;
    else
        flags_ |= SHADERPARAMFLAG_INVALID_TEXT;
}

void ShaderParameterDefinition::SetRegisterText(const char* text)
{
    if (!text)
        text = "";
    for (int i = 0; i < kShaderNamedRegisterCount; ++i) {
        if (std::strcmp(text, kShaderNamedRegisters[i]) == 0) {
            SetRegister(-1 - i);
            return;
        }
    }
    SetRegister(int32_t(std::strtol(text, nullptr, 10)));
}

void ShaderParameterDefinition::SetRegister(int32_t value)
{
    register_ = value;
    if (value < 0 && value >= -kShaderNamedRegisterCount)
        CopyText(registerText_, sizeof(registerText_), kShaderNamedRegisters[-1 - value]);
    else
        std::snprintf(registerText_, sizeof(registerText_), "%d", int(value));
}

// --- ShaderOption ----------------------------------------------------------------------------

TOVRIN_CLASS_DESCRIPTOR(ShaderOption, "ShaderOption", ReflectionRoot)
{
    using C = ShaderOption;
    ClassDescriptor* d = descriptor;
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Name", &C::name_));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("DisabledOptionNames", &C::disabledOptionNames_));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("EnforcedOptionNames", &C::enforcedOptionNames_));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("AffectsVertexShader", &C::affectsVertexShader_));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("AffectsPixelShader", &C::affectsPixelShader_));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("System", &C::system_));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("Default", &C::default_));
    d->AddProperty(MakeEmbeddedArrayProperty("Parameter definitions", &C::parameterDefinitions_));
}

// --- ShaderFamily ----------------------------------------------------------------------------

TOVRIN_CLASS_DESCRIPTOR(ShaderFamily, "ShaderFamily", ReflectionRoot)
{
    using C = ShaderFamily;
    ClassDescriptor* d = descriptor;
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Name", &C::name_));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("Deferred", &C::deferred_));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("SolidNonDeferred", &C::solidNonDeferred_));
    d->AddProperty(MakeEmbeddedArrayProperty("Shader options", &C::options_));
    d->AddProperty(MakeEmbeddedArrayProperty("Parameter definitions", &C::parameterDefinitions_));
}

ShaderFamily::~ShaderFamily()
{
    ClearVariantCache();
}

void ShaderFamily::ClearVariantCache()
{
    for (VariantCacheEntry* entry : variantCache_) {
        MemoryFree(entry->optionString);
        delete entry;
    }
    variantCache_.Release();
}

int ShaderFamily::FindOption(const char* name, bool* affectsVertex, bool* affectsPixel) const
{
    if (!name)
        return -1;
    const size_t length = strnlen(name, kMaxOptionNameCharacters);
    int low = 0;
    int high = options_.Count() - 1;
    while (low <= high) {
        const int middle = (low + high) / 2;
        const int order = CompareCounted(name, length, options_[middle].GetName());
        if (order == 0) {
            if (affectsVertex)
                *affectsVertex = options_[middle].AffectsVertexShader();
            if (affectsPixel)
                *affectsPixel = options_[middle].AffectsPixelShader();
            return middle;
        }
        if (order < 0)
            high = middle - 1;
        else
            low = middle + 1;
    }
    return -1;
}

void ShaderFamily::BuildVariant(const char* optionString, Variant& out) const
{
    ShaderOptionMask vertex, pixel, disableVertex, disablePixel, enforceVertex, enforcePixel;

    // Marks every option of a name list in the two masks of its stages.
    auto markList = [this](const char* list, ShaderOptionMask& vertexMask, ShaderOptionMask& pixelMask) {
        ForEachShaderOptionToken(list, [&](const char* token, size_t length) {
            char name[kMaxTokenCharacters + 1];
            CopyText(name, length < sizeof(name) ? length + 1 : sizeof(name), token);
            bool affectsVertex = false;
            bool affectsPixel = false;
            const int index = FindOption(name, &affectsVertex, &affectsPixel);
            if (index < 0)
                return;
            if (affectsVertex)
                vertexMask.Set(index);
            if (affectsPixel)
                pixelMask.Set(index);
        });
    };

    ForEachShaderOptionToken(optionString, [&](const char* token, size_t length) {
        char name[kMaxTokenCharacters + 1];
        CopyText(name, length < sizeof(name) ? length + 1 : sizeof(name), token);
        bool affectsVertex = false;
        bool affectsPixel = false;
        const int index = FindOption(name, &affectsVertex, &affectsPixel);
        if (index < 0 || index >= kMaxOptions)
            return;
        if (affectsVertex)
            vertex.Set(index);
        if (affectsPixel)
            pixel.Set(index);
        const ShaderOption& option = options_[index];
        markList(option.GetDisabledOptionNames(), disableVertex, disablePixel);
        markList(option.GetEnforcedOptionNames(), enforceVertex, enforcePixel);
    });

    out.vertexMask = enforceVertex | (vertex & ~disableVertex);
    out.pixelMask = enforcePixel | (pixel & ~disablePixel);
    FormatVariantName(out.vertexName, GetName(), out.vertexMask, "vsh");
    FormatVariantName(out.pixelName, GetName(), out.pixelMask, "psh");
}

void ShaderFamily::GetVariantNames(const char* optionString, const char*& vertexName, const char*& pixelName)
{
    // The key is what the entry keeps, so a long string finds its own entry
    // again instead of adding one per request.
    const char* text = optionString ? optionString : "";
    const size_t length = strnlen(text, kMaxOptionStringCharacters);
    for (VariantCacheEntry* entry : variantCache_) {
        if (std::strncmp(entry->optionString, text, length) == 0 && entry->optionString[length] == 0) {
            vertexName = entry->vertexName;
            pixelName = entry->pixelName;
            return;
        }
    }

    char key[kMaxOptionStringCharacters + 1];
    std::memcpy(key, text, length);
    key[length] = 0;
    Variant variant;
    BuildVariant(key, variant);

    VariantCacheEntry* entry = new VariantCacheEntry;
    entry->optionString = static_cast<char*>(MemoryAllocate(length + 1));
    std::memcpy(entry->optionString, key, length + 1);
    std::memcpy(entry->vertexName, variant.vertexName, sizeof(entry->vertexName));
    std::memcpy(entry->pixelName, variant.pixelName, sizeof(entry->pixelName));
    variantCache_.Add(entry);
    vertexName = entry->vertexName;
    pixelName = entry->pixelName;
}

bool ShaderFamily::GetDefines(const char* fileName, DynArray<ShaderDefineName>& list) const
{
    list.Clear();
    ShaderOptionMask mask;
    if (!ShaderOptionMask::FromText(fileName, mask))
        return false;
    const char* extension = fileName + ShaderOptionMask::kTextDigits;
    if (*extension == '.')
        ++extension;
    const bool vertexStage = *extension == 'v' || *extension == 'V';
    const bool pixelStage = *extension == 'p' || *extension == 'P';
    const int count = options_.Count() < kMaxOptions ? options_.Count() : kMaxOptions;
    for (int i = 0; i < count; ++i) {
        if (!mask.Test(i))
            continue;
        const ShaderOption& option = options_[i];
        if (vertexStage && !option.AffectsVertexShader())
            continue;
        if (pixelStage && !option.AffectsPixelShader())
            continue;
        ShaderDefineName& name = list.AddDefault();
        CopyText(name.text, sizeof(name.text), option.GetName());
    }
    return true;
}
