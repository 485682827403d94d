/*
 * Draws the program's picture in code and shows it in a borderless, centred, topmost window, first
 * as the start-up splash and later from the menu. The global AboutPanel points at the current
 * panel; the start-up functions create, show and close the splash through it, and the menu handler
 * closes that panel before making another. Clicks, keys and loss of focus end in Close, whose
 * FormClose handler clears the global and releases the form.
 */
#include "dialogs/about_panel.h"

#include <algorithm>
#include <cmath>

#include "application.h"
#include "make.h"
#include "menu.h"
#include "screen.h"
#include "shell/main_form.h"
#include "shell/startup.h"
#include "types.h"

TAboutPanel* AboutPanel = nullptr;

namespace {

constexpr int kHandCursor = -54;
constexpr uint32_t kBackTop = 0x1A2A5A, kBackBottom = 0x6A86C8;

// Mixes each colour channel separately; den must not be 0. The signed difference lets a channel
// fall as well as rise. Half-way down the picture, with num 168 and den 336, red goes from 26
// towards 106 and gives 26 + 80 * 168 / 336 = 66.
uint32_t Blend(uint32_t a, uint32_t b, int num, int den) {
    auto mix = [&](int shift) {
        const int ca = int(a >> shift & 0xFF), cb = int(b >> shift & 0xFF);
        return uint32_t(ca + (cb - ca) * num / den) << shift;
    };
    return mix(16) | mix(8) | mix(0);
}

// A brush stroke across the picture: a thick sine curve in rainbow colours.
void DrawStroke(TBitmap& picture) {
    const int w = picture.Width(), h = picture.Height();
    for (int x = 20; x < w - 20; ++x) {
        // t runs from 0 to just under 1, so hue stays below 300 and sector below 5; the default
        // case is therefore sector 4. In the middle, x = 218 of 436, t is 0.5, hue 150, sector 2
        // and f 127: green 255 with blue 127.
        const double t = double(x - 20) / (w - 40);
        const int cy = int(190 + 40 * std::sin(t * 6.2832));
        const int half = int(4 + 10 * std::sin(t * 3.1416));
        const int hue = int(t * 300);
        const int sector = hue / 60, f = (hue % 60) * 255 / 60;
        int r = 0, g = 0, b = 0;
        switch (sector) {
        case 0: r = 255, g = f; break;
        case 1: r = 255 - f, g = 255; break;
        case 2: g = 255, b = f; break;
        case 3: g = 255 - f, b = 255; break;
        default: r = f, b = 255; break;
        }
        for (int y = std::max(0, cy - half); y <= std::min(h - 1, cy + half); ++y)
            picture.ScanLine(y)[x] = uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
    }
}

void DrawText(HDC dc, const wchar_t* text, RECT r, int height, int weight, COLORREF colour, UINT format) {
    HFONT font = CreateFontW(-height, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, VARIABLE_PITCH | FF_SWISS, L"Arial");
    HGDIOBJ old = SelectObject(dc, font);
    SetTextColor(dc, colour);
    ::DrawTextW(dc, text, -1, &r, format | DT_NOPREFIX);
    // The font must be out of the device context before it is deleted.
    SelectObject(dc, old);
    DeleteObject(font);
}

}  // namespace

bool InHomePageArea(int x, int y) {
    return x >= kHomePageArea.left && x <= kHomePageArea.right && y >= kHomePageArea.top && y <= kHomePageArea.bottom;
}

void DrawAboutPicture(TBitmap& picture) {
    picture.SetSize(kAboutPictureWidth, kAboutPictureHeight);
    const int w = picture.Width(), h = picture.Height();
    for (int y = 0; y < h; ++y) {
        const uint32_t colour = Blend(kBackTop, kBackBottom, y, h - 1);
        std::fill(picture.ScanLine(y), picture.ScanLine(y) + w, colour);
    }
    DrawStroke(picture);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, picture.Handle());
    SetBkMode(dc, TRANSPARENT);
    DrawText(dc, L"Home page", {kHomePageArea.left, kHomePageArea.top - 1, kHomePageArea.right + 1, kHomePageArea.bottom + 2},
             12, FW_NORMAL, RGB(255, 255, 160), DT_RIGHT | DT_SINGLELINE | DT_VCENTER);
    DrawText(dc, L"Quillix", {0, 60, w, 130}, 56, FW_BOLD, RGB(255, 255, 255), DT_CENTER | DT_SINGLELINE);
    DrawText(dc, L"Raster paint program", {0, 130, w, 152}, 16, FW_NORMAL, RGB(230, 236, 255), DT_CENTER | DT_SINGLELINE);
    DrawText(dc, L"Version 1.0", {0, 272, w, 292}, 14, FW_NORMAL, RGB(255, 255, 255), DT_CENTER | DT_SINGLELINE);
    DrawText(dc, L"Click or press a key to close", {0, 306, w, 324}, 12, FW_NORMAL, RGB(220, 228, 255),
             DT_CENTER | DT_SINGLELINE);
    SelectObject(dc, old);
    DeleteDC(dc);
    // GDI may still hold the text calls in a batch; flushing them lets later direct ScanLine
    // access, as in HideHomePageArea, work on the finished pixels.
    GdiFlush();
}

