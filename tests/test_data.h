#pragma once
// Finding the test data folder from the native build and from Wine alike.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

inline std::string TestDataPath(const std::string& relative) {
    const char* root = std::getenv("QX_SOURCE_DIR");
    std::string path = std::string(root ? root : ".") + "/tests/data/" + relative;
#ifdef _WIN32
    if (!path.empty() && path[0] == '/') path = "Z:" + path;  // Wine maps the Unix root to Z:
#endif
    return path;
}

inline std::vector<uint8_t> ReadTestFile(const std::string& relative) {
    std::ifstream in(TestDataPath(relative), std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
