/*
 * Ties the members of the three fuzz records to named, typed properties, so the reflection code
 * can read and write them without knowing the classes. Each descriptor body fills the descriptor
 * of one class, and RegisterFuzzRecords hands all three to the class registry. FuzzAllKinds is the
 * root that embeds or points to the other two, so one payload for it can reach every property
 * declared here.
 */
#include "AllKindsRecord.h"

#include "core/reflection/ClassDescriptor.h"
#include "core/reflection/PropertyTemplates.h"

namespace {

// The closing nullptr ends the list, so a new name goes before it. The member behind it is a plain
// uint32_t, which can also hold numbers that have no name here.
const char* const kFuzzModeNames[] = {"Off", "On", "Auto", nullptr};

}  // namespace

// This record does not derive from RTTIPropertiesBase, so it cannot sit in a polymorphic list;
// FuzzAllKinds holds it by value, once alone and once in an array.
TOVRIN_CLASS_DESCRIPTOR(FuzzPlainPair, "FuzzPlainPair", ReflectionRoot)
{
    descriptor->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("First", &FuzzPlainPair::first));
    descriptor->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Second", &FuzzPlainPair::second));
}

TOVRIN_CLASS_DESCRIPTOR(FuzzNode, "FuzzNode", ReflectionRoot)
{
    descriptor->AddProperty(MakeProperty<PROPERTY_INT>("Value", &FuzzNode::value));
    descriptor->AddProperty(MakeProperty<PROPERTY_STRING>("Label", &FuzzNode::label));
    // Children may be nodes with children of their own, so the input decides how deep the tree
    // goes. Each node deletes its children in its destructor, which means a pointer may appear in
    // one list only.
    descriptor->AddProperty(MakePolyPointerArrayProperty("Children", &FuzzNode::children));
}

TOVRIN_CLASS_DESCRIPTOR(FuzzAllKinds, "FuzzAllKinds", ReflectionRoot)
{
    ClassDescriptor* d = descriptor;
    d->AddProperty(MakeGroup("Scalars"));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Float", &FuzzAllKinds::f));
    d->AddProperty(MakeProperty<PROPERTY_INT>("Int", &FuzzAllKinds::i));
    // The member is an ordinary unsigned number; the name table is extra information attached to
    // the property.
    d->AddProperty(MakeEnumProperty<PROPERTY_UNSIGNED>("Unsigned", &FuzzAllKinds::u, kFuzzModeNames));
    d->AddProperty(MakeProperty<PROPERTY_UNSIGNED_SHORT>("Short", &FuzzAllKinds::u16));
    d->AddProperty(MakeProperty<PROPERTY_STRING>("Text", &FuzzAllKinds::text));
    d->AddProperty(MakeProperty<PROPERTY_UNICODESTRING>("Wide", &FuzzAllKinds::wide));
    d->AddProperty(MakeProperty<PROPERTY_VECTOR>("Vector", &FuzzAllKinds::vector));
    d->AddProperty(MakeProperty<PROPERTY_VECTOR3>("Vector3", &FuzzAllKinds::vector3));
    d->AddProperty(MakeProperty<PROPERTY_BOUNDINGBOX>("Box", &FuzzAllKinds::box));
    d->AddProperty(MakeProperty<PROPERTY_QUATERNION>("Quaternion", &FuzzAllKinds::quaternion));
    d->AddProperty(MakeProperty<PROPERTY_MATRIX>("Matrix", &FuzzAllKinds::matrix));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("Flag", &FuzzAllKinds::flag));
    d->AddProperty(MakeProperty<PROPERTY_GUID>("GUID", &FuzzAllKinds::guid, PROPERTYFLAG_IDENTITY));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Name", &FuzzAllKinds::name, PROPERTYFLAG_IDENTITY));
    d->AddProperty(MakeProperty<PROPERTY_COLOR>("Color", &FuzzAllKinds::color, PROPERTYFLAG_COLOR));
    d->AddProperty(MakeProperty<PROPERTY_CHAR>("Char", &FuzzAllKinds::character));
    d->AddProperty(MakeProperty<PROPERTY_UNSIGNED_CHAR>("Byte", &FuzzAllKinds::byte));
    d->AddProperty(MakeProperty<PROPERTY_STATICBITVECTOR>("Bits", &FuzzAllKinds::bits));
    // The block is a struct of 12 raw bytes with no properties of its own, so it is handled as
    // memory and not member by member.
    d->AddProperty(MakeProperty<PROPERTY_PUREMEMORYBLOCK>("Block", &FuzzAllKinds::block));
    d->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("Derived", &FuzzAllKinds::derived, PROPERTYFLAG_DERIVED));
    d->AddProperty(MakeSeparator("Lists"));
    d->AddProperty(MakeArrayProperty<PROPERTY_UNSIGNED>("Numbers", &FuzzAllKinds::numbers));
    d->AddProperty(MakeArrayProperty<PROPERTY_FLOAT>("Floats", &FuzzAllKinds::floats));
    d->AddProperty(MakeArrayProperty<PROPERTY_CHAR>("Chars", &FuzzAllKinds::chars));
    d->AddProperty(MakeArrayProperty<PROPERTY_STRING>("Texts", &FuzzAllKinds::texts));
    d->AddProperty(MakeArrayProperty<PROPERTY_UNICODESTRING>("Wides", &FuzzAllKinds::wides));
    d->AddProperty(MakeArrayProperty<PROPERTY_NAMESTRING>("Names", &FuzzAllKinds::names));
    d->AddProperty(MakeArrayProperty<PROPERTY_GUID>("GUIDs", &FuzzAllKinds::guids));
    d->AddProperty(MakeArrayProperty<PROPERTY_VECTOR>("Vectors", &FuzzAllKinds::vectors));
    d->AddProperty(MakeArrayProperty<PROPERTY_BOOL>("Bools", &FuzzAllKinds::bools));
    d->AddProperty(MakeEmbeddedProperty("Pair", &FuzzAllKinds::pair));
    d->AddProperty(MakeEmbeddedArrayProperty("Pairs", &FuzzAllKinds::pairs));
    d->AddProperty(MakeEmbeddedProperty("Node", &FuzzAllKinds::node));
    d->AddProperty(MakeEmbeddedArrayProperty("Nodes", &FuzzAllKinds::nodes));
    // Unlike the two embedded forms above, this list holds pointers of one fixed class, FuzzNode,
    // and the FuzzAllKinds destructor deletes them.
    d->AddProperty(MakeEmbeddedPointerArrayProperty("Node pointers", &FuzzAllKinds::nodePointers));
    // Here the element class comes from the input, so the list is typed on the base class and its
    // objects are deleted through that base.
    d->AddProperty(MakePolyPointerArrayProperty("Anything", &FuzzAllKinds::anything));
    d->AddProperty(MakeEmbeddedProperty("Position curve", &FuzzAllKinds::positionCurve));
    d->AddProperty(MakeEmbeddedProperty("Colour curve", &FuzzAllKinds::colourCurve));
    d->AddProperty(MakeEmbeddedArrayProperty("Loops", &FuzzAllKinds::loops));
}

void RegisterFuzzRecords()
{
    // Of these three only FuzzNode is entered as creatable, so it is the one a polymorphic list
    // can make by name. The array is static, so the entries stay valid after the call returns.
    static const ReflectedClassEntry kClasses[] = {
        DescribedClass<FuzzPlainPair>(),
        CreatableClass<FuzzNode>(),
        DescribedClass<FuzzAllKinds>(),
    };
    RegisterClasses(kClasses);
}
