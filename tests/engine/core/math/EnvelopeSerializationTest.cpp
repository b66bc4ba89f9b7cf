/*
 * Tests how envelopes are described, written to bytes and read back through reflection. The core
 * classes are registered first, and their descriptors must list the properties in the order in
 * which the bytes are written. One test compares the bytes with a payload built by hand, another
 * checks a round trip and its size. The last writes spoiled envelopes and checks that loading logs
 * one error and leaves an envelope without keys or loops. Error lines are caught by restarting the
 * global console with a capture function.
 */
#include "core/CoreClasses.h"
#include "core/base/GameConsole.h"
#include "core/math/Envelope.h"
#include "core/reflection/ClassDescriptor.h"
#include "core/reflection/PropertyDescriptor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Runs in two passes: with a null buffer the call only returns the number of bytes, which sizes
// the vector that the second call fills.
std::vector<uint8_t> Serialize(const RTTIPropertiesBase& object)
{
    std::vector<uint8_t> bytes(object.SerializeToBuffer(nullptr, 0));
    object.SerializeToBuffer(bytes.data(), 0);
    return bytes;
}

// Little-endian payload builder for the expected bytes.
struct Bytes {
    std::vector<uint8_t> data;
    // Appends the lowest byte first whatever the byte order of the machine, so 1024 becomes 00 04
    // 00 00. Returning the object lets calls be chained.
    Bytes& U32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            data.push_back(uint8_t(v >> (8 * i)));
        return *this;
    }
    Bytes& U8(uint8_t v)
    {
        data.push_back(v);
        return *this;
    }
    Bytes& F32(float f)
    {
        uint32_t v;
        // Copies the bits, not the value, so a float is laid out like any other 32-bit word.
        std::memcpy(&v, &f, 4);
        return U32(v);
    }
    // A text is a byte 1, its characters and a terminating zero, so "spin" takes six bytes.
    Bytes& Text(const char* text)
    {
        data.push_back(1);
        for (const char* c = text; *c; ++c)
            data.push_back(uint8_t(*c));
        data.push_back(0);
        return *this;
    }
};

// Collects the error lines logged while it lives.
class ErrorLines {
public:
    // Takes over the global console: whatever ran before is closed and a new run sends its lines
    // to this object. Two of these must therefore not be alive at once.
    ErrorLines()
    {
        gConsole.Close();
        ConsoleOutput output;
        output.stream = nullptr;
        output.capture = &Capture;
        output.captureContext = this;
        gConsole.Start(output);
    }
    // Closing ends the capture before the object goes away, since the console holds a raw pointer
    // to it.
    ~ErrorLines() { gConsole.Close(); }
    // Flushes first, so that lines still waiting in the console are in the list when it is read.
    const std::vector<std::string>& Lines()
    {
        gConsole.Flush();
        return lines_;
    }

private:
    // A plain function pointer has no object, so the object travels as the context and is cast
    // back here.
    static void Capture(void* context, int, int, const char* text)
    {
        static_cast<ErrorLines*>(context)->lines_.push_back(text);
    }
    std::vector<std::string> lines_;
};

}  // namespace

