/*
 * Turns a family name and an option string into shader sources, and pairs of shader objects into
 * shared, reference-counted programs. LoadShader looks up the variant names in the sorted family
 * table, fetches both sources from the resource manager and can also have GetProgram find or
 * create the program for the pair. Programs sit in a table sorted by shader pointers; linking is
 * normally a render job, and the last release removes a program from the table before it is
 * deleted. Initialize must read the definitions before it builds the built-in programs, since
 * those go through the same request path. One lock guards families, program table and reference
 * counts, and it is let go before resources are requested or reloaded.
 */
#include "render/shaders/ShaderManager.h"

#include "render/RenderJob.h"
#include "render/TovrinRenderer.h"
#include "render/shaders/ShaderDefinitionFile.h"
#include "render/shaders/ShaderDefinitions.h"
#include "render/shaders/ShaderObject.h"
#include "render/shaders/ShaderSource.h"
#include "render/textures/TextureResource.h"

#include "core/base/GameConsole.h"
#include "core/files/FileReader.h"
#include "core/resources/ResourceManager.h"
#include "core/text/TextUtils.h"

#include <cstring>
#include <functional>

ShaderManager gShaderManager;

namespace {

enum BuiltInCondition { ALWAYS, WITH_OUTLINES, WITH_FAKE_SHADOWS };

// One row per built-in program. The slot indexes both builtInSlots_ and builtInPrograms_, and null
// options count as an empty option string.
struct BuiltInRequest {
    int slot;
    const char* family;
    const char* options;
    BuiltInCondition condition;
};

// In request order.
const BuiltInRequest kBuiltInRequests[] = {
    {BUILTINPROGRAM_COLOR, "FixedPipelineReplacement", nullptr, ALWAYS},
    {BUILTINPROGRAM_TEXTURED, "FixedPipelineReplacement", "TEXTURE", ALWAYS},
    {BUILTINPROGRAM_ALPHA_TEXTURED, "FixedPipelineReplacement", "TEXTURE ALPHA_ONLY_TEXTURE", ALWAYS},
    {BUILTINPROGRAM_SKINNED_MESH, "FixedPipelineReplacement", "DENORMALIZATION SKINNING", ALWAYS},
    {BUILTINPROGRAM_MESH, "FixedPipelineReplacement", "DENORMALIZATION", ALWAYS},
    {BUILTINPROGRAM_FONT, "Font", nullptr, ALWAYS},
    {BUILTINPROGRAM_FONT_OUTLINED, "Font", "OUTLINES", ALWAYS},
    {BUILTINPROGRAM_UI_UNTEXTURED, "iPhoneUI", "NO_TEXTURE", ALWAYS},
    {BUILTINPROGRAM_UI_TEXTURED, "iPhoneUI", nullptr, ALWAYS},
    {BUILTINPROGRAM_OUTLINE_COMPOSITION, "OutlineComposition", nullptr, WITH_OUTLINES},
    {BUILTINPROGRAM_LIGHTMAP_COMPOSITION, "iPhoneLightmapComposition", nullptr, WITH_FAKE_SHADOWS},
    {BUILTINPROGRAM_FAKE_SHADOW, "iPhoneFakeShadow", nullptr, WITH_FAKE_SHADOWS},
};

// Indexed by the same value as kSystemTextureFlags and systemTextures_, so an entry added or moved
// here needs the same change in the flags.
const char* const kSystemTextureNames[SYSTEMTEXTURE_COUNT] = {
    "iPhone/System/Shadow_Dynamic_$lxy.dds",
    "System/White_4x4$cxy.dds",
};
const uint32_t kSystemTextureFlags[SYSTEMTEXTURE_COUNT] = {20, 0};

// Links a program on the render thread. It holds one reference of its own,
// dropped after the link, so the program cannot be deleted before the job
// ran whatever its users do meanwhile.
class ProgramLinkJob final : public RenderJob {
public:
    explicit ProgramLinkJob(LinkedShaderProgram* program) : RenderJob(false, false, true), program_(program) {}
    ~ProgramLinkJob() override
    {
        // Not run (the queue refused it): the reference still has to go.
        if (program_)
            gShaderManager.ReleaseProgram(program_);
    }
    uint32_t GetCost() const override { return 1000; }
    // Without a renderer the link is skipped, but the job's reference is still dropped. Clearing
    // program_ afterwards keeps the destructor from releasing that reference a second time.
    uint32_t Execute() override
    {
        if (TovrinRenderer* renderer = TovrinRenderer::GetInstance())
            program_->Link(*renderer);
        // If every user let go while the job was waiting, this is the last reference and the
        // program is deleted right here, with no further job queued.
        gShaderManager.ReleaseProgramOnRenderThread(program_);
        program_ = nullptr;
        return 1;
    }

private:
    LinkedShaderProgram* program_;
};

// Deletes a program (and its GL program) on the render thread.
class ProgramDeleteJob final : public RenderJob {
public:
    explicit ProgramDeleteJob(LinkedShaderProgram* program) : RenderJob(false, false, true), program_(program) {}
    uint32_t GetCost() const override { return 50; }
    // By the time this job exists the count has reached zero and the program has left the table,
    // so GetProgram can no longer hand it out. A program whose name is still zero is deleted
    // without the log line.
    uint32_t Execute() override
    {
        if (program_->GetProgramName())
            gConsole.Printf(SEVERITY_INFO, CHANNEL_ENGINE, "Releasing shader program");
        delete program_;
        return 1;
    }

private:
    LinkedShaderProgram* program_;
};

// An instance alone is not enough: it may exist before it is started or after it has stopped, and
// then a delete job is not the way to dispose of a program.
bool RendererRunning()
{
    const TovrinRenderer* renderer = TovrinRenderer::GetInstance();
    return renderer && renderer->IsStarted();
}

// The order of the program table: by vertex shader, then by pixel shader. std::less is used
// because a plain < between pointers to unrelated objects gives no guaranteed order, and the
// binary search depends on a consistent one.
bool PairLess(const LinkedShaderProgram* program, const ShaderObject* vertexShader, const ShaderObject* pixelShader)
{
    if (program->GetVertexShader() != vertexShader)
        return std::less<const ShaderObject*>()(program->GetVertexShader(), vertexShader);
    return std::less<const ShaderObject*>()(program->GetPixelShader(), pixelShader);
}

}  // namespace

