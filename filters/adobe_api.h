/*
 * Declares the binary contract between the host and a filter module. The module exports one entry
 * function, called with a selector and a record that both sides read and write: it carries picture
 * facts, callbacks and data pointers one way, and the rectangles and planes the filter wants the
 * other way. The callback suites are structs of function pointers behind a version and a count. In
 * C++ builds the checks at the end stop compilation if a changed field moves one of the pinned
 * offsets or sizes.
 */
#pragma once
// The parts of the published filter plug-in interface this host serves, in
// their 64-bit layout (natural alignment, pointers and handles 8 bytes).
// Plain C so that the test filters build against the same declarations.
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Sixteen bits hold all the result codes below, the lowest being -30900.
typedef int16_t OSErr;
typedef uint8_t Boolean;
// 65536 stands for 1.0 and 163840 for 2.5.
typedef int32_t Fixed;  // 16.16
typedef uint32_t OSType;
typedef void* Ptr;
// A pointer to a pointer, so a block can be moved by changing the inner pointer while its user
// keeps the same handle.
typedef Ptr* Handle;
// Opaque to the filter, which gets a usable address only from the lock callback.
typedef void* BufferID;

// Selectors of the entry point.
enum {
    // These numbers cross the module border as plain 16-bit values, so they must not be
    // renumbered.
    filterSelectorAbout = 0,
    filterSelectorParameters = 1,
    filterSelectorPrepare = 2,
    filterSelectorStart = 3,
    filterSelectorContinue = 4,
    filterSelectorFinish = 5
};

// Result codes.
enum {
    // Success is the only zero; the failures here are negative.
    noErr = 0,
    userCanceledErr = -128,
    memFullErr = -108,
    paramErr = -50,
    filterBadParameters = -30100,
    filterBadMode = -30101,
    errPlugInHostInsufficient = -30900
};

// Padding values with a meaning of their own.
enum { plugInWantsEdgeReplication = -1 };

enum { filterCaseFlatImageNoSelection = 1, filterCaseFlatImageWithSelection = 2 };
enum { plugInModeRGBColor = 3 };

// Colour spaces of the colour services.
enum { plugIncolorServicesChosenSpace = -1, plugIncolorServicesRGBSpace = 0, plugIncolorServicesCMYKSpace = 2,
       plugIncolorServicesGraySpace = 4 };
// The selector of a colour request, which also decides which member of the selectorParameter union
// has a meaning.
enum { plugIncolorServicesChooseColor = 0, plugIncolorServicesConvertColor = 1, plugIncolorServicesSamplePoint = 2,
       plugIncolorServicesGetSpecialColor = 3 };

typedef struct Point16 {
    int16_t v, h;
} Point16;

// The order is top, left, bottom, right, which matters for brace initialisers. Right and bottom
// are exclusive, so a width is right - left, and no edge can pass 32767.
typedef struct Rect16 {
    int16_t top, left, bottom, right;
} Rect16;

// The same order with 32-bit edges; the caches use it for their bounds.
typedef struct VRect {
    int32_t top, left, bottom, right;
} VRect;

typedef struct RGBColor16 {
    uint16_t red, green, blue;
} RGBColor16;

// An array type: inside the record it takes four bytes in place, but as a function parameter it
// would become a pointer.
typedef uint8_t FilterColor[4];

// Ten values of 4 bytes: in the record they run from 188 to 228, and four bytes of padding bring
// platformData to 232.
typedef struct PlugInMonitor {
    Fixed gamma, redX, redY, greenX, greenY, blueX, blueY, whiteX, whiteY, ambient;
} PlugInMonitor;

// This callback and the next two take no context argument, so the host has to find the current run
// from state of its own.
typedef Boolean (*TestAbortProc)(void);
typedef void (*ProgressProc)(int32_t done, int32_t total);
typedef OSErr (*AdvanceStateProc)(void);

// The fields before the address take 36 bytes, and four of padding put baseAddr at 40.
typedef struct PSPixelMap {
    int32_t version;
    VRect bounds;
    int32_t imageMode;
    int32_t rowBytes;
    int32_t colBytes;
    int32_t planeBytes;
    void* baseAddr;
} PSPixelMap;

typedef OSErr (*DisplayPixelsProc)(const PSPixelMap* source, const VRect* srcRect, int32_t dstRow, int32_t dstCol,
                                   void* platformContext);

