// lumeret_seed_writer: the seed corpora of the publisher SDK's fuzz targets,
// written with the SDK's own writers: keyed archives of a data store and of
// a keychain item ("lumeret_archive"), theme packages from the package
// writer ("lumeret_theme_package"), terms server answers
// ("lumeret_terms_answer"), the terms gate's state files written by its
// data store ("lumeret_terms_state"), record envelopes and queue files
// ("lumeret_envelope"), pages and a picture ("lumeret_page"), cookie
// headers and stored jars ("lumeret_cookies"), identity documents and
// incoming URLs ("lumeret_identity"), Game Center post queue files and
// analytics session values ("lumeret_game_center_queue"), a page element
// with its skin ("lumeret_skinned_view"), a contacts file ("contacts_vcard")
// a contact's photo ("contact_photo") and a movie file ("movie_file").
//
//   lumeret_seed_writer <corpus root>

#include "ThemePackage.h"
#include "publisher_sdk/core/LMCloudDataSharingStore.h"
#include "publisher_sdk/core/LMGameCenterReports.h"
#include "publisher_sdk/core/LMKeyedArchive.h"
#include "publisher_sdk/core/LMUniqueId.h"
#include "publisher_sdk/core/records/LMDataRecords.h"
#include "publisher_sdk/core/records/LMDeviceToken.h"
#include "publisher_sdk/core/records/LMNullPost.h"
#include "publisher_sdk/core/records/LMPlayerData.h"
#include "publisher_sdk/core/records/LMUIDescription.h"
#include "publisher_sdk/core/terms/ClientFactory.h"
#include "publisher_sdk/core/terms/DataStore.h"
#include "publisher_sdk/core/terms/TermsSharedData.h"
#include "publisher_sdk/offers/FireAndForget.h"

