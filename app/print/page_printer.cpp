/*
 * Records a single page as an enhanced metafile in printer pixels and plays it back both in a
 * scrollable, zoomable preview and on the printer. SystemPrinter keeps a device context and the
 * driver's settings block in step, while TPagePrinter reaches the printer only through the
 * PrinterDevice it is given. The order of use is SetDevice, NewPage, drawing on the recording
 * context, EndPage, and then Print or painting. Until EndPage has closed the recording there is no
 * page to show or print, and NewPage, Clear and SetDevice drop the one before.
 */
#include "print/page_printer.h"

#include <winspool.h>

#include <algorithm>
#include <cmath>

#include "print/printer_choice.h"
#include "types.h"

namespace {
constexpr double kMmPerInch = 25.4;
constexpr int kScreenPixelsPerInch = 96;
constexpr int kPreviewGap = 8;  // grey border around the sheet in the preview

// Closes the printer on every way out of Open, including its exceptions.
struct PrinterHandle {
    HANDLE handle = nullptr;
    ~PrinterHandle() {
        if (handle) ClosePrinter(handle);
    }
};

struct FontHandle {
    HFONT font;
    ~FontHandle() {
        if (font) DeleteObject(font);
    }
};

struct GdiBrush {
    HBRUSH brush;
    ~GdiBrush() {
        if (brush) DeleteObject(brush);
    }
};
}  // namespace

// ---- the system's printer

SystemPrinter::SystemPrinter() {
    // A printer picked in the set-up dialog takes precedence over the system's default.
    if (!ChosenPrinter().name.empty()) {
        Open(ChosenPrinter().name);
        return;
    }
    DWORD length = 0;
    // The first call has no buffer and only reports the length needed, terminator included. A
    // length still at 0 means that there is no default printer.
    GetDefaultPrinterW(nullptr, &length);
    if (length == 0) throw EPrinterError("no default printer");
    std::vector<wchar_t> name(length);
    if (!GetDefaultPrinterW(name.data(), &length)) throw EPrinterError("no default printer");
    Open(WideToUtf8(name.data()));
}

SystemPrinter::SystemPrinter(const std::string& name) { Open(name); }

void SystemPrinter::Open(const std::string& name) {
    name_ = Utf8ToWide(name);
    PrinterHandle printer;
    if (!OpenPrinterW(name_.data(), &printer.handle, nullptr)) throw EPrinterError("cannot open the printer " + name);
    // With mode 0 the driver only returns the size of its settings block. That is usually larger
    // than DEVMODEW, as private driver data follows the public part, so the block is kept as raw
    // bytes and not as a plain structure.
    const LONG size = DocumentPropertiesW(nullptr, printer.handle, name_.data(), nullptr, nullptr, 0);
    if (size < LONG(sizeof(DEVMODEW))) throw EPrinterError("the printer gives no settings");
    mode_.assign(size_t(size), 0);
    // The set-up dialog's settings for this printer go over the driver's own.
    const PrinterChoice& chosen = ChosenPrinter();
    // Settings chosen for one printer mean nothing to another driver, so they count only when the
    // names match; otherwise the driver's defaults are taken alone.
    const bool useChosen = chosen.name == name && !chosen.mode.empty();
    // A copy, because the call takes a pointer to non-const data and the shared choice must stay
    // unchanged.
    std::vector<BYTE> input(chosen.mode);
    DEVMODEW* in = useChosen ? reinterpret_cast<DEVMODEW*>(input.data()) : nullptr;
    if (DocumentPropertiesW(nullptr, printer.handle, name_.data(), Mode(), in,
                            DM_OUT_BUFFER | (useChosen ? DM_IN_BUFFER : 0)) != IDOK)
        throw EPrinterError("the printer gives no settings");
    Reopen();
}

void SystemPrinter::Reopen() {
    // Resetting keeps the context's handle, so a page being recorded against
    // it keeps its reference.
    if (dc_ && ResetDCW(dc_.get(), Mode())) return;
    // The new context is held locally until it is known to be valid, so a failure leaves the old
    // one in dc_.
    OwnedDc dc(CreateDCW(L"WINSPOOL", name_.c_str(), nullptr, Mode()));
    if (!dc) throw EPrinterError("cannot open the printer's context");
    dc_ = std::move(dc);
}

int SystemPrinter::Caps(int index) { return GetDeviceCaps(dc_.get(), index); }