// The two flags end at byte 12, and padding brings the first pointer to 16.
typedef struct ColorServicesInfo {
    int32_t infoSize;
    int16_t selector;
    int16_t sourceSpace;
    int16_t resultSpace;
    Boolean resultGamutInfoValid;
    Boolean resultInGamut;
    void* reservedSourceSpaceInfo;
    void* reservedResultSpaceInfo;
    // Four slots, as many as CMYK needs; RGB and gray use fewer.
    int16_t colorComponents[4];
    void* reserved;
    // The members share the same 8 bytes at offset 48, so reading one that does not fit the
    // selector gives a meaningless pointer or number.
    union {
        uint8_t* pickerPrompt;  // counted string: length byte, then the characters
        Point16* globalSamplePoint;
        int32_t specialColorID;
    } selectorParameter;
} ColorServicesInfo;

typedef OSErr (*ColorServicesProc)(ColorServicesInfo* info);

// The result is only a code; the new buffer's identifier comes back through the pointer.
typedef OSErr (*AllocateBufferProc)(int32_t size, BufferID* bufferID);
typedef Ptr (*LockBufferProc)(BufferID bufferID, Boolean moveHigh);
typedef void (*UnlockBufferProc)(BufferID bufferID);
typedef void (*FreeBufferProc)(BufferID bufferID);
typedef int32_t (*BufferSpaceProc)(void);

// Version and count take 4 bytes and padding 4 more, so the five pointers start at 8 and the
// struct ends at 48.
typedef struct BufferProcs {
    int16_t bufferProcsVersion;
    int16_t numBufferProcs;
    AllocateBufferProc allocateProc;
    LockBufferProc lockProc;
    UnlockBufferProc unlockProc;
    FreeBufferProc freeProc;
    BufferSpaceProc spaceProc;
} BufferProcs;

typedef Handle (*NewPIHandleProc)(int32_t size);
typedef void (*DisposePIHandleProc)(Handle h);
typedef int32_t (*GetPIHandleSizeProc)(Handle h);
typedef OSErr (*SetPIHandleSizeProc)(Handle h, int32_t newSize);
typedef Ptr (*LockPIHandleProc)(Handle h, Boolean moveHigh);
typedef void (*UnlockPIHandleProc)(Handle h);
typedef void (*RecoverSpaceProc)(int32_t size);

// Seven pointers after an 8-byte head make 64 bytes. Callers reach the functions by position, so
// their order is part of the contract.
typedef struct HandleProcs {
    int16_t handleProcsVersion;
    int16_t numHandleProcs;
    NewPIHandleProc newProc;
    DisposePIHandleProc disposeProc;
    GetPIHandleSizeProc getSizeProc;
    SetPIHandleSizeProc setSizeProc;
    LockPIHandleProc lockProc;
    UnlockPIHandleProc unlockProc;
    RecoverSpaceProc recoverSpaceProc;
} HandleProcs;

typedef struct PSImagePlane {
    void* data;
    Rect16 bounds;
    int32_t rowBytes;
    int32_t colBytes;
} PSImagePlane;

typedef OSErr (*PIResampleProc)(PSImagePlane* source, PSImagePlane* destination, Rect16* area, Fixed* coords,
                                int16_t method);

typedef struct ImageServicesProcs {
    int16_t imageServicesProcsVersion;
    int16_t numImageServicesProcs;
    PIResampleProc interpolate1DProc;
    PIResampleProc interpolate2DProc;
} ImageServicesProcs;

// A property comes back either as a number the size of a pointer or as a handle, hence the two
// output arguments.
typedef OSErr (*GetPropertyProc)(OSType signature, OSType key, int32_t index, intptr_t* simpleProperty,
                                 Handle* complexProperty);
typedef OSErr (*SetPropertyProc)(OSType signature, OSType key, int32_t index, intptr_t simpleProperty,
                                 Handle complexProperty);

typedef struct PropertyProcs {
    int16_t propertyProcsVersion;
    int16_t numPropertyProcs;
    GetPropertyProc getPropertyProc;
    SetPropertyProc setPropertyProc;
} PropertyProcs;

