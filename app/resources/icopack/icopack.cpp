// icopack: turns an icon drawn as text into a .ico file.
//   icopack picture.icon.txt output.ico
// The text names its colours, one per line ("colour # 000000", "colour . none"
// for a transparent pixel), then gives square tables after "image": one
// character per pixel, one line per row. A 16-pixel table also yields the
// 32-pixel image, each pixel doubled, unless the text draws its own.
#include <cstdint>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Complete once argb holds size * size pixels; until then its count tells the reader how many rows
// are still to come.
struct Picture {
    int size = 0;
    std::vector<uint32_t> argb;  // top row first; alpha 0 is transparent
};

// Parses the whole text in the constructor and throws at the first error, so an object that exists
// holds at least one picture, and its pictures are complete.
class IconText {
public:
    explicit IconText(std::istream& in) {
        std::string line;
        Picture* open = nullptr;
        while (std::getline(in, line)) {
            ++number_;
            if (!line.empty() && line.back() == '\r') line.pop_back();
            // Rows are taken before the checks for blank lines and ';', so a space or ';' can
            // serve as a pixel character. A 16-pixel image claims the next 16 lines, whatever they
            // contain.
            if (open && int(open->argb.size()) < open->size * open->size) {
                Row(*open, line);
                continue;
            }
            if (line.empty() || line[0] == ';') continue;
            std::istringstream words(line);
            std::string word;
            words >> word;
            if (word == "colour") {
                Colour(words);
            } else if (word == "image") {
                pictures_.push_back(Picture{});
                // Taken anew after each push_back, which may move the pictures and leave an older
                // pointer dangling.
                open = &pictures_.back();
                if (!(words >> open->size) || open->size < 1 || open->size > 256) Fail("size 1 to 256 expected");
            } else {
                Fail("'colour' or 'image' expected");
            }
        }
        if (pictures_.empty()) Fail("no image");
        for (const Picture& p : pictures_)
            if (int(p.argb.size()) != p.size * p.size) Fail("image of " + std::to_string(p.size) + " ends early");
        // Runs after the completeness check because it reads all 256 pixels of a 16-pixel picture.
        AddDoubledSizes();
    }
    const std::vector<Picture>& Pictures() const { return pictures_; }

private:
    void Colour(std::istringstream& words) {
        std::string key, value;
        if (!(words >> key >> value) || key.size() != 1) Fail("colour needs one character and a value");
        if (value == "none") {
            // Alpha 0 is what ImageData looks for when it sets mask bits; other colours get alpha
            // FF below.
            colours_[key[0]] = 0;
            return;
        }
        size_t used = 0;
        unsigned long rgb = 0;
        try { rgb = std::stoul(value, &used, 16); } catch (const std::exception&) { used = 0; }
        // stoul stops quietly at the first character it cannot use: "12G456" gives used = 2, which
        // the comparison with the length catches.
        if (used != value.size() || value.size() != 6) Fail("colour value RRGGBB or none expected");
        colours_[key[0]] = 0xFF000000u | uint32_t(rgb);
    }
    void Row(Picture& p, const std::string& line) {
        if (int(line.size()) != p.size) Fail("row of " + std::to_string(p.size) + " characters expected");
        for (char c : line) {
            // Colours are resolved as the row is read, so a colour line must stand above the
            // images that use it.
            auto found = colours_.find(c);
            if (found == colours_.end()) Fail(std::string("unknown colour '") + c + "'");
            p.argb.push_back(found->second);
        }
    }
    void AddDoubledSizes() {
        // Collected apart, since adding to pictures_ inside the loop over it could invalidate the
        // iteration.
        std::vector<Picture> doubled;
        for (const Picture& p : pictures_) {
            if (p.size != 16 || Has(32)) continue;
            Picture big{32, std::vector<uint32_t>(32 * 32)};
            for (int y = 0; y < 32; ++y)
                for (int x = 0; x < 32; ++x) big.argb[size_t(y * 32 + x)] = p.argb[size_t(y / 2 * 16 + x / 2)];
            doubled.push_back(big);
        }
        pictures_.insert(pictures_.end(), doubled.begin(), doubled.end());
    }
    bool Has(int size) const {
        for (const Picture& p : pictures_)
            if (p.size == size) return true;
        return false;
    }
    // Reports the last line read, which for errors found after the loop is the end of the text.
    [[noreturn]] void Fail(const std::string& why) const {
        throw std::runtime_error("line " + std::to_string(number_) + ": " + why);
    }

