#pragma once
// A private folder for a test's files, removed with everything in it afterwards.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// In a namespace of its own: the app tests have a TempFolder of their own,
// and two classes of one name in one program break each other's members.
inline namespace graphics_test_files {

class TempFolder {
public:
    TempFolder() {
        const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
        path_ = std::filesystem::temp_directory_path() / ("qxtest" + std::to_string(ticks));
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() {
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(path_, ec))
            std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // UTF-8 name of a file in the folder; leaf is UTF-8 too (a plain string
    // would be read in the system's code page on Windows).
    std::string File(const std::string& leaf) const {
        const std::u8string s = (path_ / std::u8string(leaf.begin(), leaf.end())).u8string();
        return std::string(s.begin(), s.end());
    }
    // Names of everything in the folder.
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(path_)) {
            const std::u8string s = entry.path().filename().u8string();
            names.emplace_back(s.begin(), s.end());
        }
        return names;
    }

    static void Write(const std::string& file, const std::vector<uint8_t>& bytes) {
        std::ofstream out(std::filesystem::path(std::u8string(file.begin(), file.end())), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    static std::vector<uint8_t> Read(const std::string& file) {
        std::ifstream in(std::filesystem::path(std::u8string(file.begin(), file.end())), std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static bool Exists(const std::string& file) {
        return std::filesystem::exists(std::filesystem::path(std::u8string(file.begin(), file.end())));
    }

private:
    std::filesystem::path path_;
};

}  // namespace graphics_test_files
