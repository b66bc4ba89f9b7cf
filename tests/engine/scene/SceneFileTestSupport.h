#pragma once
// Shared pieces of the scene-file, trigger, query and scene-parameter tests:
// a fixture whose roots are SceneEntity and whose template registry holds
// cooked demo-like templates (a crate, a probe that records what it saw when
// its properties were applied, a trigger area, a parameter box), test entity
// kinds with an exact ray test, and a writer of whole scene files.

#include "SceneTestSupport.h"

#include "core/ids/GUID.h"
#include "core/reflection/BinaryReader.h"
#include "core/reflection/ClassDescriptor.h"
#include "core/reflection/PropertyDescriptor.h"
#include "scene/BinaryScene.h"
#include "scene/Entity.h"
#include "scene/EntityTemplate.h"
#include "scene/LineOfSight.h"

#include <string>
#include <vector>

namespace scenetest {

// Template GUIDs of the cooked sources.
GUID CrateTemplateGuid();
GUID ProbeTemplateGuid();
GUID AreaTemplateGuid();
GUID SkyTemplateGuid();
GUID MakeTestGuid(uint8_t first, uint8_t last);

// Sets a template property through its binary form (the value's bytes).
template <class T>
void SetTemplateProperty(EntityTemplate& entityTemplate, const char* name, const T& value)
{
    const PropertyDescriptor* property = entityTemplate.GetClassDescriptor()->FindProperty(name);
    ASSERT_NE(property, nullptr) << name;
    BinaryReader reader(&value, sizeof(value));
    ASSERT_TRUE(property->ReadBinary(reader, ToReflectedObject(static_cast<RTTIPropertiesBase*>(&entityTemplate)), 0));
}

// An entity kind (type 300) with an entity reference "Target"; it records
// what the reference and its parent were when OnPropertiesApplied ran.
class ProbeEntity : public Entity {
public:
    TOVRIN_REFLECTED_CLASS(ProbeEntity)
    void OnPropertiesApplied() override;

    Entity* target = nullptr;
    bool applied = false;
    Entity* targetWhenApplied = nullptr;
    Entity* parentWhenApplied = nullptr;
};

class ProbeTemplate : public EntityTemplate {
public:
    TOVRIN_REFLECTED_CLASS(ProbeTemplate)
    const char* GetClassName() const override { return "ProbeTemplate"; }
    Entity* CreateEntityInstance() override { return new ProbeEntity; }
};

// An entity whose ray test hits its placed box (as a mesh's exact test would).
class SolidEntity : public Entity {
public:
    int IntersectRay(const Vector& from, const Vector& to, uint32_t flags, uint32_t mask, void* entryParameter,
                     EntityRayHit* hit) override;
};

class SolidTemplate : public EntityTemplate {
public:
    Entity* CreateEntityInstance() override { return new SolidEntity; }
};

// Cooks the template sources into a scratch folder, mounts it as
// "templates" and loads the registry; roots are SceneEntity.
class SceneFileTest : public SceneTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A scene file: root (with the floor given), the entity records given,
    // no sets, the default layers, an optional walk map and sequences.
    struct EntityRecord {
        GUID templateGuid;
        std::vector<uint8_t> properties;
    };
    std::vector<uint8_t> WriteScene(const std::vector<EntityRecord>& records, float floor = -25.0f,
                                    const WalkMap* walkMap = nullptr, const std::vector<uint8_t>& sequences = {});
    // The property bytes of an entity made from the template and shaped by edit.
    template <class Edit>
    std::vector<uint8_t> EntityProperties(const GUID& templateGuid, Edit edit);
    bool Read(const std::vector<uint8_t>& bytes, uint32_t loadFlags = 3, SceneSequenceReader* sequences = nullptr,
              BinarySceneStats* stats = nullptr);

    testsupport::ScratchFolder folder_;  // removed with the fixture
    std::string scratch_;
};

// Serialises an entity (flags 0) into bytes.
std::vector<uint8_t> SerializeEntity(const Entity& entity);
// A fresh, unregistered entity made by the registry's template, for writing records.
Entity* MakeDetachedEntity(const GUID& templateGuid);

template <class Edit>
std::vector<uint8_t> SceneFileTest::EntityProperties(const GUID& templateGuid, Edit edit)
{
    Entity* entity = MakeDetachedEntity(templateGuid);
    if (!entity)
        return {};
    edit(*entity);
    std::vector<uint8_t> bytes = SerializeEntity(*entity);
    entity->Destroy();
    return bytes;
}

}  // namespace scenetest
