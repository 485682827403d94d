/*
 * Puts the controls of the form that owns a file dialog into the system's dialog while it is open,
 * and passes the dialog's events to the program. TaskModalDialog prepares the system's record; the
 * hook then finds its object through the record's custom data at WM_INITDIALOG and through a
 * window property afterwards. Lend moves the controls into an empty child dialog, and the child's
 * WM_DESTROY moves them back. The methods that read or steer the dialog work by messages to it,
 * and give an empty result or do nothing when none is open.
 */
#include "files/custom_dialog.h"

#include <windows.h>
#include <dlgs.h>

#include <cstring>
#include <vector>

#include "application.h"
#include "form.h"

namespace {
constexpr wchar_t kSelfProp[] = L"QxCustomDialog";
constexpr wchar_t kDialogProp[] = L"QxCustomDialogWindow";
constexpr int kPathChars = 256;

// The empty child dialog the common dialog places below its own controls:
// one block for every dialog, made on first use and kept for the program's life.
HGLOBAL ChildTemplate() {
    static HGLOBAL block = [] {
        // GMEM_FIXED makes the handle the memory's address, which the cast below relies on. The
        // header takes 18 bytes and the three zero words 6, so 28 bytes hold both.
        HGLOBAL h = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, 28);
        if (!h) return h;
        auto* t = static_cast<DLGTEMPLATE*>(static_cast<void*>(h));
        // DS_CONTROL lets the Tab key move between the dialog's own controls and those inside the
        // child.
        t->style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | DS_3DLOOK | DS_CONTROL;
        t->dwExtendedStyle = 0;
        t->cdit = 0;
        t->x = 0;
        t->y = 0;
        t->cx = 10;
        t->cy = 10;
        // No menu, class or title: the zero words after the header.
        return h;
    }();
    return block;
}

// The file name box: edt1, or on systems that show a combo box there, cmb13.
HWND FileNameWindow(HWND dialog) {
    HWND box = GetDlgItem(dialog, TCustomDialog::FileNameBox);
    if (box && IsWindowVisible(box)) return box;
    HWND combo = GetDlgItem(dialog, 1148);
    return combo ? combo : box;
}

TCustomDialog* FromChild(HWND child) { return static_cast<TCustomDialog*>(GetPropW(child, kSelfProp)); }

std::string PathFromDialog(HWND dialog, UINT what) {
    wchar_t text[kPathChars]{};
    // The reply counts the closing null, is negative on failure, and names the needed length when
    // the buffer is too small.
    const LRESULT n = SendMessageW(dialog, what, kPathChars, reinterpret_cast<LPARAM>(text));
    // Longer paths do not fit: no selection rather than a cut one.
    if (n < 1 || n > kPathChars - 1) return {};
    text[kPathChars - 1] = 0;
    return WideToUtf8(text);
}

std::wstring WindowText(HWND h) {
    const int n = GetWindowTextLengthW(h);
    // The extra character takes the null that GetWindowTextW writes; the resize below drops it
    // again.
    std::wstring text(size_t(n) + 1, L'\0');
    GetWindowTextW(h, text.data(), n + 1);
    text.resize(size_t(n));
    return text;
}
}  // namespace

TCustomDialog::TCustomDialog(TOpenDialog* dialog) : Dialog(dialog) { ChildTemplate(); }

TCustomDialog::~TCustomDialog() {
    if (ChildDialog && IsWindow(ChildDialog)) RemovePropW(ChildDialog, kSelfProp);
}

// Null when the dialog's owner is not a form; the callers then treat the dialog as having nothing
// to lend.
TForm* TCustomDialog::LendingForm() const { return Dialog ? dynamic_cast<TForm*>(Dialog->Owner()) : nullptr; }

void TCustomDialog::TaskModalDialog(OPENFILENAMEW& ofn) {
    // A record that already carries OFNHookProc must not be chained to itself, or CallOldHook
    // would come back into Hook without end.
    OldHook = (ofn.Flags & OFN_ENABLEHOOK) && ofn.lpfnHook != &OFNHookProc ? ofn.lpfnHook : nullptr;
    ofn.Flags |= OFN_EXPLORER | OFN_ENABLETEMPLATEHANDLE | OFN_ENABLEHOOK;
    // With OFN_ENABLETEMPLATEHANDLE this field holds the template's memory block, not a module.
    ofn.hInstance = static_cast<HINSTANCE>(ChildTemplate());
    ofn.lpfnHook = &OFNHookProc;
    ofn.lCustData = reinterpret_cast<LPARAM>(this);
    if (ParentForm) ofn.hwndOwner = ParentForm->Handle();
}

