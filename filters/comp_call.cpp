// Calling the running component: the host record it reads, the tables and
// the open-images table it is given, and the guarded calls themselves.
#include "comp_call.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

#include "comp_table.h"
#include "comp_tools.h"
#include "filter_context.h"
#include "foreign_call.h"
#include "lang/lang.h"
#include "palette/palette_bar.h"
#include "settings/settings.h"
#include "shell/main_form.h"
#include "tool_manager/tool_base.h"
#include "windows/image_form.h"
#include "windows/image_forms.h"

CompHost CompHostRecord{};
CompImage* CompImages = nullptr;
int CompImageCount = 0;

namespace {

// Keeps the module of the code being called loaded for the length of the
// call, so a component that ends its own tool is not freed under its feet.
class ModuleHold {
public:
    explicit ModuleHold(const void* code) {
        GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, static_cast<LPCWSTR>(code), &module_);
    }
    ~ModuleHold() {
        if (module_) FreeLibrary(module_);
    }
    ModuleHold(const ModuleHold&) = delete;
    ModuleHold& operator=(const ModuleHold&) = delete;

private:
    HMODULE module_ = nullptr;
};

// The activity timer is off while a component runs: no tool animation then.
class ActivityTimerOff {
public:
    ActivityTimerOff() { SetTimer(false); }
    ~ActivityTimerOff() { SetTimer(true); }
    ActivityTimerOff(const ActivityTimerOff&) = delete;
    ActivityTimerOff& operator=(const ActivityTimerOff&) = delete;

private:
    static void SetTimer(bool on) {
        if (MainForm && MainForm->ActivityTimer) MainForm->ActivityTimer->SetEnabled(on);
    }
};

bool ValidComponent() { return CurComponent >= 0 && CurComponent < MaxComponents; }

void ShowComponentFault() {
    std::string name = ValidComponent() ? CompDescText(CompTable[CurComponent].name) : std::string();
    LangTextBox(LangText("ErrQXC") + " " + name + " " + LangText("ErrQXC2"), LangText("Err"),
                MB_OK | MB_ICONEXCLAMATION);
}

// The entry point of the component that faulted in the running command.
QxcProcessFn& FaultedInCommand() {
    static QxcProcessFn faulted = nullptr;
    return faulted;
}

// Calls the current component's entry point guarded; a fault shows the box.
bool CallCurrent(void* data, int32_t code) {
    if (!ValidComponent()) return false;
    QxcProcessFn process = CompTable[CurComponent].process;
    if (!process || process == FaultedInCommand()) return false;
    ModuleHold hold(reinterpret_cast<const void*>(process));
    ForeignFault fault;
    if (CallForeign(reinterpret_cast<const void*>(process), reinterpret_cast<uintptr_t>(data),
                    static_cast<uint32_t>(code), 0, 0, &fault))
        return true;
    FaultedInCommand() = process;
    ShowComponentFault();
    return false;
}

// The copy of the document the running component tool keeps.
const Buffer& ToolCopy() {
    if (CurrentTool == &ComponentBrushTool) return ComponentBrushTool.CompImage;
    return ComponentTool.CompImage;
}

CompImage ImageRecord(const Buffer& buffer) {
    if (!buffer.pixels) return CompImage{nullptr, 0, 0};
    return CompImage{buffer.At(buffer.bounds.left, buffer.bounds.top), buffer.Width(), buffer.Height()};
}

int ActiveWindowIndex() {
    for (int i = 0; i < ImageFormCount; ++i)
        if (ImageForms[i] == ActiveImageForm) return i;
    return -1;
}

void FillOpenImages() {
    if (!CompImages) return;
    const int count = std::min(ImageFormCount, CompImageCount);
    const int active = ActiveWindowIndex();
    for (int i = 0; i < count; ++i)
        CompImages[i] = ImageRecord(i == active ? ToolCopy() : static_cast<const Buffer&>(ImageForms[i]->document));
}

}  // namespace

// The program's one set of tables, shared with the expression filters: the
// quarter sine is the start of the full sine, the cosine the sine a quarter on.
const int32_t* CompCosTable() { return SharedFilterContext().sinTable + 256; }
const int32_t* CompSinTable() { return SharedFilterContext().sinTable; }
const int32_t* CompTanTable() { return SharedFilterContext().tanTable; }

void BeginCompCommand() { FaultedInCommand() = nullptr; }

bool CompFaultedInCommand() { return FaultedInCommand() != nullptr; }

bool CallCompProcess(int32_t code) {
    FillOpenImages();
    CompHost& host = CompHostRecord;
    if (MainForm) {
        host.drawColor = MainForm->DrawCol ? PixelOfColor(MainForm->DrawCol->Color()) : 0;
        host.backColor = MainForm->BackCol ? PixelOfColor(MainForm->BackCol->Color()) : 0;
        host.mainWindow = MainForm->Handle();
    }
    host.cosTable = CompCosTable();
    host.sinTable = CompSinTable();
    host.tanTable = CompTanTable();
    host.images = CompImages;
    host.paletteCount = std::clamp(Palette, 0, 256);
    host.palette = reinterpret_cast<const uint32_t*>(PaletteColors);
    host.activeWindow = ActiveWindowIndex() + 1;
    ActivityTimerOff timerOff;
    return CallCurrent(&host, code);
}

bool SendCompParams(const uint8_t* values) {
    uint8_t copy[QXC_PARAM_BLOCK];
    std::memcpy(copy, values, QXC_PARAM_BLOCK);
    if (!ValidComponent()) return false;
    const QXCDSTR& entry = CompTable[CurComponent];
    // Value sizes come from the parsed lines, the one rule the dialog's rows
    // follow too; the kinds table says which values are window numbers.
    int offset = 0;
    for (int i = 0; i < 12; ++i) {
        const CompParam param = ParseCompParam(entry.parLines[i]);
        const int size = param.hasRow ? param.ValueSize() : 0;
        if (offset + size > QXC_PARAM_VALUES) break;
        if (entry.kinds[i] == KindWindow && size == 4) {
            int32_t window;
            std::memcpy(&window, copy + offset, 4);
            if (window > ImageFormCount) {
                window = ImageFormCount;
                std::memcpy(copy + offset, &window, 4);
            }
        }
        offset += size;
    }
    ActivityTimerOff timerOff;
    return CallCurrent(copy, QXC_PARAMS);
}

bool CallCompGuarded(int32_t code, void* data) { return CallCurrent(data, code); }

CompClick MakeCompClick(int x, int y, int width, int height, bool right, bool onPreview) {
    CompClick click{};
    click.x = width > 1 ? int32_t(int64_t(x) * 65535 / (width - 1)) : 0;
    click.y = height > 1 ? int32_t(int64_t(y) * 65535 / (height - 1)) : 0;
    click.width = width;
    click.height = height;
    click.rightButton = right ? 1 : 0;
    click.onPreview = onPreview ? 1 : 0;
    return click;
}
