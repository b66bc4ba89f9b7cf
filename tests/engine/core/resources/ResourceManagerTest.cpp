/*
 * Runs the global resource manager against real files in a scratch folder mounted as "textures",
 * using a record type whose data is simply the bytes of its file. The fixture starts the manager
 * before each test and stops it afterwards. A test gets records, posts work to the resource
 * thread, calls Sync to wait for that work, and only then checks record state, reference counts,
 * shared counters and captured console lines. Gate jobs hold the resource thread still where a
 * test needs a fixed order of events.
 */
#include "core/resources/ResourceManager.h"
#include "core/files/FileReader.h"
#include "core/files/FileSystem.h"
#include "core/threads/Semaphore.h"

#include "engine/core/files/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace testsupport;

namespace {

// Atomic because loads run on the resource thread as well as on the threads that call Load. SetUp
// zeroes the three counters, so each test counts from nothing.
std::atomic<int> gLoads{0};
std::atomic<int> gDestroyed{0};
std::atomic<int> gPreheats{0};

// A record that loads the file named like itself from the "textures" mount.
class FileResource : public Resource {
public:
    FileResource(const char* name, int type) : Resource(name), type_(type) {}
    ~FileResource() override
    {
        ++gDestroyed;
        // The references go back only on deletion, so a held texture cannot reach zero while its
        // template exists. The eviction test's second pass depends on this.
        for (Resource* held : holds_)
            held->Release();
    }

    int GetType() const override { return type_; }
    void Preheat() override
    {
        ++gPreheats;
        // Name and mount match those LoadData opens, so the stream opened ahead is one the later
        // load can take.
        FileSystem::RequestPreheat(GetName(), nullptr, "textures", 0);
    }
    bool LoadData() override
    {
        // Counted before the file is opened, so a failed attempt counts as well.
        ++gLoads;
        FileReader reader(GetName(), nullptr, "textures");
        if (!reader.IsOpen())
            return false;
        data_.assign(reader.GetSize(), '\0');
        // An empty file counts as loaded without a read; otherwise the read's own result decides.
        return data_.empty() || reader.Read(data_.data(), uint32_t(data_.size()));
    }
    void UnloadData() override
    {
        data_.clear();
        ++unloads_;
    }
    // Goes through LoadData, so a restore also adds to gLoads.
    void RestoreData() override { LoadData(); }
    void Reload() override { ++reloads_; }

    // A template holds its textures until it is deleted.
    void Hold(Resource* record) { holds_.push_back(record); }

    std::string data_;
    int unloads_ = 0;
    int reloads_ = 0;

private:
    int type_;
    std::vector<Resource*> holds_;
};

class FileResourceContainer : public ResourceContainer {
public:
    explicit FileResourceContainer(int type) : ResourceContainer(type) {}
    Resource* Create(const char* name, uint32_t) override { return new FileResource(name, GetType()); }
};

ResourceContainer* MakeContainer(int type)
{
    return new FileResourceContainer(type);
}

// Returns the record of that name, created if need be, with one more reference for the caller to
// release. The cast holds because the fixture installs MakeContainer for every type, and a null
// result stays null.
FileResource* Get(int type, const char* name, uint32_t flags = 0)
{
    return static_cast<FileResource*>(gResourceManager.GetResource(type, name, 0, true, flags));
}

// Starts at zero, so a posted WaitAtGate blocks the resource thread, and everything queued behind
// it, until the test signals. Each test that posts WaitAtGate signals once, which leaves the count
// at zero for the next one.
Semaphore gGate{0};
void WaitAtGate(uint32_t, CommandQueue&)
{
    gGate.Wait();
}

// The gate opened by the renderer flush a waiting loader asks for; ten
// seconds at the most, so that a missing flush fails instead of hanging.
std::atomic<int> gFlushes{0};
std::atomic<bool> gGateTimedOut{false};
void WaitAtGateAtMost(uint32_t, CommandQueue&)
{
    gGateTimedOut = !gGate.TimedWait(10.0f);
}
void OpenGateOnFlush(bool)
{
    // Only the first flush signals. A second signal would stay in the gate and let a later wait
    // straight through.
    if (gFlushes++ == 0)
        gGate.Signal();
}

// Not atomic: the resource thread appends, and the test reads only after Sync.
std::vector<uint32_t> gJobOrder;
void RecordJob(uint32_t argument, CommandQueue& reader)
{
    uint32_t extra = 0;
    reader.ReadValue(extra);
    // Argument and payload share one number, so 7 with payload 1 gives 701 and a payload handed to
    // the wrong job would show.
    gJobOrder.push_back(argument * 100 + extra);
}

Resource* gJobTarget = nullptr;
void LoadNowOnResourceThread(uint32_t, CommandQueue&)
{
    // The request queued behind this job has already marked the record as loading. This is the
    // thread that would serve that request, so Load has to do the work here; waiting for it would
    // never end.
    gJobTarget->Load(RESOURCELOAD_NOW);
}

class ResourceManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gLoads = 0;
        gDestroyed = 0;
        gPreheats = 0;
        FileSystem::UnmountAll();
        ASSERT_TRUE(FileSystem::MountDirectory("textures", scratch_.Path().c_str()));
        // In these tests the factories change only while the manager is stopped: they are set
        // before Start and removed after Stop.
        for (int type = 0; type < RESOURCE_TYPE_COUNT; ++type)
            ResourceManager::SetContainerFactory(type, &MakeContainer);
        ASSERT_TRUE(gResourceManager.Start(true));
    }
    void TearDown() override
    {
        // The shutdown test has already stopped the manager by now, so Stop also runs on a stopped
        // one.
        gResourceManager.Stop();
        for (int type = 0; type < RESOURCE_TYPE_COUNT; ++type)
            ResourceManager::SetContainerFactory(type, nullptr);
        FileSystem::UnmountAll();
    }

    // Members outlive TearDown, so the folder is still there while the manager stops and the
    // mounts are removed.
    ScratchFolder scratch_;
    ConsoleCapture console_;
};

}  // namespace