// Messages that reach the child before WM_INITDIALOG find no property yet and get 0, which leaves
// them to the default handling.
UINT_PTR CALLBACK TCustomDialog::OFNHookProc(HWND child, UINT msg, WPARAM w, LPARAM l) {
    TCustomDialog* self = nullptr;
    if (msg == WM_INITDIALOG) {
        self = reinterpret_cast<TCustomDialog*>(reinterpret_cast<const OPENFILENAMEW*>(l)->lCustData);
        SetPropW(child, kSelfProp, self);
    } else {
        self = FromChild(child);
    }
    return self ? self->Hook(child, msg, w, l) : 0;
}

UINT_PTR TCustomDialog::CallOldHook(HWND child, UINT msg, WPARAM w, LPARAM l) {
    return OldHook ? OldHook(child, msg, w, l) : 0;
}

// Calls f for the controls placed directly on the form, leaving out file dialogs. The index is the
// place among all owned components, not a count of lent ones: if component 0 is skipped, the
// control at 1 still uses SavedPos[1]. Lend and GiveBack therefore agree on the slots only while
// the component list stays the same. Components from MaxLent on are not lent, which keeps the
// index within range.
template <typename F>
void TCustomDialog::ForEachLent(F f) {
    TForm* form = LendingForm();
    if (!form) return;
    const auto& owned = form->Components();
    for (int i = 0; i < int(owned.size()) && i < MaxLent; ++i) {
        auto* control = dynamic_cast<TControl*>(owned[size_t(i)]);
        if (!control || control->Parent() != form || dynamic_cast<TOpenDialog*>(owned[size_t(i)])) continue;
        f(i, control);
    }
}

