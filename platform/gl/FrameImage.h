#pragma once
// An RGBA image of a presented frame, top row first, 4 bytes per pixel, with
// PNG output for looking at what the renderer drew and PNG input for tests
// that check a saved frame.

#include <cstdint>
#include <vector>

class FrameImage {
public:
    FrameImage() = default;
    FrameImage(int width, int height);

    void Resize(int width, int height);
    int GetWidth() const { return width_; }
    int GetHeight() const { return height_; }
    bool IsEmpty() const { return width_ <= 0 || height_ <= 0; }
    uint8_t* Pixels() { return pixels_.data(); }
    const uint8_t* Pixels() const { return pixels_.data(); }
    // The pixel at (x, y), y counted from the top row, as 0xAABBGGRR; 0 outside.
    uint32_t GetPixel(int x, int y) const;

    // Fills the image from rows read bottom row first (the order GL reads them).
    void SetFromBottomUpRows(int width, int height, const uint8_t* rows);

    // 8-bit RGBA PNG. False (logged) when the file cannot be written, or
    // when cancelled (null: never) answers true between two rows: a large
    // image stops within a row's time, and no part of it is left behind.
    bool SavePNG(const char* path, bool (*cancelled)() = nullptr) const;
    // Reads any PNG the library understands, converted to 8-bit RGBA. False
    // (logged) when the file is missing or not a usable PNG.
    bool LoadPNG(const char* path);

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<uint8_t> pixels_;
};