bool SystemPrinter::Landscape() {
    // dmOrientation is meaningful only when its bit in dmFields is set; without the bit the page
    // counts as portrait.
    return (Mode()->dmFields & DM_ORIENTATION) && Mode()->dmOrientation == DMORIENT_LANDSCAPE;
}

void SystemPrinter::SetLandscape(bool landscape) {
    // The driver heeds the value only with its field bit set, and Caps reports the turned sizes
    // only after the context is reset.
    Mode()->dmFields |= DM_ORIENTATION;
    Mode()->dmOrientation = landscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
    Reopen();
}

int SystemPrinter::Copies() { return (Mode()->dmFields & DM_COPIES) ? std::max<int>(1, Mode()->dmCopies) : 1; }

void SystemPrinter::SetCopies(int copies) {
    Mode()->dmFields |= DM_COPIES;
    // Clamped before the cast, so a large number can't wrap round in the short.
    Mode()->dmCopies = short(std::clamp(copies, 1, 99));
    Reopen();
}

bool SystemPrinter::PrintPage(HENHMETAFILE page, const std::string& title) {
    // The document record only points at this text, so it has to live until StartDocW has
    // returned.
    const std::wstring name = Utf8ToWide(title);
    DOCINFOW doc{};
    doc.cbSize = sizeof doc;
    doc.lpszDocName = name.c_str();
    HDC dc = dc_.get();
    if (StartDocW(dc, &doc) <= 0) return false;
    const RECT area{0, 0, GetDeviceCaps(dc, HORZRES), GetDeviceCaps(dc, VERTRES)};
    // The chain stops at the first step that fails, and the job is then aborted so that no partial
    // page is left in the queue. The page is stretched over the whole printable area.
    const bool printed = StartPage(dc) > 0 && PlayEnhMetaFile(dc, page, &area) && EndPage(dc) > 0;
    if (!printed) {
        AbortDoc(dc);
        return false;
    }
    return EndDoc(dc) > 0;
}

PageGeometry ReadPageGeometry(PrinterDevice& device) {
    PageGeometry page;
    // The physical size is read before any turn, so it belongs to the current orientation. The
    // offsets below are always those of the portrait sheet: a landscape device is turned to
    // portrait for the reading and then turned back.
    page.physicalWidth = device.Caps(PHYSICALWIDTH);
    page.physicalHeight = device.Caps(PHYSICALHEIGHT);
    page.landscape = device.Landscape();
    if (page.landscape) {
        device.SetLandscape(false);
        page.offsetX = device.Caps(PHYSICALOFFSETX);
        page.offsetY = device.Caps(PHYSICALOFFSETY);
        device.SetLandscape(true);
    } else {
        page.offsetX = device.Caps(PHYSICALOFFSETX);
        page.offsetY = device.Caps(PHYSICALOFFSETY);
    }
    return page;
}

// ---- the component

TPagePrinter::TPagePrinter(TComponent* owner) : TControl(owner) {
    HeaderFont.SetName("Arial");
    HeaderFont.SetSize(10);
    FooterFont.SetName("Arial");
    FooterFont.SetSize(10);
    SetColor(clGray);
}

TPagePrinter::~TPagePrinter() { DiscardRecording(); }

void TPagePrinter::CreateParams(CreateParamsRec& params) {
    TControl::CreateParams(params);
    params.style |= WS_HSCROLL | WS_VSCROLL;
    params.exStyle |= WS_EX_CLIENTEDGE;
}

void TPagePrinter::CreateHandle() {
    TControl::CreateHandle();
    // Scroll bars need a window, and UpdateScrollBars returns early without one, so sizes set
    // before this point take effect here.
    UpdateScrollBars();
}

void TPagePrinter::Resized() {
    TControl::Resized();
    UpdateScrollBars();
}

void TPagePrinter::SetDevice(PrinterDevice* device) {
    // The old recording was made for the old device and is closed before the pointer changes. The
    // new device is only pointed to and must outlive its use here.
    Clear();
    device_ = device;
    // Setting each margin to its own value raises it to the new printer's minimum where needed.
    // Margins that are already large enough stay as they are.
    for (int i = 0; i < 4; ++i) SetMargin(i, margin_[i]);
    UpdateScrollBars();
    Invalidate();
}

