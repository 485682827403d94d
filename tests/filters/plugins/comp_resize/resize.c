/* Test component: on a process call it asks the host to resize the image to
   the size of its two parameters, then reads the host record again and writes
   every pixel of the new destination (x + y * 256 in the colour bits). */
#include <windows.h>

#include "../comp_common/comp_log_impl.h"

__declspec(dllexport) const char* QXCDESC =
    "Ver=2.0\rName=Resize Test\rPar1=I,Width,1,2000,40\rPar2=I,Height,1,2000,30\r";

static int32_t newWidth = 40, newHeight = 30;

__declspec(dllexport) void QXCPROCESS(void* data, int32_t code) {
    LogCall(data, code);
    if (code == QXC_PARAMS && data) {
        memcpy(&newWidth, (const uint8_t*)data, 4);
        memcpy(&newHeight, (const uint8_t*)data + 4, 4);
        return;
    }
    if (code != QXC_PROCESS || !data) return;
    volatile CompHost* host = (volatile CompHost*)data;
    SendMessageA((HWND)host->mainWindow, QXCM_RESIZE, (WPARAM)(newWidth & 0xFFFF), (LPARAM)newHeight);
    uint32_t* dest = host->dest;
    int32_t width = host->width, height = host->height;
    if (!dest) return;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) dest[(size_t)y * (size_t)width + (size_t)x] = (uint32_t)(x + y * 256);
}