// --- life -------------------------------------------------------------------------------------------

bool ShaderManager::Initialize(int mode)
{
    // A call with another mode, or on a manager that is already loaded, closes the manager and
    // returns false, so a second Initialize takes down what the first one built.
    if (mode != 1 || IsLoaded()) {
        Close();
        return false;
    }
    if (!LoadDefinitions()) {
        gConsole.PrintWarningf(CHANNEL_RESOURCES, "Unable to load shader definition file");
        Close();
        return false;
    }
    CreateBuiltInPrograms();
    // Set last, with release order, so that a thread that sees the flag through an acquiring load
    // also sees the built-in tables filled. GetBuiltInProgram and GetSystemTexture read those
    // tables without the lock.
    loaded_.store(true, std::memory_order_release);
    return true;
}

// Works in two steps: under the lock, everything owned is moved to local lists and the members are
// reset; after that the references are dropped. It also serves as the clean-up for a failed
// Initialize, so it copes with empty slots and with a renderer or resource manager that is not
// running.
void ShaderManager::Close()
{
    gConsole.Printf(SEVERITY_INFO, CHANNEL_RESOURCES, "ShaderManager closing...");
    DynArray<LinkedShaderProgram*> programs;
    DynArray<Resource*> resources;
    {
        std::lock_guard<SimpleCriticalSection> guard(lock_);
        ForgetDefinitions();
        for (BuiltInSlot& slot : builtInSlots_) {
            if (slot.vertexSource)
                resources.Add(slot.vertexSource);
            if (slot.pixelSource)
                resources.Add(slot.pixelSource);
            // Resetting the whole slot also clears its shader object pointers, which belong to the
            // sources about to be released.
            slot = BuiltInSlot();
        }
        for (LinkedShaderProgram*& program : builtInPrograms_) {
            if (program)
                programs.Add(program);
            program = nullptr;
        }
        for (SystemTextureSlot& texture : systemTextures_) {
            if (texture.resource)
                resources.Add(texture.resource);
            texture = SystemTextureSlot();
        }
    }
    // Released outside the lock: releasing queues render jobs, and the
    // render thread may want the lock while the queue is full.
    for (LinkedShaderProgram* program : programs)
        ReleaseProgram(program);
    for (Resource* resource : resources)
        resource->Release();
    if (gResourceManager.IsStarted()) {
        gResourceManager.EvictResources(1u << RESOURCE_SHADER);
        TovrinRenderer* renderer = TovrinRenderer::GetInstance();
        if (renderer && renderer->IsStarted())
            renderer->Flush(1);
        gResourceManager.Sync();
    }
    // Stands outside the branch above so that the renderer is flushed after that Sync, and also
    // when the resource manager is not started and the branch is skipped.
    if (TovrinRenderer* renderer = TovrinRenderer::GetInstance(); renderer && renderer->IsStarted())
        renderer->Flush(1);
    loaded_.store(false, std::memory_order_release);
    gConsole.Printf(SEVERITY_INFO, CHANNEL_RESOURCES, "ShaderManager closed");
}

