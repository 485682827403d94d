/*
 * Turns palettes into text files and back, and ties this to the palette bar, the two menu dialogs
 * and program start. Loading rebuilds the bar for the file's count and then stores the colours
 * cell by cell. Saving builds the whole text in memory and writes it in one piece. The menu
 * handlers and the start-up step share LoadPaletteFile and SavePaletteFile, which show their own
 * error messages, so callers need no second report.
 */
#include "palette/palette_file.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

#include "files/file_dialogs.h"
#include "files/file_names.h"
#include "lang/lang.h"
#include "palette/palette_bar.h"
#include "palette/palette_text.h"
#include "safefile.h"
#include "settings/settings.h"
#include "shell/main_form.h"
#include "shell/startup.h"
#include "stream.h"
#include "tool_manager/tool_base.h"

std::string PaletteDir;
std::string PaletteFile;

namespace {

constexpr int kMaxColours = 256;
constexpr int kHelpContext = 1030;
constexpr const char* kFilter = "Fast Palettes (*.pal)|*.pal";

// Writes one number and a line feed, padded with zeros on the left to `width`. std::to_chars gives
// lower-case digits, so a to f are raised by hand: 0xFF0A in base 16 with width 6 becomes "ff0a",
// then "FF0A", then "00FF0A".
void Append(std::string& out, int value, int base, int width) {
    char digits[16];
    auto [end, error] = std::to_chars(digits, digits + sizeof digits, value, base);
    std::string text(digits, end);
    std::transform(text.begin(), text.end(), text.begin(), [](char c) { return c >= 'a' && c <= 'f' ? char(c - 32) : c; });
    if (int(text.size()) < width) out.append(width - text.size(), '0');
    out += text;
    out += '\n';
}

FileDialogRequest PaletteDialogRequest(const char* title, bool forSave) {
    FileDialogRequest request;
    request.title = title;
    request.filter = kFilter;
    request.defaultExt = "pal";
    request.initialDir = PaletteDir;
    request.helpContext = kHelpContext;
    request.forSave = forSave;
    return request;
}

}  // namespace

bool LoadPaletteFile(const std::string& fileName) {
    try {
        TFileStream file(fileName, TFileStream::OpenRead);
        PaletteTextReader reader(file);
        int count = 0;
        if (!reader.ReadDecimal(count)) {
            LangMessageBox("ErrOpenPal", "Err", MB_OK | MB_ICONEXCLAMATION);
            return false;
        }
        // A count of 0 or -5 becomes 1 and 5000 becomes 256. The bar is rebuilt before any colour
        // is stored, because SetPaletteCell draws into it.
        BuildPaletteBar(MainForm, std::clamp(count, 1, kMaxColours), false);
        // Cells past what was read keep their colours.
        const auto colours = ReadPaletteColours(reader, Palette);
        // An empty entry still takes up its index, so a bad colour skips its own cell without
        // shifting the later ones.
        for (size_t i = 0; i < colours.size(); ++i)
            if (colours[i]) SetPaletteCell(MainForm, int(i), int(*colours[i]));
        return true;
    } catch (const EStreamError&) {
        LangMessageBox("ErrOpenPal", "Err", MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
}

bool SavePaletteFile(const std::string& fileName) {
    int count = std::clamp(Palette, 1, kMaxColours);
    std::string text;
    Append(text, count, 10, 0);
    // The mask drops the top byte, which keeps the value non-negative and within six digits.
    for (int i = 0; i < count; ++i) Append(text, PaletteColors[i] & 0x00FFFFFF, 16, 6);
    try {
        SafeSaveFile file(fileName);
        file.Stream()->WriteBuffer(text.data(), int64_t(text.size()));
        // Commit comes after the write, so an exception from WriteBuffer skips it.
        file.Commit();
        return true;
    } catch (const EStreamError&) {
        LangMessageBox("ErrSavePal", "Err", MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
}

void TMainForm::LoadPaletteClick(TObject*) {
    SelectPreviousTool(true);
    FileDialogRequest request = PaletteDialogRequest("Open Fast Palette", false);
    if (!CurrentFileDialogRunner().Run(request)) return;
    // Both are remembered before loading, so the next dialog starts here even if the load fails.
    PaletteDir = ExtractFilePath(request.fileName);
    PaletteFile = request.fileName;
    LoadPaletteFile(PaletteFile);
}

void TMainForm::SavePaletteClick(TObject*) {
    SelectPreviousTool(true);
    FileDialogRequest request = PaletteDialogRequest("Save Fast Palette", true);
    request.fileName = PaletteFile;
    if (!CurrentFileDialogRunner().Run(request)) return;
    PaletteDir = ExtractFilePath(request.fileName);
    PaletteFile = request.fileName;
    SavePaletteFile(PaletteFile);
}

// The bar starts with the default colours; a default palette file, when one
// is set, replaces them, and one that cannot be read is forgotten.
void startup::SetUpPaletteBar(TMainForm* form) {
    BuildPaletteBar(form, Palette, true);
    if (!DefPal.empty() && !LoadPaletteFile(DefPal)) DefPal.clear();
}
