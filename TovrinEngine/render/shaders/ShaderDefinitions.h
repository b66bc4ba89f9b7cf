#pragma once
// Shader families and their options, as read from "Common/Shaders/Shaders.DefBin".
//
// Every GLSL program is a variant of a family: one vertex and one fragment
// source per family, specialised by named options that become "#define"
// lines. An option string ("TEXTURE ALPHA_ONLY_TEXTURE", names separated by
// blanks, tabs or commas, any case, any order) selects options; each option
// says whether it affects the vertex stage, the pixel stage or both, and may
// switch other options off or on. The result is one 128-bit mask per stage,
// and the variant names "<family>/<mask text>.vsh" and ".psh" are the
// resource names of the shader sources (ShaderSource.h). Strings that differ
// only in order, case, separators or in options a stage ignores name the same
// variant of that stage, so they share sources and programs.
//
// Options are kept sorted by name (case-insensitively) in the file; the
// option index is its bit. Families are sorted likewise. Lookups are binary
// searches and nothing here sorts at load time.
//
// Threads: the definitions are read and the variant caches grow only under
// the shader manager's lock (ShaderManager.h); the classes do not lock.

#include "render/shaders/ShaderOptionMask.h"

#include "core/containers/DynArray.h"
#include "core/reflection/RTTIPropertiesBase.h"
#include "core/text/NameString.h"

#include <cstddef>
#include <cstdint>

class ClassDescriptor;

// --- parameter definitions ----------------------------------------------------------

enum ShaderParameterType : uint32_t {
    SHADERPARAM_UNKNOWN = 0,
    SHADERPARAM_OPTION = 1,
    SHADERPARAM_TEXTURE = 2,
    SHADERPARAM_VECTOR = 3,
    SHADERPARAM_COLOR = 4,
    SHADERPARAM_FLOAT = 5,
    SHADERPARAM_MASK = 6,
    SHADERPARAM_GROUP = 7,
    SHADERPARAM_ENUM = 8,
    SHADERPARAM_BOOL = 9,
    SHADERPARAM_TYPE_COUNT = 10,
};

// Bits of ShaderParameterDefinition "Flags".
enum ShaderParameterFlags : uint32_t {
    SHADERPARAMFLAG_PIXEL = 0x1,            // else the vertex shader
    SHADERPARAMFLAG_SUBREGISTER_SHIFT = 1,  // bits 1-2: x, y, z, w
    SHADERPARAMFLAG_SUBREGISTER_MASK = 0x6,
    SHADERPARAMFLAG_NOT_SRGB = 0x8,
    SHADERPARAMFLAG_NO_ALPHA = 0x10,
    SHADERPARAMFLAG_TRILINEAR = 0x20,
    SHADERPARAMFLAG_INVALID_TEXT = 0x80000000u,  // a text view was given a text it does not know
};

// Named registers, held as -1 to -22 in "Register".
constexpr int kShaderNamedRegisterCount = 22;
extern const char* const kShaderNamedRegisters[kShaderNamedRegisterCount];

// One parameter a family or an option offers to materials. Carried, not
// interpreted, by the renderer. Several properties are text views of bits of
// "Flags" and "ParamType" for editors: they are never serialised.
class ShaderParameterDefinition : public RTTIPropertiesBase {
public:
    TOVRIN_REFLECTED_CLASS(ShaderParameterDefinition)

    ShaderParameterDefinition() { SetRegister(0); }
    ShaderParameterDefinition(const ShaderParameterDefinition&) = default;
    ShaderParameterDefinition& operator=(const ShaderParameterDefinition&) = default;

    const char* GetName() const { return name_.c_str(); }
    uint32_t GetParamType() const { return paramType_; }
    uint32_t GetFlags() const { return flags_; }
    int32_t GetRegister() const { return register_; }
    int32_t GetSecondaryRegister() const { return secondaryRegister_; }

    // Text views (editor form; the setters set SHADERPARAMFLAG_INVALID_TEXT
    // for a text they do not know and leave the field as it was).
    const char* GetTypeText() const;
    void SetTypeText(const char* text);
    const char* GetSubregisterText() const;
    void SetSubregisterText(const char* text);
    const char* GetShaderText() const;
    void SetShaderText(const char* text);
    const char* GetSRGBText() const;
    void SetSRGBText(const char* text);
    const char* GetNoAlphaText() const;
    void SetNoAlphaText(const char* text);
    const char* GetTrilinearText() const;
    void SetTrilinearText(const char* text);
    // "Register": a named register or a decimal number (stored as text in files).
    const char* GetRegisterText() const { return registerText_; }
    void SetRegisterText(const char* text);
    void SetRegister(int32_t value);

private:
    void SetFlagBit(uint32_t bit, const char* text, const char* setText, const char* clearText);

    NameString name_;
    uint32_t paramType_ = SHADERPARAM_UNKNOWN;
    int32_t register_ = 0;
    char registerText_[24] = {};
    uint32_t flags_ = 0;
    int32_t secondaryRegister_ = 0;
    NameString default_;
    uint32_t defaultFlags_ = 0;
    NameString associatedOption_;
    NameString requiredOption_;
};

// --- options ----------------------------------------------------------------------------

class ShaderOption : public RTTIPropertiesBase {
public:
    TOVRIN_REFLECTED_CLASS(ShaderOption)

