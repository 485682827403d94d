// The dialogs whose previews show a run over the visible part of the
// picture: when that part moves, each runs again on its next preview.
#include "windows/image_forms.h"

#include "comp_tools.h"
#include "custom_filter.h"
#include "ff_filter.h"

void ImageWindowHost::MarkPreviewsStale() {
    ForceNextCompRun();
    FFFilterTool.FFactPreviewDone = 0;
    CustomFilterTool.CFilterPreviewDone = 0;
}
