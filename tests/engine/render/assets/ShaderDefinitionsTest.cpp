// Shader families: option masks and their text, option strings to variant
// names, defines of a variant, the variant cache, and the definition file.

#include "render/shaders/ShaderDefinitions.h"
#include "render/shaders/ShaderDefinitionFile.h"

#include "core/files/FileReader.h"
#include "core/files/MemoryStreams.h"
#include "core/reflection/BinaryReader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// disabled and enforced name the option that this one switches off or on; null for none.
struct OptionSpec {
    const char* name;
    bool vertex;
    bool pixel;
    const char* disabled;
    const char* enforced;
};

// A family with the options given in sorted order.
std::unique_ptr<ShaderFamily> MakeFamily(const char* name, std::initializer_list<OptionSpec> options)
{
    auto family = std::make_unique<ShaderFamily>();
    family->SetName(name);
    for (const OptionSpec& spec : options)
        family->EditOptions().AddDefault().Set(spec.name, spec.vertex, spec.pixel, spec.disabled, spec.enforced);
    return family;
}

std::string MaskText(std::initializer_list<int> bits)
{
    ShaderOptionMask mask;
    for (int bit : bits)
        mask.Set(bit);
    char text[33];
    mask.ToText(text);
    return text;
}

std::string Zeros(int n)
{
    return std::string(size_t(n), '0');
}

