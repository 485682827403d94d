// The component description format: its fields, its parameter lines and the
// packed defaults. Every number is read by locale-free code, so a scan never
// needs to touch the process's decimal separator.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "comp_description.h"

namespace {

// A cursor over a field text that reads numbers the way the C scanner's
// "%d", "%x" and "%lf" do (leading blanks skipped, trailing text left), but
// without its dependence on the locale and with overflow as a failure.
class FieldReader {
public:
    explicit FieldReader(std::string_view text) : text_(text) {}

    bool Int(int& out) {
        SkipBlanks();
        size_t p = pos_;
        bool negative = false;
        if (p < text_.size() && (text_[p] == '+' || text_[p] == '-')) negative = text_[p++] == '-';
        int64_t value = 0;
        size_t digits = p;
        while (p < text_.size() && std::isdigit(static_cast<unsigned char>(text_[p]))) {
            value = value * 10 + (text_[p++] - '0');
            if (value > int64_t(std::numeric_limits<int>::max()) + 1) return false;
        }
        if (p == digits) return false;
        if (negative) value = -value;
        if (value > std::numeric_limits<int>::max()) return false;
        out = int(value);
        pos_ = p;
        return true;
    }

    bool Hex(uint32_t& out) {
        SkipBlanks();
        size_t p = pos_;
        if (p + 1 < text_.size() && text_[p] == '0' && (text_[p + 1] == 'x' || text_[p + 1] == 'X') &&
            p + 2 < text_.size() && std::isxdigit(static_cast<unsigned char>(text_[p + 2])))
            p += 2;
        uint64_t value = 0;
        size_t digits = p;
        while (p < text_.size() && std::isxdigit(static_cast<unsigned char>(text_[p]))) {
            char c = char(std::tolower(static_cast<unsigned char>(text_[p++])));
            value = value * 16 + uint64_t(c <= '9' ? c - '0' : c - 'a' + 10);
            if (value > 0xFFFFFFFFu) return false;
        }
        if (p == digits) return false;
        out = uint32_t(value);
        pos_ = p;
        return true;
    }

    // A finite decimal number with "." as its separator.
    bool Real(double& out) {
        SkipBlanks();
        size_t p = pos_;
        if (p < text_.size() && text_[p] == '+') {
            ++p;
            if (p < text_.size() && (text_[p] == '-' || text_[p] == '+')) return false;
        }
        double value = 0;
        auto [end, ec] = std::from_chars(text_.data() + p, text_.data() + text_.size(), value,
                                         std::chars_format::general);
        if (ec != std::errc() || !std::isfinite(value)) return false;
        out = value;
        pos_ = size_t(end - text_.data());
        return true;
    }

    // The literal comma between two fields.
    bool Comma() {
        if (pos_ < text_.size() && text_[pos_] == ',') {
            ++pos_;
            return true;
        }
        return false;
    }

    // The text up to the next comma, and the comma; false when there is none.
    bool UpToComma(std::string& out) {
        size_t comma = text_.find(',', pos_);
        if (comma == std::string_view::npos) return false;
        out.assign(text_.substr(pos_, comma - pos_));
        pos_ = comma + 1;
        return true;
    }

    // True when only blanks are left.
    bool AtEnd() {
        SkipBlanks();
        return pos_ >= text_.size();
    }

private:
    void SkipBlanks() {
        while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
    }

    std::string_view text_;
    size_t pos_ = 0;
};

CompParamKind KindOfLetter(char letter) {
    switch (letter) {
    case 'I': return KindInteger;
    case 'F': return KindReal;
    case 'B': return KindButton;
    case 'C': return KindCheck;
    case 'S': return KindSlider;
    case 'L': return KindList;
    case 'O': return KindColour;
    case 'P': return KindPosition;
    case 'G': return KindWindow;
    default: return KindNone;
    }
}

// Reads "min,max,default" for the integer and slider kinds.
bool ReadRange(FieldReader& r, CompParam& p) {
    return r.Int(p.minimum) && r.Comma() && r.Int(p.maximum) && r.Comma() && r.Int(p.intDefault);
}

// A whole text as a number, as the description's "Ver=" and help context
// are read: blanks around it are allowed, anything else is not.
template <class Read, class T>
bool WholeNumber(std::string_view text, Read read, T& out) {
    FieldReader r(text);
    return read(r, out) && r.AtEnd();
}

}  // namespace

int CompParam::ValueSize() const {
    if (!hasRow) return 0;
    switch (kind) {
    case KindReal: return 8;
    case KindNone:
    case KindButton: return 0;
    default: return 4;
    }
}

void CompParam::PackDefault(uint8_t* out) const {
    switch (ValueSize()) {
    case 8: std::memcpy(out, &realDefault, 8); break;
    case 4: std::memcpy(out, &intDefault, 4); break;
    default: break;
    }
}

