/*
 * Drives the dialog for a new image through the running application: its limits, both ways out of
 * it, its place on the screen and the windows it leads to. Where a command opens the dialog
 * modally, a DuringModal look is set up first, because the command does not return until the
 * dialog closes; the look finds the dialog as the active form and types, moves or cancels there.
 * The size goes from the spin edits to form->NewWidth and form->NewHeight and on to the new image.
 * Those two, like NewLeft and NewTop, outlive a single dialog.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/dialogs/dialog_test_support.h"
#include "dialogs/count_colors.h"
#include "shell/main_menu.h"
#include "toolbar_button.h"
#include "windows/blank_image.h"
#include "windows/image_form.h"
#include "windows/image_forms.h"

namespace {

class NewDialog : public DialogTest {
protected:
    // Gives a created dialog that is not yet shown, with its place and values already set. The
    // caller owns it, and letting it go is what stores its place.
    std::unique_ptr<TNewForm> Open() {
        auto form = std::make_unique<TNewForm>(Application);
        form->DoCreate();
        return form;
    }
    // File > New with the sizes typed in and a key pressed in the dialog.
    void NewWithKeys(const std::string& width, const std::string& height, WORD key) {
        DuringModal type([&] {
            TNewForm* shown = ActiveFormOf<TNewForm>();
            if (!shown) return;
            // Read before any text is set, so it tells where the dialog itself put the focus.
            focusedAtStart_ = GetFocus() == shown->SizeX->EditHandle();
            shown->SizeX->SetText(width);
            shown->SizeY->SetText(height);
            // Posted, not sent: the key waits in the queue until this look has returned, and then
            // reaches the dialog through its own modal loop as a typed key would.
            PostMessageW(shown->SizeY->EditHandle(), WM_KEYDOWN, key, 0);
        });
        auto* item = form->Find<TMenuItem>("New1");
        ASSERT_TRUE(item && item->OnClick);
        item->OnClick(item);
        EXPECT_TRUE(DuringModal::Ran());
    }
    bool focusedAtStart_ = false;
};

TEST_F(NewDialog, ControlsLimitsAndTexts) {
    auto dialog = Open();
    EXPECT_EQ(dialog->Name, "NewForm");
    EXPECT_EQ(dialog->ClientWidth(), 154);
    EXPECT_EQ(dialog->ClientHeight(), 82);
    EXPECT_EQ(dialog->HelpContext, 1110);
    EXPECT_EQ(dialog->SizeX->Value(), 192);
    EXPECT_EQ(dialog->SizeY->Value(), 128);
    EXPECT_EQ(dialog->RxLabel1->FocusControl, dialog->SizeX);
    EXPECT_EQ(dialog->RxLabel2->FocusControl, dialog->SizeY);
    EXPECT_EQ(dialog->CancelBtn->Caption(), "&Cancel");
    EXPECT_EQ(dialog->OkBtn->Caption(), "&OK") << "translated from the language's [NewForm] section";
    EXPECT_TRUE(dialog->CancelBtn->Cancel);

    // Typed text is brought into 1 to 16384: "20000" gives 16384 and "-5" gives 1, while both ends
    // of the range stay as typed.
    struct Case {
        const char* typed;
        double value;
    } cases[] = {{"0", 1}, {"1", 1}, {"16384", 16384}, {"20000", 16384}, {"-5", 1}, {"640", 640}};
    for (TRxSpinEdit* spin : {dialog->SizeX, dialog->SizeY})
        for (const Case& c : cases) {
            spin->SetText(c.typed);
            EXPECT_EQ(spin->Value(), c.value) << spin->Name << " " << c.typed;
        }
}

TEST_F(NewDialog, EnterMakesAnImageOfTheTypedSize) {
    NewImageWindow(16, 16, "");
    form->BackCol->SetColor(RGB(0x10, 0x20, 0x30));
    struct Case {
        const char* width;
        const char* height;
        int w, h;
    } cases[] = {{"300", "200", 300, 200}, {"0", "20000", 1, 16384}, {"17", "1", 17, 1}};
    for (const Case& c : cases) {
        // Taken anew in each round, since the windows of earlier rounds stay open and keep
        // counting.
        const int before = ImageFormCount;
        NewWithKeys(c.width, c.height, VK_RETURN);
        EXPECT_TRUE(focusedAtStart_) << "the focus starts in the width";
        ASSERT_EQ(ImageFormCount, before + 1) << c.width << " x " << c.height;
        EXPECT_EQ(form->NewWidth, c.w);
        EXPECT_EQ(form->NewHeight, c.h);
        ASSERT_EQ(ActiveImage, &ActiveImageForm->document);
        EXPECT_EQ(ActiveImage->Width(), c.w);
        EXPECT_EQ(ActiveImage->Height(), c.h);
        // The pixel holds red in its high byte, the reverse of RGB(), hence 0x102030. For 300 x
        // 200 this reads the far corner (299, 199); with a colour count of 1 it settles the whole
        // image.
        EXPECT_EQ(*ActiveImage->At(c.w - 1, c.h - 1), 0x102030u) << "filled with the background colour";
        EXPECT_EQ(CountColors(*ActiveImage), 1);
        EXPECT_TRUE(ActiveImageForm->Visible());
    }
    EXPECT_EQ(Application->FindComponent("NewForm"), nullptr) << "the dialog is freed";
}

TEST_F(NewDialog, EscMakesNoImage) {
    NewImageWindow(16, 16, "");
    // Unlike the 50 x 60 typed below, so a size stored in spite of Esc would show.
    form->NewWidth = 416;
    form->NewHeight = 312;
    TImageForm* active = ActiveImageForm;
    NewWithKeys("50", "60", VK_ESCAPE);
    EXPECT_EQ(ImageFormCount, 1);
    EXPECT_EQ(ActiveImageForm, active);
    EXPECT_EQ(form->NewWidth, 416);
    EXPECT_EQ(form->NewHeight, 312);
}

TEST_F(NewDialog, OpensWithTheProposedSize) {
    form->NewWidth = 77;
    form->NewHeight = 55;
    // The spin edits hold at least 1, so a 0 left here means the dialog was not found.
    double shownX = 0, shownY = 0;
    DuringModal look([&] {
        TNewForm* shown = ActiveFormOf<TNewForm>();
        if (!shown) return;
        shownX = shown->SizeX->Value();
        shownY = shown->SizeY->Value();
        shown->CancelBtn->Click();
    });
    form->New1Click(nullptr);
    EXPECT_EQ(shownX, 77);
    EXPECT_EQ(shownY, 55);
}

TEST_F(NewDialog, OpensCentredThenWhereItWasLeft) {
    // -1 in NewLeft alone stands for no remembered place: the top is centred too, although NewTop
    // is 0.
    NewLeft = -1;
    NewTop = 0;
    auto dialog = Open();
    POINT centre = CentredIn(WorkArea, dialog->Width(), dialog->Height());
    EXPECT_EQ(dialog->Left(), centre.x);
    EXPECT_EQ(dialog->Top(), centre.y);
    DuringModal move([&] {
        TNewForm* shown = ActiveFormOf<TNewForm>();
        if (!shown) return;
        shown->SetBounds(31, 42, shown->Width(), shown->Height());
        shown->CancelBtn->Click();
    });
    EXPECT_EQ(dialog->ShowModal(), mrCancel);
    EXPECT_EQ(NewLeft, -1) << "remembered when the dialog goes, not before";
    // Destroying the dialog writes its place to NewLeft and NewTop, which the next Open() reads.
    dialog.reset();
    EXPECT_EQ(NewLeft, 31);
    EXPECT_EQ(NewTop, 42);
    dialog = Open();
    EXPECT_EQ(dialog->Left(), 31);
    EXPECT_EQ(dialog->Top(), 42);
}

TEST_F(NewDialog, MaximisedWindowGivesAMaximisedNewWindowWithTheBars) {
    form->NewWidth = 40;
    form->NewHeight = 30;
    AlwaysDock = false;
    MaxQX = false;
    form->Toolbar->Show();
    form->Toolbar->Float();
    ASSERT_TRUE(form->Toolbar->Floating());

    // From a window of normal size: a normal window, the bars stay floating.
    NewImageWindow(16, 16, "");
    TImageForm* first = ActiveImageForm;
    first->Show();
    // Called directly, past the dialog, so no modal loop runs here. The new window takes its state
    // from the one active at the call, which is why each half prepares the active window first.
    CreateBlankImage();
    ASSERT_NE(ActiveImageForm, first);
    EXPECT_FALSE(ActiveImageForm->Maximized());
    EXPECT_TRUE(form->Toolbar->Floating());

    // From a maximised one: maximised, with the bars docked in it.
    TImageForm* second = ActiveImageForm;
    second->SetWindowState(wsMaximized);
    ASSERT_TRUE(second->Maximized());
    CreateBlankImage();
    ASSERT_NE(ActiveImageForm, second);
    EXPECT_TRUE(ActiveImageForm->Maximized());
    EXPECT_EQ(form->Toolbar->DockedTo(), ActiveImageForm->LeftDock);
}

TEST_F(NewDialog, TheNewButtonGivesTheMenuCommand) {
    auto* button = form->Find<TToolbarButton97>("NewBtn");
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->Enabled());
    bool sawDialog = false;
    DuringModal cancel([&] {
        TNewForm* shown = ActiveFormOf<TNewForm>();
        sawDialog = shown != nullptr;
        if (shown) shown->CancelBtn->Click();
    });
    ASSERT_TRUE(button->OnClick);
    button->OnClick(button);
    EXPECT_TRUE(sawDialog);
}

}  // namespace
