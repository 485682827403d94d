#include "files/image_io.h"

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "brush_state.h"
#include "document/udbuffer.h"
#include "document/undo.h"
#include "files/file_names.h"
#include "input/colour_keys.h"
#include "lang/lang.h"
#include "palette/palette_bar.h"
#include "files/open_plus.h"
#include "files/save_plus.h"
#include "holes.h"
#include "settings/settings.h"
#include "shell/main_form.h"
#include "shell/progress.h"
#include "shell/startup.h"
#include "tool_manager/tool_base.h"
#include "tool_objects.h"
#include "utf8.h"
#include "windows/image_form.h"
#include "windows/image_forms.h"

std::string PreviewFileName;
int OpenImageIndex = 0;

namespace {

constexpr uint32_t kTransparent = 0x1000000;
// The brush's working copy is refused past this many pixels (4 bytes each).
constexpr int64_t kMaxBrushPixels = int64_t(1) << 28;

class Hourglass {
public:
    Hourglass() { CurrentDocumentHost().SetHourglass(true); }
    ~Hourglass() { CurrentDocumentHost().SetHourglass(false); }
    Hourglass(const Hourglass&) = delete;
    Hourglass& operator=(const Hourglass&) = delete;
};

std::string LowerAscii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return text;
}

// From the last dot of the name's last part, dot included; empty without one.
std::string ExtensionOf(const std::string& fileName) {
    for (size_t i = fileName.size(); i-- > 0;) {
        const char c = fileName[i];
        if (c == '.') return fileName.substr(i);
        if (c == '/' || c == '\\' || c == ':') break;
    }
    return std::string();
}

bool CanSave(const GFXFile* f) { return f->colourMask != 0; }

std::string FullPathOf(const std::string& fileName) {
    const std::wstring wide = Utf8ToWide(fileName);
    const DWORD n = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (n == 0) return fileName;
    std::wstring full(n, L'\0');
    const DWORD got = GetFullPathNameW(wide.c_str(), n, full.data(), nullptr);
    if (got == 0 || got >= n) return fileName;
    full.resize(got);
    return WideToUtf8(full);
}