TEST(ShaderOptionMaskTest, TextWritesEachWordLeastSignificantNibbleFirst)
{
    struct Case {
        std::initializer_list<int> bits;
        std::string text;
    };
    // Bit n lands in digit n / 4 with the value 1 << (n % 4). Bits 5 and 7 give 2 + 8 = A in digit
    // 1, bit 64 gives 1 in digit 16, and bit 127 gives 8 in the last digit.
    const Case cases[] = {
        {{}, Zeros(32)},
        {{0}, "1" + Zeros(31)},
        {{4}, "01" + Zeros(30)},
        {{32}, Zeros(8) + "1" + Zeros(23)},
        {{0, 1, 2, 3}, "F" + Zeros(31)},
        {{31}, Zeros(7) + "8" + Zeros(24)},
        {{127}, Zeros(31) + "8"},
        {{5, 7, 64}, "0A" + Zeros(14) + "1" + Zeros(15)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MaskText(c.bits), c.text);
}

TEST(ShaderOptionMaskTest, ReadsAnyCaseAndRefusesShortOrNonHexText)
{
    ShaderOptionMask mask;
    // Lower-case a in digit 1 is 8 + 2, so bits 7 and 5 are on and bit 4 is off.
    ASSERT_TRUE(ShaderOptionMask::FromText(("0a" + Zeros(30)).c_str(), mask));
    EXPECT_TRUE(mask.Test(5));
    EXPECT_TRUE(mask.Test(7));
    EXPECT_FALSE(mask.Test(4));

    ShaderOptionMask untouched;
    // A bit set beforehand shows whether a refused text wrote anything. The texts fail on the last
    // digit missing, on a dot in its place, and on G as the digit before the last.
    untouched.Set(9);
    EXPECT_FALSE(ShaderOptionMask::FromText(Zeros(31).c_str(), untouched));
    EXPECT_FALSE(ShaderOptionMask::FromText((Zeros(31) + ".vsh").c_str(), untouched));
    EXPECT_FALSE(ShaderOptionMask::FromText((Zeros(30) + "G0").c_str(), untouched));
    EXPECT_TRUE(untouched.Test(9)) << "a refused text leaves the mask alone";
}

class ShaderFamilyTest : public ::testing::Test {
protected:
    // Indices: 0 A, 1 B, 2 C, 3 DISABLER (switches C off), 4 ENFORCER (switches
    // C on), 5 PIXEL_ONLY, 6 VERTEX_ONLY.
    std::unique_ptr<ShaderFamily> family_ = MakeFamily("Test", {
                                                                   {"A", true, true, nullptr, nullptr},
                                                                   {"B", true, true, nullptr, nullptr},
                                                                   {"C", true, true, nullptr, nullptr},
                                                                   {"DISABLER", true, true, "C", nullptr},
                                                                   {"ENFORCER", true, true, nullptr, "C"},
                                                                   {"PIXEL_ONLY", false, true, nullptr, nullptr},
                                                                   {"VERTEX_ONLY", true, false, nullptr, nullptr},
                                                               });

    ShaderFamily::Variant Build(const char* options)
    {
        ShaderFamily::Variant variant;
        family_->BuildVariant(options, variant);
        return variant;
    }
};

TEST_F(ShaderFamilyTest, FindsOptionsWithoutRegardToCase)
{
    // Both flags start out as the opposite of the expected result, so a call that left them
    // unwritten would fail.
    bool vertex = true;
    bool pixel = false;
    EXPECT_EQ(family_->FindOption("pixel_only", &vertex, &pixel), 5);
    EXPECT_FALSE(vertex);
    EXPECT_TRUE(pixel);
    EXPECT_EQ(family_->FindOption("a"), 0);
    EXPECT_EQ(family_->FindOption("VERTEX_ONLY"), 6);
    EXPECT_EQ(family_->FindOption("D"), -1);
    EXPECT_EQ(family_->FindOption(""), -1);
    EXPECT_EQ(family_->FindOption(nullptr), -1);
}

TEST_F(ShaderFamilyTest, OrderCaseAndSeparatorsDoNotChangeTheVariant)
{
    const ShaderFamily::Variant blank = Build("A B");
    const ShaderFamily::Variant comma = Build("b,a");
    const ShaderFamily::Variant mixed = Build(" \tB ,, a\t");
    EXPECT_STREQ(blank.vertexName, comma.vertexName);
    EXPECT_STREQ(blank.pixelName, comma.pixelName);
    EXPECT_STREQ(blank.vertexName, mixed.vertexName);
    // A and B are bits 0 and 1, so the first digit is 1 + 2 = 3 and the other 31 stay 0. Both
    // options reach both stages, hence the same digits in the two names.
    EXPECT_STREQ(blank.vertexName, ("Test/3" + Zeros(31) + ".vsh").c_str());
    EXPECT_STREQ(blank.pixelName, ("Test/3" + Zeros(31) + ".psh").c_str());
}

TEST_F(ShaderFamilyTest, EnforcedOptionStaysOnWhateverTheOrder)
{
    for (const char* options :
         {"DISABLER ENFORCER", "ENFORCER DISABLER", "C DISABLER ENFORCER", "ENFORCER,C,DISABLER"}) {
        const ShaderFamily::Variant variant = Build(options);
        // Bit 2 is C. Two of the strings don't name it, so the enforcer alone switches it on, and
        // the disabler can't take it off again even when it comes later.
        EXPECT_TRUE(variant.vertexMask.Test(2)) << options;
        EXPECT_TRUE(variant.pixelMask.Test(2)) << options;
    }
    // Without the enforcer the disabler wins in either order.
    for (const char* options : {"C DISABLER", "DISABLER C"}) {
        const ShaderFamily::Variant variant = Build(options);
        EXPECT_FALSE(variant.vertexMask.Test(2)) << options;
        // The disabler's own bit stays in the mask; only its target goes.
        EXPECT_TRUE(variant.vertexMask.Test(3)) << options;
    }
}

TEST_F(ShaderFamilyTest, StageOnlyOptionsLeaveTheOtherStageAlone)
{
    const ShaderFamily::Variant empty = Build("");
    const ShaderFamily::Variant pixelOnly = Build("PIXEL_ONLY");
    const ShaderFamily::Variant vertexOnly = Build("VERTEX_ONLY");
    // An option of one stage leaves the other stage's name as it was, so variants that differ only
    // there share that shader.
    EXPECT_STREQ(empty.vertexName, pixelOnly.vertexName);
    EXPECT_STRNE(empty.pixelName, pixelOnly.pixelName);
    EXPECT_STREQ(empty.pixelName, vertexOnly.pixelName);
    EXPECT_STREQ(empty.vertexName, ("Test/" + Zeros(32) + ".vsh").c_str());
    EXPECT_STREQ(Build(nullptr).pixelName, ("Test/" + Zeros(32) + ".psh").c_str());
    EXPECT_STREQ(Build("NO_SUCH_OPTION").vertexName, empty.vertexName) << "unknown names are skipped";
}

TEST_F(ShaderFamilyTest, DefinesFollowTheStageOfTheExtension)
{
    // Bits 0 (A), 5 (PIXEL_ONLY) and 6 (VERTEX_ONLY): nibble 0 is 1, nibble 1 is 2 + 4.
    const std::string digits = "16" + Zeros(30);
    DynArray<ShaderDefineName> list;
    struct Case {
        std::string file;
        std::vector<std::string> names;
    };
    // The extension picks the stage, in any case and with .VS as well as .vsh. One that names no
    // stage gives the options of both.
    const Case cases[] = {
        {digits + ".vsh", {"A", "VERTEX_ONLY"}},
        {digits + ".VS", {"A", "VERTEX_ONLY"}},
        {digits + ".psh", {"A", "PIXEL_ONLY"}},
        {digits + ".txt", {"A", "PIXEL_ONLY", "VERTEX_ONLY"}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(family_->GetDefines(c.file.c_str(), list)) << c.file;
        std::vector<std::string> got;
        for (const ShaderDefineName& name : list)
            got.push_back(name.text);
        EXPECT_EQ(got, c.names) << c.file;
    }
    // 31 digits are refused, and the list is emptied, not left with the names of the last good
    // call.
    EXPECT_FALSE(family_->GetDefines((Zeros(31) + ".vsh").c_str(), list));
    EXPECT_EQ(list.Count(), 0);
    EXPECT_FALSE(family_->GetDefines(("X" + Zeros(31) + ".vsh").c_str(), list));
}

TEST_F(ShaderFamilyTest, VariantCacheFindsLongOptionStringsAgain)
{
    // 300 characters of separators, then an option: longer than the 255
    // characters a cache entry of old kept, so each request used to add one.
    const std::string longA = std::string(300, ' ') + "A";
    const std::string longB = std::string(300, ' ') + "B";
    const char* vertex1 = nullptr;
    const char* pixel1 = nullptr;
    const char* vertex2 = nullptr;
    const char* pixel2 = nullptr;
    family_->GetVariantNames(longA.c_str(), vertex1, pixel1);
    family_->GetVariantNames(longA.c_str(), vertex2, pixel2);
    EXPECT_EQ(family_->GetVariantCacheCount(), 1);
    // Compares pointers, not text: the second request got the string of the entry made by the
    // first.
    EXPECT_EQ(vertex1, vertex2);
    EXPECT_STREQ(vertex1, ("Test/1" + Zeros(31) + ".vsh").c_str());

    // Same first 255 characters, different option: a different entry.
    family_->GetVariantNames(longB.c_str(), vertex2, pixel2);
    EXPECT_EQ(family_->GetVariantCacheCount(), 2);
    EXPECT_STREQ(vertex2, ("Test/2" + Zeros(31) + ".vsh").c_str());

    // Null and empty strings share one entry.
    family_->GetVariantNames(nullptr, vertex1, pixel1);
    family_->GetVariantNames("", vertex2, pixel2);
    EXPECT_EQ(vertex1, vertex2);
    EXPECT_EQ(family_->GetVariantCacheCount(), 3);
}

TEST(ShaderParameterDefinitionTest, TextViewsEditFlagBitsAndRefuseUnknownText)
{
    ShaderParameterDefinition parameter;
    parameter.SetShaderText("pixel");
    parameter.SetSubregisterText("z");
    parameter.SetSRGBText("0");
    parameter.SetTrilinearText("1");
    // The setters share one word: 0x1 + 0x4 + 0x8 + 0x20 = 0x2D. z is component 2, stored from bit
    // 1 up. The text getters below give the same texts back.
    EXPECT_EQ(parameter.GetFlags(), 0x1u | (2u << 1) | 0x8u | 0x20u);
    EXPECT_STREQ(parameter.GetShaderText(), "pixel");
    EXPECT_STREQ(parameter.GetSubregisterText(), "z");
    EXPECT_STREQ(parameter.GetSRGBText(), "0");

    parameter.SetTypeText("color");
    EXPECT_EQ(parameter.GetParamType(), uint32_t(SHADERPARAM_COLOR));
    // An unknown type text leaves the earlier type in place and sets a flag for it instead.
    parameter.SetTypeText("colour");
    EXPECT_EQ(parameter.GetParamType(), uint32_t(SHADERPARAM_COLOR));
    EXPECT_TRUE(parameter.GetFlags() & SHADERPARAMFLAG_INVALID_TEXT);

    parameter.SetRegisterText("AlphaTest");
    // Named registers are negative numbers, AlphaTest -1 and UseLocalColor -22; digits give the
    // register itself, such as 17.
    EXPECT_EQ(parameter.GetRegister(), -1);
    parameter.SetRegisterText("UseLocalColor");
    EXPECT_EQ(parameter.GetRegister(), -22);
    EXPECT_STREQ(parameter.GetRegisterText(), "UseLocalColor");
    parameter.SetRegisterText("17");
    EXPECT_EQ(parameter.GetRegister(), 17);
}

TEST(ShaderParameterDefinitionTest, BinaryFormLeavesTheTextViewsOut)
{
    ShaderParameterDefinition parameter;
    parameter.SetRegisterText("BlendMode");
    // Name 0 | ParamType 4 | "BlendMode\0" 10 | Flags 4 | SecondaryRegister 4 |
    // Default 0 | DefaultFlags 4 | AssociatedOption 0 | RequiredOption 0.
    const uint32_t size = parameter.SerializeToBuffer(nullptr, 0);
    // The sum is 30. An empty string still takes one byte and BlendMode takes its 9 letters plus a
    // terminator.
    ASSERT_EQ(size, 1u + 4 + 10 + 4 + 4 + 1 + 4 + 1 + 1);
    std::vector<uint8_t> bytes(size);
    // The call with a null buffer only measured; this one writes, into a buffer of exactly that
    // size.
    parameter.SerializeToBuffer(bytes.data(), 0);
    // Offset 5 is past the one-byte empty name and the 4-byte type. Comparing 10 bytes takes in
    // the terminator.
    EXPECT_EQ(std::memcmp(bytes.data() + 5, "BlendMode", 10), 0);

    ShaderParameterDefinition copy;
    BinaryReader reader(bytes.data(), size);
    ASSERT_TRUE(copy.DeserializeFromBuffer(reader, 0));
    // The binary form holds the text and not the number, so reading has to turn BlendMode back
    // into -3.
    EXPECT_EQ(copy.GetRegister(), -3);
}

// --- the definition file -------------------------------------------------------------------------

class ShaderDefinitionFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // release() hands the family to the array as a raw pointer, which TearDown deletes.
        families_.Add(MakeFamily("Font", {{"OUTLINES", false, true, nullptr, nullptr}}).release());
        families_.Add(MakeFamily("FixedPipelineReplacement", {{"TEXTURE", true, true, nullptr, nullptr},
                                                              {"ALPHA_ONLY_TEXTURE", false, true, nullptr, nullptr}})
                          .release());
        // Families and options were added out of order; the reader refuses unsorted families, so
        // they are sorted before any test writes them.
        SortShaderDefinitions(families_);
    }
    void TearDown() override
    {
        for (ShaderFamily* family : families_)
            delete family;
        for (ShaderFamily* family : read_)
            delete family;
    }

    std::vector<uint8_t> Write(uint64_t stamp)
    {
        MemoryOutputStream* stream = new MemoryOutputStream();
        FileWriter writer(stream);
        EXPECT_TRUE(WriteShaderDefinitions(writer, stamp, families_));
        // Copied out while writer is in scope, as the stream was handed to it and is not deleted
        // here.
        return std::vector<uint8_t>(stream->GetData(), stream->GetData() + stream->GetLength());
    }
    bool Read(const std::vector<uint8_t>& bytes, uint64_t& stamp)
    {
        FileReader reader(new MemoryInputStream(bytes.data(), uint32_t(bytes.size())));
        return ReadShaderDefinitions(reader, stamp, read_);
    }
    static void PutU32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) { std::memcpy(&bytes[at], &value, 4); }

    DynArray<ShaderFamily*> families_;
    DynArray<ShaderFamily*> read_;
};

