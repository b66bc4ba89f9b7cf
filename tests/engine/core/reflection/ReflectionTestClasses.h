#pragma once
// Small reflected classes shared by the reflection tests: one plain record
// with a member of every kind, a creatable reflected class for the pointer
// lists, and a base/derived pair whose names sort derived-first.

#include "core/math/BoundingBox4.h"
#include "core/math/HDRColor.h"
#include "core/math/Matrix.h"
#include "core/math/Quaternion.h"
#include "core/math/Vector.h"
#include "core/reflection/PropertyTemplates.h"
#include "core/reflection/ReflectedClass.h"

#include <cstdint>

struct TenBytes {
    uint8_t bytes[10] = {};
};

// A plain record (no virtual operations) holding a pair of numbers.
struct PairRecord {
    uint32_t first = 0;
    uint32_t second = 0;
    TOVRIN_REFLECTED_RECORD(PairRecord)
};

// A reflected, creatable class used as a list element.
class TestNode : public RTTIPropertiesBase {
public:
    TOVRIN_REFLECTED_CLASS(TestNode)
    void OnBeforeDeserialize(uint32_t) override { ++beforeCalls; }
    void OnAfterDeserialize(uint32_t) override { ++afterCalls; }

    uint32_t value = 0;
    OwnedText label;
    int beforeCalls = 0;
    int afterCalls = 0;
};

// Derived from TestNode, also creatable.
class TestLeaf : public TestNode {
public:
    TOVRIN_REFLECTED_CLASS(TestLeaf)
    float weight = 0;
};

// Every kind once, in type-id order, then the lists.
struct KindsRecord {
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
    TenBytes block;
    DynArray<uint32_t> numbers;
    DynArray<OwnedText> texts;
    PairRecord pair;
    DynArray<PairRecord> pairs;
    DynArray<TestNode*> nodes;
    DynArray<RTTIPropertiesBase*> anything;

    KindsRecord() = default;
    KindsRecord(const KindsRecord&) = delete;
    KindsRecord& operator=(const KindsRecord&) = delete;
    ~KindsRecord();

    TOVRIN_REFLECTED_RECORD(KindsRecord)
};

// "Alpha..." derives from "Zulu...": the flattened list puts the derived
// class first, so its values come first in the payload.
class ZuluBase : public RTTIPropertiesBase {
public:
    TOVRIN_REFLECTED_CLASS(ZuluBase)
    uint32_t zulu = 0x11111111;
};

class AlphaDerived : public ZuluBase {
public:
    TOVRIN_REFLECTED_CLASS(AlphaDerived)
    uint32_t alpha = 0x22222222;
    uint32_t identity = 0x33333333;
};

// The classes above as a registration list: descriptors, and creators for
// TestNode and TestLeaf.
void RegisterReflectionTestClasses();
