#pragma once
// The constants of the UI system: element flags (the script constants
// UIFLAG_ and the internal bits without script names), window alignments,
// colour and blend modes, action flags, atlas streams, text alignments, and
// the object command codes of every element class (unique over all of them).

#include <cstdint>

// Flags of an element. Both copies of the flags (application and render
// half) use the same bits.
enum UIElementFlags : uint32_t {
    UIFLAG_TRANSPARENT = 1,  // the element itself is not drawn (its children are)
    UIFLAG_HIDDEN = 2,       // neither the element nor its subtree is drawn or touched
    UIFLAG_CLEARZATSTART = 4,
    UIFLAG_FOLLOWMOUSE = 8,
    UIFLAG_FOCUSABLEWITHMOUSE = 16,                 // a touch target (focusable table, selection candidate)
    UIFLAG_PREPARED = 32,                           // the Game marks its loading screen with it
    UIFLAG_PIXELPERFECTFONT = 96,                   // text snaps x (bit 32) and y (bit 64) to whole pixels
    UIFLAG_NOSPECIALTAGSUBSTITUTION = 256,          // text is drawn without tag substitution
    UIFLAG_HIERARCHICALANCHOR = 512,                // the anchor offset also applies to the children
    UIFLAG_DRAWPENDINGUIELEMENTS = 2048,            // the quad batches are flushed after the subtree
    UIFLAG_DRAWDEBUGBOX = 4096,                     // a half-transparent red box of the size under it
    UIFLAG_PERSISTENTTAP = 8192,                    // recorded with the selection candidate
    UIFLAG_TEXTTAG = 16384,                         // drawn only inside a text that names its tag
    UIFLAG_APPENDSPACETOCOMPUTETEXTLENGTH = 32768,  // text measuring counts one trailing space
    UIFLAG_FADEATPARENTBORDERUPDOWN = 65536,
    UIFLAG_FADEATPARENTBORDERLEFTRIGHT = 131072,
    UIFLAG_FREEZEALIGNMENTOFFSET = 262144,         // a text keeps its alignment offset when it changes
    UIFLAG_DEPTHTEST = 524288,                     // direct drawing tests depth (less-or-equal)
    UIFLAG_DRAWPENDINGUIELEMENTSBEFORE = 2097152,  // the quad batches are flushed before the element
    UIFLAG_FADECHILDREN = 4194304,                 // the subtree fades near the element's borders
    UIFLAG_DISABLEFADE = 8388608,                  // the subtree ignores fading set up above it
    UIFLAG_DRAWZEROALPHA = 268435456,              // drawn even at alpha 0

    // Internal bits without script names.
    UIFLAG_INTERNAL_FRUSTUMCULL = 128,            // the bounding box is tested against the view frustum
    UIFLAG_INTERNAL_HIDDENBYTRACKING = 1024,      // hidden by entity tracking
    UIFLAG_INTERNAL_PENDINGDELETION = 1048576,    // queued for deferred deletion (a Delete action ran)
    UIFLAG_INTERNAL_WRAPALIGNED = 16777216,       // a wrapping text box aligns its lines in its own size
    UIFLAG_INTERNAL_FOLLOWSTOUCH = 33554432,      // the element follows a touch
    UIFLAG_INTERNAL_CLIPCHILDREN = 67108864,      // the children are clipped to the element's rectangle
    UIFLAG_INTERNAL_ORTHOPROJECTION = 134217728,  // a template view draws with the orthographic matrices
};

// Render flags that keep a child out of the drawing walk.
constexpr uint32_t kUIFlagsSkippedByWalk =
    UIFLAG_HIDDEN | UIFLAG_INTERNAL_HIDDENBYTRACKING | UIFLAG_TEXTTAG | UIFLAG_INTERNAL_PENDINGDELETION;

