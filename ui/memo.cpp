/*
 * Sets up the multi-line edit box and translates selections between the byte offsets of UTF-8
 * text, which callers use, and the UTF-16 positions the system's control uses. Without a window
 * the selection calls do nothing or return 0.
 */
#include "memo.h"

#include <algorithm>

#include "types.h"

namespace {

// UTF-16 units of the first `bytes` bytes of a UTF-8 text.
int WideUnits(const std::string& text, size_t bytes) {
    bytes = std::min(bytes, text.size());
    // A cut inside a character counts the whole character.
    while (bytes < text.size() && (uint8_t(text[bytes]) & 0xC0) == 0x80) ++bytes;
    // In "aéb" the é takes bytes 1 and 2: a cut at byte 2 moves to 3, and "aé" gives 2 units.
    return int(Utf8ToWide(text.substr(0, bytes)).size());
}

// The way back: 2 units of "aéb" are 3 bytes. Positions past the end are clamped to the text's
// length.
size_t Utf8Bytes(const std::string& text, int units) {
    const std::wstring wide = Utf8ToWide(text);
    units = std::clamp(units, 0, int(wide.size()));
    return WideToUtf8(wide.substr(0, size_t(units))).size();
}

}  // namespace

TMemo::TMemo(TComponent* owner) : TEdit(owner) { SetBounds(0, 0, 185, 89); }

void TMemo::CreateParams(CreateParamsRec& p) {
    TEdit::CreateParams(p);
    // Without ES_AUTOHSCROLL the control wraps long lines at its width.
    p.style &= ~DWORD(ES_AUTOHSCROLL);
    p.style |= ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | ES_NOHIDESEL | WS_VSCROLL;
}

void TMemo::SetText(const std::string& text) {
    TEdit::SetText(text);
    // Built like the system's own EN_CHANGE, so the parent receives it in the same form as a
    // change made by typing.
    if (HandleAllocated() && GetParent(Handle()))
        SendMessageW(GetParent(Handle()), WM_COMMAND, MAKEWPARAM(ControlId(), EN_CHANGE), LPARAM(Handle()));
}

void TMemo::SetSelection(size_t start, size_t end) {
    if (!HandleAllocated()) return;
    const int from = WideUnits(Text(), start), to = WideUnits(Text(), end);
    SendMessageW(Handle(), EM_SETSEL, WPARAM(from), LPARAM(to));
    SendMessageW(Handle(), EM_SCROLLCARET, 0, 0);
}

void TMemo::SelectAll() {
    // From 0 to -1 is the control's own way to select all; the view isn't scrolled.
    if (HandleAllocated()) SendMessageW(Handle(), EM_SETSEL, 0, -1);
}

size_t TMemo::SelStart() {
    if (!HandleAllocated()) return 0;
    DWORD from = 0, to = 0;
    SendMessageW(Handle(), EM_GETSEL, WPARAM(&from), LPARAM(&to));
    return Utf8Bytes(Text(), int(from));
}

size_t TMemo::SelEnd() {
    if (!HandleAllocated()) return 0;
    DWORD from = 0, to = 0;
    SendMessageW(Handle(), EM_GETSEL, WPARAM(&from), LPARAM(&to));
    return Utf8Bytes(Text(), int(to));
}
