// The wizard's decisions without a window: the texts it fills in, the walk
// over its pages, the checks of the user's folder and group, the shortened
// path of a path label, the gauge's text and fill, and the next-disk folder.
// Portable, so that every rule is tested as a table on any host.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "setup_errors.h"

namespace setup {

struct InstallHeader;

// "[mb]": the total size in megabytes with one decimal, rounded up.
std::string SpaceTextOf(int64_t totalSize);
// "[name]", "[name/ver]" and "[mb]" filled in.
std::string FillNames(const std::string& text, const std::string& appName, const std::string& appVerName,
                      const std::string& spaceText);

enum WizardPage {
    wpWelcome = 0, wpLicense, wpInfoBefore, wpSelectDir, wpSelectProgramGroup, wpReady, wpInfoAfter, wpFinished
};
constexpr int kWizardPages = 8;

// What decides which pages appear.
struct PageConditions {
    bool HasLicense = false, HasInfoBefore = false, HasInfoAfter = false;
    bool NoFolderPage = false, UseAppFolder = false, NoGroupPage = false, NeedsIcons = false;
};
bool ShouldSkipPage(int page, const PageConditions& c);
// The page Next and Back lead to; Next on the ready and last page and Back
// on the first leave the page where it is (the caller closes the wizard).
int NextPage(int page, const PageConditions& c);
int PreviousPage(int page, const PageConditions& c);

// What a page shows of the buttons and captions.
struct PageLook {
    int Notebook1 = 0, Notebook2 = -1;  // -1 leaves the inner notebook as it is
    std::string Caption, NextCaption, CancelCaption, ClickText;
    bool BackVisible = false, CancelVisible = false;
};
PageLook LookOfPage(int page, bool hasInfoAfter);

std::string ReadyText(const PageConditions& c);
std::string FinishedText(bool needsIcons);
// The last page after files were skipped (Ignore): how many, the first few
// by name, and what to do.
std::string FinishedText(bool needsIcons, const std::vector<std::string>& skipped);

// The questions a check may ask; Question returns true for Yes.
struct WizardPrompts {
    std::function<void(const std::string& text)> Error;
    std::function<bool(const std::string& text, const std::string& caption, bool defaultNo)> Question;
};

struct FolderCheckContext {
    bool NewShell = true;
    bool NoFolderWarning = false;
    int64_t TotalSize = 0;
    // Free bytes of the drive of the letter, none when it cannot be read.
    std::function<std::optional<uint64_t>(char letter)> FreeSpace;
    std::function<bool(const std::string& folder)> FolderExists;
};
// The folder page's check; the text is trimmed (and loses a trailing
// backslash) in place, also when it is refused.
bool CheckFolder(std::string& text, const FolderCheckContext& context, const WizardPrompts& prompts);
// The group page's check; the text is tidied in place.
bool CheckGroup(std::string& text, bool noIcons, bool newShell, const WizardPrompts& prompts);

// The characters of the set separated by single blanks, as the boxes list them.
std::string SpacedCharacters(const std::string& set);

// The caption shortened with "..." until the width function finds it no
// wider than maxWidth, or nothing but the file name is left.
std::string ShortenPath(const std::string& path, int maxWidth, const std::function<int(const std::string&)>& width);

// MulDiv as the system rounds it; none on a zero divisor or overflow.
std::optional<int32_t> MulDiv32(int64_t number, int64_t numerator, int64_t denominator);

// A progress range whose position always lies inside it.
class GaugeRange {
public:
    int32_t MinValue() const { return min_; }
    int32_t MaxValue() const { return max_; }
    int32_t Progress() const { return progress_; }
    // Raise EInvalidOperation for a bound past the other one.
    void SetMinValue(int32_t value);
    void SetMaxValue(int32_t value);
    void SetProgress(int32_t value);
    std::string Text() const;
    int FilledWidth(int barWidth) const;

private:
    int32_t min_ = 0, max_ = 100, progress_ = 0;
};

class EInvalidOperation : public Exception {
public:
    using Exception::Exception;
};

// The next-disk dialog: the full name of the disk file in the typed folder
// (made absolute by the given function), and the box shown when it is missing.
std::string DiskFileName(const std::string& typedFolder, const std::string& fileName,
                         const std::function<std::string(const std::string&)>& absolute);
std::string DiskNotFoundText(const std::string& fileName, const std::string& fullName, bool newShell);
std::string SelectDiskText(int disk, bool newShell);

// The last element of the default folder text, after its last ':' or '\'.
std::string LastPathElement(const std::string& text);

} // namespace setup