TEST(EnvelopeSerializationTest, DescriptorsNameTheirPropertiesInOrder)
{
    // Must come before the lookups, which find classes by name in the registry.
    RegisterCoreClasses();
    struct Case {
        const char* className;
        const char* baseName;
        std::vector<std::string> properties;
    };
    const Case cases[] = {
        {"EnvelopeLoop", nullptr, {"Start", "End", "Name"}},
        {"Envelope", nullptr, {"Interpolation type", "Envelope enabled", "KeyTimes", "KeyFlags", "Loops"}},
        {"TEnvelopeVector", "Envelope", {"Constant value", "Keys"}},
        {"TEnvelopeHDRColor", "Envelope", {"Constant value", "Keys"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.className);
        const ClassDescriptor* descriptor = ClassRegistry::Find(c.className);
        ASSERT_NE(descriptor, nullptr);
        // A null base name in the table only skips this check; it does not assert that the class
        // has no base.
        if (c.baseName) {
            ASSERT_NE(descriptor->GetBaseClass(), nullptr);
            EXPECT_STREQ(descriptor->GetBaseClass()->GetName(), c.baseName);
        }
        // Only the properties the class adds itself are listed; those of the base class have their
        // own row.
        const auto& own = descriptor->GetOwnProperties();
        ASSERT_EQ(size_t(own.Count()), c.properties.size());
        for (int i = 0; i < own.Count(); ++i)
            EXPECT_EQ(std::string(own[i]->GetName()), c.properties[size_t(i)]);
        EXPECT_EQ(ClassFactory::Create(c.className), nullptr);  // embedded in owners, never created by name
    }
    const PropertyDescriptor* interpolation = ClassRegistry::Find("Envelope")->FindOwnProperty("Interpolation type");
    ASSERT_NE(interpolation, nullptr);
    EXPECT_EQ(interpolation->GetFlags() & PROPERTYFLAG_ENUMERATION, uint32_t(PROPERTYFLAG_ENUMERATION));
    // The names are indexed by the stored number, so 2 is "CubicBezier", as 1 is "Linear" in the
    // payload below.
    EXPECT_STREQ(interpolation->GetEnumerationNames()[2], "CubicBezier");
}

TEST(EnvelopeSerializationTest, VectorEnvelopeBinaryForm)
{
    TEnvelopeVector envelope(ENVELOPECOMBINE_MULTIPLY, Vector(1, 1, 1, 1));
    envelope.AddKey(0, Vector(0, 1, 2, 3), 5);
    envelope.AddKey(1024, Vector(4, 5, 6, 7), 6);
    envelope.AddLoop(256, 768, NameString("spin"));

    // Envelope's properties, then TEnvelopeVector's (the flattened class list).
    Bytes expected;
    // Arrays begin with a 32-bit count and fields follow each other without padding, as the single
    // bytes for the enabled mark and the key flags show.
    expected.U32(1).U8(1);                           // "Linear", enabled
    expected.U32(2).U32(0).U32(1024);                // KeyTimes
    expected.U32(2).U8(5).U8(6);                     // KeyFlags
    expected.U32(1).U32(256).U32(768).Text("spin");  // Loops
    expected.F32(1).F32(1).F32(1).F32(1);            // Constant value
    expected.U32(2);                                 // Keys
    for (float f : {0.f, 1.f, 2.f, 3.f, 4.f, 5.f, 6.f, 7.f})
        expected.F32(f);
    EXPECT_EQ(Serialize(envelope), expected.data);

    // The combine mode is not among the bytes, so the reading side has to be constructed with the
    // right one.
    TEnvelopeVector read(ENVELOPECOMBINE_MULTIPLY);
    const std::vector<uint8_t> bytes = Serialize(envelope);
    ASSERT_TRUE(read.DeserializeFromMemory(bytes.data(), uint32_t(bytes.size()), 0));
    EXPECT_TRUE(
        envelope.GetClassDescriptor()->ArePropertiesEqual(ToReflectedObject(&envelope), ToReflectedObject(&read)));
    EXPECT_EQ(read.GetLoops()[0].Name, NameString("spin"));
    EXPECT_EQ(read.GetKeyFlags()[1], 6);
}

TEST(EnvelopeSerializationTest, ColourEnvelopeRoundTrips)
{
    TEnvelopeHDRColor envelope(ENVELOPECOMBINE_MULTIPLY);
    // A cubic Bezier needs 3n + 1 keys; the four keys added below make one segment.
    envelope.SetInterpolation(ENVELOPEINTERPOLATION_CUBICBEZIER);
    for (uint32_t i = 0; i < 4; ++i)
        envelope.AddKey(i * 100, HDRColor(uint8_t(i), 2, 3, 4, float(i) + 0.5f));
    envelope.SetEnabled(false);
    const std::vector<uint8_t> bytes = Serialize(envelope);
    // 4 + 1 + (4 + 16) + (4 + 4) + 4 + 8 + (4 + 32)
    EXPECT_EQ(bytes.size(), 81u);

    TEnvelopeHDRColor read;
    ASSERT_TRUE(read.DeserializeFromMemory(bytes.data(), uint32_t(bytes.size()), 0));
    EXPECT_EQ(read.GetInterpolation(), uint32_t(ENVELOPEINTERPOLATION_CUBICBEZIER));
    EXPECT_FALSE(read.IsEnabled());
    EXPECT_EQ(read.GetConstant(), HDRColor::WHITE);
    ASSERT_EQ(read.GetKeys().Count(), 4);
    EXPECT_EQ(read.GetKeys()[3], HDRColor(3, 2, 3, 4, 3.5f));
}

TEST(EnvelopeSerializationTest, LoadingRefusesAnInconsistentEnvelope)
{
    // Each row spoils a sound envelope of two keys in one way and names a part of the message
    // expected for it.
    struct Case {
        const char* name;
        void (*spoil)(TEnvelopeVector&);
        const char* logged;
    };
    const Case cases[] = {
        {"key count", [](TEnvelopeVector& e) { e.GetKeys().RemoveAt(0); }, "1 keys for 2 key times"},
        {"Bezier", [](TEnvelopeVector& e) { e.SetInterpolation(ENVELOPEINTERPOLATION_CUBICBEZIER); },
         "CubicBezier needs 3n + 1 keys, not 2"},
        {"empty loop", [](TEnvelopeVector& e) { e.AddLoop(512, 512, NameString("still")); },
         "loop 0 \"still\" ends at 512, not after its start 512"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The constant 9 occurs in no key, so the final check can tell that the loaded constant is
        // what gets evaluated.
        TEnvelopeVector written(ENVELOPECOMBINE_REPLACE, Vector(9, 9, 9, 9));
        written.AddKey(0, Vector(1, 1, 1, 1));
        written.AddKey(1024, Vector(2, 2, 2, 2));
        c.spoil(written);
        const std::vector<uint8_t> bytes = Serialize(written);

        // Created only after the bytes are written, so just the lines logged by loading are
        // counted.
        ErrorLines errors;
        TEnvelopeVector read;
        EXPECT_TRUE(
            read.DeserializeFromMemory(bytes.data(), uint32_t(bytes.size()), 0));  // the payload itself is whole
        ASSERT_EQ(errors.Lines().size(), 1u);
        EXPECT_NE(errors.Lines()[0].find(c.logged), std::string::npos) << errors.Lines()[0];
        EXPECT_EQ(read.GetKeyCount(), 0);
        EXPECT_EQ(read.GetLoops().Count(), 0);
        // With its keys gone the envelope reports the end at once and evaluates to the constant,
        // which survives the refusal.
        EnvelopeCursor cursor;
        EXPECT_TRUE(read.AdvanceCursor(cursor, 0.5f));
        EXPECT_EQ(read.Evaluate(cursor), Vector(9, 9, 9, 9));
    }
}
