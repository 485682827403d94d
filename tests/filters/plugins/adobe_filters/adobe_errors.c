/* Test filter: returns the error QX_ADOBE_ERROR names ("selector result")
   from that selector and appends every selector it is sent to the file
   QX_ADOBE_LOG names, one digit each. Otherwise it asks for one row of
   input and output once. */
#include <windows.h>
#include <stdio.h>
#include <string.h>

#include "adobe_api.h"

__declspec(dllexport) void ErrorEntry(int16_t selector, FilterRecord* r, intptr_t* data, int16_t* result) {
    char text[64], path[MAX_PATH];
    int failSelector = -1, failResult = 0;
    FILE* log;
    if (GetEnvironmentVariableA("QX_ADOBE_ERROR", text, sizeof text)) sscanf(text, "%d %d", &failSelector, &failResult);
    if (GetEnvironmentVariableA("QX_ADOBE_LOG", path, sizeof path) && (log = fopen(path, "a")) != NULL) {
        fprintf(log, "%d", selector);
        fclose(log);
    }
    *result = noErr;
    if (selector == filterSelectorStart) {
        r->inRect.top = r->outRect.top = r->filterRect.top;
        r->inRect.left = r->outRect.left = r->filterRect.left;
        r->inRect.bottom = r->outRect.bottom = (int16_t)(r->filterRect.top + 1);
        r->inRect.right = r->outRect.right = r->filterRect.right;
        r->inHiPlane = r->outHiPlane = 2;
    } else if (selector == filterSelectorContinue) {
        memset(&r->inRect, 0, sizeof r->inRect);
        memset(&r->outRect, 0, sizeof r->outRect);
        if (r->outData) memset(r->outData, 0, (size_t)r->outRowBytes);
    }
    if (selector == failSelector) *result = (int16_t)failResult;
    (void)data;
}
