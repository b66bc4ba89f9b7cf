/*
 * Checks class descriptors, the registry that finds them by name and the factory that creates
 * objects by name. The signature tests build descriptors from short declaration lists and compare
 * the numbers they yield, while others serialize, look up or create objects. Registry and factory
 * are shared by the whole process, so a class registered in one test stays for the next unless it
 * is removed. The last two tests therefore use classes of their own, as they watch a descriptor's
 * first build and the step from no creator to one.
 */
#include "ReflectionTestClasses.h"

#include "core/ids/Crc32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Declaration {
    PropertyType type;
    const char* name;
    uint32_t flags;
};

struct Layout {
    uint32_t u = 0;
    float f = 0;
    int32_t i = 0;
};

// The same members in another order and at other offsets.
struct OtherLayout {
    char padding[20] = {};
    int32_t i = 0;
    float f = 0;
    uint32_t u = 0;
};

// The type also picks the record's member: unsigned binds to u, float to f, int to i, so Record
// needs all three. Anything else becomes a group, which takes only the name; the flags of such a
// declaration are dropped.
template <class Record>
PropertyDescriptor* Make(const Declaration& d)
{
    switch (d.type) {
    case PROPERTY_UNSIGNED: return MakeProperty<PROPERTY_UNSIGNED>(d.name, &Record::u, d.flags);
    case PROPERTY_FLOAT: return MakeProperty<PROPERTY_FLOAT>(d.name, &Record::f, d.flags);
    case PROPERTY_INT: return MakeProperty<PROPERTY_INT>(d.name, &Record::i, d.flags);
    default: return MakeGroup(d.name);
    }
}

// A descriptor outside the registry, built from a declaration list.
template <class Record = Layout>
uint32_t SignatureOf(const std::vector<Declaration>& declarations)
{
    ClassDescriptor descriptor;
    for (const Declaration& d : declarations)
        descriptor.AddProperty(Make<Record>(d));
    Record object;
    return descriptor.GetLayoutSignature(&object);
}

// The root signature test folds in the length of this list as the literal 3, so adding or removing
// an entry means changing that number too.
const std::vector<Declaration> kBaseline = {
    {PROPERTY_UNSIGNED, "Count", 0},
    {PROPERTY_FLOAT, "Scale", 0},
    {PROPERTY_INT, "Offset", 0},
};

}  // namespace

TEST(ClassDescriptorTest, SignatureFollowsEveryDeclarationButNotMemberOffsets)
{
    struct Case {
        const char* change;
        std::vector<Declaration> declarations;
    };
    // Each list departs from the baseline in one respect, so a failure names what the signature
    // missed. In the type case Make binds Offset to u, the same member as Count, which does not
    // matter because offsets play no part.
    const std::vector<Case> changed = {
        {"flag", {{PROPERTY_UNSIGNED, "Count", 0x80}, {PROPERTY_FLOAT, "Scale", 0}, {PROPERTY_INT, "Offset", 0}}},
        {"type", {{PROPERTY_UNSIGNED, "Count", 0}, {PROPERTY_FLOAT, "Scale", 0}, {PROPERTY_UNSIGNED, "Offset", 0}}},
        {"name", {{PROPERTY_UNSIGNED, "Count", 0}, {PROPERTY_FLOAT, "Scales", 0}, {PROPERTY_INT, "Offset", 0}}},
        {"position", {{PROPERTY_FLOAT, "Scale", 0}, {PROPERTY_UNSIGNED, "Count", 0}, {PROPERTY_INT, "Offset", 0}}},
        {"group added",
         {{PROPERTY_UNSIGNED, "Count", 0},
          {PROPERTY_GROUP, "Misc", 0},
          {PROPERTY_FLOAT, "Scale", 0},
          {PROPERTY_INT, "Offset", 0}}},
        {"property removed", {{PROPERTY_UNSIGNED, "Count", 0}, {PROPERTY_FLOAT, "Scale", 0}}},
    };
    const uint32_t baseline = SignatureOf(kBaseline);
    for (const Case& c : changed)
        EXPECT_NE(SignatureOf(c.declarations), baseline) << c.change;
    // Here u, f and i sit at offsets 28, 24 and 20, against 0, 4 and 8 in Layout.
    EXPECT_EQ(SignatureOf<OtherLayout>(kBaseline), baseline);
}

