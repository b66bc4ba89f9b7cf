// Interstitial packages: a downloaded zip unpacked into its offer's folder,
// and the offer images decoded from the same bytes.
//
// Oracles: nothing is written outside the package folder; an unpack either
// leaves the whole folder or none, and never its scratch folder; a decoded
// image's pixels match its size.

#include "common/FuzzSupport.h"

#include "publisher_sdk/offers/OfferImageDecoder.h"
#include "publisher_sdk/offers/OfferPackage.h"

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::StartQuietEngine();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const OfferImageRef image = OfferImageDecoder::Decode(bytes);
    if (image) {
        FUZZ_CHECK(image->width > 0 && image->height > 0);
        FUZZ_CHECK(image->width <= OfferImageDecoder::kMaxSide && image->height <= OfferImageDecoder::kMaxSide);
        FUZZ_CHECK(image->rgba.size() == size_t(image->width) * size_t(image->height) * 4);
    }

    const std::string root = fuzzsupport::ScratchFolder() + "/offers";
    const std::string zip = root + "/offer.zip";
    const std::string folder = root + "/offer";
    std::error_code ignored;
    fs::remove_all(root, ignored);
    fs::create_directories(root, ignored);
    FUZZ_CHECK(OfferPackage::WriteZipFile(bytes, zip));
    const bool unpacked = OfferPackage::Unzip(zip, folder);
    FUZZ_CHECK(unpacked == fs::is_directory(folder));
    for (fs::recursive_directory_iterator it(root, ignored), end; it != end; it.increment(ignored)) {
        const std::string path = it->path().string();
        FUZZ_CHECK(path == zip || path == folder || path.rfind(folder + "/", 0) == 0);
        FUZZ_CHECK(!it->is_symlink());
    }
    return 0;
}
