/*
 * Builds the template folder and scene files that the scene tests run on. SetUp writes four JSON
 * sources, cooks them, mounts the result as "templates" and loads the registry; MakeDetachedEntity
 * then makes entities from it. Their serialised properties go through WriteScene into a file
 * image, which Read loads into gEntityManager. The manager, registry and mounts are global, so
 * TearDown has to undo what SetUp did.
 */
#include "SceneFileTestSupport.h"
#include "TemplateCooker.h"

#include "core/files/FileSystem.h"
#include "core/reflection/PropertyTemplates.h"
#include "scene/EntityLayers.h"
#include "scene/EntityManager.h"
#include "scene/EntityReferences.h"
#include "scene/EntityTypeHierarchy.h"
#include "scene/SceneEntity.h"
#include "scene/TemplateRegistry.h"
#include "scene/TriggerTracking.h"
#include "scene/WalkMap.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace scenetest {

namespace {

constexpr uint32_t kProbeType = 300;

// The box is two corners, each with a fourth component of 1: (-0.5, 0, -0.5) to (0.5, 1, 0.5), a
// unit cube standing on y = 0.
const char* const kCrateSource = R"({
  "class": "EntityTemplate",
  "guid": "5CE0E000-0000-4000-8000-000000000001",
  "properties": {
    "Static bounding box": [-0.5, 0, -0.5, 1, 0.5, 1, 0.5, 1],
    "Activates triggers": true
  }
})";

const char* const kProbeSource = R"({
  "class": "ProbeTemplate",
  "guid": "5CE0E000-0000-4000-8000-000000000002",
  "properties": {}
})";

const char* const kAreaSource = R"({
  "class": "TriggerTemplate",
  "guid": "5CE0E000-0000-4000-8000-000000000003",
  "properties": {
    "Static bounding box": [-5, 0, -5, 1, 5, 4, 5, 1],
    "Trigger shape": "Box",
    "Trigger mode": "Position inside"
  }
})";

// SceneParametersTest expects these two values back, 100 as the activated fog start and 2.5 as the
// fallback blend time, so change them together.
const char* const kSkySource = R"({
  "class": "SceneParametersTemplate",
  "guid": "5CE0E000-0000-4000-8000-000000000004",
  "properties": {
    "Fog start": 100.0,
    "Attack time": 2.5
  }
})";

GUID ParseGuid(const char* text)
{
    GUID guid;
    GUID::FromString(guid, text);
    return guid;
}

// An ofstream creates no folders, hence the first step. The temporary stream closes at the end of
// its statement, so the text is on disk before the cooker looks for it.
void WriteText(const std::string& path, const std::string& text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

}  // namespace

// This and the three GUIDs below repeat the "guid" literals of the sources above; if one side
// changes alone, the registry lookup fails.
GUID CrateTemplateGuid()
{
    return ParseGuid("5CE0E000-0000-4000-8000-000000000001");
}

GUID ProbeTemplateGuid()
{
    return ParseGuid("5CE0E000-0000-4000-8000-000000000002");
}

GUID AreaTemplateGuid()
{
    return ParseGuid("5CE0E000-0000-4000-8000-000000000003");
}

GUID SkyTemplateGuid()
{
    return ParseGuid("5CE0E000-0000-4000-8000-000000000004");
}

// Different argument pairs give different GUIDs, so a test can use one first byte for itself and
// number its entities with the last.
GUID MakeTestGuid(uint8_t first, uint8_t last)
{
    GUID guid;
    guid.bytes[0] = first;
    guid.bytes[7] = 0x40;
    guid.bytes[15] = last;
    return guid;
}

// --- test entity kinds ------------------------------------------------------------------------

TOVRIN_CLASS_DESCRIPTOR(ProbeEntity, "ProbeEntity", Entity)
{
    descriptor->AddProperty(MakeEntityPointerProperty("Target", &ProbeEntity::target));
}

// Copies both pointers at the moment of the call, because target and parent may change later and a
// test needs to know what was already in place here.
void ProbeEntity::OnPropertiesApplied()
{
    applied = true;
    targetWhenApplied = target;
    parentWhenApplied = GetParent();
}

TOVRIN_CLASS_DESCRIPTOR(ProbeTemplate, "ProbeTemplate", EntityTemplate)
{
    EntityTypeHierarchy::SetEntry(kProbeType, ENTITY_NULL, "ProbeTemplate");
}