// Compiled into both the host and the filters, so inserting, reordering or resizing a field breaks
// modules already built. Fields follow natural alignment: serialNumber is followed by four padding
// bytes.
typedef struct FilterRecord {
    int32_t serialNumber;
    TestAbortProc abortProc;
    ProgressProc progressProc;
    Handle parameters;
    Point16 imageSize;
    int16_t planes;
    Rect16 filterRect;
    RGBColor16 background;
    RGBColor16 foreground;
    // AdvanceState holds each single buffer against this limit, not the sum of the three.
    int32_t maxSpace;
    int32_t bufferSpace;
    // Counted in samples of inputRate: at rate 2, a left edge of 10 means picture column 20. The
    // plane range below includes both ends.
    Rect16 inRect;
    int16_t inLoPlane;
    int16_t inHiPlane;
    // In picture pixels, as no rate applies to output. An empty rectangle has the pending output
    // written back at the next advance.
    Rect16 outRect;
    int16_t outLoPlane;
    int16_t outHiPlane;
    // Points at the first byte of the rectangle's top left pixel, leading dummy bytes included;
    // null when there is no buffer.
    void* inData;
    int32_t inRowBytes;
    void* outData;
    int32_t outRowBytes;
    Boolean isFloating;
    // When zero, the mask handed out is 255 over the whole filter rectangle.
    Boolean haveMask;
    Boolean autoMask;
    Rect16 maskRect;
    void* maskData;
    int32_t maskRowBytes;
    FilterColor backColor;
    FilterColor foreColor;
    OSType hostSig;
    void* hostProc;
    int16_t imageMode;
    Fixed imageHRes;
    Fixed imageVRes;
    Point16 floatCoord;
    Point16 wholeSize;
    PlugInMonitor monitor;
    void* platformData;
    BufferProcs* bufferProcs;
    void* resourceProcs;
    void* processEvent;
    DisplayPixelsProc displayPixels;
    HandleProcs* handleProcs;
    Boolean supportsDummyChannels;
    Boolean supportsAlternateLayouts;
    int16_t wantLayout;
    int16_t filterCase;
    int16_t dummyPlaneValue;
    void* premiereHook;
    // Called by the filter after it changes its rectangles or planes. The data pointers and step
    // sizes may differ afterwards, so they must be read again.
    AdvanceStateProc advanceState;
    Boolean supportsAbsolute;
    Boolean wantsAbsolute;
    GetPropertyProc getPropertyObsolete;
    Boolean cannotUndo;
    Boolean supportsPadding;
    // -1 repeats the edge pixels; for other values the low byte fills what lies outside the
    // picture.
    int16_t inputPadding;
    int16_t outputPadding;
    int16_t maskPadding;
    char samplingSupport;
    char reservedByte;
    // Only the whole part counts, and anything below 1.0 is taken as 1.
    Fixed inputRate;
    Fixed maskRate;
    ColorServicesProc colorServices;
    int16_t inLayerPlanes;
    int16_t inTransparencyMask;
    int16_t inLayerMasks;
    int16_t inInvertedLayerMasks;
    // Set by AdvanceState to the number of planes in the input buffer: planes 0 to 2 give 3, and
    // no buffer gives 0.
    int16_t inNonLayerPlanes;
    int16_t outLayerPlanes;
    int16_t outTransparencyMask;
    int16_t outLayerMasks;
    int16_t outInvertedLayerMasks;
    int16_t outNonLayerPlanes;
    int16_t absLayerPlanes;
    int16_t absTransparencyMask;
    int16_t absLayerMasks;
    int16_t absInvertedLayerMasks;
    int16_t absNonLayerPlanes;
    // Extra bytes before and after each pixel's planes: three planes with none before and one
    // after make a pixel 4 bytes wide.
    int16_t inPreDummyPlanes;
    int16_t inPostDummyPlanes;
    int16_t outPreDummyPlanes;
    int16_t outPostDummyPlanes;
    // The step from one pixel to the next, dummy bytes included; the plane step beside it is 1
    // while a buffer exists.
    int32_t inColumnBytes;
    int32_t inPlaneBytes;
    int32_t outColumnBytes;
    int32_t outPlaneBytes;
    ImageServicesProcs* imageServicesProcs;
    PropertyProcs* propertyProcs;
    int16_t inTileHeight, inTileWidth;
    Point16 inTileOrigin;
    int16_t absTileHeight, absTileWidth;
    Point16 absTileOrigin;
    int16_t outTileHeight, outTileWidth;
    Point16 outTileOrigin;
    int16_t maskTileHeight, maskTileWidth;
    Point16 maskTileOrigin;
    // Fields this host never fills: they stay zero.
    uint8_t unusedTail[256];
} FilterRecord;

