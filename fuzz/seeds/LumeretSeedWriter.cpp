// lumeret_seed_writer: the seed corpora of the publisher SDK's fuzz targets,
// written with the SDK's own writers: keyed archives of a data store and of
// a keychain item ("lumeret_archive"), and theme packages from the package
// writer ("lumeret_theme_package"), terms server answers
// ("lumeret_terms_answer") and the terms gate's state files written by its
// data store ("lumeret_terms_state").
//
//   lumeret_seed_writer <corpus root>

#include "publisher_sdk/core/LMKeyedArchive.h"
#include "publisher_sdk/core/LMUniqueId.h"
#include "publisher_sdk/core/terms/ClientFactory.h"
#include "publisher_sdk/core/terms/DataStore.h"
#include "publisher_sdk/core/terms/TermsSharedData.h"
#include "ThemePackage.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

void WriteSeed(const fs::path& root, const std::string& target, const std::string& name, const std::string& bytes)
{
    const fs::path folder = root / target;
    fs::create_directories(folder);
    const fs::path path = folder / name;
    std::ifstream existing(path, std::ios::binary);
    std::stringstream old;
    old << existing.rdbuf();
    if (existing.is_open() && old.str() == bytes)
        return;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

void WriteArchiveSeeds(const fs::path& root)
{
    auto store = std::make_shared<LMDictionary>();
    (*store)["userid"] = LMValue::Object(std::make_shared<LMUniqueId>("0F8FAD5B-D9CB-469F-A165-70867728950E"));
    (*store)["firstrun"] = LMValue::String("YES");
    (*store)["appinstalldate"] = LMValue::Date(1370000000.5);
    (*store)["sessioncountsinceappinstall"] = LMValue::Int(3);
    (*store)["useroptout"] = LMValue::Bool(false);
    (*store)["analytictimeoffset"] = LMValue::Double(-2.5);
    auto record = std::make_shared<LMArray>(7, LMValue::Null());
    (*record)[0] = LMValue::Double(1370000001.0);
    (*record)[1] = LMValue::String("UI_START");
    auto usage = std::make_shared<LMArray>();
    usage->push_back(LMValue::Array(record));
    (*store)["currentusagedata"] = LMValue::Array(usage);
    auto tokens = std::make_shared<LMDictionary>();
    (*tokens)["greeting"] = LMValue::String("Hello");
    (*store)["uireplacement"] = LMValue::Dictionary(tokens);
    (*store)["bytes"] = LMValue::Data(std::string("\0\x01\x02", 3));
    WriteSeed(root, "lumeret_archive", "data-store", LMKeyedArchive::ArchivedData(LMValue::Dictionary(store)));

    auto item = std::make_shared<LMDictionary>();
    auto values = std::make_shared<LMDictionary>();
    (*values)["userid"] = LMValue::Object(std::make_shared<LMUniqueId>("ABC"));
    (*item)["uniqueid"] = LMValue::Dictionary(values);
    WriteSeed(root, "lumeret_archive", "keychain-item", LMKeyedArchive::ArchivedData(LMValue::Dictionary(item)));
    WriteSeed(root, "lumeret_archive", "empty", LMKeyedArchive::ArchivedData(LMValue::Dictionary()));
}

void WriteThemeSeeds(const fs::path& root)
{
    const fs::path source = fs::temp_directory_path() / "lumeret-seed-theme";
    fs::remove_all(source);
    fs::create_directories(source / "images");
    std::ofstream(source / "master.ltd") << R"({"tablebackgroundcolor": "white"})";
    std::ofstream(source / "images" / "spinner.png") << "not really a png";
    const fs::path package = source.string() + ".lumerettheme";
    std::string error;
    if (WriteThemePackage(source.string(), "root", package.string(), error))
        WriteSeed(root, "lumeret_theme_package", "package", ReadFile(package));
    else
        std::fprintf(stderr, "lumeret_seed_writer: %s\n", error.c_str());
    fs::remove_all(source);
    fs::remove(package);
}

void WriteTermsSeeds(const fs::path& root)
{
    WriteSeed(root, "lumeret_terms_answer", "full",
              R"({"termsOfService": "https://legal.dravensol.com/legalapp/webterms/GB/EN/PC",)"
              R"( "eula": "https://legal.dravensol.com/legalapp/mobileeula/GB/EN/iOS",)"
              R"( "privacyPolicy": "https://legal.dravensol.com/legalapp/webprivacy/GB/EN/PC",)"
              R"( "countryCode": "GB", "version": 2, "ageRequired": 16, "ageFailureWaitTime": 600,)"
              R"( "requiresReaccept": false, "requiresTermsAccept": true})");
    WriteSeed(root, "lumeret_terms_answer", "age-only", R"({"ageRequired": 13})");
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
    state.lastTermsConfig = std::make_shared<TermsServerData>();
    state.lastTermsConfig->ageRequired = 16.0;
    state.lastTermsConfig->version = 2.0;
    state.termAcceptanceRequired = true;
    state.canPassUnderAge = true;
    state.previousTermsComplianceLevel = 1.0;
    state.lockdownExpiryTime = 1765700600.0;
    state.SaveStoredConfig(store);
    store.SetCountryCode("GB");
    store.Set(ClientFactory::kUserIdKey, LMValue::String("0F8FAD5B-D9CB-469F-A165-70867728950E"));
    const auto bytes = [&store] {
        return LMKeyedArchive::ArchivedData(LMValue::Dictionary(std::make_shared<LMDictionary>(store.Dictionary())));
    };
    WriteSeed(root, "lumeret_terms_state", "accepted", bytes());
    store.Dictionary().clear();
    TermsSharedData().SaveStoredConfig(store);
    WriteSeed(root, "lumeret_terms_state", "new", bytes());
}

} // namespace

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
    return 0;
}