#include "platform/services/CookieStorage.h"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// Assembles sample inputs in memory and stores each one at root/target/name. main passes the
// corpus root to one group function after another; a group builds records, archives or literal
// text and ends in WriteSeed, which reads the old file first and returns early when the bytes are
// equal, so a second run leaves an unchanged corpus alone. The theme and offer groups go through a
// temporary folder, because the package writer works on files. The groups share no variables, but
// the terms and offers groups register their archive classes before they archive objects of them.
void WriteSeed(const fs::path& root, const std::string& target, const std::string& name, const std::string& bytes)
{
    const fs::path folder = root / target;
    fs::create_directories(folder);
    const fs::path path = folder / name;
    // Binary mode keeps line-end translation from making equal files look different, and the old
    // content is read in full before the stream below truncates it.
    std::ifstream existing(path, std::ios::binary);
    std::stringstream old;
    old << existing.rdbuf();
    // A missing file and an empty one both read as an empty string. The is_open test tells them
    // apart; without it a new seed of zero bytes would never be created.
    if (existing.is_open() && old.str() == bytes)
        return;
    // Truncating matters when the new seed is shorter: the tail of the longer old file would
    // otherwise stay behind it.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

// Returns the raw bytes of a whole file. A file that cannot be opened gives an empty string, just
// like an empty file, so both callers read a package after the package writer has reported
// success.
std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// The data store dictionary mixes object, string, date, integer, boolean, double, array,
// dictionary and data values, so a single archive takes a reader through all of these kinds. Its
// "bytes" entry passes the length 3 explicitly, because the first byte is zero and a C string
// would end there.
void WriteArchiveSeeds(const fs::path& root)
{
    auto store = std::make_shared<LMDictionary>();
    (*store)["userid"] = LMValue::Object(std::make_shared<LMUniqueId>("0F8FAD5B-D9CB-469F-A165-70867728950E"));
    (*store)["firstrun"] = LMValue::String("YES");
    (*store)["appinstalldate"] = LMValue::Date(1370000000.5);
    (*store)["sessioncountsinceappinstall"] = LMValue::Int(3);
    (*store)["useroptout"] = LMValue::Bool(false);
    (*store)["analytictimeoffset"] = LMValue::Double(-2.5);
    // Seven slots start as null and the next two lines fill slots 0 and 1, so slots 2 to 6 go into
    // the archive as nulls.
    auto record = std::make_shared<LMArray>(7, LMValue::Null());
    (*record)[0] = LMValue::Double(1370000001.0);
    (*record)[1] = LMValue::String("UI_START");
    // The entry is a list of records, so the one record gets an outer array: an array in an array
    // in the dictionary.
    auto usage = std::make_shared<LMArray>();
    usage->push_back(LMValue::Array(record));
    (*store)["currentusagedata"] = LMValue::Array(usage);
    auto tokens = std::make_shared<LMDictionary>();
    (*tokens)["greeting"] = LMValue::String("Hello");
    (*store)["uireplacement"] = LMValue::Dictionary(tokens);
    (*store)["bytes"] = LMValue::Data(std::string("\0\x01\x02", 3));
    WriteSeed(root, "lumeret_archive", "data-store", LMKeyedArchive::ArchivedData(LMValue::Dictionary(store)));

    // Two levels deep: the item's "uniqueid" entry holds a dictionary, and that dictionary's
    // "userid" holds the id object.
    auto item = std::make_shared<LMDictionary>();
    auto values = std::make_shared<LMDictionary>();
    (*values)["userid"] = LMValue::Object(std::make_shared<LMUniqueId>("ABC"));
    (*item)["uniqueid"] = LMValue::Dictionary(values);
    WriteSeed(root, "lumeret_archive", "keychain-item", LMKeyedArchive::ArchivedData(LMValue::Dictionary(item)));
    WriteSeed(root, "lumeret_archive", "empty", LMKeyedArchive::ArchivedData(LMValue::Dictionary()));
}

// Lays out a small source tree on disk, lets the package writer pack it and stores the resulting
// file as the seed. If packing fails, the message goes to stderr and the later groups still run.
void WriteThemeSeeds(const fs::path& root)
{
    const fs::path source = fs::temp_directory_path() / "lumeret-seed-theme";
    // The folder name is the same on each run, so leftovers of an interrupted run are removed
    // first; they would otherwise be packed too.
    fs::remove_all(source);
    fs::create_directories(source / "images");
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before the package writer opens it.
    std::ofstream(source / "master.ltd") << R"({"tablebackgroundcolor": "white"})";
    std::ofstream(source / "images" / "spinner.png") << "not really a png";
    // The package lies beside the source folder and not inside it, so it is no part of the tree
    // being packed.
    const fs::path package = source.string() + ".lumerettheme";
    std::string error;
    if (WriteThemePackage(source.string(), "root", package.string(), error))
        WriteSeed(root, "lumeret_theme_package", "package", ReadFile(package));
    else
        std::fprintf(stderr, "lumeret_seed_writer: %s\n", error.c_str());
    // Both paths are cleaned up whether or not packing worked; removing a package that was never
    // made is no error for the filesystem library.
    fs::remove_all(source);
    fs::remove(package);
}

// The server answers are literal JSON, while the state files go through TermsSharedData and
// DataStore, so their layout follows those classes when they change.
void WriteTermsSeeds(const fs::path& root)
{
    WriteSeed(root, "lumeret_terms_answer", "full",
              R"({"termsOfService": "https://legal.dravensol.com/legalapp/webterms/GB/EN/PC",)"
              R"( "eula": "https://legal.dravensol.com/legalapp/mobileeula/GB/EN/iOS",)"
              R"( "privacyPolicy": "https://legal.dravensol.com/legalapp/webprivacy/GB/EN/PC",)"
              R"( "countryCode": "GB", "version": 2, "ageRequired": 16, "ageFailureWaitTime": 600,)"
              R"( "requiresReaccept": false, "requiresTermsAccept": true})");
    // A single key, so a reader has to cope with all the others being absent.
    WriteSeed(root, "lumeret_terms_answer", "age-only", R"({"ageRequired": 13})");
    // The version is a string, the flag a number and the age a fraction. The json delimiter is
    // needed because the text holds a parenthesis followed by a quote, in alert(1)", which would
    // end a plain raw string.
    WriteSeed(root, "lumeret_terms_answer", "wrong-kinds",
              R"json({"eula": "javascript:alert(1)", "version": "2", "requiresReaccept": 1, "ageRequired": 0.5})json");

    // The gate's store after an accepted first launch, with the server's record
    // and an under-age lock-out, as its data store writes it.
    TermsSharedData::RegisterArchiveClasses();
    DataStore store("");
    TermsSharedData state;
    state.countryCode = "GB";
    state.versionUserAccepted = 2.0;
    state.hasAcceptedOnFirstRun = true;
    state.ageOfUserOnAccept = 30.0;
    state.dateLastCheckedDate = 1765700000.0;
    // The server record sits behind a pointer, so it has to exist before the next two lines write
    // through it. Its version 2 equals the version the user accepted, and its age 16 lies below
    // the stored 30.
    state.lastTermsConfig = std::make_shared<TermsServerData>();
    state.lastTermsConfig->ageRequired = 16.0;
    state.lastTermsConfig->version = 2.0;
    state.termAcceptanceRequired = true;
    state.canPassUnderAge = true;
    state.previousTermsComplianceLevel = 1.0;
    // This is 600 more than dateLastCheckedDate, 1765700600 against 1765700000, the same number as
    // ageFailureWaitTime in the full answer above.
    state.lockdownExpiryTime = 1765700600.0;
    state.SaveStoredConfig(store);
    // The country code and user id are set on the store directly, next to what SaveStoredConfig
    // has put there.
    store.SetCountryCode("GB");
    store.Set(ClientFactory::kUserIdKey, LMValue::String("0F8FAD5B-D9CB-469F-A165-70867728950E"));
    // The store is captured by reference, so each call archives a copy of the dictionary as it
    // stands at that moment: first the accepted state, later the new one.
    const auto bytes = [&store] {
        return LMKeyedArchive::ArchivedData(LMValue::Dictionary(std::make_shared<LMDictionary>(store.Dictionary())));
    };
    WriteSeed(root, "lumeret_terms_state", "accepted", bytes());
    // Without clearing, the country code and user id set above would also turn up in the "new"
    // seed, which should hold just a default state.
    store.Dictionary().clear();
    TermsSharedData().SaveStoredConfig(store);
    WriteSeed(root, "lumeret_terms_state", "new", bytes());
}

// Shared by the record seeds, which use it as a page's main data and, dumped as text, as a page
// input. It holds items with and without a link and a group without items. Malformed text would
// make parse throw, and nothing here catches that.
nlohmann::json SamplePage()
{
    return nlohmann::json::parse(R"({"title": "Profile", "uitype": "groupedtable", "cache": "basedata,update_user_data",
        "uicontrol": "open", "event": {"name": "welcome"},
        "groups": [{"title": "You", "items": [
                       {"type": "banner", "image": "https://social.lumeret.test/lite/advert_global.img", "text": "Ad"},
                       {"type": "text", "text": "Sign in", "href": "lumeret://activateui"},
                       {"type": "text", "text": "Friends", "href": "friends.luid", "prefetch": 2, "redirect": 1}]},
                   {"title": "Empty", "items": []}],
        "tabs": [{"id": "news", "href": "news.luid"}], "uidata": {"type": "single"}})");
}

