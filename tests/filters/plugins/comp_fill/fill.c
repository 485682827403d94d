/* Test component without parameters: fills the host's area with the
   drawing colour (tag bytes kept) and logs every call. */
#include "../comp_common/comp_log_impl.h"

__declspec(dllexport) const char* QXCDESC = "Ver=2.0\rName=Fill Test\r";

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
            *p = (*p & 0xFF000000u) | (host->drawColor & 0x00FFFFFFu);
        }
}
