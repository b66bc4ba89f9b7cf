/*
 * Stores entity references as GUIDs and reads them back through reflection, checking when and how
 * each one becomes a pointer. ReferenceHolder offers a plain pointer and a type-checked safe
 * pointer; Payload builds its serialized bytes by hand, and MakeWithGuid gives live entities the
 * GUIDs those bytes name. Outside a load scope a reference resolves during the read itself;
 * between BeginLoadScope and EndLoadScope it stays pending until the scope closes, so tests look
 * at the final value after EndLoadScope.
 */
#include "SceneTestSupport.h"

#include "core/reflection/ClassDescriptor.h"
#include "core/reflection/GUIDTables.h"
#include "core/reflection/LoadScope.h"
#include "core/reflection/PropertyDescriptor.h"
#include "scene/EntityReferences.h"

#include <cstring>
#include <vector>

using namespace scenetest;

namespace {

// A reflected object holding one reference of each kind; the safe pointer
// expects a flag entity.
class ReferenceHolder : public RTTIPropertiesBase {
public:
    TOVRIN_REFLECTED_CLASS(ReferenceHolder)

    Entity* target = nullptr;
    SafePointer<Entity> flag;
};

TOVRIN_CLASS_DESCRIPTOR(ReferenceHolder, "TestReferenceHolder", ReflectionRoot)
{
    // Payload writes the target's GUID first and the flag's second, so the properties have to be
    // added in this order: Target takes bytes 0 to 15, Flag bytes 16 to 31.
    descriptor->AddProperty(MakeEntityPointerProperty("Target", &ReferenceHolder::target));
    descriptor->AddProperty(MakeEntitySafePointerProperty("Flag", &ReferenceHolder::flag, 0, ENTITY_FLAG));
}

std::vector<uint8_t> Payload(const GUID& target, const GUID& flag)
{
    std::vector<uint8_t> bytes(32);
    std::memcpy(bytes.data(), target.bytes, 16);
    std::memcpy(bytes.data() + 16, flag.bytes, 16);
    return bytes;
}

GUID Guid(uint8_t value)
{
    // Two results with different values differ in byte 0 alone; the bytes not set here come from
    // GUID's default constructor.
    GUID guid;
    guid.bytes[0] = value;
    guid.bytes[15] = 0x77;
    return guid;
}

class EntityReferencesTest : public SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        flagTemplate_ = Hold(new EntityTemplate);
        flagTemplate_->SetType(ENTITY_FLAG);
    }
    Entity* MakeWithGuid(EntityTemplate* entityTemplate, const GUID& guid, Entity* parent = nullptr)
    {
        // Creation is told not to generate a GUID because the caller's own is set right after.
        Entity* entity = MakeFrom(entityTemplate, parent, nullptr,
                                  ENTITYCREATION_DONOTCREATERENDERINGCONTEXT | ENTITYCREATION_NOGUIDGENERATION);
        entity->SetGUID(guid);
        return entity;
    }
    EntityTemplate* flagTemplate_ = nullptr;
};

TEST_F(EntityReferencesTest, ForwardParentReferenceResolvesWhenTheScopeEnds)
{
    Entity* parent = Make();
    parent->SetLocalPosition(Vector(5, 0, 0, 1));
    Entity* child = Make(parent);
    child->SetLocalPosition(Vector(0, 1, 0, 1));
    // A null buffer only asks for the size; the second call fills the bytes.
    std::vector<uint8_t> payload(child->SerializeToBuffer(nullptr, 0));
    child->SerializeToBuffer(payload.data(), 0);
    // Copied by value, since the parent is gone by the time the GUID is used again.
    const GUID parentGuid = parent->GetGUID();
    parent->Destroy();  // the child goes with it

    // As a scene loads: the child's record comes before its parent's.
    ASSERT_TRUE(BeginLoadScope());
    Entity* loadedChild = MakeFrom(template_, nullptr, nullptr, ENTITYCREATION_NOGUIDGENERATION | 1);
    ASSERT_TRUE(loadedChild->DeserializeFromMemory(payload.data(), uint32_t(payload.size()), 0));
    // No entity has the parent's GUID yet, so the child waits under the root.
    EXPECT_EQ(loadedChild->GetParent(), gEntityManager.GetRootEntity());
    Entity* loadedParent = MakeWithGuid(template_, parentGuid);
    loadedParent->SetLocalPosition(Vector(5, 0, 0, 1));
    EndLoadScope();

    EXPECT_EQ(loadedChild->GetParent(), loadedParent);
    // The child keeps its local (0, 1, 0) when it moves under the parent at (5, 0, 0), which puts
    // it at (5, 1, 0).
    EXPECT_TRUE(VectorNear(loadedChild->GetGlobalPosition(), Vector(5, 1, 0, 1)));
    EXPECT_EQ(EntityReferences::GetPendingCount(), 0);
}

