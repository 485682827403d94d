/* Components for the scan's tests: each build picks one description and
   one way of handing it over (SCAN_VARIANT). They do no work when called. */
#include <stdint.h>

#define QXC_EXPORT __declspec(dllexport)

#if SCAN_VARIANT == 1
/* The description as data, with an icon. */
#define DESC "Ver=2\rName=Invert Test\rCopyright=nobody\rIcon=SCANICON\rPar1=I2,Radius,1,100,10\r"
#elif SCAN_VARIANT == 2
/* The description from a function, with the same icon. */
#define DESC_BY_FUNCTION
#define DESC "Ver=2.00\rName=Soft Blur\rIcon=SCANICON\rOpt=PW\r"
#elif SCAN_VARIANT == 3
/* Too old a version. */
#define DESC "Ver=1.5\rName=Old Effect\r"
#elif SCAN_VARIANT == 4
/* Nothing to call. */
#define NO_PROCESS
#define DESC "Ver=2\rName=No Entry\r"
#elif SCAN_VARIANT == 5
/* A plain one without icon, copied under many names by the tests. */
#define DESC_BY_FUNCTION
#define DESC "Ver=2\rName=Plain\rPar1=C,Keep,1\r"
#elif SCAN_VARIANT == 6
/* A description getter that faults. */
#define FAULTING_GETTER
#elif SCAN_VARIANT == 7
/* A description pointer into nowhere. */
#define DESC_POINTER ((const char*)16)
#elif SCAN_VARIANT == 8
/* A good description behind start-up code that faults while it loads. */
#define FAULTING_START
#define DESC "Ver=2\rName=Crashing Start\r"
#else
#error unknown SCAN_VARIANT
#endif

#if defined(FAULTING_START)
#include <windows.h>
BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved) {
    (void)module;
    (void)reserved;
    if (reason == DLL_PROCESS_ATTACH) {
        volatile int* nowhere = 0;
        *nowhere = 1;
    }
    return TRUE;
}
#endif

#if defined(FAULTING_GETTER)
QXC_EXPORT const char* QXCGETDESC(void) {
    volatile const char* const* nowhere = 0;
    return (const char*)*nowhere;
}
#elif defined(DESC_POINTER)
QXC_EXPORT const char* QXCDESC = DESC_POINTER;
#elif defined(DESC_BY_FUNCTION)
QXC_EXPORT const char* QXCGETDESC(void) { return DESC; }
#else
QXC_EXPORT const char* QXCDESC = DESC;
#endif

#ifndef NO_PROCESS
QXC_EXPORT void QXCPROCESS(void* data, int32_t code) {
    (void)data;
    (void)code;
}
#endif
