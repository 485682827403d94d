/* Test filter: serves a request read from the file named by QX_ADOBE_PROBE.
   The file holds "key value" lines (see Setting); the filter asks for the
   rectangles, planes, rates and paddings it names, writes what it received
   (input and mask bytes) to the file named by "dump", and writes 255 - input
   into its output where both have the same shape, else the "fill" byte.
   With "tile n" it instead inverts the whole filter rectangle in strips of
   n rows, asking for abort and reporting progress as it goes. */
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "adobe_api.h"

/* Fills the host's filter record from settings in a text file and processes the buffers the host
   returns. The parameters selector loads S, the start selector asks for the first area, and a
   continue selector handles the buffers of the last request, then asks for the next strip or for
   nothing. S and Row are static, so they last from one selector to the next and serve one run at a
   time. The parameters selector has to come first, as the later ones only read S. */
typedef struct Setting {
    Rect16 in, out, mask;
    int inLo, inHi, outLo, outHi, inPre, inPost, outPre, outPost;
    int inRate, maskRate, inPad, outPad, dummy, fill, tile, handles, handleSize;
    char dump[MAX_PATH];
} Setting;

static Setting S;
static int Row; /* next strip's top in tile mode */

/* The defaults are set before the file is opened, so without the variable or the file the filter
   still has planes 0 to 2, rates of 1.0 in 16.16 fixed point and empty rectangles. */
static void ReadSetting(void) {
    char path[MAX_PATH], key[64], value[MAX_PATH];
    FILE* f;
    memset(&S, 0, sizeof S);
    S.inHi = S.outHi = 2;
    S.inRate = S.maskRate = 1 << 16;
    S.handleSize = 8;
    if (!GetEnvironmentVariableA("QX_ADOBE_PROBE", path, sizeof path)) return;
    f = fopen(path, "r");
    if (!f) return;
    /* The widths leave room for the closing zero in key and value. Reading ends at the first line
       that does not give both. */
    while (fscanf(f, "%63s %259[^\n]", key, value) == 2) {
        /* Zeroed for each line, so numbers a value leaves out count as 0, and a path given for
           dump does no harm here. */
        int a = 0, b = 0, c = 0, d = 0;
        sscanf(value, "%d %d %d %d", &a, &b, &c, &d);
        /* rectangles are "top left bottom right" */
#define RECT(name) if (!strcmp(key, #name)) { S.name.top = (int16_t)a; S.name.left = (int16_t)b; \
                       S.name.bottom = (int16_t)c; S.name.right = (int16_t)d; }
/* The field's name is also its key in the file, so a new number needs a field in Setting and an
   INT line below. */
#define INT(name) if (!strcmp(key, #name)) S.name = a;
        RECT(in) RECT(out) RECT(mask)
        INT(inLo) INT(inHi) INT(outLo) INT(outHi) INT(inPre) INT(inPost) INT(outPre) INT(outPost)
        INT(inRate) INT(maskRate) INT(inPad) INT(outPad) INT(dummy) INT(fill) INT(tile) INT(handles)
        INT(handleSize)
        if (!strcmp(key, "dump")) strcpy(S.dump, value);
    }
    fclose(f);
}

static void Ask(FilterRecord* r) {
    r->inRect = S.in;
    r->outRect = S.out;
    r->maskRect = S.mask;
    r->inLoPlane = (int16_t)S.inLo, r->inHiPlane = (int16_t)S.inHi;
    r->outLoPlane = (int16_t)S.outLo, r->outHiPlane = (int16_t)S.outHi;
    r->inPreDummyPlanes = (int16_t)S.inPre, r->inPostDummyPlanes = (int16_t)S.inPost;
    r->outPreDummyPlanes = (int16_t)S.outPre, r->outPostDummyPlanes = (int16_t)S.outPost;
    r->inputRate = S.inRate, r->maskRate = S.maskRate;
    r->inputPadding = (int16_t)S.inPad, r->outputPadding = (int16_t)S.outPad;
    r->dummyPlaneValue = (int16_t)S.dummy;
}

static void AskStrip(FilterRecord* r) {
    Rect16 strip = r->filterRect;
    strip.top = (int16_t)Row;
    /* The last strip is cut at the bottom edge: 10 rows with tile 4 give strips of 4, 4 and 2. */
    strip.bottom = (int16_t)(Row + S.tile < r->filterRect.bottom ? Row + S.tile : r->filterRect.bottom);
    /* Past the last row the request becomes an empty rectangle, which tells the host that the
       filter is done. */
    if (Row >= r->filterRect.bottom) memset(&strip, 0, sizeof strip);
    r->inRect = r->outRect = strip;
    memset(&r->maskRect, 0, sizeof r->maskRect);
    r->inLoPlane = r->outLoPlane = 0;
    r->inHiPlane = r->outHiPlane = 2;
}

