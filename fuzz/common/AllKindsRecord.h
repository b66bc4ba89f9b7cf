#pragma once
// A reflected class with a property of every kind the binary form knows:
// each scalar kind (ids 8 to 26), each list kind, embedded plain records and
// reflected objects, a polymorphic list that creates any creatable class by
// the name it reads, and the two envelope curves. The solid-form fuzz target
// reads it; the seed writer fills and writes it.

#include "core/ids/BitVector.h"
#include "core/math/BoundingBox4.h"
#include "core/math/Envelope.h"
#include "core/math/HDRColor.h"
#include "core/math/Matrix.h"
#include "core/math/Quaternion.h"
#include "core/math/Vector.h"
#include "core/reflection/OwnedText.h"
#include "core/reflection/PropertyKinds.h"
#include "core/reflection/RTTIPropertiesBase.h"
#include "core/reflection/ReflectedClass.h"

struct FuzzPlainPair {
    uint32_t first = 0;
    NameString second;
    TOVRIN_REFLECTED_RECORD(FuzzPlainPair)
};

struct FuzzTwelveBytes {
    uint8_t bytes[12] = {};
};

class FuzzNode : public RTTIPropertiesBase {
public:
    TOVRIN_REFLECTED_CLASS(FuzzNode)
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
    TOVRIN_REFLECTED_CLASS(FuzzAllKinds)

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

// The registration list of the fuzz records (creators and descriptors).
void RegisterFuzzRecords();
