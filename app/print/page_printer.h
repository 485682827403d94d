#pragma once
// The page printer: one page recorded as a metafile in printer pixels, its
// header and footer lines, a preview of the whole sheet and the print job.
#include <windows.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "control.h"
#include "font.h"
#include "print/print_area.h"

// A printer the page printer drives: its device capabilities, orientation and
// copies, and the job for one page. Tests put in a fake.
class PrinterDevice {
public:
    virtual ~PrinterDevice() = default;
    // GetDeviceCaps in the current orientation.
    virtual int Caps(int index) = 0;
    virtual bool Landscape() = 0;
    virtual void SetLandscape(bool landscape) = 0;
    virtual int Copies() = 0;
    virtual void SetCopies(int copies) = 0;
    // The context pages are recorded against.
    virtual HDC ReferenceDC() = 0;
    // Prints the recorded page (as many copies as set) as one job; false when
    // the job failed.
    virtual bool PrintPage(HENHMETAFILE page, const std::string& title) = 0;
};

struct DcDeleter {
    void operator()(HDC dc) const { DeleteDC(dc); }
};
using OwnedDc = std::unique_ptr<std::remove_pointer_t<HDC>, DcDeleter>;

struct MetafileDeleter {
    void operator()(HENHMETAFILE page) const { DeleteEnhMetaFile(page); }
};
using OwnedMetafile = std::unique_ptr<std::remove_pointer_t<HENHMETAFILE>, MetafileDeleter>;

// The printer could not be opened or set up.
class EPrinterError : public std::runtime_error {
public:
    explicit EPrinterError(const std::string& message) : std::runtime_error(message) {}
};

// The default printer of the system, orientation and copies set through its
// DEVMODE; the context is made again whenever they change.
class SystemPrinter : public PrinterDevice {
public:
    // Throws EPrinterError when there is no default printer or it cannot be opened.
    SystemPrinter();
    explicit SystemPrinter(const std::string& name);

    int Caps(int index) override;
    bool Landscape() override;
    void SetLandscape(bool landscape) override;
    int Copies() override;
    void SetCopies(int copies) override;
    HDC ReferenceDC() override { return dc_.get(); }
    bool PrintPage(HENHMETAFILE page, const std::string& title) override;

private:
    DEVMODEW* Mode() { return reinterpret_cast<DEVMODEW*>(mode_.data()); }
    void Open(const std::string& name);
    void Reopen();
    std::wstring name_;
    std::vector<BYTE> mode_;  // DEVMODE with the driver's private part
    OwnedDc dc_;
};

// The page's geometry as the device reports it; in landscape the offsets are
// read with the device switched to portrait for the moment.
PageGeometry ReadPageGeometry(PrinterDevice& device);

// The preview and job component. Margins are in millimetres and never below
// the printer's unprintable edge; the header sits half its height above the
// top margin, the footer two thirds of its height below the bottom margin.
class TPagePrinter : public TControl {
public:
    explicit TPagePrinter(TComponent* owner);
    ~TPagePrinter() override;

    // The printer; none gives an empty preview and refuses pages.
    void SetDevice(PrinterDevice* device);
    PrinterDevice* Device() const { return device_; }

    double MarginTop() const { return margin_[0]; }
    double MarginBottom() const { return margin_[1]; }
    double MarginLeft() const { return margin_[2]; }
    double MarginRight() const { return margin_[3]; }
    void SetMarginTop(double mm) { SetMargin(0, mm); }
    void SetMarginBottom(double mm) { SetMargin(1, mm); }
    void SetMarginLeft(double mm) { SetMargin(2, mm); }
    void SetMarginRight(double mm) { SetMargin(3, mm); }

    std::string Header, Footer, Title;
    TFont HeaderFont, FooterFont;
    // A font's height in millimetres, negative as the class library gives a
    // character height.
    static int FontHeight(const TFont& font);

    int Zoom() const { return zoom_; }
    void SetZoom(int percent);
    bool Landscape() const;
    void SetLandscape(bool landscape);
    int Copies() const;
    void SetCopies(int copies);
    // Page size in printer pixels (printable area).
    int PageWidth() const;
    int PageHeight() const;

    // Starts recording a new page; its canvas takes printer pixels of the
    // printable area. False when there is no printer or no context.
    bool NewPage();
    HDC Canvas() const { return recorder_; }
    // Adds the header and footer and closes the page.
    void EndPage();
    // The finished page; null before the first EndPage and after Clear.
    HENHMETAFILE Page() const { return page_.get(); }
    // Sends the page to the printer; false when the job failed.
    bool Print();
    void Clear();
    // Plays the page onto the printable area's rectangle of a context.
    bool RenderPage(HDC dc, const RECT& area) const;

protected:
    std::string WindowClassName() const override { return "TPagePrinter"; }
    void CreateParams(CreateParamsRec& params) override;
    void CreateHandle() override;
    void Resized() override;
    void Paint(HDC dc) override;
    void WndProc(TMessage& msg) override;

private:
    void SetMargin(int which, double mm);
    double MinimumMargin(int which) const;
    int MmToPixels(double mm, bool vertical) const;
    void DrawLine(const std::string& text, TFont& font, bool header);
    void DiscardRecording();
    void UpdateScrollBars();
    void Scroll(int bar, WORD request);
    SIZE PreviewSize() const;

    PrinterDevice* device_ = nullptr;
    double margin_[4] = {25.4, 25.4, 6.35, 6.35};
    int zoom_ = 28;
    HDC recorder_ = nullptr;
    OwnedMetafile page_;
    POINT scroll_{0, 0};
};
