#pragma once
// Interface between the program and a plug-in component (a ".qxc" DLL).
// This header is for component writers as well as for the host: plain C,
// 64-bit Windows only. A component exports
//
//   void QXCPROCESS(void* data, int32_t code);   -- x64 convention: RCX, EDX
//
// and either the data export "QXCDESC" (a const char* to its description) or
// the function "QXCGETDESC" (no arguments, returns that const char*).
// The layouts below are fixed: a component built against them keeps working.
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Command codes passed to QXCPROCESS, and what its pointer points at.
enum {
    QXC_START = 4493,   // CompHost*: the component was chosen
    QXC_PARAMS = 4494,  // uint8_t[QXC_PARAM_BLOCK]: the packed parameter values
    QXC_BUTTON = 4495,  // int32_t*: the number (1..12) of the push button pressed
    QXC_PROCESS = 4496, // CompHost*: write the result for the host's area
    QXC_END = 4497,     // null: the component is about to be unloaded
    QXC_CLICK = 4498    // CompClick*: a mouse click on the picture or preview
};

// Messages a component sends (or posts) to CompHost.mainWindow.
enum {
    QXCM_PREVIEW = 5493,        // press the dialog's Preview (or stop a run)
    QXCM_OK = 5494,             // press OK
    QXCM_CANCEL = 5495,         // press Cancel
    QXCM_RESIZE = 5496,         // wParam low 16 bits width, lParam height
    QXCM_SET_PARAM = 5497,      // wParam: parameter 1..12 | sub-code << 16; lParam: value
    QXCM_PROGRESS = 5498,       // wParam low 16 bits position; SEND it: result 1 = cancelled
    QXCM_PROGRESS_MAX = 5499,   // wParam low 16 bits: the progress maximum
    QXCM_PREVIEW_ON = 5500,     // instant preview updates on
    QXCM_PREVIEW_OFF = 5501     // instant preview updates off
};

// Sub-codes of QXCM_SET_PARAM (what each kind accepts is the host's table).
enum {
    QXCS_VALUE = 0,
    QXCS_CAPTION = 1,   // lParam: const char*
    QXCS_MIN = 2,
    QXCS_MAX = 3,
    QXCS_STEP = 4,      // increment, or a slider's large change
    QXCS_DECIMALS = 5,
    QXCS_VISIBLE = 6,
    QXCS_ENABLED = 7
};

enum { QXC_PARAM_VALUES = 96, QXC_PARAM_BLOCK = 97 };

// One open image window: its pixels (0xTTRRGGBB, rows top-down, no padding).
typedef struct CompImage {
    uint32_t* pixels;
    int32_t width;
    int32_t height;
} CompImage;

// The host record passed with QXC_START and QXC_PROCESS.
typedef struct CompHost {
    void* mainWindow;          // HWND the messages go to
    const uint32_t* source;    // picture to read
    uint32_t* dest;            // picture to write, same size
    int32_t width, height;
    int32_t left, top, right, bottom;  // area to process, inclusive
    int32_t selectionOnly;     // 1: change only pixels with tag bit 26 (0x4000000)
    int32_t progress;          // 1: send QXCM_PROGRESS while processing
    uint32_t drawColor;        // 0x00RRGGBB
    uint32_t backColor;        // 0x00RRGGBB
    const int32_t* cosTable;   // 1024 entries, 512 cos(2 pi k / 1024)
    const int32_t* sinTable;   // 256 entries, 512 sin(pi k / 512)
    const int32_t* tanTable;   // 1024 entries, ~1024 tan(pi k / 512)
    const CompImage* images;   // one record per open image window, in window order
    int32_t activeWindow;      // 1-based
    int32_t paletteCount;
    const uint32_t* palette;   // 256 colours 0x00RRGGBB
    int32_t preview;           // 1: source and dest are a scaled-down copy
    int32_t reserved;
} CompHost;

// The record passed with QXC_CLICK.
typedef struct CompClick {
    int32_t x, y;              // 0..65535 across the picture clicked
    int32_t width, height;     // that picture's size
    int32_t rightButton;       // 1 for the right button
    int32_t onPreview;         // 0 on the image, 1 on the dialog's instant preview
} CompClick;

typedef void (*QxcProcessFn)(void* data, int32_t code);
typedef const char* (*QxcGetDescFn)(void);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
static_assert(sizeof(void*) == 8, "components are 64-bit");
static_assert(sizeof(CompImage) == 16);
static_assert(offsetof(CompHost, source) == 8 && offsetof(CompHost, dest) == 16);
static_assert(offsetof(CompHost, width) == 24 && offsetof(CompHost, bottom) == 44);
static_assert(offsetof(CompHost, selectionOnly) == 48 && offsetof(CompHost, backColor) == 60);
static_assert(offsetof(CompHost, cosTable) == 64 && offsetof(CompHost, images) == 88);
static_assert(offsetof(CompHost, activeWindow) == 96 && offsetof(CompHost, palette) == 104);
static_assert(offsetof(CompHost, preview) == 112 && sizeof(CompHost) == 120);
static_assert(sizeof(CompClick) == 24);
#endif
