// qxsetupwrite: makes "SETUP.0" and its disk files from a setup description.
//   qxsetupwrite [-b source-folder] -o output-folder description
// Source files named in the description are found in the source folder
// (default: the description's folder); licence and information files beside
// the description.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "setup_script.h"

namespace fs = std::filesystem;

namespace {

setup::Bytes ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return setup::Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

uint64_t FileTimeOf(const fs::path& path) {
    auto sys = std::chrono::file_clock::to_sys(fs::last_write_time(path));
    auto ticks = std::chrono::duration_cast<std::chrono::duration<int64_t, std::ratio<1, 10000000>>>(
                     sys.time_since_epoch())
                     .count();
    constexpr int64_t kUnixEpochAsFileTime = 116444736000000000;
    return uint64_t(ticks + kUnixEpochAsFileTime);
}

// Writes through a temporary name so a failed run never leaves half a file.
void WriteFile(const fs::path& path, const setup::Bytes& data) {
    fs::path temp = path;
    temp += ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
        if (!out) throw std::runtime_error("cannot write " + temp.string());
    }
    fs::rename(temp, path);
}

int Usage() {
    std::cerr << "usage: qxsetupwrite [-b source-folder] -o output-folder description\n";
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    fs::path sourceDir, outDir, description;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "-b" && i + 1 < argc)
            sourceDir = argv[++i];
        else if (a == "-o" && i + 1 < argc)
            outDir = argv[++i];
        else if (!a.empty() && a[0] != '-' && description.empty())
            description = a;
        else
            return Usage();
    }
    if (outDir.empty() || description.empty()) return Usage();
    if (sourceDir.empty()) sourceDir = description.parent_path();
    try {
        setup::Bytes text = ReadAll(description);
        setup::SetupWriter writer;
        fs::path textDir = description.parent_path();
        auto load = [&](const std::string& name) {
            fs::path p = name;
            // Texts (licence, information) lie beside the description; installed files in the source folder.
            fs::path full = fs::exists(sourceDir / p) ? sourceDir / p : textDir / p;
            return setup::ScriptFile{ReadAll(full), FileTimeOf(full)};
        };
        setup::ParseSetupScript(std::string(text.begin(), text.end()), load, writer);
        std::vector<setup::Bytes> files = writer.Build();
        fs::create_directories(outDir);
        for (size_t i = 0; i < files.size(); ++i) WriteFile(outDir / ("SETUP." + std::to_string(i)), files[i]);
        // Disk files of an earlier, larger set would not belong to this one.
        for (size_t i = files.size();; ++i) {
            fs::path stale = outDir / ("SETUP." + std::to_string(i));
            if (!fs::exists(stale)) break;
            fs::remove(stale);
        }
    } catch (const std::exception& e) {
        std::cerr << description.string() << ": " << e.what() << "\n";
        return 1;
    }
    return 0;
}
