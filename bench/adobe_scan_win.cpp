// The start-up scan of 100 filter plug-in modules (two filters each): with
// the cache of the run before, beside a cold scan that loads every module.
// Run under Wine by bench/run; prints the cached time / the cold time.
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "adobe_plugins.h"
#include "adobe_scan.h"
#include "bench_table.h"
#include "menu.h"
#include "settings/settings.h"
#include "shell/program_folder.h"
#include "utf8.h"

namespace {

constexpr int kModules = 100;

std::filesystem::path U8Path(const std::string& s) {
    return std::filesystem::path(std::u8string(s.begin(), s.end()));
}

std::string U8String(const std::filesystem::path& p) {
    const std::u8string s = p.u8string();
    return std::string(s.begin(), s.end());
}

// Each run starts as a scan from the preferences dialog does: the old menu
// and records gone.
void Forget() {
    delete AdobeCategoryMenus;
    AdobeCategoryMenus = nullptr;
    MakeAdobePlugInsHead();
}

}  // namespace

int main() {
    const std::string bin = CutToProgramFolder(ModuleFileName());
    const std::string module = bin + "adobe_scan\\two_filters.8bf";
    const std::filesystem::path root = std::filesystem::temp_directory_path() /
                                       ("qxbench_adobe" + std::to_string(GetCurrentProcessId()));
    const std::filesystem::path plug = root / "plug", prog = root / "prog";
    std::error_code ec;
    std::filesystem::create_directories(plug, ec);
    std::filesystem::create_directories(prog, ec);
    for (int i = 0; i < kModules; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "m%03d.8bf", i);
        if (!std::filesystem::copy_file(U8Path(module), plug / name, std::filesystem::copy_options::overwrite_existing,
                                        ec)) {
            std::printf("cannot copy %s\n", module.c_str());
            return 1;
        }
    }
    SetProgramFolder(U8String(prog) + "\\");
    UseAdobe = true;
    AdobeLoc = U8String(plug);
    const std::filesystem::path cache = prog / "adobe.cch";

    int filters = 0;
    const Turns t = TakeTurns(
        [&] {
            ScanFilterPlugIns();
            filters = int(AdobePlugIns.size());
        },
        [] { ScanFilterPlugIns(); }, [] { Forget(); },
        [&] {
            Forget();
            std::filesystem::remove(cache, ec);
        });
    Forget();
    if (filters != 2 * kModules) {
        std::printf("the cached scan found %d filters, not %d\n", filters, 2 * kModules);
        return 1;
    }
    TableRow("plug-in scan", std::to_string(kModules) + " modules, " + std::to_string(filters) + " filters, cached",
             "cold scan loading every module", t);
    std::filesystem::remove_all(root, ec);
    return 0;
}
