/* Test filter: on the continue selector it leaves the floating-point control
   state unmasked and odd, writes its output, then writes through a null
   pointer. */
#include <windows.h>
#include <string.h>

#include "adobe_api.h"

__declspec(dllexport) void FaultEntry(int16_t selector, FilterRecord* r, intptr_t* data, int16_t* result) {
    *result = noErr;
    if (selector == filterSelectorStart) {
        r->inRect = r->outRect = r->filterRect;
        r->inHiPlane = r->outHiPlane = 2;
    } else if (selector == filterSelectorContinue) {
        unsigned short cw = 0x0C60; /* round toward zero, exceptions unmasked but precision */
        unsigned int csr = 0x6000;
        if (r->outData) memset(r->outData, 0x5A, (size_t)r->outRowBytes);
        __asm__ volatile("fldcw %0" : : "m"(cw));
        __asm__ volatile("ldmxcsr %0" : : "m"(csr));
        {
            volatile int* volatile nowhere = NULL;
            *nowhere = 1;
        }
    }
}
