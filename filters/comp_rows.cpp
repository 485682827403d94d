/*
 * Turns the current component's parameter lines into rows of controls and moves values between
 * those controls and the packed value block. BuildParamRow creates a row and stores its controls
 * in the table entry under the parameter's index, where the other functions find them until
 * DestroyCompRows deletes them. A user's change goes through Preview to UpdateCompPreview, which
 * calls ReadCompControls to pack the rows into CompValues. Presets and component messages go the
 * other way, through SetRowValue. The block holds no offsets, so each walk over it must take the
 * parameters in order and step by each one's size, even for rows that are hidden.
 */
#include "comp_rows.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

#include "button.h"
#include "check_box.h"
#include "color_swatch.h"
#include "combo_box.h"
#include "file_label.h"
#include "foreign_call.h"
#include "comp_call.h"
#include "comp_form.h"
#include "comp_tools.h"
#include "label.h"
#include "make.h"
#include "palette/colour_dialog.h"
#include "shell/main_form.h"
#include "scroll_bar.h"
#include "settings/settings.h"
#include "spin_edit.h"
#include "tool_manager/tool_host.h"
#include "utf8.h"
#include "view/view_control.h"
#include "windows/image_form.h"
#include "windows/image_forms.h"

namespace {

// Controls are stored in the entry itself, so CurComponent must stay the same from building the
// rows to destroying them; otherwise another entry's pointers would be used.
QXCDSTR& Entry() { return CompTable[size_t(std::clamp(CurComponent, 0, MaxComponents - 1))]; }

// A parameter of level 3 is hidden while Level is 1, since 2 < 3, and shown from Level 2 on. Level
// 0 or below in the parameter means it is shown at every setting.
bool HiddenForLevel(const CompParam& p) { return p.level > 0 && Level + 1 < p.level; }

// Counts a minus sign as a character, so -100 needs 4.
int DecimalLength(long long v) { return int(std::to_string(v).size()); }

// Pixel width of a text in the dialog's font.
int TextWidth(const std::string& text) { return LabelTextWidth(text); }

// Copied bytewise because values are packed without padding: a real that follows one integer
// starts at offset 4, which is not aligned for a double.
int32_t ReadInt(const uint8_t* at) {
    int32_t v;
    std::memcpy(&v, at, 4);
    return v;
}

double ReadDouble(const uint8_t* at) {
    double v;
    std::memcpy(&v, at, 8);
    return v;
}

int OpenWindowCount() { return std::max(ImageFormCount, 0); }

TRxSpinEdit* MakeSpin(TControl* parent, const std::string& name, int left, int top, int width) {
    auto* spin = Make<TRxSpinEdit>(parent, parent, name, left, top, width, 21);
    // 5 sets bits 1 and 4, which FormKeyDown reads as "wants digits" and "wants editing keys".
    // Without them, typed digits would go to the main window's hot keys.
    spin->Tag = 5;
    return spin;
}

TLabel* MakeCaption(TControl* parent, int index, const std::string& text, int top) {
    auto* label = Make<TLabel>(parent, parent, "CompCaption" + std::to_string(index), 2, top, TextWidth(text) + 2, 14);
    label->SetCaption(text);
    return label;
}

void Preview() { UpdateCompPreview(CompForm); }

// The picture the given window number shows in a thumbnail: the tool's copy
// for the active window, else that window's document.
Buffer* WindowPicture(int number) {
    // Window numbers count from 1. A number outside the open windows gives null, and the thumbnail
    // is then left empty.
    if (number < 1 || number > ImageFormCount) return nullptr;
    TImageForm* form = ImageForms[number - 1];
    if (!form) return nullptr;
    if (form == ActiveImageForm) {
        P_component& tool = CurrentTool == &ComponentBrushTool ? static_cast<P_component&>(ComponentBrushTool)
                                                               : ComponentTool;
        // An empty copy falls through to the window's own document.
        if (!tool.CompImage.Empty()) return &tool.CompImage;
    }
    return &form->document;
}

void SetSpinValue(TControl* control, double v) {
    // The cast yields null for a missing control as well as for one of another type, so callers
    // needn't check either.
    if (auto* spin = dynamic_cast<TRxSpinEdit*>(control)) spin->SetValue(v);
}

// The Tag of the thumbnail view holds the actual value, which ReadCompControls packs; the spin
// edit only mirrors it. Numbers above the count of open windows are lowered to that count.
void SetWindowNumber(int index, int number) {
    CompParamControls& c = Entry().paramControls[size_t(index)];
    if (!c.first) return;
    number = std::min(number, OpenWindowCount());
    c.first->Tag = number;
    SetSpinValue(c.third, number);
    DrawWindowThumb(index);
}

// The low 16 bits carry x and the high 16 bits y, each as a fraction of the picture from 0 to
// 65535, so a stored position fits a picture of another size.
void SetPosition(int index, uint32_t value) {
    const CompParamControls& c = Entry().paramControls[size_t(index)];
    const CompPictureSize size = CompPositionSize();
    SetSpinValue(c.first, CompPositionToPixel(uint16_t(value & 0xFFFF), size.width));
    SetSpinValue(c.second, CompPositionToPixel(uint16_t(value >> 16), size.height));
}

// Sets the row of parameter `index` to a packed value.
void SetRowValue(int index, const CompParam& p, const uint8_t* value) {
    const CompParamControls& c = Entry().paramControls[size_t(index)];
    if (!c.first) return;
    switch (p.kind) {
    case KindInteger: SetSpinValue(c.first, ReadInt(value)); break;
    case KindReal: SetSpinValue(c.first, ReadDouble(value)); break;
    case KindCheck: static_cast<TCheckBox*>(c.first)->SetChecked(ReadInt(value) != 0); break;
    case KindSlider:
        static_cast<TScrollBar*>(c.first)->SetPosition(ReadInt(value));
        // The text is taken from the bar and not from the value, so it shows the position the bar
        // really has.
        if (c.second) c.second->SetCaption(std::to_string(static_cast<TScrollBar*>(c.first)->Position()));
        break;
    // List values count from 1 and item indexes from 0: value 1 selects the first item, and 0
    // becomes -1, no selection. ReadCompControls adds the 1 back.
    case KindList: static_cast<TComboBox*>(c.first)->SetItemIndex(ReadInt(value) - 1); break;
    case KindColour: c.first->SetColor(ColorOfPixel(uint32_t(ReadInt(value)) & 0xFFFFFF)); break;
    case KindPosition: SetPosition(index, uint32_t(ReadInt(value))); break;
    case KindWindow: SetWindowNumber(index, ReadInt(value)); break;
    default: break;
    }
}

// Without a precision, to_chars writes the fewest digits that still read back as the same number,
// so 0.05 gives "0.05" and 10.0 gives "10".
std::string ShortestText(double v) {
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, v);
    return std::string(text, result.ptr);
}

}  // namespace

