// Build-time packer: turns a readable language text into a compressed .lng file.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "lang/lang_codec.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: lngpack <language text> <output .lng>\n";
        // A wrong call returns 2; a failure to read, pack or write returns 1.
        return 2;
    }
    // Binary mode keeps the text's line ends and bytes as they are in the file.
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::cerr << "lngpack: cannot read " << argv[1] << "\n";
        return 1;
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    try {
        const std::vector<uint8_t> packed = LangCodec::Pack(text);
        // The bytes go to a neighbouring .tmp file first, so a failed write leaves an existing
        // output file as it was.
        const std::string tmp = std::string(argv[2]) + ".tmp";
        {
            std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(packed.data()), std::streamsize(packed.size()));
            // Flushing here brings a late write error to light; the stream's destructor would drop
            // it silently.
            if (!out.flush()) {
                std::cerr << "lngpack: cannot write " << tmp << "\n";
                return 1;
            }
        }
        if (std::rename(tmp.c_str(), argv[2]) != 0) {
            std::cerr << "lngpack: cannot replace " << argv[2] << "\n";
            return 1;
        }
    } catch (const ELangFile& e) {
        std::cerr << "lngpack: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