// The screen edge an element sticks to.
enum UIWindowAlignment : int32_t {
    UIWINDOWALIGNMENT_NONE = 0,
    UIWINDOWALIGNMENT_LEFT = 1,
    UIWINDOWALIGNMENT_RIGHT = 2,
    UIWINDOWALIGNMENT_TOP = 3,
    UIWINDOWALIGNMENT_BOTTOM = 4,
    UIWINDOWALIGNMENT_LEFTTOP = 5,
    UIWINDOWALIGNMENT_LEFTBOTTOM = 6,
    UIWINDOWALIGNMENT_RIGHTTOP = 7,
    UIWINDOWALIGNMENT_RIGHTBOTTOM = 8,
};

// How an element's colour combines with its parent's.
enum UIColorMode : int32_t {
    UICOLOR_STATIC = 0,
    UICOLOR_MULTIPLYBYPARENTALPHA = 1,
    UICOLOR_MULTIPLYBYPARENTCOLOR = 2,
};

// Blend modes as the quad batch and the renderer's blend table take them.
enum UIBlendMode : int32_t {
    BLEND_NONE = 0,
    BLEND_ALPHA = 1,
    BLEND_ADD = 2,
    BLEND_ADDALPHA = 3,
    BLEND_INVALPHA = 4,
};

// Action flags: the progress curve in the low three bits, then behaviour bits.
enum UIActionFlags : uint32_t {
    UIACTIONFLAG_LINEAR = 0,
    UIACTIONFLAG_HALFSINE = 1,
    UIACTIONFLAG_INVHALFSINE = 2,
    UIACTIONFLAG_SINE = 3,
    UIACTIONFLAG_HALFSINESLOW = 4,
    UIACTIONFLAG_REPEAT = 8,
    UIACTIONFLAG_GAMEPLAYTIME = 16,
    UIACTIONFLAG_SYSTEMTIME = 32,
    UIACTIONFLAG_REMOVEOTHERACTIONS = 64,
    UIACTIONFLAG_DONOTWAIT = 128,
};
constexpr uint32_t kUIActionCurveMask = 7;
constexpr int kUIActionChannelCount = 4;

// The vertex streams of a picture atlas (floats per vertex: 3, 2, 4, 4).
enum UIPictureAtlasStream : int32_t {
    PICTUREATLAS_POSITION3 = 0,
    PICTUREATLAS_MAPPING2 = 1,
    PICTUREATLAS_SHADERPARAM4 = 2,
    PICTUREATLAS_COLOR4 = 3,
};

// Text alignments (horizontal: left, right, centre; vertical: top, bottom,
// centre with the same numbers).
enum UITextAlignment : int32_t {
    TEXTALIGNMENT_LEFT = 0,
    TEXTALIGNMENT_RIGHT = 1,
    TEXTALIGNMENT_CENTER = 2,
};

