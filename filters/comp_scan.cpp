// The component scan over the tree scanner: one effect group per sub-folder,
// one menu item per component, a tool button per icon.
#include "comp_scan.h"

#include <windows.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "comp_table.h"
#include "comp_tools.h"
#include "foreign_call.h"
#include "files/tree_scanner.h"
#include "lang/lang.h"
#include "menu.h"
#include "settings/settings.h"
#include "shell/debug_log.h"
#include "shell/main_form.h"
#include "shell/private_messages.h"
#include "shell/program_folder.h"
#include "shell/shutdown.h"
#include "shell/startup.h"
#include "tool_manager/tool_base.h"
#include "tool_manager/tool_registry.h"
#include "toolbar_button.h"
#include "utf8.h"

namespace {

// What the scans keep per main window: the items they added (owned here, so
// they go with the window) and whether icons were registered already.
class CompMenus : public TComponent {
public:
    explicit CompMenus(TComponent* owner) : TComponent(owner) { Name = "CompMenus"; }

    TMenuItem* NewItem(const std::string& caption) {
        auto* item = new TMenuItem(this);
        item->SetCaption(caption);
        return item;
    }
    void DeleteItems() {
        while (ComponentCount() > 0) delete Components().back();  // children before their sub-menu
    }

    bool iconsDone = false;  // later scans add no tool buttons
};

CompMenus* Menus() {
    if (!MainForm) return nullptr;
    auto* menus = MainForm->Find<CompMenus>("CompMenus");
    return menus ? menus : new CompMenus(MainForm);
}

// The state of one running scan.
struct ScanState {
    CompMenus* menus = nullptr;
    TMenuItem* imageMenu = nullptr;
    TMenuItem* parent = nullptr;     // where the next items go
    int groups = 0;
    bool folderReported = false;     // the components folder itself came
    bool newToolGroup = true;        // the next icon opens the components' group
    int toolGroup = -1;              // that group, once opened
};
ScanState* scan = nullptr;

std::vector<std::string>& Failed() {
    static std::vector<std::string> failed;
    return failed;
}

void Log(const std::string& text) { WriteLog(text.c_str()); }

// The processor a module file is made for, from its headers; 0 when the
// file is no module at all (or cannot be read).
WORD ModuleMachine(const std::string& path) {
    std::ifstream file(Utf8ToWide(path).c_str(), std::ios::binary);
    if (!file) return 0;
    IMAGE_DOS_HEADER dos{};
    if (!file.read(reinterpret_cast<char*>(&dos), sizeof dos) || dos.e_magic != IMAGE_DOS_SIGNATURE) return 0;
    if (dos.e_lfanew < LONG(sizeof dos) || dos.e_lfanew > 0x10000000) return 0;
    file.seekg(dos.e_lfanew);
    DWORD signature = 0;
    IMAGE_FILE_HEADER header{};
    if (!file.read(reinterpret_cast<char*>(&signature), sizeof signature) || signature != IMAGE_NT_SIGNATURE)
        return 0;
    if (!file.read(reinterpret_cast<char*>(&header), sizeof header)) return 0;
    return header.Machine;
}

// A loaded component module, freed when it goes out of scope. Its start-up
// code runs guarded: a fault there fails the load like any other reason.
class LoadedModule {
public:
    explicit LoadedModule(const std::string& path) {
        // A damaged module must not bring up the system's error box.
        UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
        handle_ = static_cast<HMODULE>(LoadForeignModule(Utf8ToWide(path).c_str(), &fault_));
        SetErrorMode(oldMode);
    }
    ~LoadedModule() {
        if (handle_) FreeLibrary(handle_);
    }
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;
    HMODULE get() const { return handle_; }
    FARPROC Export(const char* name) const { return GetProcAddress(handle_, name); }
    const ForeignFault& Fault() const { return fault_; }

private:
    HMODULE handle_ = nullptr;
    ForeignFault fault_;
};

// Descriptions longer than this are cut there.
constexpr size_t kMaxDescription = 1 << 20;

// The component's description, or false when it offers none. Both the
// getter and the text are the module's: a fault in either skips the file.
bool ReadDescription(const LoadedModule& module, std::string& text) {
    const char* description = nullptr;
    if (FARPROC data = module.Export("QXCDESC")) {
        // Reading the pointer goes through the guard too: the export may not be one.
        if (!ReadForeignBytes(reinterpret_cast<const void*>(data), &description, sizeof description)) return false;
    } else if (FARPROC get = module.Export("QXCGETDESC")) {
        uintptr_t returned = 0;
        if (!CallForeign(reinterpret_cast<const void*>(get), 0, 0, 0, 0, nullptr, &returned)) return false;
        description = reinterpret_cast<const char*>(returned);
    } else {
        return false;
    }
    return description && ReadForeignText(description, kMaxDescription, text);
}

// "photo effects" -> "Photo Effects": the first letter and every letter
// after a blank upper-cased, the rest as it is.
std::string Capitalised(std::string name) {
    bool start = true;
    for (char& c : name) {
        if (start) c = char(std::toupper(static_cast<unsigned char>(c)));
        start = c == ' ';
    }
    return name;
}

// The group name of a reported folder (ending with '\'): its last element
// without anything from its last dot on.
std::string GroupName(const std::string& folder) {
    std::string name = folder;
    while (!name.empty() && (name.back() == '\\' || name.back() == '/')) name.pop_back();
    size_t slash = name.find_last_of("\\/:");
    if (slash != std::string::npos) name.erase(0, slash + 1);
    size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.erase(dot);
    return Capitalised(name);
}

void ComponentClick(TObject* sender) {
    CurComponent = static_cast<TMenuItem*>(sender)->Tag;
    SelectTool(&ComponentTool, true, -1);
}

void DirectoryFound(TTreeScanner& scanner) {
    WriteLog("Directory found.");
    if (!scan->folderReported) {
        scan->folderReported = true;  // the components folder itself
        return;
    }
    std::string name = GroupName(scanner.FileFound());
    EffectGroups.push_back(name);
    scan->parent = scan->imageMenu;
    TMenuItem* group = AddCompMenuItem("&" + CompDescText(name), false);
    group->Tag = ++scan->groups;
    scan->parent = group;

    TMenuItem* browse = scan->menus->NewItem(LangText("Browse"));
    browse->Tag = CompCount;  // the index the folder's first component gets
    browse->OnClick = [](TObject* sender) { BrowseCompEffects(static_cast<TMenuItem*>(sender)); };
    group->Add(browse);
    group->Add(scan->menus->NewItem("-"));
}

// Registers the component's icon as a variant of the components' tool group.
int16_t AddComponentIcon(const std::string& icon, const QXCDSTR& entry, HMODULE module) {
    bool opening = scan->newToolGroup;
    // Join only the group this scan opened, never a built-in tool's.
    if (!opening && ToolGroupCount != scan->toolGroup) return -1;
    int before = ToolVariantCount;
    // The glyph is copied from the module now: it is freed right after.
    int group = AddToolButton(icon, &ComponentBrushTool, 'I', 1, module, opening ? 8 : 0);
    if (ToolVariantCount == before) return -1;  // the group is full
    // One tool serves every component's icon: each is hinted by its name.
    ToolVariants[ToolVariantCount - 1].name = CompDescText(entry.name);
    if (opening) {
        scan->newToolGroup = false;
        scan->toolGroup = group;
        // The shared tool's button is named after the component that opened it.
        if (TToolbarButton97* button = ToolGroups[group].button) {
            std::string hint = CompDescText(entry.name);
            AppendShortcutText(hint, 'I');
            button->Hint = hint;
        }
    }
    return int16_t(ToolVariantCount - 1);
}

void FileFound(TTreeScanner& scanner) {
    if (CompCount >= MaxComponents) return;
    const std::string path = scanner.FileFound();
    Log(path + " found.");
    WORD machine = ModuleMachine(path);
    if (machine == 0) return;  // no module: it would not load
    if (machine != IMAGE_FILE_MACHINE_AMD64) {
        Failed().push_back(path);
        Log(path + " is not a 64-bit component.");
        return;
    }
    LoadedModule module(path);
    if (!module.get()) {
        Failed().push_back(path);
        char code[16];
        std::snprintf(code, sizeof code, "%08X", unsigned(module.Fault().code));
        Log(path + (module.Fault().code ? " faulted while it started (exception " + std::string(code) + ")."
                                        : " does not load."));
        return;
    }
    if (!ReadDescription(module, DescText) || !module.Export("QXCPROCESS")) return;

    QXCDSTR& entry = CompTable[CompCount];
    entry = QXCDSTR{};
    entry.fileName = path;
    std::string icon;
    if (!ParseCompDescription(DescText, entry, &icon)) return;
    entry.toolVariant = !icon.empty() && !scan->menus->iconsDone ? AddComponentIcon(icon, entry, module.get()) : -1;

    AddCompMenuItem("&" + CompDescText(entry.name), true);
    ++CompCount;
}

}  // namespace