// Encodes a picture of 3 x 2 pixels with libpng's simplified interface in two passes: one to learn
// the size and one to fill the buffer. The movie seed repeats the width and height by hand, so a
// change here has to be made there too.
std::string TinyPng()
{
    png_image image;
    // libpng wants this structure zeroed, with the version set, before its first use; stray values
    // in its private pointer would be taken for live state.
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    image.width = 3;
    image.height = 2;
    image.format = PNG_FORMAT_RGBA;
    // 3 x 2 pixels of 4 bytes make 24. The fourth pixel is fully transparent and the fifth almost,
    // so the alpha channel carries more than one value.
    const unsigned char pixels[24] = {255, 0, 0, 255, 0, 255, 0, 255, 0,   0,   255, 255,
                                      0,   0, 0, 0,   9, 9,   9, 9,   200, 100, 50,  255};
    png_alloc_size_t size = 0;
    // With a null buffer nothing is stored and libpng puts the needed size into size.
    png_image_write_to_memory(&image, nullptr, &size, 0, pixels, 0, nullptr);
    std::string bytes(size, '\0');
    png_image_write_to_memory(&image, bytes.data(), &size, 0, pixels, 0, nullptr);
    // The second call sets size to the count really written, so the string is cut to that.
    bytes.resize(size);
    return bytes;
}