TAboutPanel::TAboutPanel(TComponent* owner) : TForm(owner) {
    Name = "AboutPanel";
    SetBorderStyle(bsNone);
    SetFormStyle(fsStayOnTop);
    MaximizeBox = false;
    MinimizeBox = false;
    KeyPreview = true;
    SetClientWidth(441);
    SetClientHeight(341);
    SetLeft((GetSystemMetrics(SM_CXSCREEN) - Width()) / 2);
    SetTop((GetSystemMetrics(SM_CYSCREEN) - Height()) / 2);

    Panel1 = Make<TPanel>(this, this, "Panel1", 0, 0, 441, 341);
    Panel1->BevelOuter = bvRaised;
    Panel1->BevelWidth = 2;
    Image1 = Make<TImage>(this, Panel1, "Image1", 2, 2, kAboutPictureWidth, kAboutPictureHeight);
    DrawAboutPicture(Image1->Picture);
    Image1->OnMouseMove = [this](TObject* s, TShiftState sh, int x, int y) { Image1MouseMove(s, sh, x, y); };
    // The press comes before the click: inside the home-page area it runs the menu command, and
    // the click that follows closes the panel as it does elsewhere in the picture.
    Image1->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) { Image1MouseDown(s, b, sh, x, y); };
    Image1->OnClick = [this](TObject* s) { FormDeactivate(s); };

    OnKeyPress = [this](TObject* s, wchar_t& key) { FormKeyPress(s, key); };
    OnKeyDown = [this](TObject* s, WORD& key, TShiftState) {
        // Keys without a character close the panel too.
        if (key != VK_SHIFT && key != VK_CONTROL && key != VK_MENU) {
            // FormKeyPress gets a copy, so the zero it writes does not reach key. Shift, Ctrl and
            // Alt are left out so that pressing one alone does not close the panel.
            wchar_t ch = wchar_t(key);
            FormKeyPress(s, ch);
        }
    };
    OnDeactivate = [this](TObject* s) { FormDeactivate(s); };
    OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); };
}

TAboutPanel::~TAboutPanel() {
    // About1Click may already have put a new panel in the global by the time an old one is
    // destroyed, so only the panel it points at may clear it. FormClose makes the same test.
    if (AboutPanel == this) AboutPanel = nullptr;
}

// No caption, no frame of the system's: the panel draws its own.
void TAboutPanel::CreateParams(CreateParamsRec& params) {
    TForm::CreateParams(params);
    params.style &= ~DWORD(WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX);
    params.style |= WS_POPUP;
}

void TAboutPanel::HideHomePageArea() {
    TBitmap& picture = Image1->Picture;
    // Taken before the area is painted. The loops below are clamped because the area's right edge,
    // 437, lies beyond the picture's last column, 435.
    const uint32_t colour = picture.ScanLine(0)[0];
    for (int y = kHomePageArea.top; y <= std::min<int>(kHomePageArea.bottom, picture.Height() - 1); ++y)
        for (int x = kHomePageArea.left; x <= std::min<int>(kHomePageArea.right, picture.Width() - 1); ++x)
            picture.ScanLine(y)[x] = colour;
    Image1->Invalidate();
}

void TAboutPanel::Image1MouseMove(TObject*, TShiftState, int x, int y) {
    Image1->Cursor = InHomePageArea(x, y) ? kHandCursor : 0;
}

void TAboutPanel::Image1MouseDown(TObject*, TMouseButton, TShiftState, int x, int y) {
    if (!InHomePageArea(x, y) || !MainForm) return;
    // The Help menu's home-page command opens the page.
    if (auto* item = MainForm->Find<TMenuItem>("Homepage"); item && item->OnClick) item->OnClick(MainForm);
}

void TAboutPanel::FormKeyPress(TObject*, wchar_t& key) {
    key = 0;
    Close();
}

void TAboutPanel::FormDeactivate(TObject*) { Close(); }

void TAboutPanel::FormClose(TObject*, TCloseAction& action) {
    action = caFree;
    if (AboutPanel == this) AboutPanel = nullptr;
    // Close is reached from the panel's own event handlers, so a plain delete here would destroy
    // the object while they still run.
    Release();
}

// The splash: made before the strip is measured, shown while start-up runs.
void startup::CreateAboutPanel() {
    AboutPanel = new TAboutPanel(Application);
    AboutPanel->SetLeft((Screen->Width() - AboutPanel->Width()) / 2);
    AboutPanel->SetTop((Screen->Height() - AboutPanel->Height()) / 2);
    AboutPanel->HideHomePageArea();
}

void startup::ShowSplash() {
    if (!AboutPanel) return;
    AboutPanel->Show();
    AboutPanel->Repaint();
}

void startup::CloseSplash() {
    // A click, a key or loss of focus may have closed the splash before start-up is over;
    // FormClose then left the pointer null.
    if (AboutPanel) AboutPanel->Close();
}

void TMainForm::About1Click(TObject*) {
    if (AboutPanel) AboutPanel->Close();
    AboutPanel = new TAboutPanel(Application);
    AboutPanel->Show();
}
