/* The call log the test components keep and export, so a test that holds
   its own reference to a component's module can see what the host sent. */
#ifndef COMP_TEST_LOG_H
#define COMP_TEST_LOG_H

#include "../../../../filters/plugins/qxc_api.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { COMP_LOG_ENTRIES = 64 };

typedef struct CompLogEntry {
    int32_t code;
    CompHost host;                    /* QXC_START, QXC_PROCESS */
    CompImage images[8];              /* the first open-image records then */
    uint8_t params[QXC_PARAM_BLOCK];  /* QXC_PARAMS */
    int32_t button;                   /* QXC_BUTTON */
    CompClick click;                  /* QXC_CLICK */
} CompLogEntry;

typedef struct CompLog {
    int32_t count;                    /* calls so far; entry i is at i % COMP_LOG_ENTRIES */
    CompLogEntry entries[COMP_LOG_ENTRIES];
} CompLog;

/* Exported by the logging components as "CompTestLog". */
typedef CompLog* (*CompTestLogFn)(void);

#ifdef __cplusplus
}
#endif

#endif
