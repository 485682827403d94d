/* Test component with a tool-panel icon: as a brush it fills the stamped
   area with the background colour. */
#include "../comp_common/comp_log_impl.h"

__declspec(dllexport) const char* QXCDESC = "Ver=2.0\rName=Icon Brush Test\rIcon=BRUSHBMP\rPar1=C,Soft,0\r";

__declspec(dllexport) void QXCPROCESS(void* data, int32_t code) {
    LogCall(data, code);
    if (code != QXC_PROCESS || !data) return;
    const CompHost* host = (const CompHost*)data;
    if (!host->dest || host->left < 0 || host->top < 0 || host->right >= host->width ||
        host->bottom >= host->height)
        return;
    for (int y = host->top; y <= host->bottom; ++y)
        for (int x = host->left; x <= host->right; ++x) {
            uint32_t* p = &host->dest[(size_t)y * (size_t)host->width + (size_t)x];
            if (host->selectionOnly && !(*p & 0x4000000u)) continue;
            *p = (*p & 0xFF000000u) | (host->backColor & 0x00FFFFFFu);
        }
}
