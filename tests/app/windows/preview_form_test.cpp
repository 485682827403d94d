/*
 * Checks the preview in two layers: first the arithmetic that fits a picture to a screen, then the
 * real window, opened through the main form's menu item. The window tests look the preview up by
 * name, compare SuspendCount with its value before opening, and pump messages until the lookup
 * finds nothing. That last step matters because closing is only complete once the form is gone and
 * the tool count is restored.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <string>

#include "app/main_form_fixture.h"
#include "menu.h"
#include "screen.h"
#include "tool_manager/tool_base.h"
#include "ui/pump.h"
#include "view/view_control.h"
#include "windows/image_forms.h"
#include "windows/preview_form.h"

namespace {

TEST(PreviewFit, ScaledToFitTheScreenAndNeverEnlarged) {
    struct Case {
        // The zoom is in ten-thousandths: 1280 / 2560 gives 5000. A height of 100 then becomes 50,
        // and centring gives a top of (1024 - 50) / 2 = 487.
        int screenW, screenH, w, h, zoom;
        RECT bounds;
    } cases[] = {
        {1024, 768, 500, 300, 10000, {262, 234, 762, 534}},
        {1024, 768, 3200, 2400, 3200, {0, 0, 1024, 768}},
        {1280, 1024, 2560, 100, 5000, {0, 487, 1280, 537}},
        {1280, 1024, 1, 1, 10000, {639, 511, 640, 512}},
        {1280, 1024, 100000, 1, 128, {0, 511, 1280, 512}},  // the height is at least one pixel
        {1024, 768, 1024, 768, 10000, {0, 0, 1024, 768}},
    };
    for (const Case& c : cases) {
        const PreviewFit fit = FitPreview(c.screenW, c.screenH, c.w, c.h);
        const std::string what = std::to_string(c.w) + " x " + std::to_string(c.h);
        EXPECT_EQ(fit.zoom, c.zoom) << what;
        EXPECT_EQ(fit.bounds.left, c.bounds.left) << what;
        EXPECT_EQ(fit.bounds.top, c.bounds.top) << what;
        EXPECT_EQ(fit.bounds.right, c.bounds.right) << what;
        EXPECT_EQ(fit.bounds.bottom, c.bounds.bottom) << what;
    }
}

class PreviewWindow : public MainFormTest {
protected:
    // Looks the form up afresh on each call, so a waiting test never has to touch a pointer to a
    // form that may have been freed.
    TPreviewForm* Shown() { return Application->Find<TPreviewForm>("PreviewForm"); }
    // Window > Preview over a picture of the size.
    TPreviewForm* Preview(int w, int h) {
        NewImageWindow(w, h, "");
        auto* item = form->Find<TMenuItem>("Preview1");
        // An ASSERT cannot be used in a function that returns a value, so the failure is only
        // recorded here and the next line guards the call itself.
        EXPECT_TRUE(item && item->OnClick && item->Enabled());
        if (item && item->OnClick) item->OnClick(item);
        return Shown();
    }
};

TEST_F(PreviewWindow, ShowsTheActivePictureCentredOnTheWholeScreen) {
    // Read before the preview opens, as opening it lowers the count by one.
    const int suspended = SuspendCount;
    TPreviewForm* preview = Preview(500, 300);
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(preview->Visible());
    EXPECT_EQ(preview->BorderStyle(), bsNone);
    EXPECT_EQ(preview->Color(), clBlack);
    EXPECT_EQ(preview->Left(), 0);
    EXPECT_EQ(preview->Width(), Screen->Width());
    EXPECT_EQ(preview->Height(), Screen->Height());
    // The preview shows the active image's own buffer, not a copy of it.
    EXPECT_EQ(preview->Buffer1->buffer, static_cast<Buffer*>(ActiveImage));
    EXPECT_EQ(preview->Buffer1->Zoom(), 1) << "never enlarged";
    EXPECT_EQ(preview->Buffer1->Left(), (Screen->Width() - 500) / 2);
    EXPECT_EQ(preview->Buffer1->Top(), (Screen->Height() - 300) / 2);
    EXPECT_EQ(preview->Buffer1->Width(), 500);
    EXPECT_EQ(SuspendCount, suspended - 1) << "the tool rests while the preview shows";
    EXPECT_EQ(CurrentTool, &IdleTool);
    preview->Close();
    // From here on the preview pointer may dangle; only the lookup by name is used.
    EXPECT_TRUE(PumpUntil([&] { return Shown() == nullptr; }));
    EXPECT_EQ(SuspendCount, suspended);
}

TEST_F(PreviewWindow, AnyKeyClickOrOtherWindowEndsIt) {
    // Posted input waits in the queue until PumpUntil runs, whereas SetActiveWindow acts at once.
    // Point (2, 2) lies within the 64 x 48 picture, and (1, 1) of the form in the margin around
    // it.
    struct Case {
        const char* what;
        std::function<void(TPreviewForm*)> act;
    } cases[] = {
        {"a key", [](TPreviewForm* p) { PostMessageW(p->Handle(), WM_KEYDOWN, 'A', 0); }},
        {"a click on the picture",
         [](TPreviewForm* p) { PostMessageW(p->Buffer1->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2)); }},
        {"a click beside it",
         [](TPreviewForm* p) { PostMessageW(p->Handle(), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(1, 1)); }},
        {"another window", [this](TPreviewForm*) { SetActiveWindow(form->Handle()); }},
    };
    for (const Case& c : cases) {
        // Taken anew in each round, so a count left unbalanced by one way of closing is reported
        // under that case.
        const int suspended = SuspendCount;
        TPreviewForm* preview = Preview(64, 48);
        ASSERT_NE(preview, nullptr) << c.what;
        c.act(preview);
        EXPECT_TRUE(PumpUntil([&] { return Shown() == nullptr; })) << c.what << " closes and frees it";
        EXPECT_EQ(SuspendCount, suspended) << c.what;
    }
}

TEST_F(PreviewWindow, NothingToShowWithoutAPicture) {
    CloseAllImageWindows();
    auto* item = form->Find<TMenuItem>("Preview1");
    ASSERT_TRUE(item && item->OnClick);
    // The handler is called directly, whatever the item's enabled state, so it must itself cope
    // with there being no picture.
    item->OnClick(item);
    EXPECT_EQ(Shown(), nullptr);
}

}  // namespace
