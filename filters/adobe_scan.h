#pragma once
// The steps of the filter plug-in scan behind adobe_plugins.h, for the
// start-up, the tests and the benchmark.
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

class CacheFiles;

struct AdobePlugInDesc {
    std::string reference;  // module path + "#" + entry point name
    std::string name;       // as the menu shows it, without the "&"
};
// Only ever appended to; a record's index is the Tag of its menu item. The
// first record is the head start-up makes with both texts empty.
extern std::vector<AdobePlugInDesc> AdobePlugIns;
// Makes the list one empty head record.
void MakeAdobePlugInsHead();

// The cache that exists while a scan runs; null otherwise.
extern CacheFiles* PlugInCache;
// True from the start of a scan until its first filter was added.
extern bool FirstAdobePlugIn;

// The scanner's file event with the found file's full path.
void PlugInFileFound(const std::string& path);
// Loads one module as data and records the filters its resources describe.
void ReadPlugInModule(const std::string& path);
// Records one filter and gives it a menu item; always 0.
int AddPlugInToMenu(const std::string& reference, const std::string& category, const std::string& name);
// Appends (or fills the empty head) and gives the record's index.
int AddAdobePlugIn(const std::string& reference, const std::string& name);

// How the scan loads a module: as data, so that none of its code runs. A
// null handle means the module cannot be loaded. Replaceable so that tests
// and the benchmark can count loads; an empty function restores the default.
using PlugInModuleLoader = std::function<HMODULE(const std::string& path)>;
void SetPlugInModuleLoader(PlugInModuleLoader loader);
HMODULE LoadPlugInModuleAsData(const std::string& path);

// The file name without folder and extension.
std::string PlugInBaseName(const std::string& path);
