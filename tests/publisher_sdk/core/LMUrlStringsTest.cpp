/*
 * Checks how URL and form texts are built and read back, with literal inputs set against literal
 * results. One test joins a base and a dictionary into a URL, one writes a dictionary as a form
 * body, and one splits a query into a map. All of it is plain text work, so no SDK environment or
 * server is set up.
 */
#include "publisher_sdk/core/LMUrlStrings.h"

#include <gtest/gtest.h>

namespace {

// Lets a table row spell its parameters inline. Entries are assigned in order, so a repeated key
// would keep its last value.
LMValue Params(std::initializer_list<std::pair<const char*, LMValue>> entries)
{
    LMValue params = LMValue::Dictionary();
    for (const auto& [key, value] : entries)
        (*params.DictionaryRef())[key] = value;
    return params;
}

}  // namespace

TEST(LMUrlStringsTest, BuildsUrlTextsFromABaseAndParameters)
{
    // A base with one "?" gets "&" before the new parameter, even when its query is empty ("a?"
    // gives "a?&x=1"); two "?" give no URL. The integer 3 is left out, and with nothing to add no
    // "?" is written. An existing "%41" is not escaped a second time.
    const struct {
        const char* base;
        LMValue params;
        const char* expected;  // null: no URL
    } cases[] = {
        {"a/b", Params({{"x", LMValue::String("1")}}), "a/b?x=1"},
        {"a/b?y=2", Params({{"x", LMValue::String("1")}}), "a/b?y=2&x=1"},
        {"a?b?c", Params({{"x", LMValue::String("1")}}), nullptr},
        {"a?", Params({{"x", LMValue::String("1")}}), "a?&x=1"},
        {"a", Params({{"x", LMValue::Int(3)}}), "a"},
        {"a", LMValue::String("not a dictionary"), "a"},
        {"https://h/p q", LMValue(), "https://h/p%20q"},
        {"https://h/%41", LMValue(), "https://h/%41"},
        {"https://h/caf\xc3\xa9", LMValue(), "https://h/caf%C3%A9"},
        // Names and values are data: "&", "=", "+", "#", "?" and spaces are escaped.
        {"a", Params({{"v", LMValue::String("1&b=2+3#4?5 6")}}), "a?v=1%26b%3D2%2B3%234%3F5%206"},
        {"a", Params({{"k=&", LMValue::String("v")}}), "a?k%3D%26=v"},
    };
    for (const auto& test : cases) {
        const auto url = LMUrlStrings::UrlStringUsingBaseUrl(test.base, test.params);
        if (!test.expected) {
            EXPECT_FALSE(url.has_value()) << test.base;
            continue;
        }
        ASSERT_TRUE(url.has_value()) << test.base;
        EXPECT_EQ(*url, test.expected) << test.base;
    }
    EXPECT_EQ(LMUrlStrings::UrlStringUsingDomain("https://h/lite/", "post_app_install",
                                                 Params({{"offerID", LMValue::String("o1")}})),
              "https://h/lite/post_app_install?offerID=o1");
}

TEST(LMUrlStringsTest, FormsWriteNumbersExactlyAndEscapeEachSide)
{
    // Keys go in unsorted and come out in name order. Unlike the URL parameters above, numbers and
    // flags are written here, and the array is dropped.
    LMDictionary form;
    form["count"] = LMValue::Int(3);
    form["ratio"] = LMValue::Double(0.1);
    form["flag"] = LMValue::Bool(true);
    form["big"] = LMValue::Int(16777217);  // not exact as a single-precision float
    form["name"] = LMValue::String("a&b=c");
    form["skipped"] = LMValue::Array();
    EXPECT_EQ(LMUrlStrings::UrlEncodedDictionary(form), "big=16777217&count=3&flag=1&name=a%26b%3Dc&ratio=0.1");
}

TEST(LMUrlStringsTest, ReadsTheQueryOfAUrlText)
{
    // "c=3=4" has two "=", "bare" has none and the part inside "&&" is empty, so all three are
    // dropped; the later a=5 replaces a=1.
    const auto params = LMUrlStrings::ParamDictionaryFromUrlString("x?a=1&b=2&c=3=4&bare&&a=5");
    ASSERT_TRUE(params.has_value());
    EXPECT_EQ(*params, (std::map<std::string, std::string>{{"a", "5"}, {"b", "2"}}));
    EXPECT_FALSE(LMUrlStrings::ParamDictionaryFromUrlString("x").has_value());
    EXPECT_TRUE(LMUrlStrings::ParamDictionaryFromUrlString("x?")->empty());
    // Values come back still escaped; decoding is left to the caller.
    EXPECT_EQ(LMUrlStrings::ParamDictionaryFromUrlString("x?v=a%26b")->at("v"), "a%26b");
}