TEST(ClassDescriptorTest, RootSignatureIsSeedXorPropertySignaturesXorCount)
{
    // seed = running CRC-32 over (type id, flags) as two little-endian u32 and
    // the name bytes, property by property.
    uint32_t seed = 0;
    // The signature of a plain property is its type id XOR its flags. XOR alone would not notice
    // two properties trading places; the order-sensitive CRC seed does.
    uint32_t xors = 0;
    for (const Declaration& d : kBaseline) {
        const uint32_t typeAndFlags[2] = {d.type, d.flags};
        Crc32::Update(Crc32::GetEngineTable(), seed, typeAndFlags, 8);
        // strlen leaves out the terminating zero, so Count adds 5 bytes after the 8 of type and
        // flags.
        Crc32::Update(Crc32::GetEngineTable(), seed, d.name, std::strlen(d.name));
        xors ^= d.type ^ d.flags;
    }
    EXPECT_EQ(SignatureOf(kBaseline), seed ^ xors ^ 3u);
    EXPECT_EQ(SignatureOf({}), 0u);
}

TEST(ClassDescriptorTest, DerivedSignatureFoldsInTheBaseAndEmptyClassesAddNothing)
{
    const ClassDescriptor* zulu = ZuluBase::GetStaticClassDescriptor();
    const ClassDescriptor* alpha = AlphaDerived::GetStaticClassDescriptor();
    AlphaDerived object;
    const void* o = ToReflectedObject(&object);
    // 2 is the number of properties AlphaDerived declares itself, the same count term as the 3 in
    // the root formula.
    uint32_t own = alpha->GetLayoutSeed() ^ 2u;
    for (const PropertyDescriptor* p : alpha->GetOwnProperties())
        own ^= p->GetSignature(o);
    // The base's finished signature goes in as one value, so a change in it shows in the derived
    // class even when that class's own properties stay the same.
    EXPECT_EQ(alpha->GetLayoutSignature(o), own ^ zulu->GetLayoutSignature(o));
}

TEST(ClassDescriptorTest, DerivedClassWhoseNameSortsFirstWritesItsValuesFirst)
{
    AlphaDerived object;
    const ClassDescriptor* descriptor = object.GetClassDescriptor();
    // The list holds the class and its base in name order, not base first. Values are written in
    // this order, so renaming a class can change the byte layout.
    ASSERT_EQ(descriptor->GetClassList().Count(), 2);
    EXPECT_STREQ(descriptor->GetClassList()[0]->GetName(), "AlphaDerived");
    EXPECT_STREQ(descriptor->GetClassList()[1]->GetName(), "ZuluBase");

    uint8_t bytes[12] = {};
    // A null buffer only measures; the next call does the writing.
    ASSERT_EQ(object.SerializeToBuffer(nullptr, 0), 12u);
    ASSERT_EQ(object.SerializeToBuffer(bytes, 0), 12u);
    const uint8_t expected[12] = {0x22, 0x22, 0x22, 0x22, 0x33, 0x33, 0x33, 0x33, 0x11, 0x11, 0x11, 0x11};
    EXPECT_EQ(std::memcmp(bytes, expected, 12), 0);

    // Flag 8: only the object's own class. Flag 1: identities left out.
    EXPECT_EQ(object.SerializeToBuffer(nullptr, SERIALIZEFLAG_OWN_CLASS_ONLY), 8u);
    EXPECT_EQ(object.SerializeToBuffer(nullptr, SERIALIZEFLAG_SKIP_IDENTITY), 8u);
    // The two flags together drop zulu and identity, 12 - 4 - 4, so four bytes are enough for this
    // call.
    uint8_t own[4] = {};
    object.SerializeToBuffer(own, SERIALIZEFLAG_OWN_CLASS_ONLY | SERIALIZEFLAG_SKIP_IDENTITY);
    EXPECT_EQ(own[0], 0x22);

    AlphaDerived copy;
    // A new object already has the expected values as defaults, so they are cleared first;
    // otherwise a read that stored nothing would pass.
    copy.alpha = copy.zulu = copy.identity = 0;
    ASSERT_TRUE(copy.DeserializeFromMemory(bytes, 12, 0));
    EXPECT_EQ(copy.alpha, 0x22222222u);
    EXPECT_EQ(copy.identity, 0x33333333u);
    EXPECT_EQ(copy.zulu, 0x11111111u);
}