// Vertical step from one row to the next. It has to leave room for the controls BuildParamRow
// makes: a window row's 94 covers the 90 pixel thumbnail and a gap of 4.
int CompRowHeight(CompParamKind kind) {
    switch (kind) {
    case KindInteger: return 25;
    case KindReal: return 25;
    case KindButton: return 26;
    case KindCheck: return 23;
    case KindSlider: return 22;
    case KindList: return 26;
    case KindColour: return 27;
    case KindPosition: return 26;
    case KindWindow: return 94;
    default: return 0;
    }
}

// Sums the visible rows before they are built. Its tests for short lines, lines without a row and
// hidden levels must agree with BuildParamRow, or the buttons would overlap the rows or leave a
// gap.
int CompRowsHeight() {
    int height = 0;
    for (const std::string& line : Entry().parLines) {
        if (line.size() <= 2) continue;
        const CompParam p = ParseCompParam(line);
        if (!p.hasRow || HiddenForLevel(p)) continue;
        height += CompRowHeight(p.kind);
    }
    return height;
}

CompPictureSize CompPositionSize() {
    UDBuffer* document = CurrentToolHost().ActiveDocument();
    if (!document || document->Empty()) return {};
    return {document->Width(), document->Height()};
}

// Rounds to the nearest pixel: with size 101, 32768 maps to 50.0008 and so to pixel 50. Sizes of 1
// or less give 0, as there is no span to divide.
int CompPositionToPixel(uint16_t value, int size) {
    if (size <= 1) return 0;
    return int(std::trunc(double(value) * (size - 1) / 65535.0 + 0.5));
}