// Gives the unprintable strip along one edge in millimetres; 0 is top, 1 bottom, 2 left and
// anything else right. Bottom and right are what remains of the sheet after the printable area and
// the leading offset. A strip of 100 pixels at 600 per inch gives 100 * 25.4 / 600, about 4.23 mm.
double TPagePrinter::MinimumMargin(int which) const {
    if (!device_) return 0;
    const bool vertical = which < 2;
    const int perInch = device_->Caps(vertical ? LOGPIXELSY : LOGPIXELSX);
    if (perInch <= 0) return 0;
    int pixels = 0;
    switch (which) {
        case 0: pixels = device_->Caps(PHYSICALOFFSETY); break;
        case 1:
            pixels = device_->Caps(PHYSICALHEIGHT) - device_->Caps(VERTRES) - device_->Caps(PHYSICALOFFSETY);
            break;
        case 2: pixels = device_->Caps(PHYSICALOFFSETX); break;
        default: pixels = device_->Caps(PHYSICALWIDTH) - device_->Caps(HORZRES) - device_->Caps(PHYSICALOFFSETX);
    }
    return std::max(0, pixels) * kMmPerInch / perInch;
}

void TPagePrinter::SetMargin(int which, double mm) {
    // NaN and infinity would otherwise get into every later pixel calculation.
    if (!std::isfinite(mm)) mm = 0;
    margin_[which] = std::max(mm, MinimumMargin(which));
}

int TPagePrinter::MmToPixels(double mm, bool vertical) const {
    if (!device_) return 0;
    const double v = mm * device_->Caps(vertical ? LOGPIXELSY : LOGPIXELSX) / kMmPerInch;
    // The clamp keeps the cast to int defined for absurd margins. The fraction is cut off: 10 mm
    // at 600 per inch is 236.2 and gives 236.
    return std::isfinite(v) ? int(std::clamp(v, -1.0e8, 1.0e8)) : 0;
}

// The height is in whole millimetres, and negative as Windows expects for character height without
// internal leading: 10 points are 3.53 mm and give -4.
int TPagePrinter::FontHeight(const TFont& font) { return -int(std::lround(font.Size() * kMmPerInch / 72)); }

void TPagePrinter::SetZoom(int percent) {
    zoom_ = std::clamp(percent, 1, 200);
    UpdateScrollBars();
    Invalidate();
}

bool TPagePrinter::Landscape() const { return device_ && device_->Landscape(); }

void TPagePrinter::SetLandscape(bool landscape) {
    if (!device_) return;
    device_->SetLandscape(landscape);
    // Turning the paper changes which strips can't be printed, so each margin is checked again.
    for (int i = 0; i < 4; ++i) SetMargin(i, margin_[i]);
    UpdateScrollBars();
    Invalidate();
}

int TPagePrinter::Copies() const { return device_ ? device_->Copies() : 1; }

void TPagePrinter::SetCopies(int copies) {
    if (device_) device_->SetCopies(std::clamp(copies, 1, 99));
}

int TPagePrinter::PageWidth() const { return device_ ? device_->Caps(HORZRES) : 0; }
int TPagePrinter::PageHeight() const { return device_ ? device_->Caps(VERTRES) : 0; }

void TPagePrinter::DiscardRecording() {
    // A recording context can be released only by closing it, which yields a metafile that must
    // then be deleted as well.
    if (recorder_) DeleteEnhMetaFile(CloseEnhMetaFile(recorder_));
    recorder_ = nullptr;
}

bool TPagePrinter::NewPage() {
    Clear();
    if (!device_) return false;
    HDC reference = device_->ReferenceDC();
    if (!reference) return false;
    // The frame is the printable area in the reference's own units, so the
    // canvas takes printer pixels whatever context the page is recorded on.
    const int refWidth = GetDeviceCaps(reference, HORZRES), refHeight = GetDeviceCaps(reference, VERTRES);
    if (refWidth <= 0 || refHeight <= 0) return false;
    // The frame is wanted in hundredths of a millimetre, hence the millimetre size times 100. If
    // the reference is 1920 pixels and 508 mm wide, a page of 4800 pixels gives 4800 * 50800 /
    // 1920 = 127000, which is 1270 mm.
    const RECT frame{0, 0, MulDiv(PageWidth(), GetDeviceCaps(reference, HORZSIZE) * 100, refWidth),
                     MulDiv(PageHeight(), GetDeviceCaps(reference, VERTSIZE) * 100, refHeight)};
    // The description must end in two null characters; the literal's own terminator is the second.
    recorder_ = CreateEnhMetaFileW(reference, nullptr, &frame, L"Quillix\0Page\0");
    // The context's own mode ands pixels together when the preview shrinks
    // the page, which draws dark lines through the picture.
    if (recorder_) SetStretchBltMode(recorder_, COLORONCOLOR);
    return recorder_ != nullptr;
}