bool FileExists(const std::string& fileName) {
    const DWORD a = GetFileAttributesW(Utf8ToWide(fileName).c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}



void SetSwatch(TPanel* swatch, uint32_t pixel) {
    swatch->SetColor(ColorOfPixel(pixel));
    int h, s, v;
    RGBToHSV(int((pixel >> 16) & 0xFF), int((pixel >> 8) & 0xFF), int(pixel & 0xFF), &h, &s, &v);
    swatch->Tag = h << 16 | s << 8 | v;
}

void EmptyHistory(UDBuffer& document) {
    while (document.undoList) DropUndo(document);
    while (document.redoList) DropRedo(document);
}

// tooLarge: the size of a picture refused for it ("w x h"), else empty.
int AskAboutFailure(int result, const std::string& fileName, const std::string& tooLarge) {
    if (!tooLarge.empty()) {
        LangMessageBoxWith("ImgTooLarge", tooLarge, "Err", MB_OK | MB_ICONEXCLAMATION);
        return IDNO;
    }
    switch (result) {
        case kLoadDamaged:
        case kLoadReadError:
            return LangMessageBox("ErrLoadImg", "Err", MB_YESNO | MB_ICONEXCLAMATION);
        case kLoadUnknown:
            LangMessageBox("FormNotSup", "Err", MB_OK | MB_ICONEXCLAMATION);
            return IDNO;
        case kLoadCancelled:
            return IDNO;
        default:
            LangMessageBoxWith("ErrOpenImg", fileName, "Err", MB_OK | MB_ICONEXCLAMATION);
            return IDNO;
    }
}

// Reads the file into `scratch`; the target is not touched here. A picture
// too large to hold is a failure of its own (it is not damaged): its size
// goes to tooLarge.
int ReadImage(Buffer& scratch, const std::string& fileName, int imageIndex, GFXtra32& extra, GFXFileDesc& desc,
              std::string& tooLarge) {
    SetProgressName("ImgLoaded");
    try {
        return GFXFile::Load(scratch, fileName, &extra, imageIndex, &desc) ? kLoaded : kLoadCancelled;
    } catch (const EPictureTooLarge& e) {
        scratch.Free();
        tooLarge = std::to_string(e.Width()) + " x " + std::to_string(e.Height());
        return kLoadFailed;
    } catch (const EInvalidImage&) {
        return scratch.Empty() ? kLoadUnknown : kLoadDamaged;
    } catch (const EReadError&) {
        return kLoadReadError;
    } catch (...) {
        return kLoadFailed;
    }
}

// A message box, when it closes, hands the activation back to the window
// that had it before the load made its own; the load goes on with its own.
void Reactivate(TImageForm* form) {
    if (!form || form == ActiveImageForm) return;
    for (int i = 0; i < ImageFormCount; ++i)
        if (ImageForms[i] == form) {
            ActivateImage(i);
            return;
        }
}

// What is left of a failed load into an image window.
void CleanUpFailedWindow() {
    TImageForm* form = ActiveImageForm;
    if (!form) return;
    if (ImageFormCount > 1) {
        form->Release();
        return;
    }
    UDBuffer& doc = form->document;
    if (doc.Alloc({416, 312})) doc.Buffer::Box(Rect{0, 0, 415, 311}, BackgroundColourPixel());
    doc.fileName.clear();
    doc.noFile = 1;
    doc.changes = 0;
    doc.keyColour.reset();
    doc.partialAlpha = 0;
    doc.deepSamples = 0;
    doc.untitledNumber = std::max(UntitledCount - 1, 1);
    form->ShowBuf->SetBuffer(&doc);
    doc.startupBlank = 1;
    UpdateCaption(form, 0);
    form->Show();
    SizeWindow(form);
}

void ShowInWindow(UDBuffer& doc, const GFXtra32& extra) {
    TImageForm* form = ActiveImageForm;
    if (form) {
        form->ShowBuf->SetBuffer(&doc);
        CurrentImageWindowHost().SetClipView();
        form->ShowBuf->Invalidate();
        form->Show();
        form->BringToFront();
        SizeWindow(form);
    }
    if (!MainForm) return;
    SetSwatch(MainForm->DrawCol, extra.colour & PixelTag::ColorMask);
    SetSwatch(MainForm->BackCol, extra.background & PixelTag::ColorMask);
    const int depth = doc.saveParams.bpp;
    if (AutoLoadPalette && depth >= 3 && depth <= 8 && doc.palette) {
        if (doc.saveParams.grey)
            for (int i = 0; i < 256; ++i) std::memset(&doc.palette[size_t(i) * 3], i, 3);
        const int cells = 1 << depth;
        BuildPaletteBar(MainForm, cells, false);
        for (int i = 0; i < cells; ++i) {
            const uint8_t* e = &doc.palette[size_t(i) * 3];
            SetPaletteCell(MainForm, i, int(uint32_t(e[0]) << 16 | uint32_t(e[1]) << 8 | e[2]));
        }
    }
}

// The brush's working copy and attributes after a load; false when the copy
// could not be had (the old brush is back then).
bool TakeLoadedBrush(const GFXtra32& extra) {
    const int64_t pixels = int64_t(BrushImage.Width()) * BrushImage.Height();
    bool allocated = false;
    try {
        allocated = !BrushImage.Empty() && pixels <= kMaxBrushPixels &&
                    ColoredBrush.Alloc({BrushImage.Width(), BrushImage.Height()});
    } catch (...) {
        allocated = false;
    }
    if (!allocated) {
        UndoStep(BrushImage, false);
        return false;
    }
    // A format without a key colour leaves the start value: nothing to clear.
    if (extra.background != kTransparent) BrushImage.ChColor(extra.background & PixelTag::ColorMask, kTransparent);
    BrushState.keyColour = extra.background;
    BrushState.hotX = extra.x;
    BrushState.hotY = extra.y;
    BrushState.custom = 1;
    SetBrushPaintMode();
    SelectTool(&PenDiscTool, true, 0);
    HideToolPreview();
    return true;
}

// A backup we made for a save that then failed; a copy of a read-only
// original is read-only too.
void RemoveBackup(const std::string& name) {
    if (name.empty()) return;
    const std::wstring wide = Utf8ToWide(name);
    SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(wide.c_str());
}

}  // namespace