// Truncates after limiting the pixel to the picture: pixel 50 of 101 gives 32767, which
// CompPositionToPixel turns back into 50. The product needs 64 bits, since pixel 40000 times 65535
// exceeds a 32-bit int.
uint16_t CompPixelToPosition(int pixel, int size) {
    if (size <= 1) return 0;
    const int64_t v = int64_t(std::clamp(pixel, 0, size - 1)) * 65535 / (size - 1);
    return uint16_t(v);
}

int CompRealSpinWidth(int decimals, double increment, double minimum) {
    auto place = [](double v) {
        const std::string text = ShortestText(v);
        const size_t dot = text.find('.');
        return dot == std::string::npos ? int(text.size()) + 1 : int(dot) + 1;
    };
    return (decimals + std::max(place(increment), place(minimum))) * 7 + 27;
}

// Creates the controls of one parameter at height y, with b as the right edge, and fills them from
// values. On success values moves past this parameter, and y moves down only if the row is
// visible. On false neither has moved, so the caller can simply go on with the next index.
bool BuildParamRow(int index, int& y, int b, const uint8_t*& values) {
    if (index < 0 || index >= 12 || !CompForm) return false;
    QXCDSTR& entry = Entry();
    const std::string& line = entry.parLines[size_t(index)];
    if (line.size() <= 2) return false;
    const CompParam p = ParseCompParam(line);
    if (!p.hasRow) return false;
    const bool hidden = HiddenForLevel(p);
    TCompForm* form = CompForm;
    CompParamControls& c = entry.paramControls[size_t(index)];
    // Only forgets the old pointers. Rows from an earlier build must have been removed with
    // DestroyCompRows, or their thumbnail buffers would be lost.
    c = CompParamControls{};
    entry.captionControls[size_t(index)] = nullptr;
    const std::string caption = CompDescText(p.caption);
    const std::string suffix = std::to_string(index);
    const uint8_t* value = values;
    TLabel* label = nullptr;

    switch (p.kind) {
    case KindButton: {
        auto* button = Make<TButton>(form, form, "CompButton" + suffix, 2, y, b - 4, 22);
        button->SetCaption(CompDescText(p.rest.empty() ? p.caption : p.rest));
        // Counts from 1, like the number CompParamButtonClick passes to the component.
        button->Tag = index + 1;
        button->OnClick = [index](TObject*) { CompParamButtonClick(index + 1); };
        c.first = button;
        break;
    }
    case KindCheck: {
        auto* check = Make<TCheckBox>(form, form, "CompCheck" + suffix, 2, y, b - 4, 17);
        check->SetCaption(caption);
        check->SetChecked(ReadInt(value) != 0);
        // Here and in the other kinds the change handler is attached after the starting value is
        // set, so filling a row doesn't run the component while later rows are still missing.
        check->OnClick = [](TObject*) { Preview(); };
        c.first = check;
        break;
    }
    case KindReal: {
        const int width = CompRealSpinWidth(p.decimals, p.increment, p.realMin);
        auto* spin = MakeSpin(form, "CompSpin" + suffix, b - width - 2, y, width);
        spin->SetValueType(vtFloat);
        spin->SetDecimals(p.decimals);
        spin->Increment = p.increment;
        spin->SetMinValue(p.realMin);
        spin->SetMaxValue(p.realMax);
        spin->SetValue(ReadDouble(value));
        spin->OnChange = [](TObject*) { Preview(); };
        c.first = spin;
        label = MakeCaption(form, index, caption, y + 2);
        break;
    }
    case KindInteger: {
        // Sized for the longer of the two limits: with -100 and 255 that is 4 characters, so 4 * 7
        // + 29 = 57 pixels.
        const int width = std::max(DecimalLength(p.minimum), DecimalLength(p.maximum)) * 7 + 29;
        auto* spin = MakeSpin(form, "CompSpin" + suffix, b - width - 2, y, width);
        spin->SetMinValue(p.minimum);
        spin->SetMaxValue(p.maximum);
        spin->SetValue(ReadInt(value));
        spin->OnChange = [](TObject*) { Preview(); };
        c.first = spin;
        label = MakeCaption(form, index, caption, y + 2);
        break;
    }
    case KindSlider: {
        // z is the width of the wider limit. The caption stands left, the value right, and the bar
        // fills the space between, ending 2 pixels before the value label. A very long caption
        // still leaves a bar 1 pixel wide.
        const int z = std::max(TextWidth(std::to_string(p.minimum)), TextWidth(std::to_string(p.maximum)));
        auto* valueLabel = Make<TLabel>(form, form, "CompValue" + suffix, b - z - 4, y + 1, z + 2, 14);
        label = MakeCaption(form, index, caption, y + 1);
        const int captionWidth = TextWidth(caption);
        auto* bar = Make<TScrollBar>(form, form, "CompSlider" + suffix, captionWidth + 6, y,
                                     std::max(1, b - captionWidth - z - 12), 17);
        bar->SetKind(sbHorizontal);
        bar->SetRange(p.minimum, p.maximum);
        // A page is a sixteenth of the range: 0 to 255 gives 16. Ranges of fewer than 16 values
        // would give 0, hence the minimum of 1.
        bar->LargeChange = std::max(1, (p.maximum - p.minimum + 1) >> 4);
        bar->SetPosition(ReadInt(value));
        valueLabel->SetCaption(std::to_string(bar->Position()));
        // The number beside the bar is refreshed by ReadCompControls, which this reaches only
        // while previews are enabled.
        bar->OnChange = [](TObject*) { Preview(); };
        c.first = bar;
        c.second = valueLabel;
        break;
    }
    case KindList: {
        size_t longest = 0;
        std::vector<std::string> items;
        for (const std::string& item : p.items) {
            longest = std::max(longest, item.size());
            items.push_back(CompDescText(item));
        }
        // Measured in characters of the untranslated items: a longest item of 10 characters gives
        // 11 * 7 + 20 = 97 pixels.
        const int width = int(longest + 1) * 7 + 20;
        auto* list = Make<TComboBox>(form, form, "CompList" + suffix, b - width - 2, y, width, 21);
        list->SetItems(items);
        list->SetItemIndex(ReadInt(value) - 1);
        list->OnChange = [](TObject*) { Preview(); };
        c.first = list;
        label = MakeCaption(form, index, caption, y + 3);
        break;
    }
    case KindColour: {
        auto* swatch = Make<TColorSwatch>(form, form, "CompSwatch" + suffix, b - 68, y, 48, 23);
        swatch->SetColor(ColorOfPixel(uint32_t(ReadInt(value)) & 0xFFFFFF));
        swatch->OnMouseDown = [index](TObject*, TMouseButton, TShiftState, int, int) { CompSwatchClick(index); };
        c.first = swatch;
        label = MakeCaption(form, index, caption, y + 4);
        break;
    }
    case KindPosition: {
        const CompPictureSize size = CompPositionSize();
        const int wx = DecimalLength(size.width - 1) * 7 + 29;
        const int wy = DecimalLength(size.height - 1) * 7 + 29;
        // The y field is made first because the x field is placed to the left of it.
        auto* ySpin = MakeSpin(form, "CompPosY" + suffix, b - wy - 2, y, wy);
        auto* xSpin = MakeSpin(form, "CompPosX" + suffix, ySpin->Left() - wx - 3, y, wx);
        xSpin->SetMinValue(0);
        xSpin->SetMaxValue(size.width - 1);
        ySpin->SetMinValue(0);
        ySpin->SetMaxValue(size.height - 1);
        c.first = xSpin;
        c.second = ySpin;
        // SetPosition looks the fields up in the table entry, so c.first and c.second have to be
        // stored before this call.
        SetPosition(index, uint32_t(ReadInt(value)));
        xSpin->OnChange = [](TObject*) { Preview(); };
        ySpin->OnChange = [](TObject*) { Preview(); };
        label = MakeCaption(form, index, caption, y + 3);
        break;
    }
    case KindWindow: {
        label = MakeCaption(form, index, caption, y + 3);
        auto* view = Make<TBuffer>(form, form, "CompThumb" + suffix, b - 123, y, 120, 90);
        view->Tag = std::min(ReadInt(value), OpenWindowCount());
        c.first = view;
        // The row owns this buffer and DestroyCompRows deletes it. The view only points at it.
        c.thumb = new Buffer;
        // Remembers the corner of the full 120 x 90 frame, since DrawWindowThumb moves and resizes
        // the view to suit each picture.
        c.thumbTop = int16_t(y);
        c.thumbLeft = int16_t(b - 123);
        auto* spin = Make<TRxSpinEdit>(form, form, "CompWindow" + suffix, 2, y + 26, 43, 21);
        spin->SetMinValue(1);
        spin->SetMaxValue(OpenWindowCount());
        // With a single window open there is nothing to step to, so the arrows are given no step.
        spin->Increment = OpenWindowCount() == 1 ? 0 : 1;
        spin->SetValue(view->Tag);
        // The parameter index sits above the low byte, leaving the 5 that FormKeyDown tests
        // unchanged.
        spin->Tag = index * 256 + 5;
        spin->OnChange = [index](TObject*) { CompWindowSpinChange(index); };
        c.third = spin;
        // Needs the view, the buffer and the frame corner to be in the entry already.
        DrawWindowThumb(index);
        break;
    }
    default:
        return false;
    }
    entry.captionControls[size_t(index)] = label;
    // A hidden row still has controls and still takes its place in the value block. Only its
    // height is left out.
    values += p.ValueSize();
    if (hidden) {
        for (TControl* control : {static_cast<TControl*>(label), c.first, c.second, c.third})
            if (control) control->SetVisible(false);
    } else {
        y += CompRowHeight(p.kind);
    }
    return true;
}

