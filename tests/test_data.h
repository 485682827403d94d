#pragma once
// Finding files of the source tree (test data, shipped sources) from the
// native build and from Wine alike. ctest sets QX_SOURCE_DIR to the Unix path.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

inline std::string SourcePath(const std::string& relative) {
    const char* root = std::getenv("QX_SOURCE_DIR");
    std::string path = std::string(root ? root : ".") + "/" + relative;
#ifdef _WIN32
    if (!path.empty() && path[0] == '/') path = "Z:" + path;  // Wine maps the Unix root to Z:
#endif
    return path;
}

inline std::string TestDataPath(const std::string& relative) { return SourcePath("tests/data/" + relative); }

// The whole file; empty when it is missing.
inline std::vector<uint8_t> ReadTestFile(const std::string& relative) {
    std::ifstream in(TestDataPath(relative), std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
