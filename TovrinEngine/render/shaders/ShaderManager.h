#pragma once
// The shader manager (script global gShaderManager): turns a request by
// family and option string into two shader source resources and one linked
// program, and owns the built-in programs and system textures of the
// renderer's own passes.
//
// Model. The families come from "Common/Shaders/Shaders.DefBin", read once at
// engine start-up (Initialize). An option string becomes a vertex and a pixel
// variant name (ShaderDefinitions.h); each name is a shader source resource
// (ShaderSource.h) of the resource manager, so equal variants share one
// source and one compiled shader. Programs are kept in one table sorted by
// their (vertex, pixel) shader object pair: identical pairs share one
// program, whoever asks. Programs are created on any thread, but linked and
// deleted only on the render thread (through queued jobs, or at once when
// the caller already runs there).
//
// Threads: one recursive lock guards the definitions, the variant caches,
// the built-in slots and the program table; the application thread
// (materials, UI), the resource thread (source loading) and the render
// thread (releases) all take it. GL work happens on the render thread only.

#include "render/shaders/LinkedShaderProgram.h"

#include "core/containers/DynArray.h"
#include "core/threads/SimpleCriticalSection.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

class GLTexture;
class Resource;
class ShaderFamily;
class ShaderObject;
class ShaderSource;
class TextureResource;
struct ShaderDefineName;

// Built-in program slots (fixed-pipeline replacements); slot 2 stays empty.
enum BuiltInProgram : int {
    BUILTINPROGRAM_COLOR = 0,  // FixedPipelineReplacement
    BUILTINPROGRAM_MESH = 1,   // FixedPipelineReplacement DENORMALIZATION
    BUILTINPROGRAM_UNUSED = 2,
    BUILTINPROGRAM_TEXTURED = 3,              // FixedPipelineReplacement TEXTURE
    BUILTINPROGRAM_ALPHA_TEXTURED = 4,        // FixedPipelineReplacement TEXTURE ALPHA_ONLY_TEXTURE
    BUILTINPROGRAM_SKINNED_MESH = 5,          // FixedPipelineReplacement DENORMALIZATION SKINNING
    BUILTINPROGRAM_OUTLINE_COMPOSITION = 6,   // OutlineComposition (project "Outlines")
    BUILTINPROGRAM_FAKE_SHADOW = 7,           // iPhoneFakeShadow (project "Fake shadows")
    BUILTINPROGRAM_LIGHTMAP_COMPOSITION = 8,  // iPhoneLightmapComposition (project "Fake shadows")
    BUILTINPROGRAM_FONT = 9,                  // Font
    BUILTINPROGRAM_FONT_OUTLINED = 10,        // Font OUTLINES
    BUILTINPROGRAM_UI_UNTEXTURED = 11,        // iPhoneUI NO_TEXTURE
    BUILTINPROGRAM_UI_TEXTURED = 12,          // iPhoneUI (pictures without a shader of their own)
    BUILTINPROGRAM_COUNT = 13,
};

enum SystemTexture : int {
    SYSTEMTEXTURE_SHADOW = 0,  // "iPhone/System/Shadow_Dynamic_$lxy.dds" (project "Fake shadows")
    SYSTEMTEXTURE_WHITE = 1,   // "System/White_4x4$cxy.dds"
    SYSTEMTEXTURE_COUNT = 2,
};

class ShaderManager {
public:
    static constexpr uint32_t kDefinitionMagic = 0x23ea5bc0u;
    // The request buffer: option strings with the device options appended.
    static constexpr size_t kOptionBufferBytes = 2048;

    ShaderManager() = default;
    ~ShaderManager() = default;
    ShaderManager(const ShaderManager&) = delete;
    ShaderManager& operator=(const ShaderManager&) = delete;

    // --- life (application thread, engine start-up and shut-down) -------------------
    // Mode 1 reads the definitions, creates the built-in programs and answers
    // true. Any other mode, a second call, or a missing or broken definition
    // file ("Unable to load shader definition file") closes the manager and
    // answers false. Needs the renderer and the resource manager running.
    bool Initialize(int mode);
    // Forgets the definitions, releases the built-in programs, sources and
    // system textures, evicts unused shader sources and waits until the
    // render thread has deleted what was released.
    void Close();
    bool IsLoaded() const { return loaded_.load(std::memory_order_acquire); }
    // Reads the definition file again. When its stamp is unchanged the
    // definitions stay; when it changed they are replaced (sources made from
    // the old ones refuse to reload); when it cannot be read the old ones stay.
    // Then every shader source reloads (recompiling what changed on disk).
    void ReloadShaders();