// Redraws the thumbnail for the window number in the view's Tag. The view is detached first,
// because the buffer it shows is about to be freed or reallocated; with no picture or no memory it
// stays detached.
void DrawWindowThumb(int index) {
    if (index < 0 || index >= 12) return;
    CompParamControls& c = Entry().paramControls[size_t(index)];
    auto* view = dynamic_cast<TBuffer*>(c.first);
    if (!view || !c.thumb) return;
    view->SetBuffer(nullptr);
    Buffer* source = WindowPicture(view->Tag);
    if (!source || source->Empty()) {
        c.thumb->Free();
        return;
    }
    const CompPreviewSize size = CompInstantPreviewSize(source->Width(), source->Height());
    if (!c.thumb->Alloc(Pair<int>{size.width, size.height})) return;
    c.thumb->Scale(*source, Pair<int>{size.width, size.height}, Pair<int>{0, 0}, 0xFFFFFFFFu, 1);
    // Centres the picture in the frame: a thumbnail of 120 x 22 is placed (90 - 22) / 2 = 34
    // pixels down.
    view->SetBounds(c.thumbLeft + (120 - size.width) / 2, c.thumbTop + (90 - size.height) / 2, size.width,
                    size.height);
    view->SetBuffer(c.thumb);
}

// Packs the rows into CompValues in parameter order, 4 bytes each and 8 for a real. The layout
// must match what BuildParamRow reads. Slider value labels are updated on the way.
void ReadCompControls() {
    QXCDSTR& entry = Entry();
    uint8_t* out = CompValues;
    uint8_t* const end = CompValues + QXC_PARAM_VALUES;
    for (size_t i = 0; i < 12; ++i) {
        const CompParam p = ParseCompParam(entry.parLines[i]);
        if (!p.hasRow) continue;
        const int size = p.ValueSize();
        if (size == 0) continue;
        // Stops before a value that would not fit completely, so nothing is written past the end
        // of CompValues.
        if (out + size > end) break;
        const CompParamControls& c = entry.paramControls[i];
        int32_t v = 0;
        // A parameter without a control still fills its place with its default; skipping it would
        // shift all values after it.
        if (!c.first) {
            p.PackDefault(out);
            out += size;
            continue;
        }
        switch (p.kind) {
        case KindInteger: v = int32_t(std::trunc(static_cast<TRxSpinEdit*>(c.first)->Value())); break;
        // The only kind handled outside the common 4 byte copy below, hence its own store and
        // step.
        case KindReal: {
            const double d = static_cast<TRxSpinEdit*>(c.first)->Value();
            std::memcpy(out, &d, 8);
            out += 8;
            continue;
        }
        case KindCheck: v = static_cast<TCheckBox*>(c.first)->Checked() ? 1 : 0; break;
        case KindSlider:
            v = static_cast<TScrollBar*>(c.first)->Position();
            if (c.second) c.second->SetCaption(std::to_string(v));
            break;
        case KindList: v = static_cast<TComboBox*>(c.first)->ItemIndex() + 1; break;
        case KindColour: v = int32_t(PixelOfColor(c.first->Color()) & 0xFFFFFF); break;
        case KindPosition: {
            const CompPictureSize size2 = CompPositionSize();
            const int x = int(std::trunc(static_cast<TRxSpinEdit*>(c.first)->Value()));
            // Both coordinates are converted against the document's size, not the preview's,
            // because the fields hold document pixels.
            const int yv = int(std::trunc(static_cast<TRxSpinEdit*>(c.second)->Value()));
            v = int32_t(uint32_t(CompPixelToPosition(x, size2.width)) |
                        uint32_t(CompPixelToPosition(yv, size2.height)) << 16);
            break;
        }
        case KindWindow: v = c.first->Tag; break;
        default: break;
        }
        std::memcpy(out, &v, 4);
        out += size;
    }
}