    std::map<char, uint32_t> colours_;
    std::vector<Picture> pictures_;
    int number_ = 0;
};

// Writes the low byte first, as the icon format requires on every host: 0x1234 becomes 34 12.
void Put16(std::string& out, uint32_t v) {
    out += char(v & 0xFF);
    out += char(v >> 8 & 0xFF);
}
void Put32(std::string& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// One icon image: a 32-bit bottom-up bitmap of twice the height, its lower
// half the colours, then the AND mask (1 = transparent) in 32-bit rows.
std::string ImageData(const Picture& p) {
    std::string out;
    const uint32_t n = uint32_t(p.size);
    // Mask rows are padded to 4 bytes: 16 pixels take 4 bytes, 48 take 8.
    const uint32_t maskRow = (n + 31) / 32 * 4;
    Put32(out, 40);
    Put32(out, n);
    Put32(out, n * 2);
    Put16(out, 1);
    Put16(out, 32);
    Put32(out, 0);
    Put32(out, n * n * 4 + maskRow * n);
    for (int i = 0; i < 4; ++i) Put32(out, 0);
    // The test comes before the decrement, so y runs from n - 1 down to 0 without the unsigned
    // value wrapping inside the loop.
    for (uint32_t y = n; y-- > 0;)
        for (uint32_t x = 0; x < n; ++x) Put32(out, p.argb[y * n + x]);
    for (uint32_t y = n; y-- > 0;) {
        std::string row(maskRow, '\0');
        for (uint32_t x = 0; x < n; ++x)
            if ((p.argb[y * n + x] >> 24) == 0) row[x / 8] = char(row[x / 8] | (0x80 >> (x % 8)));
        out += row;
    }
    return out;
}

std::string IconFile(const std::vector<Picture>& pictures) {
    std::string out;
    Put16(out, 0);
    Put16(out, 1);
    Put16(out, uint32_t(pictures.size()));
    std::vector<std::string> images;
    for (const Picture& p : pictures) images.push_back(ImageData(p));
    // Image data starts after the 6-byte header and the 16-byte entries. With a 16- and a 32-pixel
    // picture that is 38; the first image takes 40 + 1024 + 64 = 1128 bytes, so the second starts
    // at 1166.
    uint32_t offset = 6 + 16 * uint32_t(pictures.size());
    for (size_t i = 0; i < pictures.size(); ++i) {
        uint32_t n = uint32_t(pictures[i].size) & 0xFF;  // 256 is written as 0
        out += char(n);
        out += char(n);
        out += char(0);
        out += char(0);
        Put16(out, 1);
        Put16(out, 32);
        Put32(out, uint32_t(images[i].size()));
        Put32(out, offset);
        offset += uint32_t(images[i].size());
    }
    // Must follow the order of the entries, whose offsets were added up that way.
    for (const std::string& image : images) out += image;
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: icopack picture.icon.txt output.ico\n";
        return 2;
    }
    try {
        std::ifstream in(argv[1]);
        if (!in) throw std::runtime_error("cannot read the file");
        // The temporary IconText lives until the end of this statement, so the reference from
        // Pictures() stays valid while IconFile reads it.
        std::string ico = IconFile(IconText(in).Pictures());
        std::string temp = std::string(argv[2]) + ".tmp";
        {
            std::ofstream out(temp, std::ios::binary | std::ios::trunc);
            out.write(ico.data(), std::streamsize(ico.size()));
            if (!out) throw std::runtime_error("cannot write " + temp);
        }
        if (std::rename(temp.c_str(), argv[2]) != 0) throw std::runtime_error(std::string("cannot write ") + argv[2]);
    } catch (const std::exception& e) {
        std::cerr << argv[1] << ": " << e.what() << "\n";
        return 1;
    }
    return 0;
}
