/*
 * Archives LMValue trees to JSON text and reads them back, checking that kinds and values survive,
 * that malformed input is refused, and that base64 coding agrees with known pairs. EveryKind
 * supplies the tree for the round trip, while the refusal and unknown-class tests start from
 * hand-written archive text. The functions under test are static and report failure through a
 * bool, with the result in an output argument, so the tests assert on the bool before they look at
 * the value.
 */
#include "SdkTestSupport.h"

#include "publisher_sdk/core/LMKeyedArchive.h"
#include "publisher_sdk/core/LMUniqueId.h"

#include <gtest/gtest.h>

namespace {

// Builds a root dictionary whose "all" array holds one element per row of the kinds table in the
// round-trip test, in the same order. A new element here needs a matching row and a new count
// there.
LMValue EveryKind()
{
    auto inner = std::make_shared<LMDictionary>();
    (*inner)["nested"] = LMValue::String("yes");
    auto array = std::make_shared<LMArray>();
    array->push_back(LMValue::Null());
    array->push_back(LMValue::Bool(true));
    array->push_back(LMValue::Int(-7));
    // A whole number is the delicate case: written as plain 3 it would come back as an integer, so
    // the kind check covers 3.0 as well as 0.1.
    array->push_back(LMValue::Double(3.0));
    array->push_back(LMValue::Double(0.1));
    array->push_back(LMValue::Date(1370000000.25));
    // The length is passed explicitly because the data begins with a zero byte, where a plain C
    // string would end. The nine bytes are 0x00, 0x01, 0xff and the six of " bytes".
    array->push_back(LMValue::Data(std::string("\0\x01\xff bytes", 9)));
    array->push_back(LMValue::Dictionary(inner));
    auto root = std::make_shared<LMDictionary>();
    (*root)["all"] = LMValue::Array(array);
    (*root)["text"] = LMValue::String("caf\xc3\xa9 & co");
    (*root)["userid"] = LMValue::Object(std::make_shared<LMUniqueId>("0F8FAD5B-D9CB-469F-A165-70867728950E"));
    (*root)["noid"] = LMValue::Object(std::make_shared<LMUniqueId>(std::string()));
    return LMValue::Dictionary(root);
}

}  // namespace

TEST(LMKeyedArchiveTest, EveryKindComesBackWithItsKindAndValue)
{
    const LMValue original = EveryKind();
    LMValue read;
    ASSERT_TRUE(LMKeyedArchive::UnarchiveData(LMKeyedArchive::ArchivedData(original), read));
    ASSERT_TRUE(read.IsDictionary());
    const LMDictionary& root = *read.DictionaryRef();
    const LMArray& all = *LMDictionaryGet(root, "all").ArrayRef();
    // Has to stop the test on failure, since the loop below indexes the eight-entry kinds table by
    // the size of this array.
    ASSERT_EQ(all.size(), 8u);
    const LMValue::Kind kinds[] = {LMValue::KIND_NULL,   LMValue::KIND_BOOL,      LMValue::KIND_INT,
                                   LMValue::KIND_DOUBLE, LMValue::KIND_DOUBLE,    LMValue::KIND_DATE,
                                   LMValue::KIND_DATA,   LMValue::KIND_DICTIONARY};
    for (size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i].GetKind(), kinds[i]) << i;
        EXPECT_EQ(all[i], (*LMDictionaryGet(*original.DictionaryRef(), "all").ArrayRef())[i]) << i;
    }
    EXPECT_EQ(LMDictionaryGet(root, "text").AsString(), "caf\xc3\xa9 & co");
    // An id archived with a value reads back with it; one archived without, without.
    EXPECT_EQ(UniqueIdText(LMDictionaryGet(root, "userid")), "0F8FAD5B-D9CB-469F-A165-70867728950E");
    EXPECT_TRUE(UniqueIdText(LMDictionaryGet(root, "noid")).empty());
}

TEST(LMKeyedArchiveTest, RefusesWhatIsNotSuchAnArchiveAndLeavesTheValueAlone)
{
    // Most rows break a single rule: a wrong version or name, no root, bad base64, an untagged
    // object, or $fields given as an array. The number is 2^64 - 1, beyond the largest signed
    // 64-bit integer, and the last row nests its root 100 arrays deep.
    const std::string cases[] = {
        "",
        "not json",
        "[1,2]",
        R"({"archive":"LMKeyedArchive","version":2,"root":null})",
        R"({"archive":"Other","version":1,"root":null})",
        R"({"archive":"LMKeyedArchive","version":1})",
        R"({"archive":"LMKeyedArchive","version":1,"root":{"$data":"not base64!"}})",
        R"({"archive":"LMKeyedArchive","version":1,"root":{"plain":"object"}})",
        R"({"archive":"LMKeyedArchive","version":1,"root":{"$class":"LMUniqueId","$fields":[]}})",
        R"({"archive":"LMKeyedArchive","version":1,"root":18446744073709551615})",
        std::string(R"({"archive":"LMKeyedArchive","version":1,"root":)") + std::string(100, '[') +
            std::string(100, ']') + "}",
    };
    for (const std::string& bytes : cases) {
        // A recognisable starting value shows whether a refused archive has overwritten the output
        // or cleared it halfway.
        LMValue value = LMValue::String("unchanged");
        EXPECT_FALSE(LMKeyedArchive::UnarchiveData(bytes, value)) << bytes;
        EXPECT_TRUE(value.IsString("unchanged")) << bytes;
    }
}

TEST(LMKeyedArchiveTest, ObjectsOfUnknownClassesAreWrittenBackUnchanged)
{
    // The text must already be in the form the writer produces, with keys in alphabetical order
    // and the date as 5.0, because the result is compared byte for byte.
    const std::string bytes =
        R"({"archive":"LMKeyedArchive","root":{"$class":"LMFutureRecord","$fields":{"a":1,"b":{"$date":5.0}}},"version":1})";
    LMValue value;
    ASSERT_TRUE(LMKeyedArchive::UnarchiveData(bytes, value));
    ASSERT_TRUE(value.IsObject());
    EXPECT_EQ(value.ObjectRef()->ArchiveClassName(), "LMFutureRecord");
    EXPECT_EQ(LMKeyedArchive::ArchivedData(value), bytes);
}

TEST(LMKeyedArchiveTest, Base64MatchesTheStandardVectors)
{
    // Lengths zero to six go twice through the three padding cases: one leftover byte gives "==",
    // two give "=", and a full group of three gives none.
    const std::pair<const char*, const char*> vectors[] = {{"", ""},
                                                           {"f", "Zg=="},
                                                           {"fo", "Zm8="},
                                                           {"foo", "Zm9v"},
                                                           {"foob", "Zm9vYg=="},
                                                           {"fooba", "Zm9vYmE="},
                                                           {"foobar", "Zm9vYmFy"}};
    for (const auto& [plain, encoded] : vectors) {
        EXPECT_EQ(LMKeyedArchive::EncodeBase64(plain), encoded);
        std::string decoded;
        ASSERT_TRUE(LMKeyedArchive::DecodeBase64(encoded, decoded));
        EXPECT_EQ(decoded, plain);
    }
    std::string ignored;
    // "Zg=" is three characters long, not a multiple of four, and "Z=g=" has padding before a
    // further digit.
    EXPECT_FALSE(LMKeyedArchive::DecodeBase64("Zg=", ignored));
    EXPECT_FALSE(LMKeyedArchive::DecodeBase64("Z=g=", ignored));
}