TMenuItem* AddCompMenuItem(const std::string& caption, bool isComponent) {
    if (!scan || !scan->parent) return nullptr;
    TMenuItem* parent = scan->parent;
    if (parent->Count() == 1) parent->Add(scan->menus->NewItem("-"));
    TMenuItem* item = scan->menus->NewItem(caption);
    if (isComponent) {
        item->Tag = CompCount;
        item->OnClick = ComponentClick;
    }
    if (parent->Count() > 0 && parent->Count() % 20 == 0) item->BarBreak = true;
    parent->Add(item);
    return item;
}

void ScanComponents() {
    if (!UseQXC || !MainForm) return;
    // Description numbers are read by locale-free code, so the decimal
    // separator needs no switching for the scan.
    ScanState state;
    state.menus = Menus();
    state.imageMenu = MainForm->Find<TMenuItem>("Image1");
    if (!state.imageMenu) return;
    state.parent = state.imageMenu;
    CompCount = 0;
    EffectGroups.clear();
    Failed().clear();

    TTreeScanner scanner(nullptr);
    scanner.InitialDirectory = ProgramFolder() + "Comps";
    scanner.FileMask = "*.qxc";
    scanner.Recursive = true;
    scanner.OnDirectoryFound = [&scanner](TObject*) { DirectoryFound(scanner); };
    scanner.OnFileFound = [&scanner](TObject*) { FileFound(scanner); };

    scan = &state;
    WriteLog("Scanning for components started.");
    try {
        scanner.Scan();
    } catch (...) {
        scan = nullptr;
        throw;
    }
    WriteLog("Scanning for components finished.");
    scan = nullptr;
    state.menus->iconsDone = true;
}

void DeleteComponentGroups() {
    if (MainForm)
        if (auto* menus = MainForm->Find<CompMenus>("CompMenus")) menus->DeleteItems();
    EffectGroups.clear();
}

const std::vector<std::string>& FailedComponents() { return Failed(); }

void startup::ScanComponents(TMainForm*) { ::ScanComponents(); }
void shutdown::DeleteComponentGroups() { ::DeleteComponentGroups(); }