TEST_F(ResourceManagerTest, LoadReleaseEvictReloadOnTheResourceThread)
{
    WriteHostFile(scratch_ / "ui/button.tex", "button pixels");
    FileResource* record = Get(RESOURCE_TEXTURE, "ui/button.tex");
    ASSERT_NE(record, nullptr);
    // Getting a record only creates it; its file is not read until a load is asked for.
    EXPECT_EQ(record->GetState(), RESOURCESTATE_UNLOADED);
    record->RequestLoad();
    // The data is written on the other thread, so it may be looked at only after Sync.
    gResourceManager.Sync();
    EXPECT_TRUE(record->IsLoaded());
    EXPECT_EQ(record->data_, "button pixels");
    EXPECT_EQ(record->GetReferenceCount(), 1u);  // the poster's reference went back

    // Held records survive eviction; released ones go.
    gResourceManager.EvictResources(kResourceTypeMaskAll);
    gResourceManager.Sync();
    EXPECT_EQ(gDestroyed, 0);
    record->Release();
    gResourceManager.EvictResources(kResourceTypeMaskAll);
    gResourceManager.Sync();
    EXPECT_EQ(gDestroyed, 1);
    EXPECT_EQ(gResourceManager.GetResourceCount(RESOURCE_TEXTURE), 0);
    EXPECT_TRUE(console_.Contains("Removing unused resource: ui/button.tex"));
    EXPECT_TRUE(console_.Contains("Evicted 1 resources"));

    // The first record has been deleted and its pointer is dead. The same name now yields a new,
    // unloaded record, whose load brings gLoads from 1 to 2.
    FileResource* again = Get(RESOURCE_TEXTURE, "ui/button.tex");
    EXPECT_EQ(again->GetState(), RESOURCESTATE_UNLOADED);
    again->Load(RESOURCELOAD_WAIT);
    EXPECT_TRUE(again->IsLoaded());
    EXPECT_EQ(again->data_, "button pixels");
    EXPECT_EQ(gLoads, 2);
    again->Release();
}