// The same few records go into several seeds: the page appears as an envelope in two forms, in the
// fetch cache and in a page input, so a change to it alters all of them.
void WriteRecordSeeds(const fs::path& root)
{
    const std::string host = "https://social.lumeret.test";
    auto page = std::make_shared<LMUIDescription>(host + "/lite/profile.luid", 100, 2);
    // A constant and not the clock, so the page's time does not change the seeds from run to run.
    page->SetTimeStamp(1357000000.0);
    page->SetMainDataDictionary(SamplePage());
    auto report = std::make_shared<LMNullPost>(host + "/lite/achievement_obtained?achievementID=a&value=1&sig=0");
    // The third byte is zero, so the length 4 is given; without it the token would end after two
    // bytes.
    auto token = std::make_shared<LMDeviceToken>(std::string("\x0a\xbc\x00\xff", 4));
    token->SetUrl(host + "/lumeret/apns_device_token.apns");
    auto player = std::make_shared<LMPlayerData>(host + "/lite/player.luid");
    player->SetGoods({{"gem", 3}});
    auto messages = std::make_shared<LMMessageListData>(host + "/lite/messages");
    messages->SetMainDataDictionary({{"messages", {{{"from", "a"}, {"text", "hi"}}}}});
    messages->SetDoNotCacheOverride(true);

    // The page goes out twice, with the internal fields here and without them as "answer" below.
    WriteSeed(root, "lumeret_envelope", "page", page->JSONRepresentationWithInternal(true));
    WriteSeed(root, "lumeret_envelope", "answer", page->JSONRepresentation());
    WriteSeed(root, "lumeret_envelope", "player", player->JSONRepresentationWithInternal(true));
    WriteSeed(root, "lumeret_envelope", "messages", messages->JSONRepresentationWithInternal(true));
    WriteSeed(root, "lumeret_envelope", "post-queue", LMAbstractServerData::ArchivedRecords({report, token, player}));
    WriteSeed(root, "lumeret_envelope", "fetch-cache", LMAbstractServerData::ArchivedRecords({page, messages}));

    // Four leading bytes come before the page text. They contain zeros, hence the explicit length.
    // The "data" seed has other leading bytes and the bare page data; the picture has none in
    // front of it.
    WriteSeed(root, "lumeret_page", "page", std::string("\x00\x02\x00\x01", 4) + page->JSONRepresentation());
    WriteSeed(root, "lumeret_page", "data", std::string("\x01\x00\x00\x00", 4) + SamplePage().dump());
    WriteSeed(root, "lumeret_page", "picture", TinyPng());
}

// One cookie object is used twice: in the serialized jar of the login seed and, later, inside the
// keychain record.
void WriteIdentitySeeds(const fs::path& root)
{
    HttpCookie cookie;
    cookie.name = "JSESSIONID";
    cookie.value = "seed";
    cookie.domain = "social.lumeret.test";
    cookie.expires = 1400000600.0;
    // A cookie seed is a header line, a line feed and then a stored jar. Here the jar comes from
    // CookieStorage; the session seed below ends in a hand-written empty list.
    WriteSeed(root, "lumeret_cookies", "login",
              "SPRING_SECURITY_REMEMBER_ME_COOKIE=abc; Max-Age=600; Domain=.lumeret.test; Path=/lite; Secure\n" +
                  CookieStorage::Serialize({cookie}));
    WriteSeed(root, "lumeret_cookies", "session", "JSESSIONID=1; Expires=Wed, 21 Oct 2015 07:28:00 GMT; HttpOnly\n[]");
    WriteSeed(root, "device_location", "paris",
              "48.856613,2.352222\n{\"latitude\": 48.856613, \"longitude\": 2.352222}");
    // Same layout as "paris", a text line and then JSON, with both halves empty.
    WriteSeed(root, "device_location", "none", "\n{}");

    LMDataSharingData record;
    record.uuid = "0F8FAD5B-D9CB-469F-A165-70867728950E";
    record.uuidTimestamp = 1400000000.0;
    // Written before the cookies are set, so this document carries the id and its time stamp but
    // no cookie from here; the keychain record below has both.
    WriteSeed(root, "lumeret_identity", "document", LMCloudDataSharingStore::ContentsForRecord(&record));
    record.cookies = std::vector<HttpCookie>{cookie};
    record.cookieTimestamp = 1.0;
    // make_shared copies the record, so the archived object is separate from the local one.
    WriteSeed(root, "lumeret_identity", "keychain-record",
              LMKeyedArchive::ArchivedData(LMValue::Object(std::make_shared<LMDataSharingData>(record))));
    // The second parameter is percent-encoded and decodes to a b tag in angle brackets, so
    // decoding has an effect on this input.
    WriteSeed(root, "lumeret_identity", "url", "tessary://specific_challenge.luid?challengeID=42&x=%3Cb%3E");
    WriteSeed(root, "lumeret_identity", "href", "challenge_results.luid?id=3");
}