TEST_F(ShaderDefinitionFileTest, SortsAndReadsBackWhatWasWritten)
{
    ASSERT_STREQ(families_[0]->GetName(), "FixedPipelineReplacement");
    ASSERT_STREQ(families_[0]->GetOption(0).GetName(), "ALPHA_ONLY_TEXTURE");
    // Eight different bytes, so a stamp cut to 32 bits or with its halves swapped would not
    // compare equal.
    const std::vector<uint8_t> bytes = Write(0x1122334455667788ull);
    uint64_t stamp = 0;
    ASSERT_TRUE(Read(bytes, stamp));
    EXPECT_EQ(stamp, 0x1122334455667788ull);
    ASSERT_EQ(read_.Count(), 2);
    EXPECT_STREQ(read_[1]->GetName(), "Font");
    ASSERT_EQ(read_[0]->GetOptionCount(), 2);
    EXPECT_FALSE(read_[0]->GetOption(0).AffectsVertexShader());
    EXPECT_TRUE(read_[0]->GetOption(1).AffectsVertexShader());
    // Recomputed from the families and not taken from the file, where the stamp is whatever the
    // writer was given.
    EXPECT_EQ(ComputeShaderDefinitionStamp(read_), ComputeShaderDefinitionStamp(families_));
}

TEST_F(ShaderDefinitionFileTest, RefusesBrokenFilesWithoutKeepingAnything)
{
    const std::vector<uint8_t> good = Write(7);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"wrong magic", good});
    PutU32(cases.back().bytes, 0, 0x23ea5bc1);
    cases.push_back({"count beyond the file", good});
    // Fields by offset: magic at 0, family count at 12, size of the first record at 16, its
    // contents from 20.
    PutU32(cases.back().bytes, 12, 0x40000000);
    cases.push_back({"record size beyond the file", good});
    // With the 16 bytes before it this size comes to 0x80000000, one more than a signed 32-bit
    // integer holds.
    PutU32(cases.back().bytes, 16, 0x7FFFFFF0);
    // The first family is whole here, yet it must not be kept either.
    cases.push_back({"cut in the last record", std::vector<uint8_t>(good.begin(), good.end() - 3)});
    cases.push_back({"cut in the header", std::vector<uint8_t>(good.begin(), good.begin() + 10)});
    {
        // Swap the two records: the families are then out of order.
        const uint32_t firstSize = *reinterpret_cast<const uint32_t*>(&good[16]);
        std::vector<uint8_t> swapped(good.begin(), good.begin() + 16);
        // A record is a 4-byte size and that many bytes, so the second starts at 16 + 4 +
        // firstSize. It is copied first, then the first record; the 16 header bytes and the count
        // in them stay right.
        swapped.insert(swapped.end(), good.begin() + 16 + 4 + firstSize, good.end());
        swapped.insert(swapped.end(), good.begin() + 16, good.begin() + 16 + 4 + firstSize);
        cases.push_back({"families out of order", swapped});
    }
    for (const Case& c : cases) {
        // 99 shows whether a refused file wrote to stamp, as Count() shows it for the families.
        uint64_t stamp = 99;
        EXPECT_FALSE(Read(c.bytes, stamp)) << c.what;
        EXPECT_EQ(read_.Count(), 0) << c.what;
        EXPECT_EQ(stamp, 99u) << c.what;
    }
}

}  // namespace
