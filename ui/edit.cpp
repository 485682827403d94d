/*
 * Wraps the system's EDIT window and keeps a UTF-8 copy of its text in text_, readable with or
 * without a window. Without one, SetText stores the text and runs OnChange itself. With one, the
 * window's EN_CHANGE notice reaches Reflected, which refreshes text_ and runs OnChange.
 */
#include "edit.h"

#include <vector>

TEdit::TEdit(TComponent* owner) : TSystemControl(owner) { SetBounds(0, 0, 121, 21); }

void TEdit::CreateParams(CreateParamsRec& p) {
    TSystemControl::CreateParams(p);
    p.style |= ES_AUTOHSCROLL | (readOnly_ ? ES_READONLY : 0);
    p.exStyle |= WS_EX_CLIENTEDGE;
}

void TEdit::CreateHandle() {
    if (HandleAllocated()) return;
    TSystemControl::CreateHandle();
    // A window made again shows what was typed into the one before.
    SendMessageW(Handle(), EM_SETLIMITTEXT, WPARAM(maxLength_), 0);
    SetWindowTextW(Handle(), Utf8ToWide(text_).c_str());
}

void TEdit::SetText(const std::string& text) {
    if (!HandleAllocated()) {
        bool changed = text != text_;
        text_ = text;
        SetCaption(text);
        if (changed && OnChange) OnChange(this);
        return;
    }
    SetCaption(text);  // the window reports the change
}

void TEdit::SetMaxLength(int n) {
    // A negative limit counts as 0, the system's own limit.
    maxLength_ = n < 0 ? 0 : n;
    if (HandleAllocated()) SendMessageW(Handle(), EM_SETLIMITTEXT, WPARAM(maxLength_), 0);
}

void TEdit::SetReadOnly(bool v) {
    readOnly_ = v;
    if (HandleAllocated()) SendMessageW(Handle(), EM_SETREADONLY, v, 0);
}

int TEdit::SelStart() {
    // Without a window the caret counts as standing at the end, in UTF-16 units as EM_GETSEL
    // reports it, not in UTF-8 bytes.
    if (!HandleAllocated()) return int(Utf8ToWide(text_).size());
    DWORD start = 0;
    SendMessageW(Handle(), EM_GETSEL, WPARAM(&start), 0);
    return int(start);
}

void TEdit::SetSelStart(int position) {
    if (HandleAllocated()) SendMessageW(Handle(), EM_SETSEL, WPARAM(position), LPARAM(position));
}

bool TEdit::Reflected(TMessage& msg) {
    if (msg.Msg == WM_COMMAND && HIWORD(msg.WParam) == EN_KILLFOCUS) {
        msg.Result = 0;
        if (OnExit) OnExit(this);
        return true;
    }
    if (msg.Msg != WM_COMMAND || HIWORD(msg.WParam) != EN_CHANGE) return false;
    int length = GetWindowTextLengthW(Handle());
    std::vector<wchar_t> buffer(size_t(length) + 1);
    GetWindowTextW(Handle(), buffer.data(), length + 1);
    std::string now = WideToUtf8(buffer.data());
    msg.Result = 0;
    // A notice that brings no new text, as when CreateHandle puts text_ back, runs no OnChange.
    if (now == text_) return true;
    // Stored before the handler runs, so Text() already gives the new value there.
    text_ = std::move(now);
    if (OnChange) OnChange(this);
    return true;
}
