/*
 * Builds the property tables of the reflection test classes: each descriptor body binds a property
 * name and kind to a member pointer, and the macro's last argument names the parent whose
 * properties the class builds on. The registration function then hands all the descriptors over in
 * one list. The order of the AddProperty calls matters, because the solid form writes the values
 * of a class in that order and the serialization tests compare exact bytes.
 */
#include "ReflectionTestClasses.h"

TOVRIN_CLASS_DESCRIPTOR(PairRecord, "PairRecord", ReflectionRoot)
{
    descriptor->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("First", &PairRecord::first));
    descriptor->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("Second", &PairRecord::second));
}

TOVRIN_CLASS_DESCRIPTOR(TestNode, "TestNode", ReflectionRoot)
{
    // Value must stay ahead of Label: the golden bytes hold the four bytes of the number first,
    // then the text with its terminator. A property added here would change the payload those
    // tests spell out.
    descriptor->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("Value", &TestNode::value));
    descriptor->AddProperty(MakeProperty<PROPERTY_STRING>("Label", &TestNode::label));
}

TOVRIN_CLASS_DESCRIPTOR(TestLeaf, "TestLeaf", TestNode)
{
    // Lists just the member TestLeaf adds; Value and Label reach it through its parent descriptor.
    descriptor->AddProperty(MakeProperty<PROPERTY_FLOAT>("Weight", &TestLeaf::weight));
}

// The record owns the objects behind both pointer lists, so its copy operations are deleted: two
// records with the same pointers would free them twice. For the same reason an object must not
// stand in both lists, or twice in one. A null element does no harm, since delete ignores it.
KindsRecord::~KindsRecord()
{
    for (TestNode* node : nodes)
        delete node;
    for (RTTIPropertiesBase* object : anything)
        delete object;
}

TOVRIN_CLASS_DESCRIPTOR(KindsRecord, "KindsRecord", ReflectionRoot)
{
    ClassDescriptor* d = descriptor;
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Float", &KindsRecord::f));
    d->AddProperty(MakeProperty<PROPERTY_INT>("Int", &KindsRecord::i));
    d->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("Unsigned", &KindsRecord::u));
    d->AddProperty(MakeProperty<PROPERTY_UNSIGNED_SHORT>("Short", &KindsRecord::u16));
    d->AddProperty(MakeProperty<PROPERTY_STRING>("Text", &KindsRecord::text));
    d->AddProperty(MakeProperty<PROPERTY_UNICODESTRING>("Wide", &KindsRecord::wide));
    d->AddProperty(MakeProperty<PROPERTY_VECTOR>("Vector", &KindsRecord::vector));
    d->AddProperty(MakeProperty<PROPERTY_VECTOR3>("Vector3", &KindsRecord::vector3));
    d->AddProperty(MakeProperty<PROPERTY_BOUNDINGBOX>("Box", &KindsRecord::box));
    d->AddProperty(MakeProperty<PROPERTY_QUATERNION>("Quaternion", &KindsRecord::quaternion));
    d->AddProperty(MakeProperty<PROPERTY_MATRIX>("Matrix", &KindsRecord::matrix));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("Flag", &KindsRecord::flag));
    d->AddProperty(MakeProperty<PROPERTY_GUID>("GUID", &KindsRecord::guid, PROPERTYFLAG_IDENTITY));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Name", &KindsRecord::name));
    d->AddProperty(MakeProperty<PROPERTY_COLOR>("Color", &KindsRecord::color, PROPERTYFLAG_COLOR));
    d->AddProperty(MakeProperty<PROPERTY_CHAR>("Char", &KindsRecord::character));
    d->AddProperty(MakeProperty<PROPERTY_UNSIGNED_CHAR>("Byte", &KindsRecord::byte));
    d->AddProperty(MakeProperty<PROPERTY_STATICBITVECTOR>("Bits", &KindsRecord::bits));
    d->AddProperty(MakeProperty<PROPERTY_PUREMEMORYBLOCK>("Block", &KindsRecord::block));
    d->AddProperty(MakeGroup("Lists"));
    d->AddProperty(MakeArrayProperty<PROPERTY_UNSIGNED>("Numbers", &KindsRecord::numbers));
    d->AddProperty(MakeArrayProperty<PROPERTY_STRING>("Texts", &KindsRecord::texts));
    d->AddProperty(MakeEmbeddedProperty("Pair", &KindsRecord::pair));
    d->AddProperty(MakeEmbeddedArrayProperty("Pairs", &KindsRecord::pairs));
    d->AddProperty(MakeEmbeddedPointerArrayProperty("Nodes", &KindsRecord::nodes));
    // Elements here are base pointers, so the list may mix classes, such as a TestNode beside a
    // TestLeaf, while Nodes is typed to TestNode.
    d->AddProperty(MakePolyPointerArrayProperty("Anything", &KindsRecord::anything));
}

TOVRIN_CLASS_DESCRIPTOR(ZuluBase, "ZuluBase", ReflectionRoot)
{
    descriptor->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("Zulu", &ZuluBase::zulu));
}

TOVRIN_CLASS_DESCRIPTOR(AlphaDerived, "AlphaDerived", ZuluBase)
{
    // The defaults repeat one digit (0x22222222 here, 0x33333333 for Identity, 0x11111111 for
    // Zulu), so the position of each value can be read straight from the payload bytes.
    descriptor->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("Alpha", &AlphaDerived::alpha));
    descriptor->AddProperty(
        MakeProperty<PROPERTY_UNSIGNED>("Identity", &AlphaDerived::identity, PROPERTYFLAG_IDENTITY));
}

void RegisterReflectionTestClasses()
{
    // Static storage keeps the entries alive after the function returns.
    static const ReflectedClassEntry kClasses[] = {
        DescribedClass<PairRecord>(),  CreatableClass<TestNode>(), CreatableClass<TestLeaf>(),
        DescribedClass<KindsRecord>(), DescribedClass<ZuluBase>(), DescribedClass<AlphaDerived>(),
    };
    RegisterClasses(kClasses);
}