TEST_F(EntityReferencesTest, ReplacementMapRedirectsStoredGuids)
{
    Entity* replacement = MakeWithGuid(template_, Guid(2));
    Entity* flag = MakeWithGuid(flagTemplate_, Guid(4));
    ReferenceHolder holder;
    const std::vector<uint8_t> payload = Payload(Guid(1), Guid(3));

    ASSERT_TRUE(BeginLoadScope());
    // The key is the GUID found in the payload, the value the one to look up instead. No entity
    // here is given Guid(1) or Guid(3), so only the redirect can find a match.
    GetLoadScopeReplacementMap()->Add(Guid(1), Guid(2));
    GetLoadScopeReplacementMap()->Add(Guid(3), Guid(4));
    ASSERT_TRUE(holder.DeserializeFromMemory(payload.data(), uint32_t(payload.size()), 0));
    EXPECT_EQ(holder.target, nullptr);  // not before the scope ends
    EndLoadScope();

    EXPECT_EQ(holder.target, replacement);
    EXPECT_EQ(holder.flag.Get(), flag);
}

TEST_F(EntityReferencesTest, BothKindsAreResolvedAtOnceOutsideAScope)
{
    Entity* target = MakeWithGuid(template_, Guid(10));
    Entity* flag = MakeWithGuid(flagTemplate_, Guid(11));
    ReferenceHolder holder;
    const std::vector<uint8_t> payload = Payload(Guid(10), Guid(11));

    // DeserializeFromMemory with flag 4 opens no scope.
    ASSERT_TRUE(holder.DeserializeFromMemory(payload.data(), uint32_t(payload.size()), SERIALIZEFLAG_NO_LOAD_SCOPE));

    EXPECT_EQ(holder.target, target);
    EXPECT_EQ(holder.flag.Get(), flag);
    EXPECT_EQ(EntityReferences::GetPendingCount(), 0);
}

TEST_F(EntityReferencesTest, MissingEntityOutsideAScopeGivesNullAndAMessage)
{
    ConsoleCapture console;
    ReferenceHolder holder;
    // Starts out set, so that null afterwards shows the read cleared it.
    holder.target = Make();
    const std::vector<uint8_t> payload = Payload(Guid(99), GUID());

    ASSERT_TRUE(holder.DeserializeFromMemory(payload.data(), uint32_t(payload.size()), SERIALIZEFLAG_NO_LOAD_SCOPE));

    EXPECT_EQ(holder.target, nullptr);
    EXPECT_EQ(console.Count("Unable to deserialize entity pointer. Guid="), 1);
}

TEST_F(EntityReferencesTest, WrongEntityTypeIsRefusedAndTheValueKept)
{
    ConsoleCapture console;
    auto* meshTemplate = Hold(new MountingTemplate);
    MakeWithGuid(meshTemplate, Guid(20));
    Entity* previous = MakeWithGuid(flagTemplate_, Guid(21));
    ReferenceHolder holder;
    // A value is put in beforehand because a refusal differs from a missing entity: the missing
    // one gives null, the wrong type leaves the old pointer in place.
    holder.flag.Set(previous);
    const std::vector<uint8_t> payload = Payload(GUID(), Guid(20));

    ASSERT_TRUE(BeginLoadScope());
    ASSERT_TRUE(holder.DeserializeFromMemory(payload.data(), uint32_t(payload.size()), 0));
    EndLoadScope();

    EXPECT_EQ(holder.flag.Get(), previous);
    EXPECT_TRUE(console.Contains("Unable to deserialize entity pointer due to type mismatch."));
    // Guid(20) is found, but its entity has type 1 while the Flag property asks for ENTITY_FLAG,
    // reported as 2.
    EXPECT_TRUE(console.Contains("type=1, expected=2"));
}

TEST_F(EntityReferencesTest, NullReferencesAreSixteenZeroBytesBothWays)
{
    ConsoleCapture console;
    ReferenceHolder holder;
    std::vector<uint8_t> bytes(holder.SerializeToBuffer(nullptr, 0));
    ASSERT_EQ(bytes.size(), 32u);
    holder.SerializeToBuffer(bytes.data(), 0);
    EXPECT_EQ(bytes, std::vector<uint8_t>(32, 0));

    // Both references are set first, so the nulls below must come from the zero bytes.
    holder.target = Make();
    holder.flag.Set(holder.target);
    ASSERT_TRUE(holder.DeserializeFromMemory(bytes.data(), uint32_t(bytes.size()), 0));
    EXPECT_EQ(holder.target, nullptr);
    EXPECT_EQ(holder.flag.Get(), nullptr);
    // Zero bytes mean no reference at all, so nothing is reported, unlike a GUID that names no
    // entity.
    EXPECT_TRUE(console.Lines().empty());
}

TEST_F(EntityReferencesTest, TextFormIsTheReferencedGuid)
{
    Entity* target = MakeWithGuid(template_, Guid(30));
    ReferenceHolder holder;
    holder.target = target;
    const PropertyDescriptor* property = holder.GetClassDescriptor()->FindProperty("Target");
    char text[64];
    property->ToString(ToReflectedObject(&holder), text, sizeof(text));
    EXPECT_STREQ(text, GUIDText(Guid(30)).c_str());

    holder.target = nullptr;
    // Reads back the text written above; with no scope open the pointer is there as soon as the
    // call returns.
    property->FromString(ToReflectedObject(&holder), text);
    EXPECT_EQ(holder.target, target);
}

}  // namespace
