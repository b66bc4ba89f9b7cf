/*
 * Gives the offers tests their shared tools: PNG and WebP images in one flat colour, a bounded
 * pump for the main queue, a gate that holds server threads, a scripted random source, and an
 * environment that resets process-wide services around a test. Tests drive asynchronous code by
 * pumping until a condition holds, and can use the gate to freeze requests in between.
 */
#include "OffersTestSupport.h"

#include "publisher_sdk/offers/OfferThemes.h"

#include "platform/services/AdvertisingIdentifier.h"
#include "platform/services/BundleInfo.h"

#include "publisher_sdk/offers/OffersPrivateSession.h"

#include "publisher_sdk/core/LMHttpClient.h"

#include "platform/services/MainQueue.h"

#include <png.h>
#include <webp/encode.h>

#include <chrono>
#include <cstring>

namespace {

std::vector<uint8_t> Pixels(int width, int height)
{
    std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4);
    for (size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = 200;
        rgba[i + 1] = 40;
        rgba[i + 2] = 90;
        rgba[i + 3] = 255;
    }
    return rgba;
}

}  // namespace

std::string MakePng(int width, int height)
{
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(width);
    image.height = png_uint_32(height);
    image.format = PNG_FORMAT_RGBA;
    const std::vector<uint8_t> rgba = Pixels(width, height);
    png_alloc_size_t size = 0;
    // The first call has no buffer and only reports the size needed; the second writes the image
    // and sets size to the bytes used. A row stride of 0 means tightly packed rows.
    png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr);
    std::string bytes(size, '\0');
    png_image_write_to_memory(&image, bytes.data(), &size, 0, rgba.data(), 0, nullptr);
    bytes.resize(size);
    return bytes;
}

std::string MakeWebP(int width, int height)
{
    const std::vector<uint8_t> rgba = Pixels(width, height);
    uint8_t* output = nullptr;
    const size_t size = WebPEncodeLosslessRGBA(rgba.data(), width, height, width * 4, &output);
    // Copied before WebPFree releases the buffer that the encoder allocated.
    std::string bytes(reinterpret_cast<const char*>(output), size);
    WebPFree(output);
    return bytes;
}

bool PumpUntil(const std::function<bool()>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        // The short wait bounds each round, so a condition changed by another thread is noticed
        // even when nothing is queued.
        MainQueue::Shared().WaitForWork(0.02);
        MainQueue::Shared().RunPending();
    }
    return true;
}

void Gate::Pass()
{
    std::unique_lock<std::mutex> lock(lock_);
    ++waiting_;
    // Wakes WaitForWaiting, which sleeps on the same condition variable.
    changed_.notify_all();
    changed_.wait(lock, [this] { return open_; });
    --waiting_;
}

bool Gate::WaitForWaiting(size_t count)
{
    std::unique_lock<std::mutex> lock(lock_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return waiting_ >= count; });
}

void Gate::Open()
{
    std::lock_guard<std::mutex> lock(lock_);
    open_ = true;
    changed_.notify_all();
}

size_t Gate::Waiting()
{
    std::lock_guard<std::mutex> lock(lock_);
    return waiting_;
}

uint64_t ScriptedRandom::Uniform(uint64_t bound)
{
    bounds.push_back(bound);
    // Draws past the end of the script are 0. A draw of 7 with bound 3 gives 1; bound must not be
    // 0, as it is the divisor.
    const uint64_t draw = next_ < draws_.size() ? draws_[next_++] : 0;
    return draw % bound;
}

OffersEnvironment::OffersEnvironment()
{
    OffersPrivateSession::ReleaseSharedInstance();
    OffersPrivateSession::Configure({});
}

OffersEnvironment::~OffersEnvironment()
{
    OffersPrivateSession::ReleaseSharedInstance();
    OffersPrivateSession::Configure({});
    OfferThemeManager::ReleaseInstance();
    BundleInfo::Reset();
    AdvertisingIdentifier::Set(std::string());
    // Cleared last, so work queued by the steps above is dropped too.
    MainQueue::Shared().Clear();
}
