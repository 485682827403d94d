// Reading a bar description: fields split at ",", no quoting. The text is
// language-file data, so a malformed number reads as a default instead of
// stopping the bar; the tools clamp whatever they read anyway.
#include <charconv>
#include <cmath>
#include <string_view>

#include "tool_manager/option_bar.h"

namespace {

class FieldReader {
public:
    explicit FieldReader(std::string_view text) : rest_(text) {}
    bool AtEnd() const { return done_; }
    // The text up to the next ","; all of it when there is none.
    std::string Next() {
        if (done_) return {};
        size_t comma = rest_.find(',');
        std::string field(rest_.substr(0, comma));
        if (comma == std::string_view::npos) done_ = true;
        else rest_.remove_prefix(comma + 1);
        return field;
    }

private:
    std::string_view rest_;
    bool done_ = false;
};

std::string_view Trimmed(std::string_view s) {
    size_t first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

bool ReadInteger(std::string_view text, long long& v) {
    text = Trimmed(text);
    if (!text.empty() && text[0] == '+') text.remove_prefix(1);
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    return !text.empty() && ec == std::errc() && ptr == text.data() + text.size();
}

bool ReadDecimal(std::string_view text, double& v) {
    text = Trimmed(text);
    if (!text.empty() && text[0] == '+') text.remove_prefix(1);
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::fixed);
    return !text.empty() && ec == std::errc() && ptr == text.data() + text.size() && std::isfinite(v);
}

double IntegerOr(std::string_view text, double fallback) {
    long long v;
    return ReadInteger(text, v) ? double(v) : fallback;
}

double DecimalOr(std::string_view text, double fallback) {
    double v;
    return ReadDecimal(text, v) ? v : fallback;
}

// RRGGBB in hexadecimal; an empty or malformed field is black.
double Colour(std::string_view text) {
    text = Trimmed(text);
    unsigned long v = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v, 16);
    if (text.empty() || ec != std::errc() || ptr != text.data() + text.size()) return 0;
    return double(v & 0xFFFFFF);
}

// Limits and value of a spin box. A malformed limit reads 0, except that a
// malformed maximum takes the minimum (a box without a range rather than one
// stuck at 0); a malformed value takes the minimum, which is in range.
void ReadRange(OptionItem& item, FieldReader& fields, double (*read)(std::string_view, double)) {
    item.minimum = read(fields.Next(), 0);
    item.maximum = read(fields.Next(), item.minimum);
    item.value = read(fields.Next(), item.minimum);
}

bool CarriesValue(char letter) {
    return letter == 'B' || letter == 'C' || letter == 'F' || letter == 'I' || letter == 'L' || letter == 'O' ||
           letter == 'P';
}

}  // namespace

OptionBarDescription ParseOptionBar(const std::string& description) {
    OptionBarDescription bar;
    FieldReader fields(description);
    bar.title = fields.Next();
    int valueItems = 0;
    while (!fields.AtEnd()) {
        const std::string letterField = fields.Next();
        if (letterField.empty()) continue;
        OptionItem item;
        item.letter = letterField[0];
        item.level = int(letterField.size()) - 1;
        switch (item.letter) {
        case 'B':
        case 'T':
            item.label = fields.Next();
            break;
        case 'C':
            item.label = fields.Next();
            item.value = IntegerOr(fields.Next(), 0) != 0 ? 1 : 0;
            break;
        case 'F': {
            item.label = fields.Next();
            double places = IntegerOr(fields.Next(), 0);
            item.decimals = places < 0 ? 0 : places > 15 ? 15 : int(places);
            ReadRange(item, fields, DecimalOr);
            break;
        }
        case 'I':
            item.label = fields.Next();
            ReadRange(item, fields, IntegerOr);
            break;
        case 'L': {
            item.label = fields.Next();
            double n = IntegerOr(fields.Next(), 0);
            // A count past the end of the text takes the fields there are.
            for (double i = 0; i < n && !fields.AtEnd(); ++i) item.items.push_back(fields.Next());
            break;
        }
        case 'O':
            item.label = fields.Next();
            item.value = Colour(fields.Next());
            break;
        case 'P':
            item.label = fields.Next();
            break;
        case 'S':
            bar.items.push_back(item);
            continue;  // no hint
        default:
            continue;  // an unknown letter field is skipped by itself
        }
        item.hint = fields.Next();
        if (CarriesValue(item.letter)) {
            // The table holds kMaxOptionControls values; further ones are left out.
            if (valueItems == kMaxOptionControls) continue;
            item.optionIndex = valueItems++;
        }
        bar.items.push_back(std::move(item));
    }
    return bar;
}
