#include "rich_edit.h"

#include <richedit.h>

#include <vector>

namespace {

// The rich edit library, loaded once for the life of the process.
class RichEditLibrary {
public:
    RichEditLibrary() {
        module_ = LoadLibraryW(L"Msftedit.dll");
        if (module_) {
            className_ = "RICHEDIT50W";
            return;
        }
        module_ = LoadLibraryW(L"riched20.dll");
        className_ = module_ ? "RichEdit20W" : "EDIT";
    }
    ~RichEditLibrary() {
        if (module_) FreeLibrary(module_);
    }
    RichEditLibrary(const RichEditLibrary&) = delete;
    RichEditLibrary& operator=(const RichEditLibrary&) = delete;
    const char* ClassName() const { return className_; }
    bool Loaded() const { return module_ != nullptr; }

private:
    HMODULE module_ = nullptr;
    const char* className_ = "EDIT";
};

RichEditLibrary& Library() {
    static RichEditLibrary library;
    return library;
}

// CR LF between lines, whether the control gave CR, LF or both.
std::string WithCrLf(const std::string& s) {
    std::string out;
    out.reserve(s.size() + 8);
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\r' || s[i] == '\n') {
            if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
            out += "\r\n";
        } else {
            out += s[i];
        }
    }
    return out;
}

}  // namespace

TRichEdit::TRichEdit(TComponent* owner) : TSystemControl(owner) { SetBounds(0, 0, 185, 89); }

bool TRichEdit::Available() { return Library().Loaded(); }

const char* TRichEdit::SystemClassName() const { return Library().ClassName(); }

void TRichEdit::CreateParams(CreateParamsRec& p) {
    TSystemControl::CreateParams(p);
    p.style |= ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | WS_VSCROLL;
    p.exStyle |= WS_EX_CLIENTEDGE;
}

void TRichEdit::CreateHandle() {
    if (HandleAllocated()) return;
    TSystemControl::CreateHandle();
    NotifyAllEvents();
    SetWindowTextW(Handle(), Utf8ToWide(text_).c_str());
}

void TRichEdit::NotifyAllEvents() {
    if (!Library().Loaded()) return;  // a plain EDIT has no mask
    SendMessageW(Handle(), EM_SETEVENTMASK, 0,
                 LPARAM(ENM_CHANGE | ENM_SELCHANGE | ENM_KEYEVENTS | ENM_MOUSEEVENTS | ENM_SCROLL | ENM_UPDATE));
}

std::string TRichEdit::ReadWindowText() {
    const int length = GetWindowTextLengthW(Handle());
    std::vector<wchar_t> buffer(size_t(length) + 1);
    GetWindowTextW(Handle(), buffer.data(), length + 1);
    return WithCrLf(WideToUtf8(buffer.data()));
}

void TRichEdit::SetText(const std::string& text) {
    const std::string now = WithCrLf(text);
    if (!HandleAllocated()) {
        const bool changed = now != text_;
        text_ = now;
        if (changed && OnChange) OnChange(this);
        return;
    }
    SetWindowTextW(Handle(), Utf8ToWide(now).c_str());
    // Not every rich edit reports a change it was told to make.
    const std::string shown = ReadWindowText();
    if (shown == text_) return;
    text_ = shown;
    if (OnChange) OnChange(this);
}

bool TRichEdit::Reflected(TMessage& msg) {
    if (msg.Msg != WM_COMMAND || HIWORD(msg.WParam) != EN_CHANGE) return false;
    msg.Result = 0;
    std::string now = ReadWindowText();
    if (now == text_) return true;
    text_ = std::move(now);
    if (OnChange) OnChange(this);
    return true;
}