// Reads the definitions into a separate list first, so a missing or unreadable file leaves the
// current families in use. The shader resources are reloaded in every case, even when the
// definitions did not change, because the sources themselves may have.
void ShaderManager::ReloadShaders()
{
    gConsole.Printf(SEVERITY_INFO, CHANNEL_RESOURCES, "Reloading shaders - begin");
    TovrinRenderer* renderer = TovrinRenderer::GetInstance();
    if (renderer && renderer->IsStarted())
        renderer->Flush(1);
    {
        std::lock_guard<SimpleCriticalSection> guard(lock_);
        const uint64_t oldStamp = definitionStamp_;
        DynArray<ShaderFamily*> fresh;
        uint64_t freshStamp = 0;
        FileReader reader("Shaders", "DefBin", "Common/Shaders");
        if (!reader.IsOpen() || !ReadShaderDefinitions(reader, freshStamp, fresh)) {
            gConsole.PrintWarningf(CHANNEL_RESOURCES,
                                   "ShaderManager: the definition file cannot be read again; the definitions "
                                   "in use stay");
        } else if (freshStamp == oldStamp) {
            // With an equal stamp the families in use stay, together with their variant caches,
            // and the freshly read copies are dropped.
            for (ShaderFamily* family : fresh)
                delete family;
        } else {
            // The list holds plain pointers, so the old families must be deleted before the swap.
            // The swap then leaves fresh empty, and nothing is left over when it goes out of
            // scope.
            ForgetDefinitions();
            families_.Swap(fresh);
            definitionStamp_ = freshStamp;
        }
    }
    // Done after the lock is released: reloading a source takes this manager's lock while the
    // resource manager holds its own, so holding ours here could deadlock.
    if (gResourceManager.IsStarted())
        gResourceManager.ReloadResources(1u << RESOURCE_SHADER, true);
    if (renderer && renderer->IsStarted())
        renderer->InvalidateStateStamp();
    gConsole.Printf(SEVERITY_INFO, CHANNEL_RESOURCES, "Reloading shaders - end");
}

bool ShaderManager::LoadDefinitions()
{
    std::lock_guard<SimpleCriticalSection> guard(lock_);
    ForgetDefinitions();
    FileReader reader("Shaders", "DefBin", "Common/Shaders");
    if (!reader.IsOpen())
        return false;
    return ReadShaderDefinitions(reader, definitionStamp_, families_);
}

// The caller must hold lock_. Deleting a family also frees its variant cache, so pointers obtained
// from GetVariantNames or FindFamily are dead after this call.
void ShaderManager::ForgetDefinitions()
{
    for (ShaderFamily* family : families_)
        delete family;
    families_.Release();
    definitionStamp_ = 0;
}