int LoadImageFile(UDBuffer* target, const std::string& fileName, int imageIndex, bool quiet) {
    Hourglass hourglass;
    if (!target) {
        try {
            NewImageWindow(1, 1, fileName);
        } catch (const EAbort&) {
            return kLoadFailed;  // the window unit told the user
        }
        target = ActiveImage;
    }
    const bool isBrush = target == &BrushImage;
    const bool isWindow = target == ActiveImage && ActiveImageForm;
    TImageForm* const loadForm = isWindow ? ActiveImageForm : nullptr;
    if (isBrush && !PushUndo(BrushImage, "", nullptr, -1, 0, 0, 0)) return kLoadFailed;

    GFXtra32 extra;
    extra.colour = DrawingColourPixel();
    extra.background = isBrush ? kTransparent : BackgroundColourPixel();
    int result = kLoaded;
    bool asked = false;
    bool takenOver = false;
    Buffer scratch;
    GFXFileDesc desc;
    std::string tooLarge;

    if (!quiet && target != &PreviewImage && PreviewReady && PreviewFileName == fileName &&
        OpenImageIndex == imageIndex) {
        const int previewResult = PreviewResult;
        if (TakeOverPreview(*target, extra)) {
            takenOver = true;
        } else {
            result = previewResult != kLoaded ? previewResult : kLoadDamaged;
            asked = true;
        }
        PreviewReady = 0;
    } else {
        if (AutoLoadPalette) {
            if (!target->palette) target->palette = std::make_unique<uint8_t[]>(768);
            std::memset(target->palette.get(), 0, 768);
            desc.paletteData = target->palette.get();
        }
        result = ReadImage(scratch, fileName, imageIndex, extra, desc, tooLarge);
    }

    bool keepPart = false;
    if (result != kLoaded) {
        if (quiet) {
            // A failed quiet load leaves the target as it was; the preview
            // shows whatever part was read.
            if (target != &PreviewImage || scratch.Empty()) {
                if (isBrush) UndoStep(BrushImage, false);
                return result;
            }
            keepPart = true;
        } else if (!asked && AskAboutFailure(result, fileName, tooLarge) == IDYES) {
            keepPart = true;
        }
        Reactivate(loadForm);
        if (!keepPart) {
            if (isWindow)
                CleanUpFailedWindow();
            else if (isBrush)
                UndoStep(BrushImage, false);
            else if (!target->Alloc({Buffer::default_x, Buffer::default_y}))
                target->Free();
            return result;
        }
    }

    if (!takenOver) {
        static_cast<Buffer&>(*target) = std::move(scratch);
        target->outline.reset();
        target->viewOutline.reset();
        target->ResetBox();
        target->saveParams = desc;
        target->imageIndex = imageIndex;
        if (desc.transparent)
            target->keyColour = extra.background & PixelTag::ColorMask;
        else
            target->keyColour.reset();
        target->partialAlpha = desc.partialAlpha;
        target->deepSamples = desc.bitsPerChannel > 8 ? 1 : 0;
    }

    Reactivate(loadForm);
    if (isWindow) ShowInWindow(*target, extra);
    if (isBrush && !TakeLoadedBrush(extra)) {
        CurrentDocumentHost().SetHourglass(false);
        LangMessageBox("BrTooBig", "Err", MB_OK | MB_ICONEXCLAMATION);
        return kLoadBrushTooBig;
    }
    if (target == &PreviewImage) PreviewExtra = extra;

    const std::string full = FullPathOf(fileName);
    target->fileName = full;
    // The states kept by a quiet reload show what the file held before.
    MarkStatesChanged(*target);
    if (!quiet) {
        // What the file was saved with is that format's choice, and no other's.
        int index = 0;
        target->saveChoices.Clear();
        target->saveChoices.Remember(FindSaveFormat(full, index), target->saveParams);
    }
    if (isWindow && ActiveImageForm) UpdateCaption(ActiveImageForm, 0);
    if (!isBrush && !quiet) {
        if (MainForm && MainForm->MRUFileList1)
            MainForm->MRUFileList1->AddItem(imageIndex != 0 ? full + ": " + std::to_string(imageIndex) : full);
        AddOpenRecentFolder(full);
    }
    target->changes = 0;
    target->noFile = 0;
    target->startupBlank = 0;
    // A brush opened from a file is one more change of the brush, undone
    // from the Brush menu with the state pushed above; a picture's file
    // starts its history anew.
    if (!quiet && !isBrush) EmptyHistory(*target);
    if (MainForm) MainForm->SetBarsBehindDialogs(false);
    // One key colour keeps only whole transparency; the user is told before
    // the picture is changed or saved.
    if (!quiet && !isBrush && target->partialAlpha) {
        CurrentDocumentHost().SetHourglass(false);
        LangMessageBox("PartAlpha", "Warn", MB_OK | MB_ICONINFORMATION);
    }
    return result;
}

int startup::LoadStartupImage(const std::string& fileName) { return LoadImageFile(nullptr, fileName, 0, false); }

