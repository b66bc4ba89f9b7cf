#pragma once
// A reflected class with a property of every kind the binary form knows:
// each scalar kind (ids 8 to 26), each list kind, embedded plain records and
// reflected objects, a polymorphic list that creates any creatable class by
// the name it reads, and the two envelope curves. The solid-form fuzz target
// reads it; the seed writer fills and writes it.

#include "core/math/BoundingBox4.h"
#include "core/math/Envelope.h"
#include "core/math/HDRColor.h"
#include "core/math/Matrix.h"
#include "core/math/Quaternion.h"
#include "core/math/Vector.h"
#include "core/reflection/PropertyTemplates.h"

struct FuzzPlainPair {
    uint32_t first = 0;
    NameString second;
    static ClassDescriptor* GetStaticClassDescriptor(const char* className = nullptr)
    {
        static ClassDescriptor* descriptor = nullptr;
        if (descriptor)
            return descriptor;
        descriptor = DeclareClass(className ? className : "FuzzPlainPair", nullptr, nullptr);
        descriptor->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("First", &FuzzPlainPair::first));
        descriptor->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Second", &FuzzPlainPair::second));
        return descriptor;
    }
};

struct FuzzTwelveBytes {
    uint8_t bytes[12] = {};
};

inline const char* const kFuzzModeNames[] = {"Off", "On", "Auto", nullptr};

class FuzzNode : public RTTIPropertiesBase {
public:
    static ClassDescriptor* GetStaticClassDescriptor(const char* className = nullptr)
    {
        static ClassDescriptor* descriptor = nullptr;
        if (descriptor)
            return descriptor;
        descriptor = DeclareClass(className ? className : "FuzzNode", nullptr, &CreateReflectedObject<FuzzNode>);
        descriptor->AddProperty(MakeProperty<PROPERTY_INT>("Value", &FuzzNode::value));
        descriptor->AddProperty(MakeProperty<PROPERTY_STRING>("Label", &FuzzNode::label));
        descriptor->AddProperty(MakePolyPointerArrayProperty("Children", &FuzzNode::children));
        return descriptor;
    }
    const ClassDescriptor* GetClassDescriptor() const override { return GetStaticClassDescriptor(); }
    ~FuzzNode() override
    {
        for (RTTIPropertiesBase* child : children)
            delete child;
    }

    int32_t value = 0;
    OwnedText label;
    DynArray<RTTIPropertiesBase*> children;
};

class FuzzAllKinds : public RTTIPropertiesBase {
public:
    static ClassDescriptor* GetStaticClassDescriptor(const char* className = nullptr)
    {
        static ClassDescriptor* descriptor = nullptr;
        if (descriptor)
            return descriptor;
        descriptor = DeclareClass(className ? className : "FuzzAllKinds", nullptr, nullptr);
        ClassDescriptor* d = descriptor;
        d->AddProperty(MakeGroup("Scalars"));
        d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Float", &FuzzAllKinds::f));
        d->AddProperty(MakeProperty<PROPERTY_INT>("Int", &FuzzAllKinds::i));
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
        d->AddProperty(MakeEmbeddedPointerArrayProperty("Node pointers", &FuzzAllKinds::nodePointers));
        d->AddProperty(MakePolyPointerArrayProperty("Anything", &FuzzAllKinds::anything));
        d->AddProperty(MakeEmbeddedProperty("Position curve", &FuzzAllKinds::positionCurve));
        d->AddProperty(MakeEmbeddedProperty("Colour curve", &FuzzAllKinds::colourCurve));
        d->AddProperty(MakeEmbeddedArrayProperty("Loops", &FuzzAllKinds::loops));
        return descriptor;
    }
    const ClassDescriptor* GetClassDescriptor() const override { return GetStaticClassDescriptor(); }

    FuzzAllKinds() = default;
    FuzzAllKinds(const FuzzAllKinds&) = delete;
    FuzzAllKinds& operator=(const FuzzAllKinds&) = delete;
    ~FuzzAllKinds() override
    {
        for (FuzzNode* pointer : nodePointers)
            delete pointer;
        for (RTTIPropertiesBase* object : anything)
            delete object;
    }

    // Plays both curves back over their whole length: loaded keys, loops and
    // interpolation modes are used the way the game uses them.
    void PlayCurves() const
    {
        EnvelopeCursor cursor;
        positionCurve.ResetCursor(cursor);
        for (int step = 0; step < 64; ++step) {
            (void)positionCurve.Evaluate(cursor);
            positionCurve.AdvanceCursor(cursor, 0.25f);
        }
        colourCurve.ResetCursor(cursor);
        for (int step = 0; step < 64; ++step) {
            (void)colourCurve.Evaluate(cursor);
            colourCurve.AdvanceCursor(cursor, 0.25f);
        }
    }

    float f = 0;
    int32_t i = 0;
    uint32_t u = 0;
    uint16_t u16 = 0;
    OwnedText text;
    OwnedWideText wide;
    Vector vector;
    Vector3 vector3;
    BoundingBox4 box;
    Quaternion quaternion;
    Matrix matrix;
    bool flag = false;
    GUID guid;
    NameString name;
    HDRColor color;
    char character = 0;
    uint8_t byte = 0;
    StaticBitVector<3> bits;
    FuzzTwelveBytes block;
    uint32_t derived = 0;
    DynArray<uint32_t> numbers;
    DynArray<float> floats;
    DynArray<char> chars;
    DynArray<OwnedText> texts;
    DynArray<OwnedWideText> wides;
    DynArray<NameString> names;
    DynArray<GUID> guids;
    DynArray<Vector> vectors;
    DynArray<bool> bools;
    FuzzPlainPair pair;
    DynArray<FuzzPlainPair> pairs;
    FuzzNode node;
    DynArray<FuzzNode> nodes;
    DynArray<FuzzNode*> nodePointers;
    DynArray<RTTIPropertiesBase*> anything;
    TEnvelopeVector positionCurve;
    TEnvelopeHDRColor colourCurve;
    DynArray<EnvelopeLoop> loops;
};


// Makes sure the registrations of this file are linked in.
void RegisterFuzzRecords();
