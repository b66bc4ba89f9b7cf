#pragma once
// Decoding of downloaded offer images. The bytes say what they are: a WebP
// file ("RIFF" .. "WEBP") goes to libwebp, a PNG file (its signature) to
// libpng; anything else is no image. Both decoders read the image's size
// first and refuse an image wider or taller than kMaxSide before decoding.
//
// Any thread (no shared state).

#include "publisher_sdk/offers/OfferRecords.h"

#include <string>

namespace OfferImageDecoder {

constexpr int kMaxSide = 4096;

bool LooksLikeWebP(const std::string& bytes);
bool LooksLikePng(const std::string& bytes);

// Null when the bytes are no image these decoders read, or too large.
OfferImageRef ImageWithWebPData(const std::string& bytes);
OfferImageRef ImageWithPngData(const std::string& bytes);
OfferImageRef Decode(const std::string& bytes);

}  // namespace OfferImageDecoder
