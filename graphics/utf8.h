#pragma once
// The one pair of text conversions every module uses: UTF-8 inside the
// program, wide text at the system's calls. Portable (wide text is UTF-16
// where wchar_t has 16 bits, UTF-32 where it has 32). Ill-formed input never
// fails: each maximal ill-formed part becomes U+FFFD.
#include <cstddef>
#include <string>
#include <string_view>

namespace utf8_detail {

constexpr char32_t Replacement = 0xFFFD;

constexpr bool IsSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// Decodes the code point at text[i] and moves i past it. A sequence broken
// off by a wrong byte or by the end costs only the bytes before the break.
inline char32_t DecodeOne(std::string_view text, size_t& i) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    size_t length;
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
    char32_t value;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;       // no overlong forms
        else if (lead == 0xED) high = 0x9F;  // no encoded surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        else if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
        ++i;
        return Replacement;
    }
    for (size_t k = 1; k < length; ++k) {
        if (i + k >= text.size()) {
            i += k;
            return Replacement;
        }
        const unsigned char next = static_cast<unsigned char>(text[i + k]);
        const unsigned char lo = k == 1 ? low : 0x80, hi = k == 1 ? high : 0xBF;
        if (next < lo || next > hi) {
            i += k;
            return Replacement;
        }
        value = (value << 6) | (next & 0x3F);
    }
    i += length;
    return value;
}

template <class C>
void AppendUnit(std::basic_string<C>& out, char32_t c) {
    if constexpr (sizeof(C) == 2) {
        if (c >= 0x10000) {
            c -= 0x10000;
            out.push_back(static_cast<C>(0xD800 + (c >> 10)));
            out.push_back(static_cast<C>(0xDC00 + (c & 0x3FF)));
            return;
        }
    }
    out.push_back(static_cast<C>(c));
}

inline void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// UTF-8 to UTF-16 (two-byte units) or UTF-32 (four-byte units).
template <class C>
std::basic_string<C> FromUtf8(std::string_view text) {
    static_assert(sizeof(C) == 2 || sizeof(C) == 4);
    std::basic_string<C> out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) AppendUnit(out, DecodeOne(text, i));
    return out;
}

// UTF-16 or UTF-32 to UTF-8; lone surrogates and values past U+10FFFF
// become U+FFFD.
template <class C>
std::string ToUtf8(std::basic_string_view<C> text) {
    static_assert(sizeof(C) == 2 || sizeof(C) == 4);
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = static_cast<char32_t>(text[i]);
        if constexpr (sizeof(C) == 2) {
            c &= 0xFFFF;
            if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size()) {
                const char32_t next = static_cast<char32_t>(text[i + 1]) & 0xFFFF;
                if (next >= 0xDC00 && next <= 0xDFFF) {
                    c = 0x10000 + ((c - 0xD800) << 10) + (next - 0xDC00);
                    ++i;
                }
            }
        }
        if (IsSurrogate(c) || c > 0x10FFFF) c = Replacement;
        AppendUtf8(out, c);
    }
    return out;
}

}  // namespace utf8_detail

inline std::wstring Utf8ToWide(std::string_view text) { return utf8_detail::FromUtf8<wchar_t>(text); }

inline std::string WideToUtf8(std::wstring_view text) { return utf8_detail::ToUtf8<wchar_t>(text); }
