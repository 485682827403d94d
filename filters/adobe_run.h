#pragma once
// Running one filter plug-in over a picture, and the host's callbacks. The
// record and the state of a run exist once for the whole program; everything
// runs on the user-interface thread.
#include <windows.h>

#include <array>
#include <cstdint>
#include <string>

#include "adobe_advance.h"
#include "adobe_api.h"
#include "buffer.h"
#include "exception.h"

// A filter plug-in faulted inside its own code; raised by RunFilterPlugIn
// after its clean-up.
class EFilterPlugInFault : public Exception {
public:
    EFilterPlugInFault(const std::string& message, uint32_t code) : Exception(message), code(code) {}
    uint32_t code;
};

using FilterAbortProc = bool (*)();
using FilterProgressProc = void (*)(int32_t done, int32_t total);
using FilterPickColorProc = uint32_t (*)(uint32_t colour, const char* caption);

// The handles the handle suite gives out: slot addresses, so dereferencing a
// handle yields its memory pointer.
struct PSHandle {
    void* memory = nullptr;
    int32_t size = 0;
};

class HandleTable {
public:
    static constexpr int Slots = 1024;
    HandleTable() = default;
    ~HandleTable();
    HandleTable(const HandleTable&) = delete;
    HandleTable& operator=(const HandleTable&) = delete;

    // The lowest free slot with a block of `size` bytes; null when every slot
    // is taken, the size is negative or the block cannot be had.
    Handle New(int32_t size);
    void Dispose(Handle h);
    int32_t Size(Handle h) const;
    // Resizes keeping the contents; false for a null handle or no memory.
    bool Resize(Handle h, int32_t size);
    // The slot behind a handle this table gave out, else null.
    PSHandle* SlotOf(Handle h);
    const PSHandle* SlotOf(Handle h) const;
    int Used() const;

private:
    std::array<PSHandle, Slots> slots_{};
};

// The state of the run (one for the whole program).
struct AdobeHostState {
    FilterRecord record{};
    PlatformData platform{};
    AdobePixels source;
    AdobePixels dest;
    uint32_t tagMask = 0;
    FilterAbortProc abortProc = nullptr;
    FilterProgressProc progressProc = nullptr;
    FilterPickColorProc pickColor = nullptr;
    AdobeCaches caches;
    HandleTable* handles = nullptr;
    BITMAPINFOHEADER dibHeader{};
};
extern AdobeHostState AdobeHost;

// Fills AdobeHost.record for a run over `source` (zeroed first).
void FillFilterRecord(const Buffer& source, HWND parent, uint32_t background, uint32_t foreground,
                      const Rect& area, uint32_t tagMask);

// Runs the filter named by `reference` ("module path#entry point") over
// `source`, writing into `destination` (same size, a copy of the source).
// 0: done; 1: the user cancelled in the filter; -1: any other failure. A
// fault inside the filter raises EFilterPlugInFault after the clean-up.
int RunFilterPlugIn(Buffer& source, Buffer& destination, const std::string& reference, FilterAbortProc abort,
                    FilterProgressProc progress, HWND parent, uint32_t background, uint32_t foreground,
                    FilterPickColorProc pickColor, const Rect& area, uint32_t tagMask);

// The host's callbacks in the record (C functions: nothing is thrown out of
// them).
extern "C" {
OSErr HostAdvanceState();
Boolean HostTestAbortProc();
void HostUpdateProgressProc(int32_t done, int32_t total);
OSErr HostDisplayPixels(const PSPixelMap* source, const VRect* srcRect, int32_t dstRow, int32_t dstCol,
                        void* platformContext);
OSErr HostColorServices(ColorServicesInfo* info);
OSErr HostInterpolate1D(PSImagePlane* source, PSImagePlane* destination, Rect16* area, Fixed* coords,
                        int16_t method);
OSErr HostInterpolate2D(PSImagePlane* source, PSImagePlane* destination, Rect16* area, Fixed* coords,
                        int16_t method);
OSErr HostGetProperty(OSType signature, OSType key, int32_t index, intptr_t* simpleProperty,
                      Handle* complexProperty);
OSErr HostSetProperty(OSType signature, OSType key, int32_t index, intptr_t simpleProperty, Handle complexProperty);
}

// The suites the record points at.
extern BufferProcs HostBufferProcs;
extern HandleProcs HostHandleProcs;
extern ImageServicesProcs HostImageServicesProcs;
extern PropertyProcs HostPropertyProcs;

// The menu command on the active image: backup, progress, undo entry (named
// `name`), the run, the result copied into the document that was active at
// the start. Returns the run's result; a fault is raised again after the
// command has cleaned up.
int RunAdobeFilterCommand(const std::string& reference, const std::string& name);

// The program's own abort, progress and colour picker (the active image
// window's Cancel button and bar, the colour dialog).
bool HostTestAbort();
void HostUpdateProgress(int32_t done, int32_t total);
uint32_t HostPickColor(uint32_t colour, const char* caption);
