/*
 * Tests string lookup by id and language, and the splitting of a text into parts shown one after
 * another. Most tests build GameStrings, compile and serialize them in memory, and load the bytes
 * into a StringManager, so the whole path from building to lookup is run. One test fills the
 * manager's group tree directly instead. The partitioner tests then fetch strings from a loaded
 * manager and push their parts into a recording element, whose list shows what was displayed and
 * in which order.
 */
#include "core/files/FileReader.h"
#include "core/files/MemoryStreams.h"
#include "core/localisation/GameStringPartitioner.h"
#include "core/localisation/StringManager.h"
#include "core/reflection/SolidSerialization.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Widens byte by byte, which is right for plain ASCII test text only; UTF-8 sequences are not
// decoded. The cast through unsigned char keeps bytes above 127 from being sign-extended, so 0xE9
// becomes 0x00E9 and not 0xFFE9.
std::u16string Wide(const char* text)
{
    std::u16string out;
    for (; *text; ++text)
        out.push_back(char16_t(static_cast<unsigned char>(*text)));
    return out;
}

// A null text leaves that language unset, which is how the fallback tests make a string without
// English.
GameString MakeString(const char* id, const char* english, const char* polish = nullptr, uint32_t speaker = 0)
{
    GameString string;
    string.id_ = id;
    string.speaker_ = speaker;
    if (english)
        string.SetText(LANGUAGE_ENGLISH, Wide(english).c_str());
    if (polish)
        string.SetText(LANGUAGE_POLISH, Wide(polish).c_str());
    return string;
}

// Writes a compiled collection of the strings in the form of L01n.bin and
// loads it into the manager.
bool LoadStrings(StringManager& manager, const std::vector<GameString>& strings)
{
    DynArray<GameString> list;
    for (const GameString& string : strings)
        list.Add(string);
    CompiledGameStringCollection collection;
    if (!collection.Build(list))
        return false;
    // The pointer is kept beside the writer because the finished bytes are read back through it.
    // The writer stays in scope until the load below is done.
    auto* out = new MemoryOutputStream();
    FileWriter writer(out);
    if (!SolidSerializeToFileWriter(collection, writer, 0))
        return false;
    FileReader reader(new MemoryInputStream(out->GetData(), out->GetLength()));
    return manager.LoadCompiled(reader);
}

// Stands in for a text element and keeps every text it is given. A null text is stored as a
// marker, because a std::u16string must not be built from a null pointer.
class RecordingElement : public PartitionedTextElement {
public:
    std::vector<std::u16string> texts;
    void RemoveAllActions(int) override {}
    void SetTextSmooth(float, const char16_t* text) override { texts.push_back(text ? text : u"<null>"); }
};

}  // namespace

// One row of settings and the language expected from them. The mask has one bit per language the
// project offers, so 0x5 allows two of them and 0x7FF allows eleven.
struct LanguageCase {
    uint32_t projectDefault;
    uint32_t mask;
    const char* device;
    uint32_t expected;
};

TEST(StringManagerTest, LanguageChoiceTable)
{
    const LanguageCase cases[] = {
        {LANGUAGE_FRENCH, 0x7FF, "de-DE", LANGUAGE_FRENCH},   // the project decides
        {LANGUAGE_DEFAULT, 0x5, "de-DE", LANGUAGE_GERMAN},    // device language in the mask
        {LANGUAGE_DEFAULT, 0x5, "en-GB", LANGUAGE_POLISH},    // English not in the mask
        {LANGUAGE_DEFAULT, 0x7FF, "xx", LANGUAGE_ENGLISH},    // unknown device language
        {LANGUAGE_DEFAULT, 0x7FF, "KO_kr", LANGUAGE_KOREAN},  // case-blind match
        {LANGUAGE_DEFAULT, 0x0, "de", LANGUAGE_ENGLISH},      // empty mask
    };
    for (const LanguageCase& c : cases) {
        LanguageSettings settings;
        settings.projectDefaultLanguage = c.projectDefault;
        settings.projectLanguageMask = c.mask;
        settings.deviceLanguage = c.device;
        StringManager manager(settings);
        EXPECT_EQ(manager.GetDefaultLanguage(), c.expected) << c.device << " mask " << c.mask;
    }
    // The user's text language is a separate setting: it is read through GetTextLanguage, not
    // through the default language checked above.
    LanguageSettings userChoice;
    userChoice.userTextLanguage = LANGUAGE_ITALIAN;
    EXPECT_EQ(StringManager(userChoice).GetTextLanguage(), uint32_t(LANGUAGE_ITALIAN));
}

TEST(StringManagerTest, CompiledLookupWithFallbacks)
{
    StringManager manager;
    ASSERT_TRUE(LoadStrings(manager, {MakeString("Menu/Play", "Play", "Graj", 2),
                                      MakeString("Menu/Quit", nullptr, "Wyjdz"), MakeString("A", "a")}));
    const char* speaker = nullptr;
    EXPECT_EQ(std::u16string(manager.GetString("Menu/Play", LANGUAGE_KOREAN, &speaker, true)), u"Play");
    EXPECT_STREQ(speaker, "general");
    EXPECT_EQ(manager.GetString("Menu/Play", LANGUAGE_KOREAN, nullptr, false), nullptr);
    // Neither German nor English exists for this id, so the search goes on to the Polish text.
    EXPECT_EQ(std::u16string(manager.GetString("Menu/Quit", LANGUAGE_GERMAN, nullptr, true)), u"Wyjdz");
    // Preset to a real pointer so that the check can tell a speaker cleared by the failed lookup
    // from one left alone.
    speaker = "untouched";
    EXPECT_EQ(manager.GetString("Menu/Missing", LANGUAGE_ENGLISH, &speaker, true), nullptr);
    EXPECT_EQ(speaker, nullptr);
    EXPECT_EQ(manager.GetString("Menu/Play", 12, nullptr, true), nullptr);
    EXPECT_NE(manager.Find("A"), nullptr);
}