void PresetCompRows() {
    QXCDSTR& entry = Entry();
    const uint8_t keep = CompPreviewEnabled;
    // Each control set below may fire its change handler. With previews off those calls return at
    // once, so the component isn't run on a mix of old and default values.
    CompPreviewEnabled = 0;
    const uint8_t* value = entry.defaults.data();
    const uint8_t* const end = entry.defaults.data() + QXC_PARAM_VALUES;
    for (int i = 0; i < 12; ++i) {
        const CompParam p = ParseCompParam(entry.parLines[size_t(i)]);
        if (!p.hasRow) continue;
        if (value + p.ValueSize() > end) break;
        SetRowValue(i, p, value);
        // Advances even when SetRowValue finds no control, so the next parameter still reads its
        // own default.
        value += p.ValueSize();
    }
    // Restores the earlier state instead of switching previews on, since a component may have
    // turned them off itself. The single update that follows then covers all the rows.
    CompPreviewEnabled = keep;
    UpdateCompPreview(CompForm);
}

// Deletes the controls and buffers of every row. Pointers are cleared afterwards, so a second call
// finds nothing to do and the other functions see the rows as missing.
void DestroyCompRows() {
    QXCDSTR& entry = Entry();
    for (size_t i = 0; i < 12; ++i) {
        CompParamControls& c = entry.paramControls[i];
        // The view must let go of the thumbnail buffer, which is deleted a few lines below.
        if (auto* view = dynamic_cast<TBuffer*>(c.first)) view->SetBuffer(nullptr);
        delete entry.captionControls[i];
        delete c.first;
        delete c.second;
        delete c.third;
        delete c.thumb;
        c = CompParamControls{};
        entry.captionControls[i] = nullptr;
    }
}

