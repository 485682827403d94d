#pragma once
// The component description format: its fields, its parameter lines and the
// packed defaults. Portable, so that it is fuzzed with the other readers.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plugins/qxc_api.h"

// Parameter kinds: the letter in the description, the code in QXCDSTR::kinds.
enum CompParamKind : uint8_t {
    KindNone = 0,
    KindInteger = 1,   // "I", 4 bytes int
    KindReal = 2,      // "F", 8 bytes double
    KindButton = 3,    // "B", no value
    KindCheck = 4,     // "C", 4 bytes 0/1
    KindSlider = 5,    // "S", 4 bytes int
    KindList = 6,      // "L", 4 bytes 1-based item
    KindColour = 7,    // "O", 4 bytes 0x00RRGGBB
    KindPosition = 8,  // "P", two uint16 x then y, 0..65535 across the picture
    KindWindow = 9     // "G", 4 bytes 1-based image window number
};

// Everything one "ParN=" line says. The one rule shared by the description
// parser, the dialog's rows and the reading of the rows: a parameter takes
// value bytes in the packed block exactly when its row can be built
// (`hasRow`), and then as many as ValueSize() says.
struct CompParam {
    CompParamKind kind = KindNone;  // recorded even when the fields do not read
    bool hasRow = false;            // the kind's fields read: the dialog gets a row
    int level = 0;                  // the user-level digit after the letter, 0 when none
    std::string caption;            // as written (not yet through CompDescText)
    std::string rest;               // the text after the caption's comma
    // The kind's fields, as far as the kind has them.
    int decimals = 0;               // "F"
    double increment = 0, realMin = 0, realMax = 0, realDefault = 0;  // "F"
    int minimum = 0, maximum = 0;   // "I", "S"
    std::vector<std::string> items; // "L", as written
    int32_t intDefault = 0;         // "I" "C" "S" "L" "O" "G"; "P": x | y << 16
    int ValueSize() const;          // 0, 4 or 8
    // The default as packed bytes (ValueSize() of them).
    void PackDefault(uint8_t* out) const;
};

// Parses one parameter line (the value of "ParN="). Lines of fewer than three
// characters are no parameter (kind none, no row).
CompParam ParseCompParam(std::string_view line);

// The value of `key` ("Ver=" and the like) in a description: the text after
// its first occurrence up to the next CR or the end; empty when absent.
std::string CompDescField(std::string_view description, std::string_view key);

// What a description says, as written: texts are not yet translated.
struct CompDescription {
    float version = 0;
    std::string name, copyright, contact, options, icon;
    // "Help=file,context"; a "Help=" without a comma names a text of the
    // language file instead (`helpIsText`), upper-cased here.
    std::string helpFile;
    bool helpIsText = false;
    int helpContext = 100;
    std::array<std::string, 12> parLines;
    std::array<uint8_t, 12> kinds{};
    std::array<uint8_t, QXC_PARAM_VALUES> defaults{};
};

// Reads a description; empty when the component is to be skipped (no,
// unreadable or too old version, unreadable help context). Numbers read the
// same in every locale.
std::optional<CompDescription> ReadCompDescription(std::string_view description);