TEST(StringManagerTest, DuplicateIdsAreRefusedWhenBuilding)
{
    StringManager manager;
    // LoadStrings hands the refusal on as false. It gives the same false for a failure in
    // building, writing or loading.
    EXPECT_FALSE(LoadStrings(manager, {MakeString("X", "x"), MakeString("X", "y")}));
}

TEST(StringManagerTest, InconsistentCollectionLoadsNoStrings)
{
    CompiledGameStringCollection collection;
    DynArray<GameString> list;
    list.Add(MakeString("Id", "text"));
    ASSERT_TRUE(collection.Build(list));
    // The collection holds one string, so 0 is the only valid index. The damage is done after
    // Build, so it reaches the loader inside otherwise well-formed bytes.
    collection.entries_[0].stringIndex_ = 5;  // points past the strings
    auto* out = new MemoryOutputStream();
    FileWriter writer(out);
    ASSERT_TRUE(SolidSerializeToFileWriter(collection, writer, 0));
    FileReader reader(new MemoryInputStream(out->GetData(), out->GetLength()));
    StringManager manager;
    // The result is not looked at; what counts is that the id cannot be found afterwards.
    manager.LoadCompiled(reader);
    EXPECT_EQ(manager.Find("Id"), nullptr);
}

TEST(StringManagerTest, GroupTreeLookupByPath)
{
    StringManager manager;
    auto* missions = new GameStringGroup();
    missions->id_ = "Missions";
    auto* intro = new GameString(MakeString("Intro", "Welcome"));
    auto* outro = new GameString(MakeString("Intro2", "Bye"));
    // Added out of alphabetical order, and with one id a prefix of the other, so lookup can rely
    // neither on insertion order nor on a partial match.
    missions->strings_.Add(outro);
    missions->strings_.Add(intro);
    manager.RootGroup().groups_.Add(missions);
    // The arrays were changed without the manager taking part, so it is told before the first
    // lookup.
    manager.InvalidateViews();
    ASSERT_NE(manager.Find("Missions/Intro"), nullptr);
    EXPECT_EQ(manager.Find("Missions/Intro"), intro);
    EXPECT_EQ(manager.Find("Missions/Intro2"), outro);
    EXPECT_EQ(manager.Find("Missions/Intr"), nullptr);
    EXPECT_EQ(manager.Find("Other/Intro"), nullptr);

    // Eight words of 32 bits cover the character codes 0 to 255. 'W' is 87, so it is bit 23 of
    // word 2, set by "Welcome"; 'Z' is 90, bit 26 of the same word, and occurs in no text.
    uint32_t bits[8] = {};
    manager.CollectUsedCharacters(LANGUAGE_ENGLISH, bits, 8);
    EXPECT_TRUE(bits['W' / 32] & (1u << ('W' % 32)));
    EXPECT_FALSE(bits['Z' / 32] & (1u << ('Z' % 32)));
}

TEST(GameStringPartitionerTest, TwoLinesShareTheDuration)
{
    StringManager manager;
    ASSERT_TRUE(LoadStrings(manager, {MakeString("Sub", "first\nsecond\n"), MakeString("One", "single line")}));
    RecordingElement element;
    GameStringPartitioner partitioner(&manager);
    ASSERT_TRUE(partitioner.Start("Sub", &element, 4.0f));
    // The closing newline opens no third part.
    EXPECT_EQ(partitioner.GetPartCount(), 2);
    partitioner.Update(1.9f);
    partitioner.Update(2.0f);
    EXPECT_EQ(partitioner.GetCurrentPart(), 1);
    partitioner.Update(4.0f);
    EXPECT_EQ(partitioner.GetCurrentPart(), -1);
    // The newline between the parts is dropped while the closing one stays in the last part.
    // Comparing the whole list also shows that reaching the end pushes no further text.
    EXPECT_EQ(element.texts, (std::vector<std::u16string>{u"first", u"second\n"}));

    // The same partitioner and element are used again without a reset, so the recorded texts pile
    // up and only the last one is compared.
    ASSERT_TRUE(partitioner.Start("One", &element, 3.0f));
    EXPECT_EQ(partitioner.GetPartCount(), 1);
    partitioner.Update(2.9f);
    EXPECT_EQ(partitioner.GetCurrentPart(), 0);
    EXPECT_EQ(element.texts.back(), u"single line");

    EXPECT_FALSE(partitioner.Start(nullptr, &element, 1.0f));
    // A string without text is warned about and counts as started, with
    // nothing to show: later updates show nothing of the text before.
    const size_t shown = element.texts.size();
    EXPECT_TRUE(partitioner.Start("Missing", &element, 1.0f));
    EXPECT_EQ(partitioner.GetCurrentPart(), -1);
    partitioner.Update(0.0f);
    EXPECT_EQ(element.texts.size(), shown);
}