// Captions a component hands over longer than this are cut there.
constexpr size_t kMaxControlText = 4096;

// Applies one change a component asks for to the row at index, counted from 0. The sub code
// decides whether value is a plain number or an address: captions are read as text, and a real's
// value, limits and step as a double in memory.
void SetCompParamControl(int index, int subCode, LPARAM value) {
    if (index < 0 || index >= 12) return;
    QXCDSTR& entry = Entry();
    const CompParam p = ParseCompParam(entry.parLines[size_t(index)]);
    CompParamControls& c = entry.paramControls[size_t(index)];
    if (!p.hasRow || !c.first) return;
    TControl* label = entry.captionControls[size_t(index)];
    // What lParam points at is the component's memory and is read guarded,
    // whether the message was sent from inside its call or posted to run
    // later: an unreadable pointer makes the message do nothing.
    auto asDouble = [value](double& d) {
        return value && ReadForeignBytes(reinterpret_cast<const void*>(value), &d, sizeof d);
    };
    auto asText = [value](std::string& text) {
        text.clear();
        // A null address counts as success with an empty text and so clears the caption. For a
        // real, null is a failure and changes nothing.
        return !value || ReadForeignText(reinterpret_cast<const char*>(value), kMaxControlText, text);
    };
    switch (subCode) {
    case QXCS_VALUE: {
        const uint8_t* bytes = nullptr;
        int32_t v = int32_t(value);
        double d = 0;
        if (p.kind == KindReal) {
            if (!asDouble(d)) return;
            bytes = reinterpret_cast<const uint8_t*>(&d);
        } else if (p.kind == KindPosition) {
            // The message carries x high, y low; the block keeps x first.
            const uint32_t raw = uint32_t(value);
            // Swaps the halves: 0x12345678, with x 0x1234 on top, becomes 0x56781234, the order
            // SetPosition unpacks.
            v = int32_t((raw >> 16) | (raw & 0xFFFF) << 16);
            bytes = reinterpret_cast<const uint8_t*>(&v);
        } else if (p.kind == KindButton) {
            return;
        } else {
            bytes = reinterpret_cast<const uint8_t*>(&v);
        }
        SetRowValue(index, p, bytes);
        // Called explicitly because not every control reports a change made by code; a colour
        // swatch has no change handler here at all.
        UpdateCompPreview(CompForm);
        return;
    }
    case QXCS_CAPTION: {
        std::string text;
        if (!asText(text)) return;
        // Buttons and check boxes carry their text themselves. For the other kinds it belongs to
        // the separate caption label.
        if (p.kind == KindButton || p.kind == KindCheck)
            c.first->SetCaption(text);
        else if (label)
            label->SetCaption(text);
        return;
    }
    case QXCS_MIN:
    case QXCS_MAX:
    case QXCS_STEP:
        if (p.kind == KindInteger) {
            auto* spin = static_cast<TRxSpinEdit*>(c.first);
            if (subCode == QXCS_MIN) spin->SetMinValue(double(int32_t(value)));
            if (subCode == QXCS_MAX) spin->SetMaxValue(double(int32_t(value)));
            if (subCode == QXCS_STEP) spin->Increment = double(int32_t(value));
        } else if (double d = 0; p.kind == KindReal && asDouble(d)) {
            auto* spin = static_cast<TRxSpinEdit*>(c.first);
            if (subCode == QXCS_MIN) spin->SetMinValue(d);
            if (subCode == QXCS_MAX) spin->SetMaxValue(d);
            if (subCode == QXCS_STEP) spin->Increment = d;
        } else if (p.kind == KindSlider) {
            auto* bar = static_cast<TScrollBar*>(c.first);
            // SetRange takes both ends, so the one that isn't changing is read back from the bar.
            if (subCode == QXCS_MIN) bar->SetRange(int32_t(value), bar->Max());
            if (subCode == QXCS_MAX) bar->SetRange(bar->Min(), int32_t(value));
            if (subCode == QXCS_STEP) bar->LargeChange = std::max(1, int32_t(value));
            // A new range may have moved the position, so the number shown is taken from the bar
            // again.
            if (c.second) c.second->SetCaption(std::to_string(bar->Position()));
        }
        return;
    case QXCS_DECIMALS:
        if (p.kind == KindReal) static_cast<TRxSpinEdit*>(c.first)->SetDecimals(std::clamp(int(value), 0, 15));
        return;
    case QXCS_VISIBLE:
    case QXCS_ENABLED:
        // Rows use between one and four of these slots; a button, for example, has no label.
        for (TControl* control : {label, c.first, c.second, c.third}) {
            if (!control) continue;
            if (subCode == QXCS_VISIBLE)
                control->SetVisible(value != 0);
            else
                control->SetEnabled(value != 0);
        }
        return;
    default:
        return;
    }
}

