/* Test component: writes through a null pointer when asked to process or
   told about a click; the other calls are logged and return. */
#include "../comp_common/comp_log_impl.h"

__declspec(dllexport) const char* QXCGETDESC(void) {
    return "Ver=2.0\rName=Faulting Test\rOpt=PW\rPar1=S,Level,0,10,5\r";
}

__declspec(dllexport) void QXCPROCESS(void* data, int32_t code) {
    LogCall(data, code);
    if (code == QXC_PROCESS || code == QXC_CLICK) {
        volatile int* volatile nowhere = 0;
        *nowhere = code;
    }
}