std::string BackupFileName(const std::string& fileName) {
    const std::string ext = ExtensionOf(fileName);
    const std::string stem = fileName.substr(0, fileName.size() - ext.size());
    return stem + "._" + (ext.empty() ? std::string() : ext.substr(1, 2));
}

bool MakeBackupFile(const std::string& fileName) {
    if (!BackupFiles || !FileExists(fileName)) return false;
    const std::string backup = BackupFileName(fileName);
    const std::wstring wideBackup = Utf8ToWide(backup);
    // An older backup, or anything else of that name, stays as it is.
    if (GetFileAttributesW(wideBackup.c_str()) != INVALID_FILE_ATTRIBUTES) return false;
    if (CopyFileW(Utf8ToWide(fileName).c_str(), wideBackup.c_str(), TRUE)) {
        if (FileSize(backup) == FileSize(fileName)) return true;
        SetLastError(ERROR_WRITE_FAULT);
    }
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) return false;  // made meanwhile, not ours
    const StreamFault fault = LastSystemFault();
    // A copy that failed part-way can leave its first part behind: a backup
    // that looks whole and is not.
    RemoveBackup(backup);
    throw EBackupFailed(backup, fault);
}

namespace {

// Whether the file will have the picture's holes as transparency.
bool FileKeepsHoles(const std::string& fileName, const GFXSaveParams* params) {
    if (!params || !params->transparent) return false;
    const GFXFile* format = params->format ? params->format : GFXFile::GetDefaultFormat(fileName);
    return format && format->keepsTransparency;
}

}  // namespace

int SaveImageFile(const std::string& fileName, UDBuffer* document, GFXSaveParams* params, bool quiet) {
    Hourglass hourglass;
    const bool isBrush = document == &ColoredBrush;
    GFXtra32 extra;
    if (isBrush) {
        if (!ColoredBrush.Alloc({BrushImage.Width(), BrushImage.Height()})) throw EOutOfMemory();
        ColoredBrush.Copy(BrushImage, {ColoredBrush.bounds.left + BrushImage.bounds.left,
                                       ColoredBrush.bounds.top + BrushImage.bounds.top},
                          0xFFFFFFFF);
        if (BrushState.custom == 0) {
            const uint32_t ink = DrawingColourPixel();
            for (int y = ColoredBrush.bounds.top; y <= ColoredBrush.bounds.bottom; ++y)
                for (int x = ColoredBrush.bounds.left; x <= ColoredBrush.bounds.right; ++x) {
                    uint32_t* p = ColoredBrush.At(x, y);
                    *p = *p == kTransparent ? BrushState.keyColour : ink;
                }
        } else {
            ColoredBrush.ChColor(kTransparent, BrushState.keyColour);
        }
        extra.x = BrushState.hotX;
        extra.y = BrushState.hotY;
        extra.colour = BrushState.colour;
        extra.background = BrushState.keyColour;
    } else {
        extra.colour = DrawingColourPixel();
        // A picture from a transparent file keeps its own key colour, whatever
        // the background colour is now.
        const bool keyed = params && params->transparent && document->keyColour;
        extra.background = keyed ? *document->keyColour : BackgroundColourPixel();
    }
    const uint32_t savedKey = extra.background & PixelTag::ColorMask;
    // Rebuilds the working brush whichever way the save ends.
    struct BrushRebuild {
        bool on;
        ~BrushRebuild() {
            if (on) ColorizeBrush(false);
        }
    } rebuild{isBrush};

    document->Bool(1, 0xFCFFFFFF);

    // A file without transparency gets white at the holes, from a copy: the
    // picture being edited keeps its holes.
    const bool keepsHoles = FileKeepsHoles(fileName, params);
    Buffer flat;
    Buffer* written = document;
    if (!isBrush && document->keyColour && !keepsHoles && !document->Empty()) {
        if (!flat.Alloc({document->Width(), document->Height()})) throw EOutOfMemory();
        flat.Copy(*document, {flat.bounds.left + document->bounds.left, flat.bounds.top + document->bounds.top},
                  0xFFFFFFFF);
        holes::Flatten(flat, holes::Key(document->keyColour));
        written = &flat;
    }

    // The backup is made once the new file is complete, and goes again when
    // it then cannot take the old one's place.
    std::string madeBackup;
    auto backUp = [&](const std::string& target) {
        if (!quiet && MakeBackupFile(target)) madeBackup = BackupFileName(target);
    };
    int result;
    StreamFault fault = StreamFault::Unknown;
    bool backupFailed = false;
    SetProgressName("ImgSaved");
    try {
        result = GFXFile::Save(*written, fileName, &extra, params, backUp) ? kSaved : kSaveCancelled;
    } catch (const EInvalidImage&) {
        result = kSaveRefused;
    } catch (const EBackupFailed& e) {
        result = kSaveWriteError;
        fault = e.Fault();
        backupFailed = true;
    } catch (const EStreamError& e) {
        result = kSaveWriteError;
        fault = e.Fault();
    } catch (...) {
        RemoveBackup(madeBackup);
        throw;
    }
    if (result != kSaved) RemoveBackup(madeBackup);
    if (quiet) return result;

    switch (result) {
        case kSaved:
            if (!isBrush) {
                if (MainForm && MainForm->MRUFileList1) MainForm->MRUFileList1->AddItem(fileName);
                AddSaveRecentFolder(fileName);
            }
            MarkStatesChanged(*document);
            document->fileName = fileName;
            document->noFile = 0;
            document->changes = 0;
            if (!isBrush) {
                // A file without transparency leaves the picture's holes and
                // key as they were.
                if (keepsHoles) document->keyColour = savedKey;
                // The file holds what the picture holds.
                document->deepSamples = 0;
            }
            break;
        case kSaveCancelled:
            if (ActiveImageForm) ActiveImageForm->StatusBar->Panels[3]->SetText(LangText("OpCanceled"));
            break;
        case kSaveRefused:
            LangMessageBox("ErrSaveImgForm", "Err", MB_OK | MB_ICONEXCLAMATION);
            break;
        default:
            // The time of a save that did not happen is no report.
            if (ActiveImageForm) ActiveImageForm->StatusBar->Panels[3]->SetText("");
            // The user can act on the cause: free some room, pick another
            // folder, or close the other program first.
            if (backupFailed)
                LangMessageBox(fault == StreamFault::DiskFull   ? "ErrBackupFull"
                               : fault == StreamFault::NoAccess ? "ErrBackupDenied"
                                                                : "ErrBackup",
                               "Err", MB_OK | MB_ICONEXCLAMATION);
            else
                LangMessageBox(fault == StreamFault::DiskFull   ? "ErrSaveImgFull"
                               : fault == StreamFault::NoAccess ? "ErrSaveImgDenied"
                               : fault == StreamFault::InUse    ? "ErrSaveImgInUse"
                                                                : "ErrSaveImg",
                               "Err", MB_OK | MB_ICONEXCLAMATION);
            break;
    }
    return result;
}