void TCustomDialog::Lend(HWND child) {
    childProc_ = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(child, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&WindowProc)));
    ChildDialog = child;
    DialogWindow = GetParent(child);
    // The dialog's own Help button is caught here: not every system tells the
    // hook of it.
    if (DialogWindow) {
        SetPropW(DialogWindow, kDialogProp, this);
        dialogProc_ = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(DialogWindow, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&DialogProc)));
    }
    SelFileName.clear();
    TForm* form = LendingForm();
    if (!form) {
        // Nothing to lend: the dialog stays as the system makes it.
        SetWindowPos(child, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
        return;
    }
    HWND formWindow = form->Handle();
    RECT client;
    GetClientRect(formWindow, &client);
    // The base from which RefreshControls measures how much the form has grown or shrunk.
    SavedHeight = client.bottom;
    SetWindowPos(child, nullptr, 0, 0, client.right, client.bottom,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
    // The system's SetParent moves only the window; the control object still names the form as its
    // Parent. ForEachLent tests that Parent, so GiveBack finds the same controls again.
    ForEachLent([&](int i, TControl* control) {
        SavedPos[i] = POINT{control->Left(), control->Top()};
        HWND h = control->Handle();
        ::SetParent(h, child);
        ShowWindow(h, control->Visible() ? SW_SHOWNA : SW_HIDE);
    });
}

void TCustomDialog::ShowHelp() {
    // The program's one help path, which also says when there is no help file.
    if (Dialog && Dialog->HelpContext != 0 && Application)
        Application->HelpCommand(HELP_CONTEXT, ULONG_PTR(Dialog->HelpContext));
}

LRESULT CALLBACK TCustomDialog::DialogProc(HWND dialog, UINT msg, WPARAM w, LPARAM l) {
    auto* self = static_cast<TCustomDialog*>(GetPropW(dialog, kDialogProp));
    WNDPROC previous = self ? self->dialogProc_ : nullptr;
    // Answered without passing it on, so the dialog does not also send CDN_HELP and show the help
    // twice.
    if (self && msg == WM_COMMAND && LOWORD(w) == pshHelp && HIWORD(w) == BN_CLICKED) {
        self->ShowHelp();
        return 0;
    }
    // This is the last message a window gets. The old procedure goes back in place, but `previous`
    // was read beforehand and still receives this message.
    if (msg == WM_NCDESTROY && self) {
        SetWindowLongPtrW(dialog, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
        RemovePropW(dialog, kDialogProp);
        self->dialogProc_ = nullptr;
    }
    return previous ? CallWindowProcW(previous, dialog, msg, w, l) : DefDlgProcW(dialog, msg, w, l);
}

void TCustomDialog::GiveBack() {
    TForm* form = LendingForm();
    if (form && form->HandleAllocated()) {
        HWND formWindow = form->Handle();
        ForEachLent([&](int i, TControl* control) {
            if (!control->HandleAllocated()) return;
            HWND h = control->Handle();
            ::SetParent(h, formWindow);
            // Only the position is restored; a size changed while the control was lent is kept.
            control->SetBounds(SavedPos[i].x, SavedPos[i].y, control->Width(), control->Height());
        });
    }
    ChildDialog = nullptr;
    DialogWindow = nullptr;
}

LRESULT CALLBACK TCustomDialog::WindowProc(HWND child, UINT msg, WPARAM w, LPARAM l) {
    TCustomDialog* self = FromChild(child);
    WNDPROC previous = self ? self->childProc_ : nullptr;
    // A window gets WM_DESTROY before its child windows are destroyed, so the lent controls can
    // still be moved out here. Left inside, their windows would be destroyed with the dialog.
    if (msg == WM_DESTROY && self) {
        self->GiveBack();
        RemovePropW(child, kSelfProp);
    }
    return previous ? CallWindowProcW(previous, child, msg, w, l) : DefDlgProcW(child, msg, w, l);
}

void TCustomDialog::TakeSelection() { SelFileName = PathFromDialog(DialogWindow, CDM_GETFILEPATH); }

UINT_PTR TCustomDialog::Hook(HWND child, UINT msg, WPARAM w, LPARAM l) {
    switch (msg) {
    case WM_INITDIALOG:
        Lend(child);
        return CallOldHook(child, msg, w, l);
    case WM_COMMAND:
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC: {
        // The lent controls still tell their own form, whose objects handle it.
        TForm* form = LendingForm();
        if (!form) return CallOldHook(child, msg, w, l);
        // The notifications of a lent control go to its parent window, which is now the child
        // dialog, so they are sent on to the form by hand.
        const LRESULT r = SendMessageW(form->Handle(), msg, w, l);
        if (msg == WM_COMMAND) return 1;
        // For these messages the return value is the brush to paint with, so the form's answer
        // must go back unchanged.
        if (msg >= WM_CTLCOLORMSGBOX && msg <= WM_CTLCOLORSTATIC) return UINT_PTR(r);
        return 1;
    }
    case WM_NOTIFY: {
        const auto* n = reinterpret_cast<const OFNOTIFYW*>(l);
        switch (n->hdr.code) {
        case CDN_TYPECHANGE:
            if (OnTypeChange) OnTypeChange(Dialog, int(n->lpOFN->nFilterIndex));
            return 1;
        case CDN_SELCHANGE:
            TakeSelection();
            if (OnSelChange) OnSelChange(Dialog, n);
            return 1;
        case CDN_FILEOK: {
            TakeSelection();
            // While SetSelFolder presses OK, an acceptance is refused, so that switching folders
            // cannot close the dialog. The selection is taken first, so OnFileOk can already read
            // SelFileName.
            const bool accept = !FolderSwitching && (!OnFileOk || OnFileOk(Dialog, n));
            if (accept) return 0;
            // Keeping the dialog open takes both a nonzero message result and a nonzero return
            // value.
            SetWindowLongPtrW(child, DWLP_MSGRESULT, -1);
            return UINT_PTR(-1);
        }
        case CDN_HELP:
            ShowHelp();
            return 1;
        case CDN_FOLDERCHANGE:
            if (ClearFileNameOnFolderChange) SetWindowTextW(FileNameWindow(DialogWindow), L"");
            return CallOldHook(child, msg, w, l);
        default:
            // Notifications of the lent controls go to their form.
            if (TControl::FromHandle(n->hdr.hwndFrom)) {
                if (TForm* form = LendingForm()) {
                    // A dialog procedure's return value only says that the notification was
                    // handled; the form's actual answer travels in DWLP_MSGRESULT.
                    SetWindowLongPtrW(child, DWLP_MSGRESULT, SendMessageW(form->Handle(), msg, w, l));
                    return 1;
                }
            }
            return CallOldHook(child, msg, w, l);
        }
    }
    default:
        return CallOldHook(child, msg, w, l);
    }
}

// Brings the open dialog in line with the form after its height or its controls' visibility
// changed. Hiding comes first and showing last, so newly visible controls appear only once there
// is room for them.
void TCustomDialog::RefreshControls() {
    if (!ChildDialog) return;
    ForEachLent([](int, TControl* control) {
        if (!control->Visible() && control->HandleAllocated()) ShowWindow(control->Handle(), SW_HIDE);
    });
    TForm* form = LendingForm();
    if (form) {
        RECT client;
        GetClientRect(form->Handle(), &client);
        // A form grown from 100 to 140 adds 40 to both the child and the dialog around it. Adding
        // the difference to the outer height leaves captions and frames as they are, and the new
        // base makes a repeated call change nothing.
        const int change = client.bottom - SavedHeight;
        if (change != 0) {
            for (HWND h : {ChildDialog, DialogWindow}) {
                RECT r;
                GetWindowRect(h, &r);
                SetWindowPos(h, nullptr, 0, 0, r.right - r.left, r.bottom - r.top + change,
                             SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
            }
            SavedHeight = client.bottom;
        }
    }
    ForEachLent([](int, TControl* control) {
        if (control->Visible()) ShowWindow(control->Handle(), SW_SHOWNA);
    });
}

std::string TCustomDialog::GetSelFileName() {
    // CDM_GETSPEC asks for the name as it stands in the dialog, where TakeSelection asks for the
    // full path.
    return DialogWindow ? PathFromDialog(DialogWindow, CDM_GETSPEC) : std::string();
}

void TCustomDialog::SetSelFileName(const std::string& name) {
    if (!DialogWindow) return;
    SetWindowTextW(FileNameWindow(DialogWindow), Utf8ToWide(name).c_str());
}

int TCustomDialog::GetSelFilterIndex() {
    if (!DialogWindow) return 0;
    // The box counts from 0 and filters from 1; with no choice the box answers -1, which becomes
    // 0.
    return int(SendDlgItemMessageW(DialogWindow, FileTypeBox, CB_GETCURSEL, 0, 0)) + 1;
}

void TCustomDialog::SetSelFilterIndex(int index) {
    if (!DialogWindow) return;
    HWND box = GetDlgItem(DialogWindow, FileTypeBox);
    // CB_SETCURSEL sends no notification of its own, so without the messages below the dialog
    // would go on listing files by the old filter.
    SendMessageW(box, CB_SETCURSEL, WPARAM(index - 1), 0);
    // The box tells the dialog as a user's choice would; one system version
    // follows on the close-up, another on the ending choice.
    for (WORD code : {WORD(CBN_SELCHANGE), WORD(CBN_SELENDOK), WORD(CBN_CLOSEUP)})
        SendMessageW(DialogWindow, WM_COMMAND, MAKEWPARAM(FileTypeBox, code), reinterpret_cast<LPARAM>(box));
}

void TCustomDialog::Cancel() {
    // Posted rather than sent, so a caller inside one of the dialog's events returns before the
    // dialog closes.
    if (DialogWindow) PostMessageW(DialogWindow, WM_COMMAND, IDCANCEL, 0);
}

// Changes folder as a user would, by putting the path into the file name box and pressing OK, then
// puts the earlier name back or leaves the box empty, as ClearFileNameOnFolderChange says.
void TCustomDialog::SetSelFolder(const std::string& folder) {
    if (!DialogWindow) return;
    FolderSwitching = true;
    HWND box = FileNameWindow(DialogWindow);
    std::wstring kept;
    if (!ClearFileNameOnFolderChange && box) {
        kept = WindowText(box);
        if (kept.size() > 511) kept.resize(511);
    }
    SetWindowTextW(box, Utf8ToWide(folder).c_str());
    // Sent, not posted: the dialog deals with OK before this returns, while FolderSwitching is
    // still set and CDN_FILEOK is refused. The name box can be written again only after that.
    SendMessageW(DialogWindow, WM_COMMAND, IDOK, reinterpret_cast<LPARAM>(GetDlgItem(DialogWindow, IDOK)));
    SetWindowTextW(box, ClearFileNameOnFolderChange ? L"" : kept.c_str());
    FolderSwitching = false;
}

TCustomOpenDialog::TCustomOpenDialog(TComponent* owner) : TOpenDialog(owner), ext_(this) {}

TSaveDialogEx::TSaveDialogEx(TComponent* owner) : TSaveDialog(owner), ext_(this) {}