TEST_F(ResourceManagerTest, FailedLoadIsReportedAndTriedAgain)
{
    FileResource* record = Get(RESOURCE_SOUND, "missing.wav");
    record->RequestLoad();
    // The wait ends when the load ends, whether it succeeded or not, so the result has to be asked
    // for separately.
    record->WaitUntilLoaded(RESOURCELOAD_NOW);
    EXPECT_TRUE(record->HasFailed());
    EXPECT_TRUE(record->IsLoadFinished());
    EXPECT_FALSE(record->IsLoaded());
    EXPECT_TRUE(console_.Contains("Resource loading failed (missing.wav)"));

    // The file appears; the next request loads it, on the thread or here.
    WriteHostFile(scratch_ / "missing.wav", "now here");
    // Failure is not final: a failed record accepts a new request.
    record->RequestLoad();
    gResourceManager.Sync();
    EXPECT_TRUE(record->IsLoaded());
    EXPECT_EQ(record->data_, "now here");

    FileResource* direct = Get(RESOURCE_SOUND, "late.wav");
    direct->Load(RESOURCELOAD_NOW);
    EXPECT_TRUE(direct->HasFailed());
    WriteHostFile(scratch_ / "late.wav", "late");
    direct->Load(RESOURCELOAD_NOW);
    EXPECT_TRUE(direct->IsLoaded());
    // Each of the two records failed once and loaded once, which makes four attempts.
    EXPECT_EQ(gLoads, 4);
    record->Release();
    direct->Release();
}

TEST_F(ResourceManagerTest, RequestLoadTwiceBeforeTheThreadRunsPostsOneLoad)
{
    WriteHostFile(scratch_ / "a.tex", "a");
    FileResource* record = Get(RESOURCE_TEXTURE, "a.tex");
    // Keeps the resource thread busy, so both requests are certain to be made before either could
    // be served.
    gResourceManager.PostJob(&WaitAtGate, 0);
    record->RequestLoad();
    record->RequestLoad();
    EXPECT_EQ(record->GetState(), RESOURCESTATE_LOADING);
    // One reference is the test's and one belongs to the posted load. The second request found the
    // record loading and added none.
    EXPECT_EQ(record->GetReferenceCount(), 2u);
    gGate.Signal();
    gResourceManager.Sync();
    EXPECT_EQ(gLoads, 1);
    EXPECT_EQ(record->GetReferenceCount(), 1u);
    record->Release();
}

// The scene switch's deadlock: the resource thread's texture load waits for
// a render job stamped after the tasks the application thread queued, while
// the application thread waits for that load to end. Its wait flushes first.
TEST_F(ResourceManagerTest, ALoadWaitingForTheResourceThreadFlushesTheRendererFirst)
{
    WriteHostFile(scratch_ / "busy.tex", "busy");
    FileResource* record = Get(RESOURCE_TEXTURE, "busy.tex");
    gFlushes = 0;
    gGateTimedOut = false;
    ResourceManager::SetRendererFlush(&OpenGateOnFlush);
    gResourceManager.PostJob(&WaitAtGateAtMost, 0);  // the job the flushed tasks let run
    record->RequestLoad();
    // Load has something to wait for only if the record is already in progress.
    ASSERT_EQ(record->GetState(), RESOURCESTATE_LOADING);
    record->Load(RESOURCELOAD_NOW);  // in progress on the resource thread: waited for
    EXPECT_TRUE(record->IsLoaded());
    // The wait may flush more than once, so only the lower bound is fixed.
    EXPECT_GE(gFlushes.load(), 1);
    EXPECT_FALSE(gGateTimedOut.load()) << "the wait did not flush the renderer's tasks";
    // The callback belongs to the class and TearDown does not clear it, so it is taken out here.
    ResourceManager::SetRendererFlush(nullptr);
    gResourceManager.Sync();
    record->Release();
}

TEST_F(ResourceManagerTest, RequestForARecordLoadedInBetweenIsSkipped)
{
    WriteHostFile(scratch_ / "a.tex", "a");
    FileResource* record = Get(RESOURCE_TEXTURE, "a.tex");
    gJobTarget = record;
    gResourceManager.PostJob(&WaitAtGate, 0);
    gResourceManager.PostJob(&LoadNowOnResourceThread, 0);  // runs before the request below
    // The queue now holds the gate, the direct load and this request. The record is still
    // unloaded, so the request is accepted, but it is loaded by the time the request is served.
    record->RequestLoad();
    gGate.Signal();
    gResourceManager.Sync();
    EXPECT_EQ(gLoads, 1);
    EXPECT_TRUE(
        console_.Contains("Resource load request skipped. The resource have already been loaded in between (a.tex)"));
    record->Release();
}

TEST_F(ResourceManagerTest, WaitedLoadsFromManyThreadsLoadOnce)
{
    WriteHostFile(scratch_ / "shared.tex", "shared");
    FileResource* record = Get(RESOURCE_TEXTURE, "shared.tex");
    std::vector<std::thread> threads;
    // Two threads use each mode. The test's own reference keeps the record alive for them, and the
    // joins below come before any check.
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([record, i] { record->Load(i % 2 ? RESOURCELOAD_WAIT : RESOURCELOAD_NOW); });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_TRUE(record->IsLoaded());
    EXPECT_EQ(gLoads, 1);
    record->Release();
}

