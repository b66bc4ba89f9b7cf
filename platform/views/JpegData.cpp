/*
 * Turns a cairo surface into a JPEG byte string in one pass. JpegDataOfImage writes the headers
 * first, holding the same quantisation and Huffman tables it then codes with, and after them the
 * scan. For each 8 x 8 square of pixels it makes one block per component, which EncodeBlock
 * transforms, quantises and codes through a shared BitWriter. A block's DC value is coded against
 * the previous block of its component, so the order of blocks must not change.
 */
#include "platform/views/JpegData.h"

#include "platform/views/Image.h"

#include <cairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// Entry k is the row-order index of the k-th coefficient in scan order: kZigzag[2] is 8, so v = 1,
// u = 0. The tables in the header and the coefficients in EncodeBlock must both go through it, or
// a decoder would pair them wrongly.
constexpr int kZigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
                             41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
                             30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// The standard tables, in natural (row) order.
constexpr int kLuminanceQuant[64] = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                                     14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                                     18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                                     49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
constexpr int kChrominanceQuant[64] = {17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99,
                                       24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99, 99, 99, 99, 99,
                                       99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
                                       99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

// A Bits array counts the codes of length 1 to 16; its sum must equal the number of values that go
// with it, here 1 + 5 + 6 x 1 = 12.
constexpr uint8_t kDcLuminanceBits[16] = {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
constexpr uint8_t kDcChrominanceBits[16] = {0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0};
constexpr uint8_t kDcValues[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
constexpr uint8_t kAcLuminanceBits[16] = {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d};
constexpr uint8_t kAcLuminanceValues[162] = {
    0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61, 0x07, 0x22, 0x71,
    0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52, 0xd1, 0xf0, 0x24, 0x33, 0x62, 0x72,
    0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x34, 0x35, 0x36, 0x37,
    0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59,
    0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x83,
    0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a, 0xa2, 0xa3,
    0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3,
    0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2,
    0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa};
constexpr uint8_t kAcChrominanceBits[16] = {0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77};
constexpr uint8_t kAcChrominanceValues[162] = {
    0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61, 0x71, 0x13, 0x22,
    0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xa1, 0xb1, 0xc1, 0x09, 0x23, 0x33, 0x52, 0xf0, 0x15, 0x62, 0x72, 0xd1,
    0x0a, 0x16, 0x24, 0x34, 0xe1, 0x25, 0xf1, 0x17, 0x18, 0x19, 0x1a, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x35, 0x36,
    0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58,
    0x59, 0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a,
    0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a,
    0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba,
    0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda,
    0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa};

struct Code {
    uint16_t bits = 0;
    uint8_t length = 0;
};

// A table's codes by symbol, made from its counts per length.
std::array<Code, 256> MakeCodes(const uint8_t* counts, const uint8_t* values)
{
    std::array<Code, 256> codes{};
    uint16_t code = 0;
    size_t k = 0;
    for (int length = 1; length <= 16; ++length) {
        for (int i = 0; i < counts[length - 1]; ++i)
            codes[values[k++]] = {code++, uint8_t(length)};
        // Codes of one length count up, and the step to the next length doubles the counter, so no
        // code is the start of another. In the luminance DC table symbol 0 gets 00, symbols 1 to 5
        // get 010 to 110, and symbol 6 gets 1110.
        code <<= 1;
    }
    return codes;
}

class BitWriter {
public:
    explicit BitWriter(std::string& out) : out_(out) {}
    // Takes the low length bits, highest first. A length of 0 writes nothing, which EncodeBlock
    // relies on for a DC difference of 0.
    void Put(uint32_t bits, int length)
    {
        for (int i = length - 1; i >= 0; --i) {
            byte_ = uint8_t((byte_ << 1) | ((bits >> i) & 1));
            if (++count_ == 8)
                Flush();
        }
    }
    // Pads the last byte with ones.
    void Finish()
    {
        while (count_ != 0)
            Put(1, 1);
    }

private:
    void Flush()
    {
        out_ += char(byte_);
        // 0xFF starts a marker in a JPEG file, so such a byte in the coded data is followed by a
        // zero to show that it is data.
        if (byte_ == 0xFF)
            out_ += char(0);
        byte_ = 0;
        count_ = 0;
    }
    std::string& out_;
    uint8_t byte_ = 0;
    int count_ = 0;
};

void PutU16(std::string& out, int value)
{
    out += char((value >> 8) & 0xFF);
    out += char(value & 0xFF);
}

// length covers its own two bytes and the payload the caller appends next, but not the two marker
// bytes.
void PutMarker(std::string& out, uint8_t marker, int length)
{
    out += char(0xFF);
    out += char(marker);
    PutU16(out, length);
}

// The quantisation table for a quality of 1 to 100 (the usual scaling).
std::array<int, 64> ScaledTable(const int* base, int quality)
{
    // Quality 50 gives scale 100 and leaves the base as it is; 25 gives 200 and doubles it.
    // quality is a divisor here and must not be 0.
    const int scale = quality < 50 ? 5000 / quality : 200 - quality * 2;
    std::array<int, 64> table{};
    // At quality 100 the scale is 0; the lower bound of 1 then keeps EncodeBlock from dividing by
    // 0. The upper bound of 255 lets an entry fit in one byte.
    for (int i = 0; i < 64; ++i)
        table[size_t(i)] = std::clamp((base[i] * scale + 50) / 100, 1, 255);
    return table;
}

// Counts the bits of the magnitude: 0 for 0, 1 for 1 and -1, 3 for 5 and -5.
int Category(int value)
{
    int magnitude = value < 0 ? -value : value;
    int bits = 0;
    while (magnitude) {
        ++bits;
        magnitude >>= 1;
    }
    return bits;
}

// Negative values are moved up by 2^category - 1, so their top bit is 0 and a decoder can tell the
// sign: in category 3, 5 is 101 and -5 becomes 2, that is 010.
uint32_t ValueBits(int value, int category)
{
    return uint32_t(value >= 0 ? value : value + (1 << category) - 1);
}

struct Tables {
    std::array<Code, 256> dc, ac;
    std::array<int, 64> quant;
};

// One 8 x 8 block (level-shifted samples, natural order): its DCT quantised and coded.
void EncodeBlock(const float* block, const Tables& tables, int& previousDc, BitWriter& writer)
{
    static const std::array<float, 64> cosines = [] {
        std::array<float, 64> table{};
        for (int x = 0; x < 8; ++x)
            for (int u = 0; u < 8; ++u)
                table[size_t(x * 8 + u)] = float(std::cos((2 * x + 1) * u * 3.14159265358979323846 / 16));
        return table;
    }();
    int coefficients[64];
    for (int v = 0; v < 8; ++v) {
        for (int u = 0; u < 8; ++u) {
            float sum = 0;
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x)
                    sum += block[y * 8 + x] * cosines[size_t(x * 8 + u)] * cosines[size_t(y * 8 + v)];
            const float cu = u == 0 ? float(M_SQRT1_2) : 1.0f, cv = v == 0 ? float(M_SQRT1_2) : 1.0f;
            // For a flat block of 100 the sum at u = v = 0 is 6400, and the factors 0.25 and 0.5
            // make it 800, eight times the mean; a divisor of 16 then stores 50.
            const float value = 0.25f * cu * cv * sum;
            coefficients[v * 8 + u] = int(std::lround(value / float(tables.quant[size_t(v * 8 + u)])));
        }
    }
    const int dc = coefficients[0];
    const int difference = dc - previousDc;
    previousDc = dc;
    const int dcCategory = Category(difference);
    writer.Put(tables.dc[size_t(dcCategory)].bits, tables.dc[size_t(dcCategory)].length);
    writer.Put(ValueBits(difference, dcCategory), dcCategory);
    int zeros = 0;
    for (int k = 1; k < 64; ++k) {
        const int value = coefficients[kZigzag[k]];
        if (value == 0) {
            ++zeros;
            continue;
        }
        // The run has only four bits in the symbol, so 16 zeros at a time go out as 0xF0. With 18
        // zeros before a 3, one 0xF0 is written, then symbol 0x22 (2 zeros, category 2) and the
        // bits 11.
        while (zeros >= 16) {
            writer.Put(tables.ac[0xF0].bits, tables.ac[0xF0].length);
            zeros -= 16;
        }
        const int category = Category(value);
        const size_t symbol = size_t((zeros << 4) | category);
        writer.Put(tables.ac[symbol].bits, tables.ac[symbol].length);
        writer.Put(ValueBits(value, category), category);
        zeros = 0;
    }
    // One end-of-block code stands for all zeros at the end. When coefficient 63 is not zero the
    // block is already full, and the code must be left out.
    if (zeros > 0)
        writer.Put(tables.ac[0x00].bits, tables.ac[0x00].length);
}

// The high half of classAndId is 0 for DC and 1 for AC, the low half the table's number; n must be
// the sum of the 16 counts.
void PutHuffmanTable(std::string& out, uint8_t classAndId, const uint8_t* counts, const uint8_t* values, size_t n)
{
    out += char(classAndId);
    out.append(reinterpret_cast<const char*>(counts), 16);
    out.append(reinterpret_cast<const char*>(values), n);
}

}  // namespace

std::string JpegDataOfImage(const Image& image, float quality)
{
    cairo_surface_t* surface = image.Surface();
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    // The frame header holds each side in 16 bits, so a larger image gives an empty string too.
    if (width <= 0 || height <= 0 || width > 65535 || height > 65535)
        return std::string();
    // Cairo must finish pending drawing before the pixels are read directly.
    cairo_surface_flush(surface);
    const unsigned char* pixels = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    // 0.85 becomes 85; 0 and NaN end up as 1, the least ScaledTable can take.
    const int q = std::clamp(int(std::lround((std::isfinite(quality) ? quality : 0.0f) * 100.0f)), 1, 100);

    Tables luminance{MakeCodes(kDcLuminanceBits, kDcValues), MakeCodes(kAcLuminanceBits, kAcLuminanceValues),
                     ScaledTable(kLuminanceQuant, q)};
    Tables chrominance{MakeCodes(kDcChrominanceBits, kDcValues), MakeCodes(kAcChrominanceBits, kAcChrominanceValues),
                       ScaledTable(kChrominanceQuant, q)};

    std::string out;
    out += char(0xFF);
    out += char(0xD8);
    PutMarker(out, 0xE0, 16);
    out.append("JFIF\0", 5);
    out += {char(1), char(1), char(0)};
    PutU16(out, 1);
    PutU16(out, 1);
    out += {char(0), char(0)};
    // Two tables, each a number byte and 64 entries, plus the length field itself: 132.
    PutMarker(out, 0xDB, 2 + 2 * 65);
    for (int id = 0; id < 2; ++id) {
        out += char(id);
        const std::array<int, 64>& table = id == 0 ? luminance.quant : chrominance.quant;
        for (int k = 0; k < 64; ++k)
            out += char(table[size_t(kZigzag[k])]);
    }
    PutMarker(out, 0xC0, 17);
    out += char(8);
    PutU16(out, height);
    PutU16(out, width);
    out += char(3);
    out += {char(1), char(0x11), char(0), char(2), char(0x11), char(1), char(3), char(0x11), char(1)};
    PutMarker(out, 0xC4, 2 + 4 * 17 + 12 + 12 + 162 + 162);
    PutHuffmanTable(out, 0x00, kDcLuminanceBits, kDcValues, 12);
    PutHuffmanTable(out, 0x10, kAcLuminanceBits, kAcLuminanceValues, 162);
    PutHuffmanTable(out, 0x01, kDcChrominanceBits, kDcValues, 12);
    PutHuffmanTable(out, 0x11, kAcChrominanceBits, kAcChrominanceValues, 162);
    PutMarker(out, 0xDA, 12);
    out += char(3);
    // Pairs of component and Huffman tables, DC in the high half and AC in the low; they must
    // match the tables EncodeBlock gets below.
    out += {char(1), char(0x00), char(2), char(0x11), char(3), char(0x11)};
    out += {char(0), char(63), char(0)};

    BitWriter writer(out);
    int previous[3] = {0, 0, 0};
    float blocks[3][64];
    for (int by = 0; by < height; by += 8) {
        for (int bx = 0; bx < width; bx += 8) {
            for (int y = 0; y < 8; ++y) {
                for (int x = 0; x < 8; ++x) {
                    // Blocks past the edge repeat the edge's pixels.
                    const int px = std::min(bx + x, width - 1), py = std::min(by + y, height - 1);
                    // Alpha is ignored: cairo's ARGB32 holds colours already multiplied by it, so
                    // half-transparent white reads as about 0x80808080 and comes out mid grey.
                    const uint32_t argb = *reinterpret_cast<const uint32_t*>(pixels + py * stride + px * 4);
                    const float r = float((argb >> 16) & 0xFF), g = float((argb >> 8) & 0xFF), b = float(argb & 0xFF);
                    blocks[0][y * 8 + x] = 0.299f * r + 0.587f * g + 0.114f * b - 128.0f;
                    blocks[1][y * 8 + x] = -0.168736f * r - 0.331264f * g + 0.5f * b;
                    blocks[2][y * 8 + x] = 0.5f * r - 0.418688f * g - 0.081312f * b;
                }
            }
            EncodeBlock(blocks[0], luminance, previous[0], writer);
            EncodeBlock(blocks[1], chrominance, previous[1], writer);
            EncodeBlock(blocks[2], chrominance, previous[2], writer);
        }
    }
    // The last byte must be complete before the end marker, which bypasses the BitWriter so that
    // its 0xFF gets no zero after it.
    writer.Finish();
    out += char(0xFF);
    out += char(0xD9);
    return out;
}
