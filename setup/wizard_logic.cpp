// The wizard's decisions as plain functions over texts and flags.
#include "wizard_logic.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "setup_text.h"

namespace setup {

namespace {

constexpr int64_t kMegabyte = 1048576;

// Accepts only ASCII letters, whatever the locale, since the result is used as a drive letter.
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::string Replaced(std::string text, const std::string& find, const std::string& by) {
    return ReplaceAll(text, find, by);
}

} // namespace

// Megabytes with one decimal, rounded up so the stated need is not below the real one. 1572864
// bytes give "1.5" and a single byte gives "0.1"; a negative size counts as 0.
std::string SpaceTextOf(int64_t totalSize) {
    if (totalSize < 0) totalSize = 0;
    int64_t mb = totalSize / kMegabyte;
    // The remainder is under one megabyte, so multiplying it by ten cannot overflow.
    const int64_t r = (totalSize % kMegabyte) * 10;
    int64_t tenths = r / kMegabyte + (r % kMegabyte != 0 ? 1 : 0);
    // Rounding up can reach ten tenths: 2097151 bytes give 1 MB and 9 tenths with a rest, hence
    // 10, which carries over to "2.0".
    if (tenths == 10) {
        ++mb;
        tenths = 0;
    }
    return std::to_string(mb) + "." + std::to_string(tenths);
}

std::string FillNames(const std::string& text, const std::string& appName, const std::string& appVerName,
                      const std::string& spaceText) {
    // "[name]" does not match inside "[name/ver]", because the closing bracket is part of the
    // search, so the shorter one can go first.
    std::string result = Replaced(text, "[name]", appName);
    result = Replaced(result, "[name/ver]", appVerName);
    return Replaced(result, "[mb]", spaceText);
}

// Welcome, ready, information after installing and finished are not skipped here. The folder page
// needs UseAppFolder and the group page needs icons, whatever their own flags say.
bool ShouldSkipPage(int page, const PageConditions& c) {
    switch (page) {
    case wpLicense: return !c.HasLicense;
    case wpInfoBefore: return !c.HasInfoBefore;
    case wpSelectDir: return c.NoFolderPage || !c.UseAppFolder;
    case wpSelectProgramGroup: return c.NoGroupPage || !c.NeedsIcons;
    default: return false;
    }
}

int NextPage(int page, const PageConditions& c) {
    // The ready page is left by installing and the finished page by closing, so neither has a next
    // page in this walk.
    if (page == wpReady || page >= wpFinished) return page;
    // Without a licence or first information text, welcome leads past both to the folder page. The
    // finished page is not skipped and bounds the search.
    int next = page + 1;
    while (next < wpFinished && ShouldSkipPage(next, c)) ++next;
    return next;
}

int PreviousPage(int page, const PageConditions& c) {
    // Anything at or below welcome stays there; the loop below stops at welcome for the same
    // reason.
    if (page <= wpWelcome) return wpWelcome;
    int previous = page - 1;
    while (previous > wpWelcome && ShouldSkipPage(previous, c)) --previous;
    return previous;
}

PageLook LookOfPage(int page, bool hasInfoAfter) {
    // Indexed by page number, so the rows must keep the order of the page constants. A second
    // value of -1 means the page does not use the inner notebook.
    static const struct {
        int Notebook1, Notebook2;
        const char* Caption;
    } kPages[kWizardPages] = {
        {0, 0, "Welcome"}, {1, -1, "License Agreement"}, {2, -1, "Information"},
        {0, 1, "Select Destination Directory"}, {0, 2, "Select Program Group"}, {0, 3, "Ready to Install"},
        {3, -1, "Information"}, {0, 4, "Setup Completed"}};
    // An unknown page number gets the look of the welcome page, which keeps the table access in
    // range.
    if (page < 0 || page >= kWizardPages) page = wpWelcome;
    PageLook look;
    look.Notebook1 = kPages[page].Notebook1;
    look.Notebook2 = kPages[page].Notebook2;
    look.Caption = kPages[page].Caption;
    // The finished page offers Back only if there is an information text to return to. The
    // information page after installing has no Back, since the step before it was the
    // installation.
    look.BackVisible = (page >= wpLicense && page <= wpReady) || (page == wpFinished && hasInfoAfter);
    look.CancelVisible = page <= wpReady;
    if (page == wpLicense) {
        look.NextCaption = "&Yes";
        look.CancelCaption = "&No";
    } else {
        look.CancelCaption = "Cancel";
        look.NextCaption = page == wpReady ? "&Install" : page == wpFinished ? "&Finish" : "&Next >";
    }
    if (page != wpWelcome && page != wpReady && page != wpFinished)
        look.ClickText = "Click Next to continue, or Cancel to exit Setup.";
    return look;
}

std::string ReadyText(const PageConditions& c) {
    // With neither a folder page nor a group page there is no setting to go back for, so the hint
    // about Back is left out.
    const bool groupPageCannotAppear = !c.NeedsIcons || c.NoGroupPage;
    return std::string("Setup is now ready to begin installing [name] on your computer.\r\n\r\n") +
           (c.NoFolderPage && groupPageCannotAppear
                ? "Click Install to continue with the installation."
                : "Click Install to continue with the installation, or click Back if you want to review or "
                  "change any settings.");
}

std::string FinishedText(bool needsIcons) {
    return std::string("Setup has finished installing [name] on your computer.") +
           (needsIcons ? " The application may be launched by selecting the installed icons." : "") +
           "\r\n\r\nClick Finish to exit Setup.";
}

std::string FinishedText(bool needsIcons, const std::vector<std::string>& skipped) {
    if (skipped.empty()) return FinishedText(needsIcons);
    constexpr size_t kNamed = 4;
    std::string names;
    const size_t named = std::min(skipped.size(), kNamed);
    for (size_t i = 0; i < named; ++i) {
        // " and " joins the last two names only if all of them are listed: three give "a, b and
        // c". With six, commas join the four that fit and the line below adds " and 2 more".
        if (i > 0) names += i + 1 == named && skipped.size() == named ? " and " : ", ";
        names += FileNameOf(skipped[i]);
    }
    if (skipped.size() > named) names += " and " + std::to_string(skipped.size() - named) + " more";
    const std::string count = skipped.size() == 1 ? "1 file was" : std::to_string(skipped.size()) + " files were";
    return "Setup has finished, but " + count + " skipped and [name] may not work: " + names +
           ".\r\n\r\nRun Setup again from an undamaged copy to install what is missing.\r\n\r\nClick Finish to exit Setup.";
}

std::string SpacedCharacters(const std::string& set) {
    std::string result;
    for (char c : set) {
        if (!result.empty()) result += ' ';
        result += c;
    }
    return result;
}

// Tidies the text in place and tests it from form to disk, stopping at the first failure. The
// later steps rely on the earlier ones: the character search starts behind the "C:\" already
// proved, and the drive letter is read from it. The caller's text can be changed even when the
// result is false.
bool CheckFolder(std::string& text, const FolderCheckContext& context, const WizardPrompts& prompts) {
    text = Trim(text);
    if (text.find("\\\\") != std::string::npos) {
        prompts.Error("Setup cannot install to a UNC pathname. If you are trying to install to a network, you "
                      "will need to map a network drive.");
        return false;
    }
    if (!(text.size() > 3 && text[1] == ':' && text[2] == '\\')) {
        prompts.Error("You must enter a full path with drive letter; for example:\r\nC:\\APP");
        return false;
    }
    const std::string bad = context.NewShell ? "/:*?\"<>|" : "/:*?\"<>|,()[]";
    // Starts at index 3, since the drive's own colon would otherwise be found. C:\a:b is still
    // refused.
    if (text.find_first_of(bad, 3) != std::string::npos) {
        prompts.Error("The directory name cannot include any of the following characters after the colon:"
                      "\r\n\r\n" + SpacedCharacters(bad));
        return false;
    }
    std::optional<uint64_t> free;
    // Without a FreeSpace function, or when it returns nothing for the letter, the drive counts as
    // missing.
    if (IsLetter(text[0]) && context.FreeSpace) free = context.FreeSpace(text[0]);
    if (!free) {
        prompts.Error("The drive you selected does not exist. Please select another.");
        return false;
    }
    text = WithoutBackslash(text);
    // A negative size becomes 0 before the unsigned comparison, where it would otherwise turn into
    // a huge number.
    const uint64_t total = context.TotalSize > 0 ? static_cast<uint64_t>(context.TotalSize) : 0;
    // Exactly enough space passes without a question. For 5242880 bytes needed and 1048576 free,
    // the box names 5120 KB and 1024 KB. No is the default answer.
    if (*free < total) {
        const std::string question = "Setup requires at least " + std::to_string(total / 1024) +
                                     " KB of free space to install, but the selected drive only has " +
                                     std::to_string(*free / 1024) +
                                     " KB available.\r\n\r\nDo you want to continue anyway?";
        if (!prompts.Question(question, "Not Enough Disk Space", true)) return false;
    }
    // Asked last, once the path is tidied and the drive known. Here Yes is the default, and the
    // answer is the result of the whole check.
    if (!context.NoFolderWarning && context.FolderExists && context.FolderExists(text))
        return prompts.Question("The directory " + text +
                                    " already exists.\r\n\r\nWould you like to install to that directory anyway?",
                                "Directory Exists", false);
    return true;
}

bool CheckGroup(std::string& text, bool noIcons, bool newShell, const WizardPrompts& prompts) {
    if (noIcons) return true;
    text = Trim(text);
    // Removes one backslash of a pair and searches again, so three in a row shrink to one in two
    // passes. That leaves at most one at the front for the next line.
    for (size_t at; (at = text.find("\\\\")) != std::string::npos;) text.erase(at, 1);
    if (!text.empty() && text.front() == '\\') text.erase(0, 1);
    text = WithoutBackslash(text);
    if (text.empty()) {
        prompts.Error("You must enter a group name.");
        return false;
    }
    // The newer shell allows a backslash, so "Tools\Disk" can name a group within a group; on the
    // older one it is refused.
    const std::string bad = newShell ? "/:*?\"<>|," : "\\/:*?\"<>|,";
    if (text.find_first_of(bad) != std::string::npos) {
        prompts.Error("The group name cannot include any of the following characters:\r\n\r\n" +
                      SpacedCharacters(bad));
        return false;
    }
    // "." and ".." would lead the group's links out of the Start menu; Windows
    // drops a name's trailing dots and blanks, so "..." and ". ." count too.
    for (size_t start = 0; start <= text.size();) {
        // The last part has no backslash after it, so the search result is cut to the text's
        // length. For "A\B" the parts are 0 to 1 and 2 to 3, and start then becomes 4 and ends the
        // loop.
        const size_t end = std::min(text.find('\\', start), text.size());
        const std::string part = text.substr(start, end - start);
        if (part.find_first_not_of(". ") == std::string::npos && part.find('.') != std::string::npos) {
            prompts.Error("The group name cannot include \".\" or \"..\" as a folder name.");
            return false;
        }
        start = end + 1;
    }
    return true;
}

// Drops leading folders until the caller's width function is satisfied. C:\One\Two\a.txt becomes
// C:\...\Two\a.txt, C:\...\a.txt, ...\a.txt and at last a.txt. The file name is not cut, so the
// result can still be wider than maxWidth.
std::string ShortenPath(const std::string& path, int maxWidth, const std::function<int(const std::string&)>& width) {
    std::string drive, folder, name;
    std::string rest = path;
    if (rest.size() >= 2 && rest[1] == ':') {
        drive = rest.substr(0, 2);
        rest.erase(0, 2);
    }
    const size_t lastSlash = rest.rfind('\\');
    if (lastSlash != std::string::npos) {
        folder = rest.substr(0, lastSlash + 1);
        name = rest.substr(lastSlash + 1);
    } else {
        name = rest;
    }
    // Each pass makes drive + folder strictly shorter, so the loop ends.
    while (width(drive + folder + name) > maxWidth && (!drive.empty() || !folder.empty())) {
        if (folder == "\\...\\") {
            folder = "...\\";
            drive.clear();
        } else if (!folder.empty()) {
            const std::string lead = folder.front() == '\\' ? "\\" : "";
            std::string tail = folder.substr(lead.size());
            // Takes off the dots of the pass before, so that this pass removes a real folder and
            // the dots do not pile up.
            if (tail.rfind("...\\", 0) == 0) tail.erase(0, 4);
            const size_t end = tail.find('\\');
            tail = end == std::string::npos ? std::string() : tail.substr(end + 1);
            folder = tail.empty() && lead.empty() ? std::string() : lead + "...\\" + tail;
        } else {
            drive.clear();
        }
    }
    return drive + folder + name;
}

// Multiplies before dividing, in 128 bits so the product cannot overflow. A zero divisor, or an
// argument or result outside 32 bits, gives nullopt.
std::optional<int32_t> MulDiv32(int64_t number, int64_t numerator, int64_t denominator) {
    if (denominator == 0) return std::nullopt;
    constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
    if (number > kMax || number < -kMax - 1 || numerator > kMax || numerator < -kMax - 1 ||
        denominator > kMax || denominator < -kMax - 1)
        return std::nullopt;
    const __int128 product = static_cast<__int128>(number) * numerator;
    const bool negative = (product < 0) != (denominator < 0);
    const __int128 p = product < 0 ? -product : product;
    const __int128 d = denominator < 0 ? -static_cast<__int128>(denominator) : denominator;
    // Works on magnitudes and puts the sign back afterwards: 100 * 1 / 8 is (100 + 4) / 8 = 13,
    // and -100 gives -13.
    __int128 q = (p + d / 2) / d;  // halves round away from zero
    if (negative) q = -q;
    if (q > kMax || q < -kMax - 1) return std::nullopt;
    return static_cast<int32_t>(q);
}

// Together the setters keep min_ <= progress_ <= max_. A refused value throws before anything
// changes. To move a range from 0..100 to 200..300 the maximum has to be set first.
void GaugeRange::SetMinValue(int32_t value) {
    if (value > max_)
        throw EInvalidOperation("Value must be between -2147483647 and " + std::to_string(int64_t{max_} - 1));
    min_ = value;
    if (progress_ < min_) progress_ = min_;
}

void GaugeRange::SetMaxValue(int32_t value) {
    if (value < min_)
        throw EInvalidOperation("Value must be between " + std::to_string(int64_t{min_} + 1) + " and 2147483647");
    max_ = value;
    if (progress_ > max_) progress_ = max_;
}

void GaugeRange::SetProgress(int32_t value) {
    progress_ = value < min_ ? min_ : value > max_ ? max_ : value;
}

std::string GaugeRange::Text() const {
    // An empty range would divide by zero, so it reads as no progress.
    if (min_ == max_) return "0 %";
    // The differences are taken in 64 bits, since a range across zero can exceed 32. Such a range
    // makes MulDiv32 give nothing and the text "?". Progress 50 in 0..200 gives "25 %".
    const auto percent = MulDiv32(100, int64_t{progress_} - min_, int64_t{max_} - min_);
    return percent ? std::to_string(*percent) + " %" : "?";
}

int GaugeRange::FilledWidth(int barWidth) const {
    if (min_ == max_) return 0;
    // Falls back to an empty bar where Text shows "?".
    return MulDiv32(barWidth, int64_t{progress_} - min_, int64_t{max_} - min_).value_or(0);
}

std::string DiskFileName(const std::string& typedFolder, const std::string& fileName,
                         const std::function<std::string(const std::string&)>& absolute) {
    // The typed folder is trimmed before it is made absolute, so blanks around it do not become
    // part of the path.
    return WithBackslash(absolute(Trim(typedFolder))) + fileName;
}

std::string DiskNotFoundText(const std::string& fileName, const std::string& fullName, bool newShell) {
    return "The file \"" + fileName + "\" could not be located in \"" + FolderOf(fullName) +
           "\". Please insert the correct disk or select another " + (newShell ? "folder" : "directory") + ".";
}

std::string SelectDiskText(int disk, bool newShell) {
    return "Please insert Disk " + std::to_string(disk) +
           " and click OK.\r\n\r\nIf the files on this disk can be found in a " +
           (newShell ? "folder" : "directory") +
           " other than the one displayed below, enter the correct path or click Browse.";
}

// A colon also ends the search, so "C:APP" gives "APP" just as "C:\APP" does. Text without either
// comes back whole, and text ending in one gives an empty string.
std::string LastPathElement(const std::string& text) {
    const size_t at = text.find_last_of(":\\");
    return at == std::string::npos ? text : text.substr(at + 1);
}

} // namespace setup
