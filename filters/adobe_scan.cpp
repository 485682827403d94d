// The filter plug-in scan: walks the plug-in folder, reads each module's
// description resources (or the cache's copy of them) and builds the Image
// menu's "&Adobe" sub-menus.
#include "adobe_scan.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <span>

#include "adobe_cache.h"
#include "adobe_host.h"
#include "adobe_pipl.h"
#include "adobe_plugins.h"
#include "files/file_names.h"
#include "files/tree_scanner.h"
#include "lang/lang.h"
#include "menu.h"
#include "module_image.h"
#include "settings/settings.h"
#include "shell/debug_log.h"
#include "shell/main_form.h"
#include "shell/program_folder.h"
#include "shell/startup.h"
#include "utf8.h"

// Every filter ends up in AddPlugInToMenu, whether PlugInFileFound took it from the cache or
// ReadPlugInModule found it in a module's resources. That call hands the filter to the cache,
// makes the menus on demand and stores the record whose index becomes the item's Tag. The steps
// share PlugInCache, FirstAdobePlugIn and AdobeCategoryMenus, which ScanFilterPlugIns sets before
// the scanner starts. The record list begins with one empty head that the first filter fills, so
// indexes start at 0.
std::vector<AdobePlugInDesc> AdobePlugIns(1);
TMenuItem* AdobeCategoryMenus = nullptr;
CacheFiles* PlugInCache = nullptr;
bool FirstAdobePlugIn = false;

namespace {

std::vector<std::string> FailedModules;
PlugInModuleLoader ModuleLoader;

// A module mapped as data: the handle's low bits tell its layout.
class DataModuleView {
public:
    // The system sets bit 0 of the handle for a plain file mapping and bit 1 for an image mapping.
    // Both are cleared to get the base address, and bit 1 is passed on as the layout:
    // 0x7FF612340002 gives base 0x7FF612340000 and an image layout.
    DataModuleView(HMODULE module, uint64_t fileSize)
        : image_(reinterpret_cast<const uint8_t*>(uintptr_t(module) & ~uintptr_t(3)), (uintptr_t(module) & 2) != 0,
                 fileSize, &Readable) {}

    bool Is64Bit() const { return image_.Is64Bit(); }
    bool Exports(const std::string& name) const { return image_.Exports(name); }

private:
    // Walks region by region, since one VirtualQuery describes only neighbouring pages with the
    // same state and protection. Each step jumps to the end of the region just checked. One
    // uncommitted, no-access or guard page makes the whole range unreadable; a length of 0 asks
    // nothing and gives true.
    static bool Readable(const uint8_t* at, uint64_t length) {
        const uint8_t* end = at + length;
        while (at < end) {
            MEMORY_BASIC_INFORMATION info;
            if (VirtualQuery(at, &info, sizeof info) != sizeof info || info.State != MEM_COMMIT ||
                (info.Protect & (PAGE_NOACCESS | PAGE_GUARD)) || info.Protect == 0)
                return false;
            at = static_cast<const uint8_t*>(info.BaseAddress) + info.RegionSize;
        }
        return true;
    }