static void Dump(FilterRecord* r, int handlesGot, int inShapeMatches) {
    FILE* f;
    int y, rows, bytes;
    if (!S.dump[0]) return;
    /* Binary mode keeps the pixel bytes as they are; in text mode each byte of value 10 would gain
       a carriage return. */
    f = fopen(S.dump, "wb");
    if (!f) return;
    fprintf(f, "handles %d\n", handlesGot);
    fprintf(f, "filterCase %d haveMask %d maxSpace %d planes %d\n", r->filterCase, r->haveMask, (int)r->maxSpace,
            r->planes);
    fprintf(f, "in %d %d %d %d\n", (int)r->inColumnBytes, (int)r->inRowBytes, r->inNonLayerPlanes, inShapeMatches);
    if (r->inData) {
        rows = r->inRect.bottom - r->inRect.top;
        bytes = (r->inRect.right - r->inRect.left) * r->inColumnBytes;
        /* Steps by the host's row size but writes only the rectangle's bytes, so row padding stays
           out of the dump. */
        for (y = 0; y < rows; ++y) fwrite((char*)r->inData + (intptr_t)y * r->inRowBytes, 1, bytes, f);
    }
    fprintf(f, "\nmask %d\n", (int)r->maskRowBytes);
    if (r->maskData) {
        rows = r->maskRect.bottom - r->maskRect.top;
        bytes = r->maskRect.right - r->maskRect.left;
        for (y = 0; y < rows; ++y) fwrite((char*)r->maskData + (intptr_t)y * r->maskRowBytes, 1, bytes, f);
    }
    fclose(f);
}

/* A nonzero sameShape promises input laid out like the output, since each input row is read over
   the output's width. An input byte of 200 then gives 55. */
static void WriteOut(FilterRecord* r, int sameShape) {
    int x, y, k;
    const int rows = r->outRect.bottom - r->outRect.top, cols = r->outRect.right - r->outRect.left;
    if (!r->outData) return;
    for (y = 0; y < rows; ++y) {
        uint8_t* o = (uint8_t*)r->outData + (intptr_t)y * r->outRowBytes;
        const uint8_t* i = sameShape ? (const uint8_t*)r->inData + (intptr_t)y * r->inRowBytes : NULL;
        for (x = 0; x < cols * r->outColumnBytes; ++x) o[x] = i ? (uint8_t)(255 - i[x]) : (uint8_t)S.fill;
    }
    (void)k;
}

__declspec(dllexport) void ProbeEntry(int16_t selector, FilterRecord* r, intptr_t* data, int16_t* result) {
    *result = noErr;
    switch (selector) {
    case filterSelectorParameters:
        ReadSetting();
        *data = 0;
        break;
    case filterSelectorPrepare:
        break;
    case filterSelectorStart: {
        /* Counts the handles newProc granted. The number travels in *data to the continue
           selector, where Dump reports it. */
        int got = 0, i;
        for (i = 0; i < S.handles; ++i)
            if (r->handleProcs->newProc(S.handleSize)) ++got;
        *data = got;
        if (S.tile > 0) {
            Row = r->filterRect.top;
            AskStrip(r);
        } else {
            Ask(r);
        }
        break;
    }
    case filterSelectorContinue:
        if (S.tile > 0) {
            /* Written before Row moves on, because the buffers still belong to the strip asked for
               last. Input and output match here, as AskStrip gives both the same rectangle and
               planes. */
            WriteOut(r, 1);
            Row += S.tile;
            if (r->abortProc()) {
                *result = userCanceledErr;
                break;
            }
            r->progressProc(Row - r->filterRect.top, r->filterRect.bottom - r->filterRect.top);
            AskStrip(r);
        } else {
            /* Compares sizes, not positions: input 0 0 4 4 and output 2 2 6 6 match if their
               column bytes are equal. */
            const int same = r->inData && r->outData && r->inColumnBytes == r->outColumnBytes &&
                             r->inRect.bottom - r->inRect.top == r->outRect.bottom - r->outRect.top &&
                             r->inRect.right - r->inRect.left == r->outRect.right - r->outRect.left;
            /* Dump and WriteOut take their row and column counts from the rectangles, so both must
               run before these are cleared. */
            Dump(r, (int)*data, same);
            WriteOut(r, same);
            memset(&r->inRect, 0, sizeof r->inRect);
            memset(&r->outRect, 0, sizeof r->outRect);
            memset(&r->maskRect, 0, sizeof r->maskRect);
        }
        break;
    default:
        break;
    }
}