// Each step needs the results of the one before: sources are requested, the queues are drained,
// and only then can shader objects be read and paired into programs. A slot whose condition is not
// met keeps null sources, therefore gets null shaders, and GetProgram turns those into a null
// program.
void ShaderManager::CreateBuiltInPrograms()
{
    TovrinRenderer* renderer = TovrinRenderer::GetInstance();
    const bool outlines = renderer && renderer->GetSettings().outlines;
    const bool fakeShadows = renderer && renderer->GetSettings().fakeShadows;
    auto wanted = [&](BuiltInCondition condition) {
        return condition == ALWAYS || (condition == WITH_OUTLINES && outlines) ||
               (condition == WITH_FAKE_SHADOWS && fakeShadows);
    };

    // 1. Request every source; their loads queue on the resource thread.
    for (const BuiltInRequest& request : kBuiltInRequests) {
        if (!wanted(request.condition))
            continue;
        BuiltInSlot& slot = builtInSlots_[request.slot];
        // With link 0 the call only queues the two loads, and the load mode passed here is not
        // used on that path. Waiting happens once for all of them in step 3.
        LoadShader(request.family, request.options, slot.vertexSource, slot.pixelSource, RESOURCELOAD_WAIT, 0, 0);
    }
    // 2. The system textures, the shadow only with fake shadows.
    for (int i = 0; i < SYSTEMTEXTURE_COUNT; ++i) {
        if (i == SYSTEMTEXTURE_SHADOW && !fakeShadows)
            continue;
        Resource* resource =
            gResourceManager.GetResource(RESOURCE_TEXTURE, kSystemTextureNames[i], 0, true, kSystemTextureFlags[i]);
        systemTextures_[i].resource = static_cast<TextureResource*>(resource);
        if (resource)
            resource->RequestLoad();
    }
    // 3. Let everything queued so far happen.
    if (renderer && renderer->IsStarted())
        renderer->Flush(0);
    if (gResourceManager.IsStarted())
        gResourceManager.Sync();
    // 4. The shader objects of the loaded sources.
    for (BuiltInSlot& slot : builtInSlots_) {
        slot.vertexShader = slot.vertexSource ? slot.vertexSource->GetVertexShader() : nullptr;
        slot.pixelShader = slot.pixelSource ? slot.pixelSource->GetFragmentShader() : nullptr;
    }
    // 5. The system textures' GPU objects.
    for (SystemTextureSlot& texture : systemTextures_) {
        if (!texture.resource)
            continue;
        texture.resource->Load(RESOURCELOAD_WAIT);
        texture.texture = texture.resource->GetTexture();
    }
    // 6. The programs, linked on the render thread.
    for (int i = 0; i < BUILTINPROGRAM_COUNT; ++i)
        builtInPrograms_[i] = GetProgram(builtInSlots_[i].vertexShader, builtInSlots_[i].pixelShader, false);
}

// --- requests -----------------------------------------------------------------------------------

bool ShaderManager::LoadShader(const char* family, const char* options, ShaderSource*& vertexSource,
                               ShaderSource*& pixelSource, int loadMode, int link, uint32_t resourceFlags)
{
    // Both outputs are cleared first, so a caller never sees old pointers after a false return.
    // False means that the family was not found; a source that could not be obtained shows up as a
    // null output with a true result.
    vertexSource = nullptr;
    pixelSource = nullptr;
    // The options with the device's depth options, cut at the buffer's end.
    char request[kOptionBufferBytes];
    CopyText(request, sizeof(request), options ? options : "");
    // Appends at the terminator and passes on only the space that is left, so a long option string
    // loses its tail instead of overrunning the buffer. Each appended text starts with a blank to
    // separate it from the previous name: "TEXTURE" with hardware depth on and device class 0
    // becomes "TEXTURE HARDWARE_DEPTH".
    auto append = [&](const char* text) {
        const size_t length = std::strlen(request);
        CopyText(request + length, sizeof(request) - length, text);
    };
    if (hardwareDepth_)
        append(" HARDWARE_DEPTH");
    if (hardwareDepthRawZ_)
        append(" HARDWARE_DEPTH_RAWZ");
    // Devices other than class 0 get the sun in its reduced three-vector form.
    if (const TovrinRenderer* renderer = TovrinRenderer::GetInstance();
        renderer && renderer->GetPostedDeviceClass() != 0)
        append(" SUN_REDUCED");

    // The names are copied out: the resource manager's lock is never taken
    // while this one is held (the resource thread reloads sources, which
    // take this lock, while holding its own).
    char vertexName[ShaderFamily::kVariantNameBytes];
    char pixelName[ShaderFamily::kVariantNameBytes];
    {
        std::lock_guard<SimpleCriticalSection> guard(lock_);
        ShaderFamily* found = FindFamily(family);
        if (!found) {
            gConsole.PrintWarningf(CHANNEL_RESOURCES, "Cannot load shader %s with options %s", family ? family : "",
                                   request);
            return false;
        }
        const char* cachedVertex = nullptr;
        const char* cachedPixel = nullptr;
        found->GetVariantNames(request, cachedVertex, cachedPixel);
        CopyText(vertexName, sizeof(vertexName), cachedVertex);
        CopyText(pixelName, sizeof(pixelName), cachedPixel);
    }
    vertexSource =
        static_cast<ShaderSource*>(gResourceManager.GetResource(RESOURCE_SHADER, vertexName, 0, true, resourceFlags));
    pixelSource =
        static_cast<ShaderSource*>(gResourceManager.GetResource(RESOURCE_SHADER, pixelName, 0, true, resourceFlags));

    // Any link value but 1 returns at once with both loads merely requested; the sources may not
    // have shader objects yet, so no program is made.
    if (link != 1) {
        if (vertexSource)
            vertexSource->RequestLoad();
        if (pixelSource)
            pixelSource->RequestLoad();
        return true;
    }
    if (vertexSource)
        vertexSource->Load(loadMode);
    if (pixelSource)
        pixelSource->Load(loadMode);
    if (!vertexSource || !pixelSource)
        return true;
    // GetProgram accepts null shader objects, so a source that failed to load yields no program
    // here and the function still returns true.
    LinkedShaderProgram* program = GetProgram(vertexSource->GetVertexShader(), pixelSource->GetFragmentShader(), false);
    if (program) {
        std::lock_guard<SimpleCriticalSection> guard(lock_);
        vertexSource->RegisterProgram(program);
        pixelSource->RegisterProgram(program);
        // Drops the reference GetProgram gave to this function, after both sources have registered
        // the program. ReleaseProgram takes lock_ again while the guard holds it, so the lock has
        // to be one the same thread can enter twice.
        ReleaseProgram(program);  // the sources own it now
    }
    return true;
}

