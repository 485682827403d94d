#pragma once
// The plug-in maker: a copy of the component template with the compiled
// filter and its description put in after the template's last marker.
// Portable; the caller reads the template and writes the component.
#include <array>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

// The template cannot take the filter (no marker, too little room after it).
class EComponentTemplate : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ComponentText {
    std::string title, author, copyright;
    std::array<std::string, 8> names;  // unnamed: hidden, or none when none is named
    std::array<int32_t, 8> sliders{};
};

// The component's description lines: version, name, copyright, contact,
// options, then one slider parameter per named slider. Commas and line ends
// in the texts would split their lines or fields, so they become blanks.
std::string ComponentDescription(const ComponentText& text);

// Offset of the last "FFCD" in the template; throws when there is none.
size_t LastTemplateMarker(std::span<const uint8_t> templateBytes);

// The component: the template's bytes before its last marker, "ffcd", the
// four block lengths (32-bit little-endian), the four blocks (prologue, red,
// green, blue) and the description, then the rest of the template past what
// the insert covered, so that the result has the template's length.
std::vector<uint8_t> MakeComponent(std::span<const uint8_t> templateBytes,
                                   const std::array<std::span<const uint8_t>, 4>& blocks,
                                   const ComponentText& text);