TEST(ClassDescriptorTest, SkippingIdentitiesOnBothSidesReadsTheRestAndOnOneSideMisreads)
{
    AlphaDerived source;
    source.alpha = 5;
    source.identity = 6;
    source.zulu = 7;
    uint8_t bytes[8] = {};
    // The payload is alpha and then zulu, 5 and 7. Nothing in its eight bytes says that identity
    // was left out, so the reader has to be given the same flag.
    ASSERT_EQ(source.SerializeToBuffer(bytes, SERIALIZEFLAG_SKIP_IDENTITY), 8u);

    AlphaDerived matched;
    ASSERT_TRUE(matched.DeserializeFromMemory(bytes, 8, SERIALIZEFLAG_SKIP_IDENTITY));
    EXPECT_EQ(matched.alpha, 5u);
    // The skipped member keeps what the object held before the read, here its default and not the
    // source's 6.
    EXPECT_EQ(matched.identity, 0x33333333u);
    EXPECT_EQ(matched.zulu, 7u);

    AlphaDerived mismatched;
    EXPECT_FALSE(mismatched.DeserializeFromMemory(bytes, 8, 0));  // wants 12 bytes
}

TEST(ClassDescriptorTest, LookupsByNameIgnoreCaseAndClimbToTheBase)
{
    const ClassDescriptor* leaf = TestLeaf::GetStaticClassDescriptor();
    EXPECT_EQ(ClassRegistry::Find("testleaf"), leaf);
    EXPECT_EQ(ClassRegistry::Find("NoSuchClass"), nullptr);
    EXPECT_EQ(leaf->GetBaseClass(), TestNode::GetStaticClassDescriptor());
    ASSERT_NE(leaf->FindProperty("value"), nullptr);
    // The inherited property is the base's own descriptor object, not a copy made for the leaf.
    EXPECT_EQ(leaf->FindProperty("VALUE"), TestNode::GetStaticClassDescriptor()->FindOwnProperty("Value"));
    EXPECT_EQ(leaf->FindOwnProperty("Value"), nullptr);
    EXPECT_EQ(leaf->FindProperty(nullptr), nullptr);
    EXPECT_TRUE(leaf->IsKindOf(TestNode::GetStaticClassDescriptor()));
    EXPECT_FALSE(TestNode::GetStaticClassDescriptor()->IsKindOf(leaf));

    // The registry stays sorted by name, case-insensitively.
    const DynArray<ClassDescriptor*>& all = ClassRegistry::GetAll();
    for (int i = 1; i < all.Count(); ++i)
        EXPECT_LE(strcasecmp(all[i - 1]->GetName(), all[i]->GetName()), 0);
}

TEST(ClassDescriptorTest, FactoryMatchesNamesExactlyAndTheFirstCreatorWins)
{
    RegisterReflectionTestClasses();
    RTTIPropertiesBase* leaf = ClassFactory::Create("TestLeaf");
    ASSERT_NE(leaf, nullptr);
    EXPECT_EQ(leaf->GetClassDescriptor(), TestLeaf::GetStaticClassDescriptor());
    delete leaf;
    // Unlike the registry lookup, the factory compares case: testleaf finds a descriptor but no
    // creator.
    EXPECT_EQ(ClassFactory::Create("testleaf"), nullptr);
    EXPECT_EQ(ClassFactory::Create(nullptr), nullptr);
    EXPECT_EQ(ClassFactory::GetClassIndex("TestLeaf"), TestLeaf::GetStaticClassDescriptor()->GetFactoryIndex());
    EXPECT_EQ(ClassFactory::GetClassIndex("NoSuchClass"), -1);

    // Static storage lets the lambda below count its calls without capturing, and only a lambda
    // without captures converts to a plain function pointer.
    static int secondCalls = 0;
    const int first = ClassFactory::Register("TwiceRegistered", &CreateReflectedObject<TestNode>);
    ClassFactory::Register("TwiceRegistered", [](int) -> RTTIPropertiesBase* {
        ++secondCalls;
        return new TestLeaf;
    });
    RTTIPropertiesBase* made = ClassFactory::Create("TwiceRegistered");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetClassDescriptor(), TestNode::GetStaticClassDescriptor());
    EXPECT_EQ(secondCalls, 0);
    EXPECT_EQ(ClassFactory::GetClassIndex("TwiceRegistered"), first);
    delete made;
}