    ModuleImage image_;
};

class LoadedModule {
public:
    explicit LoadedModule(HMODULE h) : h_(h) {}
    ~LoadedModule() {
        // The handle goes back as the loader returned it, low bits included; the cleared address
        // in DataModuleView is for reading only.
        if (h_) FreeLibrary(h_);
    }
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;
    HMODULE get() const { return h_; }

private:
    HMODULE h_;
};

// What the resource callbacks of one module share.
struct ModuleScan {
    std::string path;
    HMODULE module;
    const DataModuleView* view;
    int count = 0;
    std::exception_ptr failure;  // kept here: no exception may cross the system's enumeration
};

// The span points into the mapped module, so it must not outlive the LoadedModule. A resource that
// cannot be found or locked gives an empty span, which both callbacks skip.
std::span<const uint8_t> ResourceBytes(HMODULE module, LPCWSTR type, LPCWSTR name) {
    HRSRC found = FindResourceW(module, name, type);
    if (!found) return {};
    HGLOBAL loaded = LoadResource(module, found);
    const void* data = loaded ? LockResource(loaded) : nullptr;
    if (!data) return {};
    return {static_cast<const uint8_t*>(data), size_t(SizeofResource(module, found))};
}

BOOL CALLBACK ReadPiplResource(HMODULE module, LPCWSTR type, LPWSTR name, LONG_PTR param) {
    auto& scan = *reinterpret_cast<ModuleScan*>(param);
    // Counted before anything is read, so even a damaged list keeps ReadPlugInModule from turning
    // to the PIMI blocks.
    ++scan.count;
    try {
        const auto bytes = ResourceBytes(module, type, name);
        if (bytes.empty()) return TRUE;
        PlugInDescription d = ReadPipl(bytes, [&](const std::string& entry) { return scan.view->Exports(entry); });
        // TRUE keeps the enumeration going, so one unusable list does not hide other filters of
        // the same module.
        if (!d.Usable()) return TRUE;
        if (d.name.empty()) d.name = PlugInBaseName(scan.path);
        AddPlugInToMenu(scan.path + "#" + d.entryPoint, d.category, d.name);
        return TRUE;
    } catch (...) {
        scan.failure = std::current_exception();
        // FALSE ends the enumeration; ReadPlugInModule throws the kept exception again once the
        // system call has returned.
        return FALSE;
    }
}

BOOL CALLBACK ReadPimiResource(HMODULE module, LPCWSTR type, LPWSTR name, LONG_PTR param) {
    auto& scan = *reinterpret_cast<ModuleScan*>(param);
    // Only a numeric identifier can lead to an entry point: resource 3 belongs to the export
    // "ENTRYPOINT3".
    if (!IS_INTRESOURCE(name)) return TRUE;
    try {
        const auto bytes = ResourceBytes(module, type, name);
        if (bytes.empty()) return TRUE;
        const std::string entry = "ENTRYPOINT" + std::to_string(unsigned(uintptr_t(name)));
        if (!scan.view->Exports(entry)) return TRUE;
        const PimiTexts texts = ReadPimi(bytes, PlugInBaseName(scan.path));
        AddPlugInToMenu(scan.path + "#" + entry, texts.category, texts.name);
        return TRUE;
    } catch (...) {
        scan.failure = std::current_exception();
        return FALSE;
    }
}

// 0 when the size cannot be read: no resource lies inside.
uint64_t FileSizeOf(const std::string& path) { return uint64_t(std::max<int64_t>(FileSize(path), 0)); }

void ReportFailure(const std::string& path) {
    FailedModules.push_back(PlugInBaseName(path));
}

TMenuItem* ImageMenu() {
    return MainForm ? MainForm->Find<TMenuItem>("Image1") : nullptr;
}

void MakeCategoryMenus() {
    TMenuItem* image = ImageMenu();
    AdobeCategoryMenus = new TMenuItem(image ? static_cast<TComponent*>(image) : MainForm);
    AdobeCategoryMenus->SetCaption(LangText("&Adobe"));
    // No record has index -1, so this item can never be taken for a filter.
    AdobeCategoryMenus->Tag = -1;
    if (!image) return;
    // The place is right behind the first separator, or the end when there is none: with the
    // captions "Copy", "-", "Crop" the item lands at index 2.
    int at = image->Count();
    for (int i = 0; i < image->Count(); ++i)
        if (image->Items(i)->Caption() == "-") {
            at = i + 1;
            break;
        }
    image->Insert(at, AdobeCategoryMenus);
}

}  // namespace

std::string PlugInBaseName(const std::string& path) {
    // The folder is cut off before the dot is searched, so a dot in a folder name does no harm:
    // "C:\v1.2\Blur.8bf" gives "Blur", and "a.b.8bf" gives "a.b".
    const size_t slash = path.find_last_of("\\/:");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.erase(dot);
    return name;
}

void MakeAdobePlugInsHead() {
    AdobePlugIns.assign(1, AdobePlugInDesc{});
}

int AddAdobePlugIn(const std::string& reference, const std::string& name) {
    if (AdobePlugIns.empty()) AdobePlugIns.emplace_back();
    // An empty reference marks the head as unused. The first filter fills it and gets 0, the
    // second is appended and gets 1.
    if (AdobePlugIns.front().reference.empty()) {
        AdobePlugIns.front() = {reference, name};
        return 0;
    }
    AdobePlugIns.push_back({reference, name});
    return int(AdobePlugIns.size() - 1);
}