// Switches the rows off for a run and on again afterwards. Parameter buttons and the number field
// of a window row are not touched here; their handlers return by themselves while CompRunning is
// set.
void EnableCompRows(bool enable) {
    QXCDSTR& entry = Entry();
    for (size_t i = 0; i < 12; ++i) {
        const CompParamControls& c = entry.paramControls[i];
        if (!c.first) continue;
        switch (CompParamKind(ParseCompParam(entry.parLines[i]).kind)) {
        case KindInteger:
        case KindReal:
        case KindCheck:
        case KindSlider:
        case KindList:
        case KindColour:
        case KindWindow: c.first->SetEnabled(enable); break;
        case KindPosition:
            c.first->SetEnabled(enable);
            if (c.second) c.second->SetEnabled(enable);
            break;
        default: break;
        }
    }
}

void CompParamButtonClick(int number) {
    if (CompRunning) return;
    // The component gets the address of this local copy, which is valid only during the call.
    int32_t n = number;
    CallCompGuarded(QXC_BUTTON, &n);
}

void CompSwatchClick(int index) {
    if (CompRunning || index < 0 || index >= 12) return;
    TControl* swatch = Entry().paramControls[size_t(index)].first;
    if (!swatch) return;
    // The dialog is titled with the parameter's own caption.
    const TControl* label = Entry().captionControls[size_t(index)];
    const std::string title = label ? label->Caption() : std::string();
    // The colour dialog belongs to the program, so help opened from it should use the program's
    // file. The component's file is put back as soon as the dialog returns.
    SetHelpFile();
    if (ColorSel) ColorSel->EditColor(swatch, title);
    SetCompHelpFile();
    Preview();
}

void CompWindowSpinChange(int index) {
    if (CompRunning || index < 0 || index >= 12) return;
    CompParamControls& c = Entry().paramControls[size_t(index)];
    auto* spin = dynamic_cast<TRxSpinEdit*>(c.third);
    if (!spin || !c.first) return;
    const int v = int(std::trunc(spin->Value()));
    // A field that is being edited can hold a value below 1, which is no window number; the last
    // good one stays in force.
    if (v < 1) return;
    // Stored before drawing and previewing, because DrawWindowThumb and ReadCompControls both take
    // the number from this Tag and not from the spin edit.
    c.first->Tag = v;
    DrawWindowThumb(index);
    c.first->Invalidate();
    Preview();
}