void TPagePrinter::DrawLine(const std::string& text, TFont& font, bool header) {
    if (text.empty()) return;
    // Points to printer pixels: 10 points at 600 per inch give 83. It is passed on as negative to
    // ask for character height.
    const int height = MulDiv(font.Size(), device_->Caps(LOGPIXELSY), 72);
    FontHandle face{CreateFontW(-height, 0, 0, 0, font.Bold() ? FW_BOLD : FW_NORMAL, font.Italic(), font.Underline(),
                                FALSE, DWORD(font.Charset()), OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                                DEFAULT_QUALITY, DEFAULT_PITCH, Utf8ToWide(font.Name()).c_str())};
    HGDIOBJ before = SelectObject(recorder_, face.font);
    SetBkMode(recorder_, TRANSPARENT);
    SetTextColor(recorder_, ColorToRGB(font.Color));
    // Margins count from the edge of the sheet but the canvas starts at the printable area, so the
    // unprintable strip is taken off. SetMargin keeps each margin at or above its strip, so the
    // difference is not negative.
    RECT r{MmToPixels(MarginLeft() - MinimumMargin(2), false), 0,
           PageWidth() - MmToPixels(MarginRight() - MinimumMargin(3), false), PageHeight()};
    UINT format = DT_CENTER | DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP;
    if (header) {
        // The header's top lies half a line above the margin, so the text straddles it; the
        // footer's bottom lies two thirds of a line below its own margin. At a height of 83 that
        // is 41 and 55 pixels.
        r.top = MmToPixels(MarginTop() - MinimumMargin(0), true) - height / 2;
        format |= DT_TOP;
    } else {
        r.bottom = PageHeight() - MmToPixels(MarginBottom() - MinimumMargin(1), true) + height * 2 / 3;
        format |= DT_BOTTOM;
    }
    std::wstring wide = Utf8ToWide(text);
    DrawTextW(recorder_, wide.data(), int(wide.size()), &r, format);
    // The font must be out of the context before the holder deletes it at the end of the function.
    SelectObject(recorder_, before);
}

void TPagePrinter::EndPage() {
    if (!recorder_) return;
    // Drawn last, so they lie over the page's content, and before the recording closes, as nothing
    // can be added to it afterwards.
    DrawLine(Header, HeaderFont, true);
    DrawLine(Footer, FooterFont, false);
    page_.reset(CloseEnhMetaFile(recorder_));
    recorder_ = nullptr;
    Invalidate();
}

bool TPagePrinter::Print() { return device_ && page_ && device_->PrintPage(page_.get(), Title); }

void TPagePrinter::Clear() {
    DiscardRecording();
    page_.reset();
    Invalidate();
}

bool TPagePrinter::RenderPage(HDC dc, const RECT& area) const {
    return page_ && PlayEnhMetaFile(dc, page_.get(), &area);
}

// ---- the preview

SIZE TPagePrinter::PreviewSize() const {
    if (!device_) return {0, 0};
    // At least 1, so a device that reports no resolution can't cause a division by zero. The
    // products below are 64-bit because large sheets at high zoom could overflow an int. A sheet
    // 4960 pixels wide at 600 per inch and 100 percent becomes 793.
    const int perInchX = std::max(1, device_->Caps(LOGPIXELSX)), perInchY = std::max(1, device_->Caps(LOGPIXELSY));
    return {int(int64_t(device_->Caps(PHYSICALWIDTH)) * kScreenPixelsPerInch * zoom_ / (100 * int64_t(perInchX))),
            int(int64_t(device_->Caps(PHYSICALHEIGHT)) * kScreenPixelsPerInch * zoom_ / (100 * int64_t(perInchY)))};
}