int AddPlugInToMenu(const std::string& reference, const std::string& category, const std::string& name) {
    const std::string categoryCaption = category.empty() ? "&Default" : "&" + category;
    // This runs for filters that came from the cache too, so a scan hands over its complete set
    // and not just the newly read ones.
    if (PlugInCache) PlugInCache->Add(reference, category, name);
    // Made only when a filter is about to be added, so a scan that finds none puts no empty
    // sub-menu into the Image menu. The flag forces a new item for the first filter of a scan;
    // later ones reuse it.
    if (FirstAdobePlugIn || !AdobeCategoryMenus) {
        MakeCategoryMenus();
        FirstAdobePlugIn = false;
    }
    TMenuItem* sub = nullptr;
    // Captions are compared whole and with case: "Blur" and "blur" get separate sub-menus, while
    // an empty category and one named "Default" share "&Default".
    for (int i = 0; i < AdobeCategoryMenus->Count() && !sub; ++i)
        if (AdobeCategoryMenus->Items(i)->Caption() == categoryCaption) sub = AdobeCategoryMenus->Items(i);
    if (!sub) {
        sub = new TMenuItem(AdobeCategoryMenus);
        sub->SetCaption(categoryCaption);
        AdobeCategoryMenus->Add(sub);
    }
    auto* item = new TMenuItem(sub);
    item->Tag = AddAdobePlugIn(reference, name);
    item->SetCaption("&" + name);
    item->OnClick = AdobeFilterClick;
    sub->Add(item);
    return 0;
}

HMODULE LoadPlugInModuleAsData(const std::string& path) {
    return LoadLibraryExW(Utf8ToWide(path).c_str(), nullptr,
                          LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
}

void SetPlugInModuleLoader(PlugInModuleLoader loader) {
    ModuleLoader = std::move(loader);
}

void ReadPlugInModule(const std::string& path) {
    // Declared first so that it is released last: the view and the resource bytes lie inside its
    // mapping.
    LoadedModule module(ModuleLoader ? ModuleLoader(path) : LoadPlugInModuleAsData(path));
    if (!module.get()) return ReportFailure(path);
    const DataModuleView view(module.get(), FileSizeOf(path));
    // Only x64 code can run in this program: a module for another machine
    // counts as one that does not load.
    if (!view.Is64Bit()) return ReportFailure(path);
    ModuleScan scan{path, module.get(), &view};
    // The callbacks run before this returns, so the address of a local is valid. The result is
    // ignored because a module without such resources gives false as well; real failures are in
    // scan.failure.
    EnumResourceNamesW(module.get(), L"PIPL", ReadPiplResource, LONG_PTR(&scan));
    if (scan.count == 0 && !scan.failure)
        EnumResourceNamesW(module.get(), L"PIMI", ReadPimiResource, LONG_PTR(&scan));
    if (scan.failure) std::rethrow_exception(scan.failure);
}

void PlugInFileFound(const std::string& path) {
    // A vector of its own, so the Add inside AddPlugInToMenu cannot disturb the loop over it.
    const std::vector<FileDesc> cached = PlugInCache ? PlugInCache->Lookup(path) : std::vector<FileDesc>{};
    if (cached.empty()) return ReadPlugInModule(path);
    for (const FileDesc& filter : cached) AddPlugInToMenu(filter.reference, filter.category, filter.name);
}

void ScanFilterPlugIns() {
    AdobeCategoryMenus = nullptr;
    if (!UseAdobe) return;
    TTreeScanner scanner(nullptr);
    scanner.InitialDirectory = AdobeLoc;
    scanner.FileMask = "*.8bf";
    scanner.Recursive = true;
    scanner.OnFileFound = [&scanner](TObject*) { PlugInFileFound(scanner.FileFound()); };
    WriteLog("Scanning for Adobe plug-ins started.");
    FailedModules.clear();
    // An empty location would make the scanner walk the current folder; with
    // nothing scanned, the cache of an earlier folder is kept as it is.
    if (!AdobeLoc.empty()) {
        CacheFiles cache(ProgramFolder() + "adobe.cch");
        PlugInCache = &cache;
        // Declared after the cache and so destroyed before it: PlugInCache is null by the time the
        // cache goes away, also when the scan throws.
        struct Forget {
            ~Forget() { PlugInCache = nullptr; }
        } forget;
        FirstAdobePlugIn = true;
        scanner.Scan();
    }
    WriteLog("Scanning for Adobe plug-ins finished.");
}

std::string PlugInRefAt(int index) {
    return index >= 0 && size_t(index) < AdobePlugIns.size() ? AdobePlugIns[size_t(index)].reference : std::string();
}

std::string PlugInNameAt(int index) {
    return index >= 0 && size_t(index) < AdobePlugIns.size() ? AdobePlugIns[size_t(index)].name : std::string();
}

const std::vector<std::string>& FailedPlugIns() {
    return FailedModules;
}

void startup::ScanAdobePlugIns(TMainForm*) {
    // The head comes first because it empties the list, so the Tags of the scan start again at 0.
    MakeAdobePlugInsHead();
    ScanFilterPlugIns();
}