TEST_F(ResourceManagerTest, NamesMatchWithoutRegardToCaseAndSlashKind)
{
    FileResource* record = Get(RESOURCE_TEXTURE, "UI/Buttons/OK.tex");
    EXPECT_EQ(Get(RESOURCE_TEXTURE, "ui\\buttons\\ok.TEX"), record);
    EXPECT_EQ(gResourceManager.FindResource(RESOURCE_TEXTURE, "ui/buttons/ok.tex"), record);
    // Names are looked up within one type, so a font of the same name does not exist.
    EXPECT_EQ(gResourceManager.FindResource(RESOURCE_FONT, "ui/buttons/ok.tex"), nullptr);
    EXPECT_EQ(gResourceManager.GetResource(RESOURCE_TEXTURE, "other.tex", 0, false), nullptr);
    // An empty name gives null even when creation is asked for.
    EXPECT_EQ(gResourceManager.GetResource(RESOURCE_TEXTURE, "", 0, true), nullptr);
    // Two calls to Get made two references; FindResource added none.
    EXPECT_EQ(record->GetReferenceCount(), 2u);
    // Null entries are skipped and a repeated record is released once for each entry, so the count
    // goes from 2 to 0.
    Resource* both[] = {record, nullptr, record};
    gResourceManager.ReleaseResources(both, 3);
    EXPECT_EQ(record->GetReferenceCount(), 0u);
}

TEST_F(ResourceManagerTest, EvictionFollowsReleasedReferencesInOneCall)
{
    // None of these files exist. Eviction looks at references and not at data, so the records need
    // not be loaded.
    FileResource* textureA = Get(RESOURCE_TEXTURE, "a.tex");
    FileResource* textureB = Get(RESOURCE_TEXTURE, "b.tex");
    FileResource* templ = Get(RESOURCE_TEMPLATE, "unit.template");
    templ->Hold(textureA);
    templ->Hold(textureB);
    templ->Release();
    // The textures are still held by the template: the first pass takes the
    // template only, its deletion frees them, the second pass takes them.
    gResourceManager.EvictResources(kResourceTypeMaskAll);
    gResourceManager.Sync();
    EXPECT_EQ(gDestroyed, 3);
    EXPECT_TRUE(console_.Contains("Evicted 3 resources"));
}

TEST_F(ResourceManagerTest, EvictionLeavesHeldRecordsAndOtherFlags)
{
    FileResource* held = Get(RESOURCE_TEXTURE, "held.tex");
    // Releasing the last reference does not delete a record; it stays findable until an eviction
    // takes it.
    Get(RESOURCE_TEXTURE, "startup.tex", RESOURCEFLAG_STARTUP)->Release();
    Get(RESOURCE_TEXTURE, "level.tex")->Release();
    Get(RESOURCE_FONT, "font.fnt")->Release();
    // Only textures whose start-up bit is clear.
    gResourceManager.EvictResources(1u << RESOURCE_TEXTURE, RESOURCEFLAG_STARTUP, 0);
    gResourceManager.Sync();
    // Of the four records, held.tex has a reference, startup.tex fails the flag test and font.fnt
    // is outside the type mask, which leaves level.tex.
    EXPECT_EQ(gDestroyed, 1);
    EXPECT_EQ(gResourceManager.FindResource(RESOURCE_TEXTURE, "level.tex"), nullptr);
    EXPECT_NE(gResourceManager.FindResource(RESOURCE_TEXTURE, "startup.tex"), nullptr);
    EXPECT_NE(gResourceManager.FindResource(RESOURCE_TEXTURE, "held.tex"), nullptr);
    EXPECT_NE(gResourceManager.FindResource(RESOURCE_FONT, "font.fnt"), nullptr);
    held->Release();
}