TEST(ClassDescriptorTest, ScriptDeclaredClassCanBeAddedAndRemoved)
{
    RegisterReflectionTestClasses();
    auto* descriptor = new ClassDescriptor;
    // Setting the names is what enters a descriptor in the registry; those built by SignatureOf
    // get none and stay outside. The base is given by name and resolves to TestNode's descriptor.
    descriptor->SetNames("ScriptDeclaredThing", "TestNode");
    descriptor->AddProperty(MakeGroup("Script values"));
    EXPECT_EQ(ClassRegistry::Find("scriptdeclaredthing"), descriptor);
    EXPECT_EQ(descriptor->GetBaseClass(), TestNode::GetStaticClassDescriptor());
    ASSERT_EQ(descriptor->GetClassList().Count(), 2);
    // Remove takes out the entry but leaves the memory to the caller. It comes before the delete
    // so that the registry does not keep a pointer to a freed descriptor.
    ClassRegistry::Remove(descriptor);
    EXPECT_EQ(ClassRegistry::Find("ScriptDeclaredThing"), nullptr);
    delete descriptor;
}

TEST(ClassDescriptorTest, PropertiesCompareEqualUntilOneDiffers)
{
    TestLeaf a;
    TestLeaf b;
    const ClassDescriptor* descriptor = a.GetClassDescriptor();
    EXPECT_TRUE(descriptor->ArePropertiesEqual(ToReflectedObject(&a), ToReflectedObject(&b)));
    b.label.Set("changed");
    EXPECT_FALSE(descriptor->ArePropertiesEqual(ToReflectedObject(&a), ToReflectedObject(&b)));
    // Makes the labels equal again, so the next inequality can only come from weight. The label
    // belongs to the base and weight to the leaf, so both levels are compared.
    a.label.Set("changed");
    b.weight = 2.0f;
    EXPECT_FALSE(descriptor->ArePropertiesEqual(ToReflectedObject(&a), ToReflectedObject(&b)));
}

TEST(ClassDescriptorTest, ScriptTextAccessAnswersNothing)
{
    TestNode node;
    EXPECT_EQ(node.GetPropertyValueAsString("Value"), nullptr);
    EXPECT_FALSE(node.SetPropertyFromString("Value", "3"));
}

// --- the declaration form and the registration lists ------------------------------------------------

namespace {

// Only the tests below register these, each in its own way.
class RegisteredLate : public RTTIPropertiesBase {
public:
    TOVRIN_REFLECTED_CLASS(RegisteredLate)
    uint32_t value = 7;
    static bool sawItselfWhileDeclaring;
};
bool RegisteredLate::sawItselfWhileDeclaring = false;

// The same layout with behaviour of its own, registered under the same
// name by a second list (as a program's behaviour class over a schema).
class RegisteredLateBehaviour : public RegisteredLate {
public:
    void OnAfterDeserialize(uint32_t) override { value = 99; }
};

struct RegisteredRecord {
    uint32_t first = 0;
    TOVRIN_REFLECTED_RECORD(RegisteredRecord)
};

}  // namespace

// The body runs while the descriptor is being built. Asking for the static descriptor in here must
// answer the one under construction, since starting another build would recurse without end. With
// ReflectionRoot as the base, GetBaseClass answers null.
TOVRIN_CLASS_DESCRIPTOR(RegisteredLate, "RegisteredLate", ReflectionRoot)
{
    // The descriptor is already answered while its properties are declared.
    sawItselfWhileDeclaring = RegisteredLate::GetStaticClassDescriptor() == descriptor;
    descriptor->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("Value", &RegisteredLate::value));
}

