#include "core/files/FileReader.h"
#include "core/files/MemoryStreams.h"
#include "core/text/NameString.h"
#include "core/text/TextUtils.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

TEST(NameStringTest, EqualTextsShareOneCountedRecord)
{
    char first[] = "Tank";
    char second[] = "Tank";
    const size_t totalBefore = NameString::TotalBytes();
    {
        NameString a(first);
        NameString b(second);
        EXPECT_EQ(a.Get(), b.Get());
        EXPECT_EQ(a, b);
        EXPECT_EQ(a.ReferenceCount(), 2u);
        EXPECT_EQ(NameString::TotalBytes(), totalBefore + 13);  // 4 characters + 9
    }
    EXPECT_EQ(NameString::TotalBytes(), totalBefore);
}

TEST(NameStringTest, EmptyAndNullTextsGiveTheNullHandle)
{
    NameString empty("");
    NameString null(nullptr);
    EXPECT_EQ(empty.Get(), nullptr);
    EXPECT_EQ(null.Get(), nullptr);
    EXPECT_STREQ(empty.c_str(), "");
    EXPECT_EQ(empty, NameString::Empty());
}

TEST(NameStringTest, SelfAndSameRecordAssignmentChangesNoCount)
{
    NameString a("Cannon");
    NameString b("Cannon");
    a = a;
    a = b;
    EXPECT_EQ(a.ReferenceCount(), 2u);
    a.Set(a.Get());  // re-interning its own characters is safe
    EXPECT_EQ(a.ReferenceCount(), 2u);
    EXPECT_STREQ(a.c_str(), "Cannon");
}

TEST(NameStringTest, ReinterningFindsTheExistingRecords)
{
    const int before = NameString::RecordCount();
    NameString c("zz-c"), a("zz-a"), b("zz-b"), prefix("zz-");
    EXPECT_EQ(NameString::RecordCount(), before + 4);
    // Re-interning every text finds the existing records.
    NameString a2("zz-a"), b2("zz-b"), c2("zz-c"), prefix2("zz-");
    EXPECT_EQ(NameString::RecordCount(), before + 4);
    EXPECT_EQ(a.Get(), a2.Get());
    EXPECT_EQ(prefix.Get(), prefix2.Get());
    EXPECT_LT(NameString::CompareText(a, b), 0);
}

// Thousands of names interned, then released in a scattered order while the
// rest are looked up again: every survivor still answers with its own
// record and count, against a std::map kept alongside.
TEST(NameStringTest, ManyNamesSurviveScatteredReleases)
{
    const int recordsBefore = NameString::RecordCount();
    const size_t bytesBefore = NameString::TotalBytes();
    constexpr int kCount = 5000;
    std::vector<std::unique_ptr<NameString>> names;
    std::map<std::string, const char*> expected;
    size_t bytes = 0;
    for (int i = 0; i < kCount; ++i) {
        const std::string text = "textures/level" + std::to_string(i % 7) + "/tile_" + std::to_string(i) + ".dds";
        names.push_back(std::make_unique<NameString>(text.c_str()));
        expected[text] = names.back()->Get();
        bytes += text.size() + 9;
    }
    EXPECT_EQ(NameString::RecordCount(), recordsBefore + kCount);
    EXPECT_EQ(NameString::TotalBytes(), bytesBefore + bytes);

    uint32_t state = 7;
    for (int round = 0; round < kCount / 2; ++round) {
        state = state * 1664525u + 1013904223u;
        const size_t victim = state % names.size();
        const std::string text = names[victim]->c_str();
        bytes -= text.size() + 9;
        expected.erase(text);
        names.erase(names.begin() + std::ptrdiff_t(victim));
    }
    EXPECT_EQ(NameString::RecordCount(), recordsBefore + int(expected.size()));
    EXPECT_EQ(NameString::TotalBytes(), bytesBefore + bytes);
    for (const auto& [text, record] : expected) {
        const NameString again(text.c_str());
        ASSERT_EQ(again.Get(), record) << text;
        EXPECT_EQ(again.ReferenceCount(), 2u);
    }
    names.clear();
    EXPECT_EQ(NameString::RecordCount(), recordsBefore);
    EXPECT_EQ(NameString::TotalBytes(), bytesBefore);
}

TEST(NameStringTest, StreamFormRoundTripAndGuards)
{
    MemoryOutputStream* out = new MemoryOutputStream();
    {
        FileWriter writer(out);
        NameString("abc").Write(writer);
        NameString().Write(writer);
        // A length claiming more than the stream holds.
        const uint32_t huge = 1000;
        writer.WriteValue(huge);
        writer.Write("xy", 2);
        ASSERT_EQ(out->GetLength(), 4u + 3u + 4u + 4u + 2u);
        const uint8_t* data = out->GetData();

        FileReader reader(new MemoryInputStream(data, out->GetLength()));
        NameString name("previous");
        ASSERT_TRUE(name.Read(reader));
        EXPECT_STREQ(name.c_str(), "abc");
        ASSERT_TRUE(name.Read(reader));
        EXPECT_TRUE(name.IsEmpty());  // a zero length sets the empty name
        name = "kept";
        EXPECT_FALSE(name.Read(reader));
        EXPECT_STREQ(name.c_str(), "kept");
    }
}

TEST(TextUtilsTest, WideningAndNarrowing)
{
    char16_t wide[4];
    ASSERT_TRUE(WidenText(wide, 4, "0123456789"));
    EXPECT_EQ(wide[0], u'0');
    EXPECT_EQ(wide[2], u'2');
    EXPECT_EQ(wide[3], 0);

    DynArray<char> bytes;
    const char16_t text[] = {u'A', char16_t(0x1234), u'B', 0};
    AppendWideStringToCharArray(bytes, text);
    ASSERT_EQ(bytes.Count(), 3);
    EXPECT_EQ(uint8_t(bytes[1]), 0x34);
    AppendStringToCharArray(bytes, "cd");
    EXPECT_EQ(bytes.Count(), 5);
    EXPECT_EQ(bytes.Capacity(), 5);  // grown exactly

    char path[] = "a\\b\\c";
    EXPECT_STREQ(ReplaceChar(path, '\\', '/'), "a/b/c");
    EXPECT_EQ(ReplaceChar(nullptr, 'a', 'b'), nullptr);
}
