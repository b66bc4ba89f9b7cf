#include "core/text/NameString.h"
#include "core/files/FileReader.h"
#include "core/files/MemoryStreams.h"
#include "core/text/TextUtils.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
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

// Released names leave the table later, a batch at a time, when new names
// need the room: rounds of fresh names (each round releasing the last one's
// and keeping a few) run through many times the table's size, with released
// names interned again in between. Every kept name keeps its record, every
// name answers its own text and count, and the counts and bytes stay exact.
TEST(NameStringTest, ChurnOfFreshNamesKeepsEveryRecordRight)
{
    const int recordsBefore = NameString::RecordCount();
    const size_t bytesBefore = NameString::TotalBytes();
    std::map<std::string, std::unique_ptr<NameString>> kept;
    std::vector<NameString> round;
    size_t keptBytes = 0;
    for (int r = 0; r < 60; ++r) {
        round.clear();
        const int keptBefore = int(kept.size());
        for (int i = 0; i < 2000; ++i) {
            const std::string text = "effects/shell_" + std::to_string(r) + "*" + std::to_string(i);
            round.emplace_back(text.c_str());
            if (i % 97 == 0) {
                kept[text] = std::make_unique<NameString>(round.back());
                keptBytes += text.size() + 9;
            }
        }
        // A name of the round before, released a moment ago, comes back with
        // its text and a count of its own.
        if (r > 0) {
            const std::string back = "effects/shell_" + std::to_string(r - 1) + "*5";
            const NameString again(back.c_str());
            EXPECT_STREQ(again.c_str(), back.c_str());
            EXPECT_EQ(again.ReferenceCount(), 1u);
        }
        ASSERT_EQ(NameString::RecordCount(), recordsBefore + keptBefore + 2000) << "round " << r;
    }
    round.clear();
    EXPECT_EQ(NameString::RecordCount(), recordsBefore + int(kept.size()));
    EXPECT_EQ(NameString::TotalBytes(), bytesBefore + keptBytes);
    for (const auto& [text, name] : kept) {
        const NameString again(text.c_str());
        ASSERT_EQ(again.Get(), name->Get()) << text;
        EXPECT_STREQ(again.c_str(), text.c_str());
        EXPECT_EQ(again.ReferenceCount(), 2u);
    }
    kept.clear();
    EXPECT_EQ(NameString::RecordCount(), recordsBefore);
    EXPECT_EQ(NameString::TotalBytes(), bytesBefore);
}

