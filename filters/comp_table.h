#pragma once
// The table of plug-in components found at start-up, and the parser of
// their description texts.
#include <windows.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "comp_description.h"
#include "plugins/qxc_api.h"

class TControl;
class Buffer;

// Per parameter: up to three controls of its dialog row and, for a
// window-number row, the thumbnail box's top and left.
struct CompParamControls {
    TControl* first = nullptr;
    TControl* second = nullptr;
    TControl* third = nullptr;
    Buffer* thumb = nullptr;        // window-number row: the thumbnail picture
    int16_t thumbTop = 0, thumbLeft = 0;
};

struct QXCDSTR {
    HMODULE module = nullptr;        // while the component runs
    QxcProcessFn process = nullptr;  // "QXCPROCESS" while the component runs
    float version = 0;
    std::string name, copyright, contact, fileName, helpFile;
    int helpContext = 100;
    std::string options;             // letters: P preview button, W instant preview, U whole-image undo
    std::array<std::string, 12> parLines;
    std::array<TControl*, 12> captionControls{};
    std::array<CompParamControls, 12> paramControls{};
    std::array<uint8_t, QXC_PARAM_VALUES> values{};    // last used
    std::array<uint8_t, QXC_PARAM_VALUES> defaults{};  // from the description
    std::array<uint8_t, 12> kinds{};
    int16_t toolVariant = -1;        // variant of the component brush tool, -1 without icon
    bool HasOption(char letter) const { return options.find(letter) != std::string::npos; }
};

constexpr int MaxComponents = 256;
extern std::array<QXCDSTR, MaxComponents> CompTable;
extern int CompCount;
extern int CurComponent;
extern std::vector<std::string> EffectGroups;
extern std::string DescText;

// Fills `entry` from a description. Returns false when the component is to be
// skipped (no, unreadable or too old version, unreadable help context).
// `icon` receives the value of "Icon=". Numbers read the same in every locale.
bool ParseCompDescription(std::string_view description, QXCDSTR& entry, std::string* icon = nullptr);

// A display text of a component (name, group, caption, list item): the
// language file's "~" + text when it has one, else the text itself.
std::string CompDescText(const std::string& text);