CompParam ParseCompParam(std::string_view line) {
    CompParam p;
    if (line.size() < 3) return p;
    p.kind = KindOfLetter(line[0]);
    if (std::isdigit(static_cast<unsigned char>(line[1]))) p.level = line[1] - '0';

    // The caption is the text between the first two commas; with no second
    // comma the caption is empty and the rest is everything after the first.
    std::string_view rest;
    size_t first = line.find(',');
    if (first != std::string_view::npos) {
        rest = line.substr(first + 1);
        size_t second = rest.find(',');
        if (second != std::string_view::npos) {
            p.caption.assign(rest.substr(0, second));
            rest.remove_prefix(second + 1);
        }
    }
    p.rest.assign(rest);

    FieldReader r(rest);
    switch (p.kind) {
    case KindNone: break;
    case KindButton: p.hasRow = true; break;
    case KindCheck:
        // An empty rest still makes the check box (unchecked); a rest that
        // starts with anything but a number makes none.
        p.hasRow = r.AtEnd() || r.Int(p.intDefault);
        break;
    case KindInteger:
    case KindSlider: p.hasRow = ReadRange(r, p); break;
    case KindReal:
        p.hasRow = r.Int(p.decimals) && r.Comma() && r.Real(p.increment) && r.Comma() && r.Real(p.realMin) &&
                   r.Comma() && r.Real(p.realMax) && r.Comma() && r.Real(p.realDefault);
        break;
    case KindList: {
        int count = 0;
        if (!r.Int(count) || !r.Comma()) {
            p.kind = KindNone;  // a list without a count is no parameter at all
            break;
        }
        // The count is the description's word only: each item must really be
        // there, up to its comma, and the default after them.
        bool read = count >= 1;
        for (int i = 0; read && i < count; ++i) {
            std::string item;
            read = r.UpToComma(item);
            if (read) p.items.push_back(std::move(item));
        }
        p.hasRow = read && r.Int(p.intDefault);
        if (!p.hasRow) p.items.clear();
        break;
    }
    case KindColour: {
        uint32_t colour = 0;
        p.hasRow = r.Hex(colour);
        p.intDefault = int32_t(colour & 0xFFFFFF);  // a colour carries no tag byte
        break;
    }
    case KindPosition: {
        // Two unsigned 16-bit halves, x first: 0..65535 across the picture.
        int x = 0, y = 0;
        p.hasRow = r.Int(x) && r.Comma() && r.Int(y);
        if (p.hasRow) {
            auto half = [](int v) { return uint32_t(std::clamp(v, 0, 65535)); };
            p.intDefault = int32_t(half(x) | half(y) << 16);
        }
        break;
    }
    case KindWindow: p.hasRow = r.Int(p.intDefault); break;
    }
    if (!p.hasRow) {
        p.intDefault = 0;
        p.realDefault = 0;
    }
    return p;
}

std::string CompDescField(std::string_view description, std::string_view key) {
    if (key.empty()) return {};
    size_t at = description.find(key);
    if (at == std::string_view::npos) return {};
    std::string_view value = description.substr(at + key.size());
    size_t cr = value.find('\r');
    return std::string(cr == std::string_view::npos ? value : value.substr(0, cr));
}

std::optional<CompDescription> ReadCompDescription(std::string_view description) {
    std::string ver = CompDescField(description, "Ver=");
    double version = 0;
    if (ver.empty() || !WholeNumber(ver, [](FieldReader& r, double& v) { return r.Real(v); }, version) ||
        version < 2.0)
        return std::nullopt;

    CompDescription d;
    std::string help = CompDescField(description, "Help=");
    size_t comma = help.find(',');
    if (comma != std::string::npos) {
        d.helpFile = help.substr(0, comma);
        if (!WholeNumber(std::string_view(help).substr(comma + 1),
                         [](FieldReader& r, int& v) { return r.Int(v); }, d.helpContext))
            return std::nullopt;
    } else if (!help.empty()) {
        for (char& c : help) c = char(std::toupper(static_cast<unsigned char>(c)));
        d.helpFile = std::move(help);
        d.helpIsText = true;
    }

    d.version = float(version);
    d.name = CompDescField(description, "Name=");
    d.copyright = CompDescField(description, "Copyright=");
    d.contact = CompDescField(description, "Contact=");
    d.options = CompDescField(description, "Opt=");
    d.icon = CompDescField(description, "Icon=");

    size_t offset = 0;
    for (int i = 0; i < 12; ++i) {
        std::string line = CompDescField(description, "Par" + std::to_string(i + 1) + "=");
        if (line.size() < 3) break;  // this and all later parameters are absent
        CompParam p = ParseCompParam(line);
        d.parLines[i] = std::move(line);
        d.kinds[i] = p.kind;
        // Twelve values of at most 8 bytes always fit the 96-byte block.
        p.PackDefault(d.defaults.data() + offset);
        offset += size_t(p.ValueSize());
    }
    return d;
}
