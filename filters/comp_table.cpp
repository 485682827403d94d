// The component table and its companions, filled by the component scan.
#include "comp_table.h"

#include "lang/lang.h"

// Holds the component table and fills an entry from a parsed description; names stay untranslated
// there, and CompDescText looks them up for display.
std::array<QXCDSTR, MaxComponents> CompTable;
int CompCount = 0;
int CurComponent = 0;
std::vector<std::string> EffectGroups;
std::string DescText;

bool ParseCompDescription(std::string_view description, QXCDSTR& entry, std::string* icon) {
    std::optional<CompDescription> d = ReadCompDescription(description);
    // Neither entry nor icon has been written yet, so a rejected description leaves both
    // unchanged.
    if (!d) return false;
    entry.version = d->version;
    entry.helpFile = d->helpIsText ? CompDescText(d->helpFile) : std::move(d->helpFile);
    entry.helpContext = d->helpContext;
    entry.name = std::move(d->name);
    entry.copyright = std::move(d->copyright);
    entry.contact = std::move(d->contact);
    entry.options = std::move(d->options);
    if (icon) *icon = std::move(d->icon);
    entry.parLines = std::move(d->parLines);
    entry.kinds = d->kinds;
    entry.defaults = d->defaults;
    entry.values = entry.defaults;
    return true;
}

std::string CompDescText(const std::string& text) {
    std::string translated = LangText("~" + text);
    // A result still starting with '~' counts as untranslated: "Blur" is looked up as "~Blur", and
    // if that comes back, "Blur" is returned.
    if (!translated.empty() && translated[0] == '~') return text;
    return translated;
}