// Threads intern, copy and release overlapping sets of names at once (each
// thread's own names and names all threads share, released and interned
// again over and over). After the threads are joined every shared name a
// thread still holds has one record with a count of one per holder, and
// once all are released the table is back where it was.
TEST(NameStringTest, ThreadsShareTheTable)
{
    const int recordsBefore = NameString::RecordCount();
    const size_t bytesBefore = NameString::TotalBytes();
    constexpr int kThreads = 4;
    constexpr int kShared = 300;
    std::vector<std::vector<NameString>> held(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &held] {
            std::vector<NameString> names;
            for (int round = 0; round < 40; ++round) {
                names.clear();
                for (int i = 0; i < kShared; ++i) {
                    names.emplace_back(("shared/" + std::to_string(i)).c_str());
                    names.emplace_back(
                        ("thread" + std::to_string(t) + "/" + std::to_string(round) + "/" + std::to_string(i)).c_str());
                    names.push_back(names[names.size() - 2]);  // a copy of the shared one
                }
            }
            for (int i = 0; i < kShared; ++i)
                held[size_t(t)].push_back(names[size_t(i) * 3]);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(NameString::RecordCount(), recordsBefore + kShared);
    for (int i = 0; i < kShared; ++i) {
        const std::string text = "shared/" + std::to_string(i);
        const NameString again(text.c_str());
        for (int t = 0; t < kThreads; ++t)
            ASSERT_EQ(held[size_t(t)][size_t(i)].Get(), again.Get()) << text;
        EXPECT_EQ(again.ReferenceCount(), uint32_t(kThreads + 1)) << text;
    }
    held.clear();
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

TEST(TextUtilsTest, ListTokensMatchWholeNamesOnly)
{
    const char* list = " GL_OES_rgb8_rgba8  GL_EXT_discard_framebuffer GL_OES_packed";
    EXPECT_TRUE(HasListToken(list, "GL_OES_rgb8_rgba8"));
    EXPECT_TRUE(HasListToken(list, "GL_EXT_discard_framebuffer"));
    EXPECT_TRUE(HasListToken(list, "GL_OES_packed"));
    EXPECT_FALSE(HasListToken(list, "GL_OES_packed_depth_stencil")) << "longer than the listed name";
    EXPECT_FALSE(HasListToken(list, "GL_OES_rgb8")) << "only the beginning of a listed name";
    EXPECT_FALSE(HasListToken(list, ""));
    EXPECT_FALSE(HasListToken(nullptr, "GL_OES_packed"));
}

// Well-formed sequences decode to their code points; every kind of malformed
// one is refused: a stray continuation or bad lead byte, a sequence cut
// short or broken by a non-continuation byte, overlong forms, surrogates and
// code points beyond U+10FFFF.
TEST(TextUtilsTest, Utf8SequencesAreDecodedOrRefused)
{
    const struct {
        const char* bytes;
        uint32_t code;  // 0: refused
        size_t length;
    } cases[] = {
        {"A", 'A', 1},
        {"\xC3\xA9", 0xE9, 2},
        {"\xE2\x82\xAC", 0x20AC, 3},
        {"\xF0\x9F\x98\x80", 0x1F600, 4},
        {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
        {"\x80", 0, 0},
        {"\xFF", 0, 0},
        {"\xC3", 0, 0},
        {"\xE2\x82", 0, 0},
        {"\xC3\x41", 0, 0},
        {"\xC0\x80", 0, 0},
        {"\xE0\x80\xAF", 0, 0},
        {"\xF0\x82\x82\xAC", 0, 0},
        {"\xED\xA0\x80", 0, 0},
        {"\xF4\x90\x80\x80", 0, 0},
    };
    for (const auto& c : cases) {
        const size_t size = std::strlen(c.bytes);
        uint32_t code = 0;
        size_t length = 0;
        EXPECT_EQ(c.code != 0, DecodeUtf8(c.bytes, size, 0, code, length)) << testing::PrintToString(c.bytes);
        EXPECT_EQ(c.code != 0, IsValidUtf8(c.bytes, size)) << testing::PrintToString(c.bytes);
        if (c.code) {
            EXPECT_EQ(c.code, code);
            EXPECT_EQ(c.length, length);
        }
    }

    std::u16string wide;
    const std::string text = "a\xC3\xA9\xF0\x9F\x98\x80";
    ASSERT_TRUE(Utf8ToUtf16(text.data(), text.size(), wide));
    EXPECT_EQ(wide, (std::u16string{u'a', char16_t(0xE9), char16_t(0xD83D), char16_t(0xDE00)}));
    wide.clear();
    const std::string broken = "ab\xC3";
    EXPECT_FALSE(Utf8ToUtf16(broken.data(), broken.size(), wide));
    EXPECT_EQ(wide, u"ab") << "the units before the malformed sequence";

    // Back to UTF-8: a pair joins, a lone surrogate of either half is U+FFFD.
    const struct {
        std::u16string units;
        std::string bytes;
    } back[] = {
        {u"a\u00e9\u20ac", "a\xC3\xA9\xE2\x82\xAC"},
        {{char16_t(0xD83D), char16_t(0xDE00)}, "\xF0\x9F\x98\x80"},
        {{char16_t(0xD83D), u'x'}, "\xEF\xBF\xBDx"},
        {{char16_t(0xDE00), char16_t(0xD83D)}, "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {u"", ""},
    };
    for (const auto& c : back) {
        EXPECT_EQ(Utf16ToUtf8(c.units.c_str()), c.bytes) << testing::PrintToString(c.bytes);
        uint16_t raw[8] = {};
        for (size_t i = 0; i < c.units.size() && i < 7; ++i)
            raw[i] = c.units[i];
        EXPECT_EQ(Utf16ToUtf8(raw), c.bytes);
    }
    EXPECT_EQ(Utf16ToUtf8(static_cast<const char16_t*>(nullptr)), "");
}