TOVRIN_CLASS_DESCRIPTOR(RegisteredRecord, "RegisteredRecord", ReflectionRoot)
{
    descriptor->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("First", &RegisteredRecord::first));
}

TEST(ClassRegistrationTest, DescriptorIsBuiltOnceOnFirstUseAndSeesItselfWhileDeclaring)
{
    const ClassDescriptor* descriptor = RegisteredLate::GetStaticClassDescriptor();
    ASSERT_NE(descriptor, nullptr);
    EXPECT_EQ(RegisteredLate::GetStaticClassDescriptor(), descriptor);
    EXPECT_TRUE(RegisteredLate::sawItselfWhileDeclaring);
    EXPECT_STREQ(descriptor->GetName(), "RegisteredLate");
    EXPECT_EQ(descriptor->GetBaseClass(), nullptr);
    EXPECT_EQ(descriptor->GetOwnProperties().Count(), 1);
    EXPECT_EQ(ClassRegistry::Find("registeredlate"), descriptor);
    // The virtual answers the same descriptor; a derived class without a
    // declaration of its own keeps it.
    RegisteredLateBehaviour behaviour;
    EXPECT_EQ(behaviour.GetClassDescriptor(), descriptor);
}

TEST(ClassRegistrationTest, OnlyTheListGivesCreatorsAndRunningItAgainChangesNothing)
{
    // Described by use, but nobody has registered a creator yet.
    EXPECT_EQ(RegisteredLate::GetStaticClassDescriptor()->GetFactoryIndex(), -1);
    // These checks have to come before RegisterClasses, since an index once given stays with the
    // class. A descriptor alone is not enough for Create, which also needs a creator.
    EXPECT_EQ(ClassFactory::Create("RegisteredLate"), nullptr);

    static const ReflectedClassEntry kSchemaList[] = {
        CreatableClass<RegisteredLate>(),
        DescribedClass<RegisteredRecord>(),
    };
    RegisterClasses(kSchemaList);
    const int index = RegisteredLate::GetStaticClassDescriptor()->GetFactoryIndex();
    ASSERT_GE(index, 0);
    EXPECT_EQ(ClassFactory::GetClassIndex("RegisteredLate"), index);
    EXPECT_EQ(RegisteredRecord::GetStaticClassDescriptor()->GetFactoryIndex(), -1);
    EXPECT_EQ(ClassFactory::Create("RegisteredRecord"), nullptr);
    EXPECT_EQ(ClassRegistry::Find("RegisteredRecord"), RegisteredRecord::GetStaticClassDescriptor());

    std::unique_ptr<RTTIPropertiesBase> made(ClassFactory::Create("RegisteredLate"));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetClassDescriptor(), RegisteredLate::GetStaticClassDescriptor());
    // Both classes share one descriptor, so only the cast can tell that the plain class was made
    // and not the behaviour class.
    EXPECT_EQ(dynamic_cast<RegisteredLateBehaviour*>(made.get()), nullptr);

    // Again, and a second list that names the class with another creator:
    // the class keeps its entry and the factory grows by nothing.
    const int classCount = ClassFactory::GetClassCount();
    RegisterClasses(kSchemaList);
    // RegisteredLateBehaviour inherits its descriptor from RegisteredLate, so this entry refers to
    // a class that already has a creator. The list that runs first decides which class Create
    // makes.
    static const ReflectedClassEntry kBehaviourList[] = {CreatableClass<RegisteredLateBehaviour>()};
    RegisterClasses(kBehaviourList);
    EXPECT_EQ(ClassFactory::GetClassCount(), classCount);
    EXPECT_EQ(RegisteredLate::GetStaticClassDescriptor()->GetFactoryIndex(), index);
    std::unique_ptr<RTTIPropertiesBase> again(ClassFactory::Create("RegisteredLate"));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(dynamic_cast<RegisteredLateBehaviour*>(again.get()), nullptr);
}
