/*
 * Puts a question only when a save would lose something, and turns the answer into the caller's
 * next step. The precision check may change the document; the transparency check only reads it and
 * never yields Stop.
 */
#include "files/save_questions.h"

#include <windows.h>

#include "document/udbuffer.h"
#include "files/file_names.h"
#include "gfxfile.h"
#include "lang/lang.h"
#include "utf8.h"

SaveAnswer AskBeforeLosingPrecision(UDBuffer& document, const std::string& fileName) {
    // Without deep samples, or without a file of its own, the picture has no deep original to
    // overwrite.
    if (!document.deepSamples || document.noFile || document.fileName.empty()) return SaveAnswer::Save;
    // Another file loses nothing: the deep one stays as it is.
    if (!SameFile(fileName, document.fileName)) return SaveAnswer::Save;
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
    // A null format counts as nothing to ask about.
    if (!document.keyColour || !format || format->keepsTransparency) return SaveAnswer::Save;
    return LangMessageBox("NoTranspFmt", "Warn", MB_OKCANCEL | MB_ICONWARNING) == IDOK ? SaveAnswer::Save
                                                                                    : SaveAnswer::ChooseAgain;
}