// Object command codes, unique over every element class. Each class posts
// its own codes with its own handler; an executor handles only its codes.
enum UICommandCode : uint32_t {
    // UIElement 0-23
    UICOMMAND_DESTROY = 0,
    UICOMMAND_ADD_CHILD = 1,
    UICOMMAND_REMOVE_CHILD = 2,
    UICOMMAND_DELETE_CHILDREN = 3,
    UICOMMAND_RAISE_FLAGS = 4,
    UICOMMAND_CLEAR_FLAGS = 5,
    UICOMMAND_SET_WINDOW_ALIGNMENT = 6,
    UICOMMAND_SET_POSITION = 7,
    UICOMMAND_SET_POSITION_MASKED = 8,
    UICOMMAND_SET_ANCHOR = 9,
    UICOMMAND_SET_ROTATION = 10,
    UICOMMAND_SET_SCALE = 11,
    UICOMMAND_SET_SIZE = 12,
    UICOMMAND_SET_SELECTION_FRAME = 13,
    UICOMMAND_SET_COLOR = 14,
    UICOMMAND_SET_BLEND_MODE = 15,
    UICOMMAND_SET_COLOR_MODE = 16,
    UICOMMAND_SET_OUTLINE_GROUP = 17,
    UICOMMAND_SET_TAG = 18,
    UICOMMAND_SET_EXTRA_PARAMETER = 19,
    UICOMMAND_FOLLOW_TOUCH = 20,
    UICOMMAND_REMOVE_ACTIONS = 21,
    UICOMMAND_ADD_ACTION = 22,
    UICOMMAND_TRACK_ENTITY = 23,
    // UIScreen 24-29
    UICOMMAND_SCREEN_FRAME_BEGIN = 24,
    UICOMMAND_SCREEN_DRAW = 25,
    // UIPicture 31-38
    UICOMMAND_PICTURE_SET_TEXTURE = 31,
    UICOMMAND_PICTURE_SET_MAPPING = 32,
    UICOMMAND_PICTURE_SET_SHADER = 33,
    UICOMMAND_PICTURE_SET_SHADER_PARAMETER = 34,
    UICOMMAND_PICTURE_SET_GATHERING_CHANNEL = 35,
    UICOMMAND_PICTURE_SET_MAPPING_SCALE = 36,
    UICOMMAND_PICTURE_SET_MAPPING_OFFSET = 37,
    UICOMMAND_PICTURE_SET_CORNER_COLORS = 38,
    // UIPictureAtlas 39
    UICOMMAND_ATLAS_WRITE_STREAM = 39,
    // UITextBase 40-48
    UICOMMAND_TEXT_RELEASE_FONT = 40,
    UICOMMAND_TEXT_SET_FONT = 41,
    UICOMMAND_TEXT_SET_SHADOW_POSITION = 42,
    UICOMMAND_TEXT_SET_SHADOW_COLOR = 43,
    UICOMMAND_TEXT_SET_OUTLINE_COLOR = 44,
    UICOMMAND_TEXT_SET_BOTTOM_COLOR = 45,
    UICOMMAND_TEXT_SET_ALIGNMENT = 46,
    UICOMMAND_TEXT_APPEND_NARROW = 47,
    UICOMMAND_TEXT_APPEND_WIDE = 48,
    // UIText 49-52
    UICOMMAND_TEXT_SET_NARROW = 49,
    UICOMMAND_TEXT_SET_WIDE = 50,
    UICOMMAND_TEXT_COPY = 51,
    UICOMMAND_TEXT_RESIZE_PARENT = 52,
    // UITextBox 53-58
    UICOMMAND_TEXTBOX_CLEAR = 53,
    UICOMMAND_TEXTBOX_SET_NARROW = 54,
    UICOMMAND_TEXTBOX_SET_WIDE = 55,
    UICOMMAND_TEXTBOX_SET_LINE_SPACING = 56,
    UICOMMAND_TEXTBOX_ALIGN_TO_BOTTOM = 57,
    UICOMMAND_TEXTBOX_RESET_REVEAL = 58,
    // UITemplateView 59-62
    UICOMMAND_TEMPLATEVIEW_SET_MESH = 59,
    UICOMMAND_TEMPLATEVIEW_SET_PRESET = 60,
    UICOMMAND_TEMPLATEVIEW_SET_EFFECT = 61,
    UICOMMAND_TEMPLATEVIEW_SET_MATRIX = 62,
    // UIRoundedRect 63, UIBlur 64
    UICOMMAND_ROUNDEDRECT_SET_RADIUS = 63,
    UICOMMAND_BLUR_SET_PARAMS = 64,
    // UIList 65-75
    UICOMMAND_LIST_SET_CONTENT = 65,
    UICOMMAND_LIST_SET_MARKER = 66,
    UICOMMAND_LIST_SET_CONTENT_HEIGHT = 67,
    UICOMMAND_LIST_SET_ITEM_COUNT = 68,
    UICOMMAND_LIST_SET_HIGHLIGHTED = 69,
    UICOMMAND_LIST_SET_VISIBLE_COUNT = 70,
    UICOMMAND_LIST_SET_SCROLL_POSITION = 71,
    UICOMMAND_LIST_TOUCH_BEGAN = 72,
    UICOMMAND_LIST_SET_MORE_ENTRIES = 73,
    UICOMMAND_LIST_TOUCH_MOVED = 74,
    UICOMMAND_LIST_TOUCH_ENDED = 75,
};