    // --- requests (any thread) ------------------------------------------------------------
    // The two sources of family + options (plus the device options: the
    // depth options and SUN_REDUCED when the renderer's posted device class
    // is not 0), each
    // with one reference for the caller (release with Resource::Release).
    // link != 1 only queues their loads; link == 1 loads them (loadMode as
    // Resource::Load) and links their program, which the sources then own.
    // False ("Cannot load shader %s with options %s") for an unknown family.
    bool LoadShader(const char* family, const char* options, ShaderSource*& vertexSource, ShaderSource*& pixelSource,
                    int loadMode, int link, uint32_t resourceFlags);
    // The program of the pair with one reference added; created when new and
    // linked at once when linkNow (caller on the render thread) or by a
    // queued job. Null when either object is null.
    LinkedShaderProgram* GetProgram(ShaderObject* vertexShader, ShaderObject* pixelShader, bool linkNow);
    void AddProgramRef(LinkedShaderProgram* program);
    // At 0 the program leaves the table and is deleted on the render thread.
    void ReleaseProgram(LinkedShaderProgram* program);
    // Render thread only: the same, deleting at once.
    void ReleaseProgramOnRenderThread(LinkedShaderProgram* program);
    // Any thread: queues a relink of the program (its shaders were recompiled).
    void QueueLink(LinkedShaderProgram* program);

    // --- built-ins (render thread reads; set up by Initialize) ----------------------------
    LinkedShaderProgram* GetBuiltInProgram(int slot) const;
    // The GL texture of a system texture, or null.
    GLTexture* GetSystemTexture(int which) const;

    // --- definitions (any thread; under the lock) -----------------------------------------
    uint64_t GetDefinitionStamp() const;
    int GetFamilyCount() const;
    // Runs visit(family) under the lock for the family of that name (binary
    // search, case-insensitive); false when there is none.
    template <class Visitor>
    bool WithFamily(const char* name, Visitor&& visit);
    // The defines of a variant resource name ("<family>/<32 digits>.<ext>")
    // and the definition stamp they belong to. False when the family is
    // unknown or the digits do not parse.
    bool GetVariantDefines(const char* resourceName, DynArray<ShaderDefineName>& defines, uint64_t& stamp);
    // Rewrites the HARDWARE_DEPTH and HARDWARE_DEPTH_RAWZ bits of a variant
    // name from a preload list to match the device flags (in place).
    void AdjustHardwareDepthName(char* name);
    // The device's depth handling; both off unless a device asks for them.
    void SetHardwareDepthFlags(bool hardwareDepth, bool hardwareDepthRawZ);
    // Any thread (set before the renderer starts): the device renders depth
    // with its own depth textures, so the view needs no depth buffer.
    bool UsesHardwareDepth() const { return hardwareDepth_; }

    // --- statistics ---------------------------------------------------------------------------
    void AddCompilationTime(float seconds);
    float GetCompilationTime() const;
    // Render thread (link log lines).
    uint32_t CountProgramCreated() { return ++programsCreated_; }
    // Render thread: a shader that did not compile or a program that did not link.
    void AddShaderFailure() { shaderFailures_.fetch_add(1, std::memory_order_acq_rel); }
    // Any thread: how many there were since start-up (the run's exit status reports them).
    uint32_t GetShaderFailures() const { return shaderFailures_.load(std::memory_order_acquire); }
    int GetProgramCount() const;

private:
    struct BuiltInSlot {
        ShaderSource* vertexSource = nullptr;
        ShaderSource* pixelSource = nullptr;
        ShaderObject* vertexShader = nullptr;
        ShaderObject* pixelShader = nullptr;
    };
    struct SystemTextureSlot {
        TextureResource* resource = nullptr;
        GLTexture* texture = nullptr;
    };

    bool LoadDefinitions();
    void ForgetDefinitions();
    void CreateBuiltInPrograms();
    ShaderFamily* FindFamily(const char* name) const;
    // Index of the first entry not ordered before the pair.
    int LowerBound(const ShaderObject* vertexShader, const ShaderObject* pixelShader) const;
    // Removes every table entry of the program (under the lock).
    void RemoveFromTable(LinkedShaderProgram* program);

    std::atomic<bool> loaded_{false};
    uint64_t definitionStamp_ = 0;
    DynArray<ShaderFamily*> families_;
    mutable SimpleCriticalSection lock_;
    BuiltInSlot builtInSlots_[BUILTINPROGRAM_COUNT];
    LinkedShaderProgram* builtInPrograms_[BUILTINPROGRAM_COUNT] = {};
    SystemTextureSlot systemTextures_[SYSTEMTEXTURE_COUNT];
    DynArray<LinkedShaderProgram*> programs_;
    uint32_t programsCreated_ = 0;
    std::atomic<uint64_t> compilationMicroseconds_{0};
    std::atomic<uint32_t> shaderFailures_{0};
    bool hardwareDepth_ = false;
    bool hardwareDepthRawZ_ = false;
};

extern ShaderManager gShaderManager;

template <class Visitor>
bool ShaderManager::WithFamily(const char* name, Visitor&& visit)
{
    std::lock_guard<SimpleCriticalSection> guard(lock_);
    ShaderFamily* family = FindFamily(name);
    if (!family)
        return false;
    visit(*family);
    return true;
}
