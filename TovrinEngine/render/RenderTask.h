#pragma once
// The codes of the renderer's task stream. A task is a 32-bit code followed by
// a fixed payload inside a 4096-byte batch (message 8 of the "Renderer"
// queue); every task starts on a 4-byte boundary and its payload fields are
// packed without alignment of their own. Pointers travel at the host's width
// (8 bytes on a 64-bit host): payload sizes are computed from the field types,
// never written down as numbers.
//
// Code 0 ends a batch; code 1 ends it and drains the resource creation queue.
// Codes of RENDERTASK_COUNT and above are invalid: the render thread logs
// them and abandons the rest of the batch, since it cannot know how far the
// unknown payload reaches.

#include <cstdint>

enum RenderTaskCode : uint32_t {
    RENDERTASK_END_BATCH = 0,
    RENDERTASK_END_BATCH_AND_DRAIN = 1,
    RENDERTASK_INITIALIZE_DEVICE = 2,
    RENDERTASK_RELEASE_DEVICE_RESOURCES = 3,
    RENDERTASK_CLOSE = 4,
    RENDERTASK_CHANGE_SCREEN_RESOLUTION = 5,
    RENDERTASK_SET_SECTOR_GRID = 6,
    RENDERTASK_SET_SECTOR_GRID_FLOOR = 7,
    RENDERTASK_REQUEST_SETTINGS_REFRESH = 8,
    RENDERTASK_SET_GAME_DELEGATE = 9,  // the game delegate's render hook (SceneRenderHook*, or null)
    RENDERTASK_PAUSE = 10,
    RENDERTASK_RESUME = 11,
    RENDERTASK_SET_UI_SCREEN = 12,
    RENDERTASK_BLACK_SCREEN = 13,
    RENDERTASK_INVALIDATE_STATE_STAMP = 14,
    RENDERTASK_SET_SCENE_INFO = 15,
    RENDERTASK_BEGIN_RENDER_TARGET = 16,
    RENDERTASK_END_RENDERING = 17,
    RENDERTASK_SET_FULL_SCREEN_EFFECT_FLAGS = 18,
    RENDERTASK_SET_RENDER_QUEUE_ENABLED = 19,
    RENDERTASK_SET_OUTLINE_PARAMS = 20,
    RENDERTASK_SET_UI_OUTLINE_PARAMS = 21,
    RENDERTASK_APPLY_FULL_SCREEN_EFFECTS = 22,
    RENDERTASK_BEGIN_UPSCALE = 23,
    RENDERTASK_SET_SHADOW_DEBUG = 24,
    RENDERTASK_CLEAR_OUTLINE_CELLS = 25,
    RENDERTASK_RENDER_OUTLINES = 26,
    RENDERTASK_UNUSED_27 = 27,
    RENDERTASK_SET_VIEWPORT = 28,
    RENDERTASK_SET_BRIGHTNESS = 29,
    RENDERTASK_SET_SCREEN_SCALE_X = 30,
    RENDERTASK_SET_SCREEN_SCALE_Y = 31,
    RENDERTASK_SET_CAMERA = 32,
    RENDERTASK_SET_UI_MATRICES = 33,
    RENDERTASK_SET_CAMERA_FACTOR = 34,
    RENDERTASK_SET_DEVICE_CLASS = 35,
    RENDERTASK_SET_RENDER_STATE_BYTE = 36,
    RENDERTASK_CLEAR = 37,
    RENDERTASK_SET_OVERLAY_BYTE = 38,
    RENDERTASK_END_FRAME = 39,
    RENDERTASK_SLEEP = 40,
    RENDERTASK_BEGIN_FRAME = 41,
    RENDERTASK_UNUSED_42 = 42,
    RENDERTASK_MEMORY_BARRIER = 43,
    RENDERTASK_UNUSED_44 = 44,
    RENDERTASK_DRAW_TEXT = 45,
    RENDERTASK_SUBMIT_LIGHT = 46,
    RENDERTASK_OBJECT_COMMAND = 47,
    RENDERTASK_BEGIN_SCENE = 48,
    RENDERTASK_RENDER_SCENE = 49,
    RENDERTASK_RELEASE_OBJECT = 50,
    RENDERTASK_RUN_JOB = 51,
    RENDERTASK_FINISH_GPU = 52,
    RENDERTASK_UNUSED_53 = 53,
    RENDERTASK_DRAW_DEBUG_BOX = 54,
    RENDERTASK_DRAW_DEBUG_SOLID_BOX = 55,
    RENDERTASK_DRAW_DEBUG_SPHERE = 56,
    RENDERTASK_DRAW_DEBUG_POINT_LIGHT = 57,
    RENDERTASK_DRAW_DEBUG_SPOT_LIGHT = 58,
    RENDERTASK_DRAW_DEBUG_TUBE_LIGHT = 59,
    RENDERTASK_DRAW_DEBUG_DIRECTIONAL_LIGHT = 60,
    RENDERTASK_DRAW_DEBUG_MARKER = 61,
    RENDERTASK_DRAW_DEBUG_62 = 62,
    RENDERTASK_DRAW_DEBUG_FLAG = 63,
    RENDERTASK_DRAW_INSTANCED_MESH = 64,
    RENDERTASK_DRAW_INSTANCED_MESH_BONES = 65,
    RENDERTASK_DRAW_MESH_WIREFRAME = 66,
    RENDERTASK_DRAW_MESH_WIREFRAME_BONES = 67,
    RENDERTASK_DRAW_PARTICLE_EMITTER = 68,
    RENDERTASK_SUBMIT_RENDER_OBJECT = 69,
    RENDERTASK_COUNT = 70,
};

// Sizes of the task stream.
constexpr uint32_t kRenderBatchMessage = 8;   // queue message id of a batch
constexpr uint32_t kRenderBatchBytes = 4096;  // one reservation
constexpr uint32_t kRenderTaskWordBytes = 4;
// A task and its payload must fit one batch with the code word and the terminator.
constexpr uint32_t kRenderTaskMaxPayload = kRenderBatchBytes - 2 * kRenderTaskWordBytes;
constexpr uint32_t kPointerBytes = uint32_t(sizeof(void*));
constexpr uint32_t kMatrixBytes = 64;
constexpr uint32_t kVectorBytes = 16;
constexpr uint32_t kBoxBytes = 32;
constexpr uint32_t kOutlineParamsBytes = 40;
// Extra bytes an array aligned to 16 in the ring costs (padding + the skip after it).
constexpr uint32_t kRenderTaskArrayAlignBytes = 16;

// Object command header (RENDERTASK_OBJECT_COMMAND) and queued-call header: handler pointer,
// u32 adjustment (always 0), u32 command or argument, object pointer.
constexpr uint32_t kRenderCommandHeaderBytes = 2 * kPointerBytes + 8;
