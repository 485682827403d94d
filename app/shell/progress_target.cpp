#include "windows/image_form.h"
#include "windows/image_forms.h"
#include "shell/progress.h"

// Progress shows on the active image window's status bar.
ProgressTarget ActiveProgressTarget() {
    TImageForm* form = ActiveImageForm;
    if (!form) return {};
    return {form->StatusBar, form->ProgressBar, form->CancelProgressBtn, form->ShowBuf};
}