GFXFile* FindSaveFormat(const std::string& fileName, int& index) {
    index = 0;
    const std::string ext = LowerAscii(ExtensionOf(fileName));
    if (ext.empty()) return nullptr;
    int place = 0;
    for (GFXFile* f = GFXFile::Formats(); f; f = f->next) {
        if (!CanSave(f)) continue;
        ++place;
        const std::string list = LowerAscii(f->filter);
        const size_t at = list.find(ext);
        if (at == std::string::npos) continue;
        const size_t after = at + ext.size();
        if (after == list.size() || list[after] == ';') {
            index = place;
            return f;
        }
    }
    return nullptr;
}

GFXFile* SaveFormatAt(int index) {
    int place = 0;
    for (GFXFile* f = GFXFile::Formats(); f; f = f->next)
        if (CanSave(f) && ++place == index) return f;
    return nullptr;
}

int BuildFormatFilter(std::string* output, bool saveOnly) {
    output->clear();
    std::string allDisplay, allPatterns;
    int entries = 0;
    for (GFXFile* f = GFXFile::Formats(); f; f = f->next) {
        if (saveOnly && !CanSave(f)) continue;
        std::string display = f->filter;
        std::replace(display.begin(), display.end(), ';', ',');
        *output += f->name + " (" + display + ")|" + f->filter + "|";
        allDisplay += display + ",";
        allPatterns += f->filter + ";";
        ++entries;
    }
    if (!allDisplay.empty()) allDisplay.pop_back();
    if (!allPatterns.empty()) allPatterns.pop_back();
    if (!saveOnly) *output += LangText("All") + " (" + allDisplay + ")|" + allPatterns + "|";
    return entries + 1;
}

std::string DefaultExtension(const GFXFile* format) {
    if (!format) return std::string();
    const std::string first = format->filter.substr(0, format->filter.find(';'));
    return first.size() > 2 ? first.substr(2) : std::string();
}