TEST_F(ResourceManagerTest, ShutdownEvictsAllButShadersFirstThenDeletesTheRest)
{
    Get(RESOURCE_SHADER, "basic.vsh")->Release();
    Get(RESOURCE_TEXTURE, "free.tex")->Release();
    Get(RESOURCE_TEXTURE, "still-held.tex");  // a holder that never let go
    gResourceManager.Stop();
    // Stop deletes even the record that still has a reference, so a pointer kept past it is dead.
    EXPECT_EQ(gDestroyed, 3);
    const std::vector<std::string> lines = console_.Lines();
    // Gives the index of the first console line that contains the text, so comparing two indexes
    // compares the order of printing.
    auto position = [&](const std::string& text) {
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].find(text) != std::string::npos)
                return int(i);
        return -1;
    };
    EXPECT_LT(position("ResourceManager closing..."), position("Removing unused resource: free.tex"));
    // The first eviction counts one record: the shader is left out of it and still-held.tex is
    // still referenced.
    EXPECT_LT(position("Removing unused resource: free.tex"), position("Evicted 1 resources"));
    EXPECT_LT(position("Evicted 1 resources"), position("Removing unused resource: basic.vsh"));
    EXPECT_LT(position("Removing unused resource: still-held.tex"), position("ResourceManager closed"));
    EXPECT_FALSE(gResourceManager.IsStarted());
}

TEST_F(ResourceManagerTest, DisabledTypeCountsAsLoadedWithoutData)
{
    // The file exists, so a load count of zero comes from the disabled type and not from a missing
    // file.
    WriteHostFile(scratch_ / "boom.wav", "boom");
    gResourceManager.SetEnabledTypes(kResourceTypeMaskAll & ~(1u << RESOURCE_SOUND));
    FileResource* record = Get(RESOURCE_SOUND, "boom.wav");
    record->RequestLoad();
    gResourceManager.Sync();
    EXPECT_TRUE(record->IsLoaded());
    EXPECT_EQ(gLoads, 0);
    EXPECT_TRUE(console_.Contains("Resource loading skipped (boom.wav)"));
    record->Release();
}

TEST_F(ResourceManagerTest, LoadManyLoadsInOrderAndReturnsReferences)
{
    WriteHostFile(scratch_ / "1.tex", "1");
    WriteHostFile(scratch_ / "2.tex", "2");
    Resource* records[] = {Get(RESOURCE_TEXTURE, "1.tex"), Get(RESOURCE_TEXTURE, "2.tex")};
    gResourceManager.LoadMany(records, 2);
    gResourceManager.Sync();
    EXPECT_TRUE(records[0]->IsLoaded());
    EXPECT_TRUE(records[1]->IsLoaded());
    // The references taken for the queued loads are back, and only the test's own is left.
    EXPECT_EQ(records[0]->GetReferenceCount(), 1u);
    gResourceManager.ReleaseResources(records, 2);
}

TEST_F(ResourceManagerTest, UnloadKeepsMarkedDataAndRestoreBringsItBack)
{
    WriteHostFile(scratch_ / "keep.tex", "keep");
    WriteHostFile(scratch_ / "drop.tex", "drop");
    FileResource* keep = Get(RESOURCE_TEXTURE, "keep.tex", RESOURCEFLAG_KEEP_DATA);
    FileResource* drop = Get(RESOURCE_TEXTURE, "drop.tex");
    // Both records need data in memory first, or the unload would have nothing to drop or keep.
    keep->Load(RESOURCELOAD_WAIT);
    drop->Load(RESOURCELOAD_WAIT);
    gResourceManager.UnloadResourceData(1u << RESOURCE_TEXTURE, true);
    gResourceManager.Sync();
    EXPECT_EQ(keep->data_, "keep");
    EXPECT_EQ(drop->data_, "");
    // Unloading drops the data but not the loaded state, so IsLoaded does not tell whether the
    // bytes are present.
    EXPECT_TRUE(drop->IsLoaded());
    EXPECT_TRUE(console_.Contains("Unloading data for resource drop.tex"));
    gResourceManager.RestoreResourceData(1u << RESOURCE_TEXTURE);
    // Checked without a Sync: the restore is finished when the call returns, and so is the reload
    // below.
    EXPECT_EQ(drop->data_, "drop");
    gResourceManager.ReloadResources(1u << RESOURCE_TEXTURE, true);
    EXPECT_EQ(keep->reloads_, 1);
    EXPECT_TRUE(console_.Contains("Reloaded 2 resources"));
    keep->Release();
    drop->Release();
}

