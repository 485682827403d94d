#include "files/save_questions.h"

#include <windows.h>

#include "document/udbuffer.h"
#include "gfxfile.h"
#include "lang/lang.h"
#include "utf8.h"

namespace {

// The file a name stands for, as one text whatever its case or its dots.
std::wstring FileKey(const std::string& fileName) {
    std::wstring wide = Utf8ToWide(fileName);
    const DWORD n = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (n != 0) {
        std::wstring full(n, L'\0');
        const DWORD got = GetFullPathNameW(wide.c_str(), n, full.data(), nullptr);
        if (got != 0 && got < n) {
            full.resize(got);
            wide = full;
        }
    }
    if (!wide.empty()) CharLowerBuffW(wide.data(), DWORD(wide.size()));
    return wide;
}

}  // namespace

SaveAnswer AskBeforeLosingPrecision(UDBuffer& document, const std::string& fileName) {
    if (!document.deepSamples || document.noFile || document.fileName.empty()) return SaveAnswer::Save;
    // Another file loses nothing: the deep one stays as it is.
    if (FileKey(fileName) != FileKey(document.fileName)) return SaveAnswer::Save;
    switch (LangMessageBox("DeepSamples", "Warn", MB_YESNOCANCEL | MB_ICONWARNING)) {
        case IDYES:
            document.deepSamples = 0;
            return SaveAnswer::Save;
        case IDNO:
            return SaveAnswer::ChooseAgain;
        default:
            return SaveAnswer::Stop;
    }
}

SaveAnswer AskBeforeLosingTransparency(const UDBuffer& document, const GFXFile* format) {
    if (!document.keyColour || !format || format->keepsTransparency) return SaveAnswer::Save;
    return LangMessageBox("NoTranspFmt", "Warn", MB_OKCANCEL | MB_ICONWARNING) == IDOK ? SaveAnswer::Save
                                                                                    : SaveAnswer::ChooseAgain;
}