// Two kinds of archive share this target's folder: post queues made of score and achievement
// objects, and a dictionary of session values.
void WriteGameCenterSeeds(const fs::path& root)
{
    const auto score = LMValue::Object(std::make_shared<LMGameCenterScore>("M02", 2342));
    const auto achievement = LMValue::Object(std::make_shared<LMGameCenterAchievement>("tessaryvelmo_threat", 60.0));
    auto queues = std::make_shared<LMDictionary>();
    (*queues)["G:0001"] = LMValue::Array(std::make_shared<LMArray>(LMArray{score, achievement}));
    (*queues)["none"] = LMValue::Array(std::make_shared<LMArray>(LMArray{score}));
    WriteSeed(root, "lumeret_game_center_queue", "queues", LMKeyedArchive::ArchivedData(LMValue::Dictionary(queues)));
    // Here the top level is an array and not a dictionary of arrays, so a reader has to check the
    // kind of the root first.
    WriteSeed(root, "lumeret_game_center_queue", "older-array",
              LMKeyedArchive::ArchivedData(LMValue::Array(std::make_shared<LMArray>(LMArray{achievement}))));
    // The two session times lie 100000 apart, 1.9e9 against 1.8999e9.
    auto store = std::make_shared<LMDictionary>();
    (*store)["currentsessionmins"] = LMValue::Int(12);
    (*store)["lastsessioninterval"] = LMValue::Double(1.9e9);
    (*store)["lastsessiondatainterval"] = LMValue::Double(1.8999e9);
    (*store)["analyticssessionidx"] = LMValue::Double(4.0);
    (*store)["lastanalyticssessionid"] = LMValue::String("0F8FAD5B-D9CB-469F-A165-70867728950E");
    (*store)["postedfinalsessiondataonexit"] = LMValue::String("YES");
    WriteSeed(root, "lumeret_game_center_queue", "analytics-store",
              LMKeyedArchive::ArchivedData(LMValue::Dictionary(store)));
}

