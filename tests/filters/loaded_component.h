#pragma once
// A component DLL loaded by a test as the component tool loads it: entered in
// a slot of the component table as the current component, put back after.
#include <windows.h>

#include <string>

#include "comp_call.h"
#include "comp_table.h"
#include "filters/plugins/comp_common/comp_test_log.h"
#include "shell/program_folder.h"
#include "utf8.h"

// A test component built into the tests' "testcomps" folder.
inline std::string TestComponentPath(const std::string& relative) {
    return CutToProgramFolder(ModuleFileName()) + "testcomps\\" + relative;
}

// One test component loaded into a free slot of the component table as the
// current component, as the component tool does when it starts.
class LoadedComponent {
public:
    explicit LoadedComponent(const std::string& path, int slot = MaxComponents - 1)
        : slot_(slot), savedEntry_(CompTable[slot]), savedCurrent_(CurComponent) {
        module_ = LoadLibraryW(Utf8ToWide(path).c_str());
        if (!module_) return;
        auto* data = Export<const char* const*>("QXCDESC");
        auto getDesc = Export<QxcGetDescFn>("QXCGETDESC");
        description_ = data ? *data : getDesc ? getDesc() : "";
        QXCDSTR& entry = CompTable[slot];
        entry = QXCDSTR{};
        parsed_ = ParseCompDescription(description_, entry);
        entry.module = module_;
        entry.process = Export<QxcProcessFn>("QXCPROCESS");
        entry.fileName = path;
        CurComponent = slot;
        BeginCompCommand();
        auto logFn = Export<CompTestLogFn>("CompTestLog");
        log_ = logFn ? logFn() : nullptr;
    }
    ~LoadedComponent() {
        CompTable[slot_] = savedEntry_;
        CurComponent = savedCurrent_;
        if (module_) FreeLibrary(module_);
    }
    LoadedComponent(const LoadedComponent&) = delete;
    LoadedComponent& operator=(const LoadedComponent&) = delete;

    // Loaded, with its entry point and a description the program accepts.
    bool Loaded() const { return module_ && CompTable[slot_].process && parsed_; }
    const std::string& Description() const { return description_; }
    const std::string& Name() const { return CompTable[slot_].name; }
    HMODULE Module() const { return module_; }
    int Calls() const { return log_ ? log_->count : -1; }
    const CompLogEntry& LastCall() const { return log_->entries[(log_->count - 1) % COMP_LOG_ENTRIES]; }

private:
    template <typename T>
    T Export(const char* name) const {
        return reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(module_, name)));
    }
    int slot_;
    QXCDSTR savedEntry_;
    int savedCurrent_;
    HMODULE module_ = nullptr;
    std::string description_;
    bool parsed_ = false;
    CompLog* log_ = nullptr;
};