// Returns 0 for a hit and 1 for a miss, leaving hit untouched on a miss. The segment is moved into
// the entity's local space, so a rotated entity is still tested against its plain local box; the
// point found is then moved back to world space.
int SolidEntity::IntersectRay(const Vector& from, const Vector& to, uint32_t, uint32_t, void*, EntityRayHit* hit)
{
    Vector localFrom = from;
    Vector localTo = to;
    localFrom.TransformPoint(GetInversedGlobalLocationMatrix());
    localTo.TransformPoint(GetInversedGlobalLocationMatrix());
    Vector point;
    if (!GetLocalBoundingBox().CollidesWithSegment3D(localFrom, localTo, point))
        return 1;
    point.TransformPoint(GetGlobalLocationMatrix());
    hit->kind = LOSRESULT_ENTITY;
    hit->entity = this;
    hit->point = point;
    // A normal that is not unit length: the test scales it.
    hit->normal = Vector(0, 3, 0, 0);
    return 0;
}

// --- the fixture ------------------------------------------------------------------------------------

void SceneFileTest::SetUp()
{
    // Installed ahead of the base SetUp, so that a root made from there on is a SceneEntity.
    SceneEntity::Install();
    SceneTest::SetUp();
    static const ReflectedClassEntry kTestClasses[] = {DescribedClass<ProbeEntity>(), CreatableClass<ProbeTemplate>()};
    // ProbeTemplate must be creatable because Probe.json names it as its class; ProbeEntity needs
    // only a descriptor, since the template makes it with new.
    RegisterClasses(kTestClasses);
    scratch_ = folder_.Path();
    WriteText(scratch_ + "/source/Props/Crate.json", kCrateSource);
    WriteText(scratch_ + "/source/Probe.json", kProbeSource);
    WriteText(scratch_ + "/source/Area.json", kAreaSource);
    WriteText(scratch_ + "/source/Sky.json", kSkySource);
    TemplateCooker cooker;
    // A failed ASSERT leaves SetUp at once; GoogleTest then skips the test body but still runs
    // TearDown.
    ASSERT_TRUE(cooker.CookFolder(scratch_ + "/source", scratch_ + "/data/Templates")) << cooker.Error();
    ASSERT_TRUE(FileSystem::MountDirectory("templates", (scratch_ + "/data/Templates").c_str()));
    TemplateRegistry::Load(true);
}

void SceneFileTest::TearDown()
{
    TriggerTracking::Shutdown();
    SceneTest::TearDown();
    // Unloaded only after the base teardown, so the templates outlast the entities removed there.
    TemplateRegistry::Unload();
    FileSystem::UnmountAll();
    gEntityManager.SetRootFactory(nullptr);
}

std::vector<uint8_t> SceneFileTest::WriteScene(const std::vector<EntityRecord>& records, float floor,
                                               const WalkMap* walkMap, const std::vector<uint8_t>& sequences)
{
    BinarySceneWriter writer;
    SceneEntity root;
    root.SetUniverseMinY(floor);
    writer.WriteRoot(root);
    writer.WriteEntityCount(uint32_t(records.size()));
    for (const EntityRecord& record : records)
        writer.WriteEntityRecord(record.templateGuid, record.properties.data(), uint32_t(record.properties.size()));
    writer.WriteSetCount(0);
    EntityLayerSystem layers;
    writer.WriteLayers(layers);
    writer.WriteWalkMap(walkMap);
    writer.WriteSequences(sequences.empty() ? nullptr : sequences.data(), uint32_t(sequences.size()));
    return std::vector<uint8_t>(writer.GetBytes().begin(), writer.GetBytes().end());
}

bool SceneFileTest::Read(const std::vector<uint8_t>& bytes, uint32_t loadFlags, SceneSequenceReader* sequences,
                         BinarySceneStats* stats)
{
    // An exact copy on the heap: a read past the end lands outside the block.
    std::vector<uint8_t> copy(bytes);
    // The copy is freed on return, so nothing kept from the read may point into it.
    return BinaryScene::Read(gEntityManager, copy.data(), uint32_t(copy.size()), loadFlags, 0, sequences, stats);
}

// Two passes: a null buffer only asks for the size, then the same call fills the bytes. The entity
// must not change in between, or the size no longer fits.
std::vector<uint8_t> SerializeEntity(const Entity& entity)
{
    std::vector<uint8_t> bytes(entity.SerializeToBuffer(nullptr, 0));
    entity.SerializeToBuffer(bytes.data(), 0);
    return bytes;
}

// Returns null if the registry has no such template. No GUID is generated, so a test that refers
// to the entity by GUID must set one itself.
Entity* MakeDetachedEntity(const GUID& templateGuid)
{
    EntityTemplate* entityTemplate = TemplateRegistry::FindTemplateByGUID(templateGuid, TEMPLATELOAD_CREATE);
    if (!entityTemplate)
        return nullptr;
    return gEntityManager.CreateEntity(entityTemplate, nullptr, Matrix::ONE,
                                       ENTITYCREATION_DONOTCREATERENDERINGCONTEXT | ENTITYCREATION_NOGUIDGENERATION,
                                       nullptr);
}

}  // namespace scenetest