void TPagePrinter::UpdateScrollBars() {
    if (!HandleAllocated()) return;
    const SIZE sheet = PreviewSize();
    RECT client;
    GetClientRect(Handle(), &client);
    const int extent[2] = {int(sheet.cx) + 2 * kPreviewGap, int(sheet.cy) + 2 * kPreviewGap};
    const int view[2] = {int(client.right), int(client.bottom)};
    LONG* offset[2] = {&scroll_.x, &scroll_.y};
    for (int bar = 0; bar < 2; ++bar) {
        *offset[bar] = std::clamp<LONG>(*offset[bar], 0, std::max(0, extent[bar] - view[bar]));
        SCROLLINFO info{};
        info.cbSize = sizeof info;
        info.fMask = SIF_ALL;
        // The range includes its last value, hence the minus 1. With an extent of 809 and a view
        // of 400 the bar stops at 409, the same limit as the clamp above.
        info.nMax = extent[bar] - 1;
        info.nPage = UINT(std::max(0, view[bar]));
        info.nPos = *offset[bar];
        SetScrollInfo(Handle(), bar == 0 ? SB_HORZ : SB_VERT, &info, TRUE);
    }
}

void TPagePrinter::Scroll(int bar, WORD request) {
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_ALL;
    GetScrollInfo(Handle(), bar, &info);
    int pos = info.nPos;
    const int page = std::max(1, int(info.nPage));
    switch (request) {
        case SB_LINEUP: pos -= 16; break;
        case SB_LINEDOWN: pos += 16; break;
        case SB_PAGEUP: pos -= page; break;
        case SB_PAGEDOWN: pos += page; break;
        case SB_THUMBTRACK:
        // The position in the message itself has only 16 bits; the one from GetScrollInfo has the
        // full range.
        case SB_THUMBPOSITION: pos = info.nTrackPos; break;
        case SB_TOP: pos = 0; break;
        case SB_BOTTOM: pos = info.nMax; break;
        default: return;
    }
    (bar == SB_HORZ ? scroll_.x : scroll_.y) = pos;
    // This also limits the position just set, so the cases above may overshoot; SB_BOTTOM relies
    // on it.
    UpdateScrollBars();
    Invalidate();
}

void TPagePrinter::WndProc(TMessage& msg) {
    switch (msg.Msg) {
        case WM_HSCROLL:
        case WM_VSCROLL:
            // A zero LParam means the window's own scroll bars; messages from a separate scroll
            // bar control go on to the base class.
            if (msg.LParam == 0) {
                Scroll(msg.Msg == WM_HSCROLL ? SB_HORZ : SB_VERT, LOWORD(msg.WParam));
                msg.Result = 0;
                return;
            }
            break;
        default: break;
    }
    TControl::WndProc(msg);
}

void TPagePrinter::Paint(HDC dc) {
    RECT client;
    GetClientRect(Handle(), &client);
    GdiBrush back{CreateSolidBrush(ColorToRGB(Color()))};
    FillRect(dc, &client, back.brush);
    if (!device_) return;
    const SIZE sheet = PreviewSize();
    // Centres a sheet smaller than the window and otherwise starts it after the border, less the
    // scroll position. In a window 1000 wide, a sheet of 793 starts at 103.
    const int left = std::max(kPreviewGap, int(client.right - sheet.cx) / 2) - scroll_.x;
    const int top = std::max(kPreviewGap, int(client.bottom - sheet.cy) / 2) - scroll_.y;
    RECT shadow{left + 3, top + 3, left + sheet.cx + 3, top + sheet.cy + 3};
    FillRect(dc, &shadow, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    RECT paper{left, top, left + sheet.cx, top + sheet.cy};
    FillRect(dc, &paper, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    FrameRect(dc, &paper, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    // Preview pixels per printer pixel. The page is recorded for the printable area alone, so it
    // is played into that part of the paper and not over the whole sheet.
    const double sx = double(sheet.cx) / std::max(1, device_->Caps(PHYSICALWIDTH));
    const double sy = double(sheet.cy) / std::max(1, device_->Caps(PHYSICALHEIGHT));
    const int printLeft = left + int(device_->Caps(PHYSICALOFFSETX) * sx);
    const int printTop = top + int(device_->Caps(PHYSICALOFFSETY) * sy);
    const RECT printable{printLeft, printTop, printLeft + int(PageWidth() * sx), printTop + int(PageHeight() * sy)};
    SetStretchBltMode(dc, HALFTONE);
    RenderPage(dc, printable);
}
