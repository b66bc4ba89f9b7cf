#include "ReflectionTestClasses.h"

ClassDescriptor* PairRecord::GetStaticClassDescriptor(const char* className)
{
    static ClassDescriptor* descriptor = nullptr;
    if (descriptor)
        return descriptor;
    descriptor = DeclareClass(className ? className : "PairRecord", nullptr, nullptr);
    descriptor->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("First", &PairRecord::first));
    descriptor->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("Second", &PairRecord::second));
    return descriptor;
}

ClassDescriptor* TestNode::GetStaticClassDescriptor(const char* className)
{
    static ClassDescriptor* descriptor = nullptr;
    if (descriptor)
        return descriptor;
    descriptor = DeclareClass(className ? className : "TestNode", nullptr, &CreateReflectedObject<TestNode>);
    descriptor->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("Value", &TestNode::value));
    descriptor->AddProperty(MakeProperty<PROPERTY_STRING>("Label", &TestNode::label));
    return descriptor;
}

ClassDescriptor* TestLeaf::GetStaticClassDescriptor(const char* className)
{
    static ClassDescriptor* descriptor = nullptr;
    if (descriptor)
        return descriptor;
    descriptor = DeclareClass(className ? className : "TestLeaf", TestNode::GetStaticClassDescriptor(),
                              &CreateReflectedObject<TestLeaf>);
    descriptor->AddProperty(MakeProperty<PROPERTY_FLOAT>("Weight", &TestLeaf::weight));
    return descriptor;
}

KindsRecord::~KindsRecord()
{
    for (TestNode* node : nodes)
        delete node;
    for (RTTIPropertiesBase* object : anything)
        delete object;
}

ClassDescriptor* KindsRecord::GetStaticClassDescriptor(const char* className)
{
    static ClassDescriptor* descriptor = nullptr;
    if (descriptor)
        return descriptor;
    descriptor = DeclareClass(className ? className : "KindsRecord", nullptr, nullptr);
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
    d->AddProperty(MakePolyPointerArrayProperty("Anything", &KindsRecord::anything));
    return descriptor;
}

ClassDescriptor* ZuluBase::GetStaticClassDescriptor(const char* className)
{
    static ClassDescriptor* descriptor = nullptr;
    if (descriptor)
        return descriptor;
    descriptor = DeclareClass(className ? className : "ZuluBase", nullptr, nullptr);
    descriptor->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("Zulu", &ZuluBase::zulu));
    return descriptor;
}

ClassDescriptor* AlphaDerived::GetStaticClassDescriptor(const char* className)
{
    static ClassDescriptor* descriptor = nullptr;
    if (descriptor)
        return descriptor;
    descriptor = DeclareClass(className ? className : "AlphaDerived", ZuluBase::GetStaticClassDescriptor(), nullptr);
    descriptor->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("Alpha", &AlphaDerived::alpha));
    descriptor->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("Identity", &AlphaDerived::identity, PROPERTYFLAG_IDENTITY));
    return descriptor;
}

static const ClassRegistration registerTestLeaf(&TestLeaf::GetStaticClassDescriptor);
static const ClassRegistration registerKindsRecord(&KindsRecord::GetStaticClassDescriptor);
static const ClassRegistration registerAlphaDerived(&AlphaDerived::GetStaticClassDescriptor);
