/* Test component: inverts the colours of the host's area (the tag byte kept,
   only selected pixels when the host asks so) and logs every call. */
#include "../comp_common/comp_log_impl.h"

/* QXCPROCESS logs a call first, then hands process calls that carry data to Invert, which reads
   the host's source and writes its dest. The parameters described here reach the log but do not
   change the result. */
__declspec(dllexport) const char* QXCDESC =
    "Ver=2.0\r"
    "Name=Invert Test\r"
    "Copyright=Quillix tests\r"
    "Opt=PW\r"
    "Par1=I,Amount,0,100,50\r"
    "Par2=F,Gamma,2,0.1,0,10,1.5\r"
    "Par3=G,Other image,1\r"
    "Par4=C,Keep tags,1\r"
    "Par5=B,Reset\r"
    "Par6=S,Strength,0,255,128\r"
    "Par7=L,Mode,3,Fast,Fine,Best,2\r"
    "Par8=G,Mask image,2\r";

static int Clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

static void Invert(const CompHost* host) {
    if (!host->source || !host->dest || host->width <= 0 || host->height <= 0) return;
    /* The edges are inclusive, so the last valid column is width - 1: with width 10, left -3 and
       right 12 become 0 and 9. */
    int left = Clamp(host->left, 0, host->width - 1), right = Clamp(host->right, 0, host->width - 1);
    int top = Clamp(host->top, 0, host->height - 1), bottom = Clamp(host->bottom, 0, host->height - 1);
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x) {
            size_t i = (size_t)y * (size_t)host->width + (size_t)x;
            uint32_t s = host->source[i];
            /* A skipped pixel leaves dest as it was. */
            if (host->selectionOnly && !(s & 0x4000000u)) continue;
            /* A source of 0xFF102030 gives 0xFFEFDFCF. */
            host->dest[i] = (s & 0xFF000000u) | (~s & 0x00FFFFFFu);
        }
}

__declspec(dllexport) void QXCPROCESS(void* data, int32_t code) {
    LogCall(data, code);
    if (code == QXC_PROCESS && data) Invert((const CompHost*)data);
}