    const char* GetName() const { return name_.c_str(); }
    // Option names separated by blanks, tabs or commas.
    const char* GetDisabledOptionNames() const { return disabledOptionNames_.c_str(); }
    const char* GetEnforcedOptionNames() const { return enforcedOptionNames_.c_str(); }
    bool AffectsVertexShader() const { return affectsVertexShader_; }
    bool AffectsPixelShader() const { return affectsPixelShader_; }
    bool IsSystem() const { return system_; }
    bool IsDefault() const { return default_; }
    const DynArray<ShaderParameterDefinition>& GetParameterDefinitions() const { return parameterDefinitions_; }

    // Tools and tests build options in code.
    void Set(const char* name, bool affectsVertex, bool affectsPixel, const char* disabled = nullptr,
             const char* enforced = nullptr)
    {
        name_ = name;
        affectsVertexShader_ = affectsVertex;
        affectsPixelShader_ = affectsPixel;
        disabledOptionNames_ = disabled;
        enforcedOptionNames_ = enforced;
    }

private:
    NameString name_;
    NameString disabledOptionNames_;
    NameString enforcedOptionNames_;
    bool affectsVertexShader_ = false;
    bool affectsPixelShader_ = false;
    bool system_ = false;
    bool default_ = false;
    DynArray<ShaderParameterDefinition> parameterDefinitions_;
};

// --- families -----------------------------------------------------------------------------

// One "#define" name of a variant (cut to 255 characters).
struct ShaderDefineName {
    char text[256];
};

class ShaderFamily : public RTTIPropertiesBase {
public:
    static constexpr int kMaxOptions = ShaderOptionMask::kBits;
    static constexpr size_t kMaxTokenCharacters = 255;
    static constexpr size_t kMaxOptionNameCharacters = 4095;
    // Variant names: at most 127 characters before the extension.
    static constexpr size_t kMaxVariantNameCharacters = 127;
    static constexpr size_t kVariantNameBytes = kMaxVariantNameCharacters + 5;  // ".vsh" and a terminator
    // Longer option strings are cut here (the manager's request buffer holds
    // 2047 characters with the device options appended).
    static constexpr size_t kMaxOptionStringCharacters = 2047;

    TOVRIN_REFLECTED_CLASS(ShaderFamily)

    ShaderFamily() = default;
    ~ShaderFamily() override;
    ShaderFamily(const ShaderFamily&) = delete;
    ShaderFamily& operator=(const ShaderFamily&) = delete;

    const char* GetName() const { return name_.c_str(); }
    int GetOptionCount() const { return options_.Count(); }
    const ShaderOption& GetOption(int index) const { return options_[index]; }

    // Binary search (case-insensitive; the name is cut to 4095 characters).
    // The option index, or -1; the two stage flags are copied when found.
    int FindOption(const char* name, bool* affectsVertex = nullptr, bool* affectsPixel = nullptr) const;

    struct Variant {
        ShaderOptionMask vertexMask;
        ShaderOptionMask pixelMask;
        char vertexName[kVariantNameBytes];
        char pixelName[kVariantNameBytes];
    };
    // The masks and names of an option string (null counts as empty):
    // options are set per stage, the disable and enforce lists of the named
    // options are gathered, and V = enforced | (V & ~disabled) per stage, so an
    // enforced option stays on whatever the order of the tokens.
    void BuildVariant(const char* optionString, Variant& out) const;

    // The cached variant names of an option string, built and appended on
    // first use. The names live as long as the family. The string is keyed by
    // its first 2047 characters, the same text the entry keeps.
    void GetVariantNames(const char* optionString, const char*& vertexName, const char*& pixelName);
    int GetVariantCacheCount() const { return variantCache_.Count(); }

    // The option names of a variant file name ("<32 digits>.<extension>"):
    // the options whose bits are set and that take part in the stage of the
    // extension ("v..." vertex, "p..." pixel, anything else both), in index
    // order. False (list empty) when the 32 digits do not parse.
    bool GetDefines(const char* fileName, DynArray<ShaderDefineName>& list) const;

    // Tools and tests build families in code; options must be added in
    // sorted order (SortShaderDefinitions does it for tools).
    void SetName(const char* name) { name_ = name; }
    DynArray<ShaderOption>& EditOptions() { return options_; }

private:
    struct VariantCacheEntry {
        char* optionString;  // heap copy, at most kMaxOptionStringCharacters
        char vertexName[kVariantNameBytes];
        char pixelName[kVariantNameBytes];
    };

    void ClearVariantCache();

    NameString name_;
    bool deferred_ = false;
    bool solidNonDeferred_ = false;
    DynArray<ShaderOption> options_;
    DynArray<ShaderParameterDefinition> parameterDefinitions_;

    DynArray<VariantCacheEntry*> variantCache_;
};

// Calls visit(name, length) for every blank-, tab- or comma-separated token.
template <class Visitor>
void ForEachShaderOptionToken(const char* text, Visitor&& visit)
{
    if (!text)
        return;
    const char* at = text;
    while (*at) {
        while (*at == ' ' || *at == '\t' || *at == ',')
            ++at;
        const char* begin = at;
        while (*at && *at != ' ' && *at != '\t' && *at != ',')
            ++at;
        if (at > begin)
            visit(begin, size_t(at - begin));
    }
}