// Covers feed, package, page, conversion answer and request queue, one target folder for each.
void WriteOffersSeeds(const fs::path& root)
{
    WriteSeed(root, "lumeret_offers_feed", "feed",
              R"({"data": {"offers": [{"id": "duel", "type": "weblink", "href": "https://duel.test/",
                  "weightedPriority": 2.5, "imageBundles": [{"imageName": "i", "imageUrl": "https://img.test/a.png"},
                  {"imageUrl": "https://img.test/b.webp"}]}, {"id": "news", "type": "interstitial",
                  "htmlPackage": "https://img.test/news.zip", "imageBundles": [{"imageUrl": "https://img.test/n.png"}]}],
                  "offerConfig": {"rotationAlgorithm": "WEIGHTED_RANDOM", "imageDownloadPolicy": "FIRST_IMAGE_PRIORITY",
                  "maxConcurrentImageDownloads": 2, "telemetryStreams": "aeo", "firstOfferWait": 30}}})");
    // The offers list sits at the top level here, without the "data" object that wraps it in the
    // full feed, and its offer has nothing but an id.
    WriteSeed(root, "lumeret_offers_feed", "top-level", R"({"offers": [{"id": "a"}]})");

    const fs::path source = fs::temp_directory_path() / "lumeret-seed-offer";
    fs::remove_all(source);
    fs::create_directories(source);
    std::ofstream(source / "index.html") << "<p>offer</p>";
    const fs::path package = source.string() + ".zip";
    std::string error;
    // The theme package writer also makes this package, with "pages" as its second argument where
    // the theme seed passes "root".
    if (WriteThemePackage(source.string(), "pages", package.string(), error))
        WriteSeed(root, "lumeret_offers_package", "package", ReadFile(package));
    fs::remove_all(source);
    fs::remove(package);
    WriteSeed(root, "lumeret_offers_package", "picture", TinyPng());

    // One input holds the page and its style sheet with a single zero byte between them. The zero
    // is added as its own string, because a zero inside the literal would end it there.
    WriteSeed(root, "lumeret_offers_interstitial", "page",
              std::string("<html><head><link rel=stylesheet href=\"style.css\"><script>x()</script></head>"
                          "<body onload=\"x()\"><h1>News</h1><a href=\"offers:close\">Close</a></body></html>") +
                  std::string(1, '\0') + "body { color: #123 } @import url(https://o.test/a.css);");
    WriteSeed(root, "lumeret_offers_conversion", "answer",
              R"({"trackingId": "t", "sourceId": "com.test.source", "targetId": "g", "splitGroup": "A",
                  "imageName": "i"})");

    // Registered before the two requests below are put into an archive.
    FireAndForgetManager::RegisterArchiveClasses();
    auto list = std::make_shared<LMArray>();
    list->push_back(LMValue::Object(std::make_shared<FireAndForgetRequest>("https://t.test/a/", "/ping?x=1", 0)));
    list->push_back(LMValue::Object(std::make_shared<FireAndForgetRequest>("https://t.test/", "/open", 3)));
    auto store = std::make_shared<LMDictionary>();
    (*store)[FireAndForgetManager::kStoreKey] = LMValue::Array(list);
    (*store)["RoundRobin_LastIndex"] = LMValue::Int(1);
    WriteSeed(root, "lumeret_offers_queue", "store", LMKeyedArchive::ArchivedData(LMValue::Dictionary(store)));
}

// The row seed pairs an element with a skin. The element's keys "title", "go" and "t" also appear
// as item ids in the skin, so the two halves refer to each other.
void WriteScreensSeeds(const fs::path& root)
{
    WriteSeed(root, "lumeret_skinned_view", "row",
              std::string("\x20\x40\x07\x00", 4) +
                  R"({"element": {"type": "form_switch", "formid": "f", "title": "Hi", "go": "next.luid", "t": "3",
                                  "activate": "a->theme://x.png@i", "deactivate": "a->disc", "replace": "r->title"},
                      "skin": {"items": [{"id": "background", "x": 0, "y": 0, "w": 320, "h": 60},
                        {"id": "title", "type": "onelinetext", "x": 4, "y": 4, "w": 200, "h": 30, "size": 20,
                         "minsize": 9, "color": "ffffff", "bgcolor": "000000"},
                        {"id": "body", "type": "multilinetext", "valign": "center", "x": 4, "y": 30, "w": 200, "h": 30},
                        {"id": "s", "type": "stretchytext", "x": 0, "y": 0, "w": 100, "h": 10},
                        {"id": "switch", "type": "switch", "x": 20, "y": 20, "w": 30, "h": 20},
                        {"id": "go", "type": "button", "x": 250, "y": 0, "w": 60, "h": 40},
                        {"id": "t", "type": "tab", "x": 200, "y": 0, "w": 40, "h": 40},
                        {"id": "i", "type": "image", "themesrc": "x.png", "x": 0, "y": 0, "w": 10, "h": 10}]}})");
    // The telephone number is folded over two lines: a line that starts with a space continues the
    // one before, so "+44 1" and "23" join to "+44 123". The second card has no VERSION or N line
    // and puts a group name before EMAIL.
    WriteSeed(root, "contacts_vcard", "people",
              "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Marrow;Ilsa;;;\r\nEMAIL;TYPE=INTERNET,HOME:ilsa@home.test\r\n"
              "TEL;TYPE=CELL:+44 1\r\n 23\r\nEND:VCARD\r\nBEGIN:VCARD\r\nFN:Dunstan\r\n"
              "item1.EMAIL;type=pref:dun@example.test\r\nEND:VCARD\r\n");
    WriteSeed(root, "contact_photo", "photo", TinyPng());
    // A movie of two 3 x 2 pictures at 12 a second (platform/views/Movie.h).
    auto u32 = [](uint32_t value) {
        // Lowest byte first, whatever the host's own order: 12 becomes 0C 00 00 00.
        std::string out;
        for (int i = 0; i < 4; ++i)
            out += char((value >> (8 * i)) & 0xFF);
        return out;
    };
    const std::string png = TinyPng();
    // A 24-byte header: the tag and five words. The 3 and 2 repeat TinyPng's width and height, and
    // the last word must equal the number of pictures the loop appends.
    std::string movie = "TMOV" + u32(1) + u32(3) + u32(2) + u32(12) + u32(2);
    for (int i = 0; i < 2; ++i)
        movie += u32(uint32_t(png.size())) + png;
    WriteSeed(root, "movie_file", "two_pictures", movie);
}

}  // namespace

