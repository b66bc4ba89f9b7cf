#pragma once
// Blends a picture (RGBA bytes, top row first) over a GL view's framebuffer
// with a full-screen quad: what the platform shows over the game's frame
// (its views, the launch images). The blend saves and restores every piece
// of GL state it touches, so the renderer's own state tracking stays true.
//
// Render thread, with the view's context current.

#include <cstdint>

class GLView;

class PictureBlender {
public:
    enum Layout {
        PREMULTIPLIED_BGRA,  // cairo's pictures
        STRAIGHT_RGBA,       // PNG images
    };

    struct Picture {
        const uint8_t* pixels = nullptr;
        int width = 0;
        int height = 0;
        // The texture is uploaded again only when the version changes.
        uint64_t version = 0;
        Layout layout = STRAIGHT_RGBA;
        // Multiplies the picture's own alpha.
        float alpha = 1.0f;
        // A portrait picture shown on a landscape view turned a quarter turn
        // anticlockwise: its top edge along the view's left side.
        bool quarterTurn = false;
    };

    PictureBlender() = default;
    PictureBlender(const PictureBlender&) = delete;
    PictureBlender& operator=(const PictureBlender&) = delete;

    // Draws the picture over the whole of the view's framebuffer. False when
    // the blend's GL objects cannot be made (logged once, by its owner's name).
    bool Blend(GLView& view, const Picture& picture, const char* owner);
    // Frees the GL objects (the context still current).
    void Free();

private:
    bool CreateObjects(const char* owner);

    uint32_t program_ = 0;
    uint32_t texture_ = 0;
    uint32_t quad_ = 0;
    int samplerLocation_ = -1;
    int alphaLocation_ = -1;
    int straightLocation_ = -1;
    int quarterTurnLocation_ = -1;
    uint64_t uploadedVersion_ = 0;
    bool hasUpload_ = false;
    bool objectsFailed_ = false;
};