TEST_F(ResourceManagerTest, DetachedRecordGoesWithItsLastReference)
{
    FileResource* record = Get(RESOURCE_TEXTURE, "detached.tex");
    gResourceManager.DetachResource(record);
    gResourceManager.Sync();
    EXPECT_EQ(gResourceManager.FindResource(RESOURCE_TEXTURE, "detached.tex"), nullptr);
    // Detaching takes the record out of the lookup, but the test's reference keeps it alive.
    EXPECT_EQ(gDestroyed, 0);
    // A new record of the same name is a different one.
    FileResource* fresh = Get(RESOURCE_TEXTURE, "detached.tex");
    EXPECT_NE(fresh, record);
    record->Release();
    gResourceManager.EvictResources(1u << RESOURCE_TEXTURE);
    gResourceManager.Sync();
    // The new record is still held, so the one deletion is that of the detached record, although
    // lookups no longer find it.
    EXPECT_EQ(gDestroyed, 1);
    fresh->Release();
}

TEST_F(ResourceManagerTest, PendingRecordIsAnnouncedUnlessLoaded)
{
    WriteHostFile(scratch_ / "next.tex", "next");
    FileResource* next = Get(RESOURCE_TEXTURE, "next.tex");
    gResourceManager.SetPendingResource(next);
    // The manager holds its own reference while the record is pending and gives it back in
    // FinishPendingResource, so the count goes from 2 to 1.
    EXPECT_EQ(next->GetReferenceCount(), 2u);
    gResourceManager.FinishPendingResource();
    EXPECT_EQ(gPreheats, 1);
    EXPECT_EQ(next->GetReferenceCount(), 1u);
    // The announced file is opened ahead and taken by the record's own load.
    FileSystem::Preheat();
    EXPECT_TRUE(FileSystem::HasPreheatedStream());
    next->Load(RESOURCELOAD_NOW);
    EXPECT_FALSE(FileSystem::HasPreheatedStream());
    gResourceManager.SetPendingResource(next);
    gResourceManager.FinishPendingResource();
    EXPECT_EQ(gPreheats, 1);  // loaded: nothing to announce
    next->Release();
}

TEST_F(ResourceManagerTest, ReadFileToMemoryHandsOverABlock)
{
    WriteHostFile(scratch_ / "blob.bin", "blob bytes");
    // The resource thread fills in both variables, so they must stay in scope until Sync returns.
    void* block = nullptr;
    uint32_t size = 0;
    gResourceManager.ReadFileToMemory(&block, "blob", "bin", "textures", &size);
    gResourceManager.Sync();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(std::string(static_cast<char*>(block), size), "blob bytes");
    // The block now belongs to the caller, who frees it with MemoryFree.
    MemoryFree(block);
    void* missing = nullptr;
    // The size pointer can be left out. A file that cannot be opened leaves the caller with null.
    gResourceManager.ReadFileToMemory(&missing, "nothing", "bin", "textures");
    gResourceManager.Sync();
    EXPECT_EQ(missing, nullptr);
}

TEST_F(ResourceManagerTest, JobsAndNameVariantsRunInPostingOrder)
{
    // SetUp does not clear this list.
    gJobOrder.clear();
    const uint32_t extra1 = 1;
    const uint32_t extra2 = 2;
    gResourceManager.PostJob(&RecordJob, 7, &extra1, sizeof(extra1));
    gResourceManager.AddNameVariant("_LOW");
    gResourceManager.PostJob(&RecordJob, 8, &extra2, sizeof(extra2));
    gResourceManager.Sync();
    EXPECT_EQ(gJobOrder, (std::vector<uint32_t>{701, 802}));
    ASSERT_EQ(gResourceManager.GetNameVariantCount(), 1);
    char suffix[16];
    ASSERT_TRUE(gResourceManager.GetNameVariant(0, suffix, sizeof(suffix)));
    EXPECT_STREQ(suffix, "_LOW");
    EXPECT_TRUE(gResourceManager.UsesNameVariants());
}

TEST_F(ResourceManagerTest, TypeWithoutFactoryCreatesNothing)
{
    // The fixture has already started the manager with a full set of factories, so it is stopped
    // and started again with the font factory gone.
    gResourceManager.Stop();
    ResourceManager::SetContainerFactory(RESOURCE_FONT, nullptr);
    ASSERT_TRUE(gResourceManager.Start(false));
    EXPECT_EQ(gResourceManager.GetResource(RESOURCE_FONT, "_system.ttf~012"), nullptr);
    EXPECT_TRUE(console_.Contains("Resource of name _system.ttf~012 not created!"));
}