// 16-bit mono and 8-bit stereo sounds, the second with an odd chunk before its samples.
void WriteBubbleSoundSeeds(const fs::path& root)
{
    // The braces choose the initializer-list constructor, so zero bytes are kept; the lowest byte
    // comes first, as RIFF requires.
    const auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    const auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
    // Builds a whole wave file at 8000 Hz with 64 sample bytes. For one channel of 16 bits the
    // byte rate is 8000 * 1 * 16 / 8 = 16000 and a frame has 2 bytes; two channels of 8 bits give
    // the same two numbers.
    const auto wave = [&](uint16_t channels, uint16_t bits, const std::string& extra) {
        const std::string samples(64, '\x40');
        // The body starts at "WAVE" because the RIFF length counts what follows the length field.
        // Without an extra chunk that is 4 + 24 + 8 + 64 = 100 bytes.
        const std::string body = "WAVE" + std::string("fmt ") + u32(16) + u16(1) + u16(channels) + u32(8000) +
                                 u32(8000u * channels * bits / 8) + u16(uint16_t(channels * bits / 8)) + u16(bits) +
                                 extra + "data" + u32(uint32_t(samples.size())) + samples;
        return "RIFF" + u32(uint32_t(body.size())) + body;
    };
    WriteSeed(root, "lumeret_bubble_sound", "mono16", wave(1, 16, ""));
    // The chunk states its true length 3, and the zero byte after "abc" is the padding to an even
    // offset that RIFF asks for. A reader that skips just 3 bytes misses the "data" tag.
    WriteSeed(root, "lumeret_bubble_sound", "stereo8-list", wave(2, 8, "LIST" + u32(3) + "abc" + std::string(1, '\0')));
    WriteSeed(root, "lumeret_bubble_settings", "sizes",
              R"({"size": 128, "speed": 30, "releaseAngle": 45, "iconScale": 0.65, "corner": 2})");
    // Numbers far out of range or negative, a string and a list stand where "sizes" has small
    // plain numbers.
    WriteSeed(root, "lumeret_bubble_settings", "odd-kinds",
              R"({"size": 1e308, "index": -7, "tapToRelease": "yes", "corner": 9, "releaseAngle": [1]})");
}

// Takes exactly one argument, the corpus root. With any other count it prints the usage and
// returns 2 before anything is written.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: lumeret_seed_writer <corpus root>\n");
        return 2;
    }
    const fs::path root = argv[1];
    WriteArchiveSeeds(root);
    WriteThemeSeeds(root);
    WriteTermsSeeds(root);
    WriteRecordSeeds(root);
    WriteIdentitySeeds(root);
    WriteGameCenterSeeds(root);
    WriteOffersSeeds(root);
    WriteScreensSeeds(root);
    WriteBubbleSoundSeeds(root);
    return 0;
}
