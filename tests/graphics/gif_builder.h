/*
 * Appends raw GIF blocks to one byte vector in the order of the calls, so the caller has to keep
 * the file order: Header, then for each picture an optional Control and an Image, then Trailer.
 * Arguments are not checked, which lets a test build odd files. RawCodes writes only the code size
 * and the data blocks, without an image descriptor in front.
 */
#pragma once
// Byte-level builder of GIF files for cases no tool writes.
#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "gif_lzw.h"
#include "stream.h"

struct GifBuilder {
    std::vector<uint8_t> bytes;

    void Put(std::initializer_list<int> values) {
        for (int v : values) bytes.push_back(uint8_t(v));
    }
    void Word(int v) { Put({v & 0xFF, v >> 8}); }
    // The table always gets 1 << bits entries: missing ones are written black, surplus ones
    // dropped. With bits = 2 the packed byte is 0xF1, which announces four colours.
    void Header(int w, int h, int bits, const std::vector<uint32_t>& table, int background = 0) {
        Put({'G', 'I', 'F', '8', '9', 'a'});
        Word(w);
        Word(h);
        Put({0x80 | 0x70 | (bits - 1), background, 0});
        for (int i = 0; i < (1 << bits); ++i) {
            const uint32_t c = i < int(table.size()) ? table[i] : 0;
            Put({int(c >> 16 & 0xFF), int(c >> 8 & 0xFF), int(c & 0xFF)});
        }
    }
    // Disposal 2 with transparency packs to 9. The index is written even when the flag is off.
    void Control(int disposal, bool transparent, int index) {
        Put({0x21, 0xF9, 4, (disposal << 2) | (transparent ? 1 : 0), 0, 0, index, 0});
    }
    void Image(int left, int top, int w, int h, const std::vector<uint8_t>& indices, int codeSize = 2) {
        Put({0x2C});
        Word(left);
        Word(top);
        Word(w);
        Word(h);
        Put({0, codeSize});
        TMemoryStream data;
        GifLzwWriter writer(&data, codeSize);
        for (uint8_t i : indices) writer.Feed(i);
        writer.Finish();
        bytes.insert(bytes.end(), data.bytes.begin(), data.bytes.end());
    }
    // Codes packed by hand, at the widths a reader expects.
    void RawCodes(int codeSize, const std::vector<int>& codes, bool clearFirst) {
        const int clear = 1 << codeSize;
        int width = codeSize + 1, nextFree = clear + 2;
        bool first = true;
        uint32_t acc = 0;
        int n = 0;
        std::vector<uint8_t> data;
        auto emit = [&](int code) {
            acc |= uint32_t(code) << n;
            n += width;
            while (n >= 8) {
                data.push_back(uint8_t(acc));
                acc >>= 8;
                n -= 8;
            }
        };
        if (clearFirst) emit(clear);
        for (int c : codes) {
            emit(c);
            if (c == clear) {
                width = codeSize + 1;
                nextFree = clear + 2;
                first = true;
                continue;
            }
            if (!first && nextFree < 4096) {
                ++nextFree;
                if (nextFree == (1 << width) && width < 12) ++width;
            }
            first = false;
        }
        emit(clear + 1);
        if (n) data.push_back(uint8_t(acc));
        Put({codeSize});
        for (size_t i = 0; i < data.size(); i += 255) {
            const size_t len = std::min<size_t>(255, data.size() - i);
            bytes.push_back(uint8_t(len));
            bytes.insert(bytes.end(), data.begin() + long(i), data.begin() + long(i + len));
        }
        Put({0});
    }
    void Trailer() { Put({0x3B}); }
};