// The index of the first program whose pair does not sort before the given one, or Count() if
// there is none; it is both the place to look and the place to insert. With four programs of which
// two sort before the pair, the range goes from 0-4 to 0-2 to 2-2 and the result is 2. The caller
// must hold lock_.
int ShaderManager::LowerBound(const ShaderObject* vertexShader, const ShaderObject* pixelShader) const
{
    int low = 0;
    int high = programs_.Count();
    while (low < high) {
        const int middle = (low + high) / 2;
        if (PairLess(programs_[middle], vertexShader, pixelShader))
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

// Gives at most one table entry per shader pair and hands the caller a reference, to be returned
// with ReleaseProgram. With linkNow the link runs on the calling thread, which therefore has to be
// the one that may use GL; otherwise a job is queued and the returned program may not be linked
// yet.
LinkedShaderProgram* ShaderManager::GetProgram(ShaderObject* vertexShader, ShaderObject* pixelShader, bool linkNow)
{
    if (!vertexShader || !pixelShader)
        return nullptr;
    LinkedShaderProgram* program = nullptr;
    {
        std::lock_guard<SimpleCriticalSection> guard(lock_);
        const int at = LowerBound(vertexShader, pixelShader);
        if (at < programs_.Count() && programs_[at]->GetVertexShader() == vertexShader &&
            programs_[at]->GetPixelShader() == pixelShader) {
            programs_[at]->referenceCount_.fetch_add(1, std::memory_order_acq_rel);
            return programs_[at];
        }
        program = new LinkedShaderProgram(vertexShader, pixelShader);
        // Inserted under the same lock as the search, so two threads asking for the same pair
        // cannot both create it. The position from LowerBound keeps the table sorted. Another
        // thread may find the program from here on, before it is linked.
        programs_.Insert(at, program);
        if (!linkNow)
            program->referenceCount_.fetch_add(1, std::memory_order_acq_rel);  // the link job's
    }
    if (linkNow) {
        if (TovrinRenderer* renderer = TovrinRenderer::GetInstance())
            program->Link(*renderer);
    } else {
        (new ProgramLinkJob(program))->Submit(false);
    }
    return program;
}

// Queues another link of an existing program. The reference added here belongs to the job, which
// drops it after the link or in its destructor, so the caller keeps its own.
void ShaderManager::QueueLink(LinkedShaderProgram* program)
{
    if (!program)
        return;
    AddProgramRef(program);
    (new ProgramLinkJob(program))->Submit(false);
}

void ShaderManager::AddProgramRef(LinkedShaderProgram* program)
{
    if (!program)
        return;
    std::lock_guard<SimpleCriticalSection> guard(lock_);
    program->referenceCount_.fetch_add(1, std::memory_order_acq_rel);
}

// Closes the gap while keeping the order of the remaining programs, which LowerBound relies on.
// The caller must hold lock_; a program that is not in the table leaves it unchanged.
void ShaderManager::RemoveFromTable(LinkedShaderProgram* program)
{
    int kept = 0;
    for (int i = 0; i < programs_.Count(); ++i)
        if (programs_[i] != program)
            programs_[kept++] = programs_[i];
    programs_.Resize(kept);
}

void ShaderManager::ReleaseProgram(LinkedShaderProgram* program)
{
    if (!program)
        return;
    {
        std::lock_guard<SimpleCriticalSection> guard(lock_);
        // fetch_sub returns the value before the subtraction, so 1 means this was the last
        // reference. Count and table change under one lock; otherwise GetProgram could find the
        // program at zero and hand it out just before its deletion.
        if (program->referenceCount_.fetch_sub(1, std::memory_order_acq_rel) != 1)
            return;
        RemoveFromTable(program);
    }
    if (!RendererRunning()) {
        // No render thread (shut-down): the GL context is gone with it.
        delete program;
        return;
    }
    (new ProgramDeleteJob(program))->Submit(false);
}

// The counterpart of ReleaseProgram for code already on the render thread: the last release
// deletes the program directly, so nothing is added to the queue that this thread is working
// through.
void ShaderManager::ReleaseProgramOnRenderThread(LinkedShaderProgram* program)
{
    if (!program)
        return;
    {
        std::lock_guard<SimpleCriticalSection> guard(lock_);
        if (program->referenceCount_.fetch_sub(1, std::memory_order_acq_rel) != 1)
            return;
        RemoveFromTable(program);
    }
    if (program->GetProgramName())
        gConsole.Printf(SEVERITY_INFO, CHANNEL_ENGINE, "Releasing shader program");
    delete program;
}

// --- built-ins -----------------------------------------------------------------------------------

LinkedShaderProgram* ShaderManager::GetBuiltInProgram(int slot) const
{
    // No reference is added, so the result is only borrowed and must not be passed to
    // ReleaseProgram. It is null for a slot out of range, for one whose condition was not met and
    // after Close.
    if (slot < 0 || slot >= BUILTINPROGRAM_COUNT)
        return nullptr;
    return builtInPrograms_[slot];
}

GLTexture* ShaderManager::GetSystemTexture(int which) const
{
    if (which < 0 || which >= SYSTEMTEXTURE_COUNT)
        return nullptr;
    return systemTextures_[which].texture;
}

// --- definitions -------------------------------------------------------------------------------

uint64_t ShaderManager::GetDefinitionStamp() const
{
    std::lock_guard<SimpleCriticalSection> guard(lock_);
    return definitionStamp_;
}

int ShaderManager::GetFamilyCount() const
{
    std::lock_guard<SimpleCriticalSection> guard(lock_);
    return families_.Count();
}

int ShaderManager::GetProgramCount() const
{
    std::lock_guard<SimpleCriticalSection> guard(lock_);
    return programs_.Count();
}

// Binary search that relies on the families being sorted without regard to case, as they are in
// the file. The caller must hold lock_ for as long as it uses the result, because a reload may
// delete the family.
ShaderFamily* ShaderManager::FindFamily(const char* name) const
{
    if (!name)
        return nullptr;
    int low = 0;
    int high = families_.Count() - 1;
    while (low <= high) {
        const int middle = (low + high) / 2;
        const int order = CompareNoCase(name, families_[middle]->GetName());
        if (order == 0)
            return families_[middle];
        if (order < 0)
            high = middle - 1;
        else
            low = middle + 1;
    }
    return nullptr;
}

// Splits the name at its first slash: for "Font/<32 digits>.vsh" the family is "Font" and the rest
// goes to GetDefines. A family part of 256 or more characters is refused, not cut, since a cut
// name could match another family.
bool ShaderManager::GetVariantDefines(const char* resourceName, DynArray<ShaderDefineName>& defines, uint64_t& stamp)
{
    defines.Clear();
    const char* slash = resourceName ? std::strchr(resourceName, '/') : nullptr;
    if (!slash)
        return false;
    char family[256];
    const size_t length = size_t(slash - resourceName);
    if (length >= sizeof(family))
        return false;
    std::memcpy(family, resourceName, length);
    family[length] = 0;

    std::lock_guard<SimpleCriticalSection> guard(lock_);
    const ShaderFamily* found = FindFamily(family);
    if (!found || !found->GetDefines(slash + 1, defines))
        return false;
    // Read under the same lock as the defines, so the stamp belongs to exactly the definitions
    // they came from. On a false return it is left untouched.
    stamp = definitionStamp_;
    return true;
}

// Rewrites the mask digits of a variant name in place so that its two hardware depth bits match
// this device. The name must be writable, but its length never changes. A name without a slash, a
// readable mask or a known family stays as it is.
void ShaderManager::AdjustHardwareDepthName(char* name)
{
    char* slash = name ? std::strchr(name, '/') : nullptr;
    if (!slash)
        return;
    char* digits = slash + 1;
    ShaderOptionMask mask;
    // The order of the tests matters: the character behind the digits is read only once the digits
    // have parsed.
    if (!ShaderOptionMask::FromText(digits, mask) || digits[ShaderOptionMask::kTextDigits] != '.')
        return;
    const char* extension = digits + ShaderOptionMask::kTextDigits + 1;
    const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; };
    // Decides which of an option's two stage flags counts; an extension that does not begin with
    // "vs" in either case is handled as the pixel stage.
    const bool vertexStage = lower(extension[0]) == 'v' && lower(extension[1]) == 's';

    char family[256];
    const size_t length = size_t(slash - name);
    if (length >= sizeof(family))
        return;
    std::memcpy(family, name, length);
    family[length] = 0;

    std::lock_guard<SimpleCriticalSection> guard(lock_);
    const ShaderFamily* found = FindFamily(family);
    if (!found)
        return;
    const struct {
        const char* option;
        bool on;
    } deviceOptions[2] = {{"HARDWARE_DEPTH", hardwareDepth_}, {"HARDWARE_DEPTH_RAWZ", hardwareDepthRawZ_}};
    bool applied = false;
    for (const auto& device : deviceOptions) {
        bool affectsVertex = false;
        bool affectsPixel = false;
        const int index = found->FindOption(device.option, &affectsVertex, &affectsPixel);
        // An option the family lacks, or one this stage ignores, must not touch the mask: stage
        // masks leave out such options, and an extra bit would name a variant that no request
        // produces.
        if (index < 0 || index >= ShaderOptionMask::kBits || !(vertexStage ? affectsVertex : affectsPixel))
            continue;
        // Sets or clears the bit: if the option has index 3 and the device flag is off, bit 3 is
        // cleared even when the incoming name had it set.
        mask.Set(index, device.on);
        applied = true;
    }
    if (!applied)
        return;
    char text[ShaderOptionMask::kTextDigits + 1];
    mask.ToText(text);
    // Copies the digits without the terminator that ToText wrote, so the dot and the extension
    // behind them survive.
    std::memcpy(digits, text, ShaderOptionMask::kTextDigits);
}

// Affects the names that LoadShader and AdjustHardwareDepthName build from now on; sources already
// requested are not looked at again here.
void ShaderManager::SetHardwareDepthFlags(bool hardwareDepth, bool hardwareDepthRawZ)
{
    std::lock_guard<SimpleCriticalSection> guard(lock_);
    hardwareDepth_ = hardwareDepth;
    hardwareDepthRawZ_ = hardwareDepthRawZ;
}

// --- statistics ----------------------------------------------------------------------------------

void ShaderManager::AddCompilationTime(float seconds)
{
    // The total is kept in whole microseconds so that it can be added to atomically without the
    // lock: 0.25 seconds adds 250000. Zero, negative and NaN times fail the test and add nothing,
    // which also keeps the conversion to an unsigned number valid.
    if (seconds > 0.0f)
        compilationMicroseconds_.fetch_add(uint64_t(double(seconds) * 1e6), std::memory_order_relaxed);
}

float ShaderManager::GetCompilationTime() const
{
    return float(double(compilationMicroseconds_.load(std::memory_order_relaxed)) * 1e-6);
}
