#include "palette/palette_file.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

#include "files/file_dialogs.h"
#include "files/file_names.h"
#include "lang/lang.h"
#include "palette/palette_bar.h"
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

// Reads whitespace-separated numbers from a stream as the C library's
// "%d" and "%X" would, but without its locale and never past the data.
class PaletteTextReader {
public:
    explicit PaletteTextReader(TStream& stream) : stream_(stream) {}

    // An optional sign and decimal digits; a value beyond int saturates.
    bool ReadDecimal(int& value) {
        SkipSpace();
        bool negative = false;
        if (Peek() == '-' || Peek() == '+') {
            negative = Peek() == '-';
            Next();
        }
        std::string digits = TakeWhile([](int c) { return c >= '0' && c <= '9'; });
        if (digits.empty()) return false;
        int64_t magnitude = 0;
        auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
        if (error != std::errc() || magnitude > INT32_MAX) magnitude = INT32_MAX;
        value = int(negative ? -magnitude : magnitude);
        return true;
    }

    // Hexadecimal digits with an optional "0x". False when none follow; an
    // over-long number is read but does not count as a value.
    bool ReadHex(uint32_t& value, bool& valid) {
        SkipSpace();
        if (Peek() == '0') {
            Next();
            if (Peek() == 'x' || Peek() == 'X') Next();
            std::string digits = "0" + TakeWhile(IsHexDigit);
            return Convert(digits, value, valid);
        }
        std::string digits = TakeWhile(IsHexDigit);
        if (digits.empty()) return false;
        return Convert(digits, value, valid);
    }

private:
    static bool IsHexDigit(int c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

    static bool Convert(const std::string& digits, uint32_t& value, bool& valid) {
        auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
        valid = error == std::errc();
        return true;
    }

    int Peek() {
        if (pos_ == len_) {
            len_ = int(stream_.Read(buffer_, sizeof buffer_));
            pos_ = 0;
            if (len_ <= 0) {
                len_ = 0;
                return -1;
            }
        }
        return static_cast<unsigned char>(buffer_[pos_]);
    }
    void Next() {
        if (Peek() >= 0) ++pos_;
    }
    void SkipSpace() {
        for (int c = Peek(); c == ' ' || (c >= '\t' && c <= '\r'); c = Peek()) Next();
    }
    // Long runs are consumed in full but only their start is kept: enough to
    // see that the number is too big.
    template <class Pred>
    std::string TakeWhile(Pred pred) {
        std::string out;
        for (int c = Peek(); c >= 0 && pred(c); c = Peek()) {
            if (out.size() < 24) out.push_back(char(c));
            Next();
        }
        return out;
    }

    TStream& stream_;
    char buffer_[4096];
    int len_ = 0;
    int pos_ = 0;
};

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
        BuildPaletteBar(MainForm, std::clamp(count, 1, kMaxColours), false);
        try {
            for (int i = 0; i < Palette; ++i) {
                uint32_t colour = 0;
                bool valid = false;
                // Past something that is no number the rest keep their colours.
                if (!reader.ReadHex(colour, valid)) break;
                if (valid) SetPaletteCell(MainForm, i, int(colour & 0x00FFFFFFu));
            }
        } catch (const EStreamError&) {
            // A read that fails midway keeps the cells not read yet.
        }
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
    for (int i = 0; i < count; ++i) Append(text, PaletteColors[i] & 0x00FFFFFF, 16, 6);
    try {
        SafeSaveFile file(fileName);
        file.Stream()->WriteBuffer(text.data(), int64_t(text.size()));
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