// The entry point every filter exports: (selector, record, the filter's
// private data slot, result).
typedef void (*FilterEntryProc)(int16_t selector, FilterRecord* record, intptr_t* data, int16_t* result);

// The platform record platformData points at.
typedef struct PlatformData {
    // Held as an integer of pointer size, so this header does not need the Windows headers.
    intptr_t hwnd;
    uint8_t reserved[248];
} PlatformData;

#ifdef __cplusplus
}  // extern "C"

// The 64-bit layout, pinned.
static_assert(sizeof(Point16) == 4 && sizeof(Rect16) == 8 && sizeof(VRect) == 16 && sizeof(RGBColor16) == 6);
// The offsets are spread over the record, so a failing line shows roughly where a field moved: the
// fault lies between it and the last check that holds.
static_assert(offsetof(FilterRecord, abortProc) == 8);
static_assert(offsetof(FilterRecord, imageSize) == 32);
static_assert(offsetof(FilterRecord, filterRect) == 38);
static_assert(offsetof(FilterRecord, maxSpace) == 60);
static_assert(offsetof(FilterRecord, inRect) == 68);
static_assert(offsetof(FilterRecord, outRect) == 80);
static_assert(offsetof(FilterRecord, inData) == 96);
static_assert(offsetof(FilterRecord, outData) == 112);
static_assert(offsetof(FilterRecord, haveMask) == 125);
static_assert(offsetof(FilterRecord, maskRect) == 128);
static_assert(offsetof(FilterRecord, maskData) == 136);
static_assert(offsetof(FilterRecord, backColor) == 148);
static_assert(offsetof(FilterRecord, hostSig) == 156);
static_assert(offsetof(FilterRecord, imageMode) == 168);
static_assert(offsetof(FilterRecord, monitor) == 188);
static_assert(offsetof(FilterRecord, platformData) == 232);
static_assert(offsetof(FilterRecord, handleProcs) == 272);
static_assert(offsetof(FilterRecord, filterCase) == 284);
static_assert(offsetof(FilterRecord, advanceState) == 296);
static_assert(offsetof(FilterRecord, getPropertyObsolete) == 312);
// getPropertyObsolete ends at 320 and two one-byte flags follow, which gives 322.
static_assert(offsetof(FilterRecord, inputPadding) == 322);
static_assert(offsetof(FilterRecord, inputRate) == 332);
static_assert(offsetof(FilterRecord, colorServices) == 344);
static_assert(offsetof(FilterRecord, inNonLayerPlanes) == 360);
static_assert(offsetof(FilterRecord, outNonLayerPlanes) == 370);
static_assert(offsetof(FilterRecord, absNonLayerPlanes) == 380);
static_assert(offsetof(FilterRecord, inPreDummyPlanes) == 382);
static_assert(offsetof(FilterRecord, inColumnBytes) == 392);
static_assert(offsetof(FilterRecord, imageServicesProcs) == 408);
static_assert(offsetof(FilterRecord, propertyProcs) == 416);
// propertyProcs ends at 424, and four tile groups of 8 bytes each bring the tail to 456.
static_assert(offsetof(FilterRecord, unusedTail) == 456);
// 456 plus the 256 bytes of the tail; 712 is a multiple of 8, so no padding follows.
static_assert(sizeof(FilterRecord) == 712);
static_assert(offsetof(ColorServicesInfo, colorComponents) == 32);
static_assert(offsetof(ColorServicesInfo, selectorParameter) == 48 && sizeof(ColorServicesInfo) == 56);
static_assert(sizeof(PSImagePlane) == 24 && offsetof(PSImagePlane, rowBytes) == 16);
static_assert(offsetof(PSPixelMap, baseAddr) == 40);
static_assert(sizeof(PlatformData) == 256);
static_assert(offsetof(BufferProcs, allocateProc) == 8 && sizeof(BufferProcs) == 48);
static_assert(sizeof(HandleProcs) == 64 && sizeof(ImageServicesProcs) == 24 && sizeof(PropertyProcs) == 24);
#endif
