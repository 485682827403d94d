// Whether an installed file replaces the one already there: copy mode x
// existing version (newer, equal, older, none) x time stamps x answers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "install_engine_copy.h"

using namespace setup;

namespace {

// The first number holds major and minor version in its high and low 16 bits: 0x00020000 is 2.0.
constexpr uint32_t kMs = 0x00020000, kLs = 0x00000005;  // version 2.0.0.5
constexpr uint64_t kTime = 0x01DB000000000000ull;

// How the existing file's version stands to the one being installed. The test makes Newer and
// Older by adding or taking 1 from the packed version, the smallest difference there is.
enum class Existing { Newer, Equal, Older, NoVersion };

// One row is a file to install, the file already there, the answers the user would give, and what
// must come of it: the decision and the questions asked, in order.
struct Case {
    const char* what;
    uint8_t mode;
    uint8_t flags, flags2;
    Existing existing;
    std::optional<int64_t> timeShift;  // existing time minus the entry's; none: no time
    // True means Yes to keeping, so the file is not replaced; for the overwrite question true
    // means the opposite.
    bool keepAnswer;                   // answer to "keep the existing file?"
    bool overwriteAnswer;              // answer to "overwrite it?"
    bool replaces;
    std::vector<CopyQuestion> asked;
};

std::string Name(CopyQuestion q) { return q == CopyQuestion::KeepNewer ? "keep" : "overwrite"; }

} // namespace

// The order of the checks shows in the rows: the copy mode comes first, then version and time, and
// the overwrite question last. A file kept by an earlier check is therefore not asked about again,
// as the row "kept newer never asks to overwrite" requires.
TEST(CopyDecision, FollowsModeVersionTimeAndAnswers) {
    using Q = CopyQuestion;
    const uint8_t v = FileFlag2::ReadExistingVersion, t = FileFlag2::CompareTimeStamps;
    const uint8_t ask = FileFlag::AskOverwrite;
    const Case cases[] = {
        {"only if missing: never replaces", CopyMode::OnlyIfMissing, 0, v, Existing::Older, {}, false, true, false, {}},
        {"always overwrite ignores a newer version", CopyMode::AlwaysOverwrite, 0, v, Existing::Newer, {}, true, true, true, {}},
        {"keep newer keeps a newer file unasked", CopyMode::KeepNewer, 0, v, Existing::Newer, {}, false, true, false, {}},
        {"version check asks; Yes keeps", CopyMode::VersionCheck, 0, v, Existing::Newer, {}, true, true, false, {Q::KeepNewer}},
        {"version check asks; No replaces", CopyMode::VersionCheck, 0, v, Existing::Newer, {}, false, true, true, {Q::KeepNewer}},
        {"older existing file is replaced", CopyMode::VersionCheck, 0, v, Existing::Older, {}, true, true, true, {}},
        {"no version in the existing file: replaced", CopyMode::VersionCheck, 0, v, Existing::NoVersion, {}, true, true, true, {}},
        {"versions not read: replaced", CopyMode::VersionCheck, 0, 0, Existing::Newer, {}, true, true, true, {}},
        {"equal without time compare: kept", CopyMode::VersionCheck, 0, v, Existing::Equal, 100, true, true, false, {}},
        {"equal, same time: kept", CopyMode::VersionCheck, 0, v | t, Existing::Equal, 0, true, true, false, {}},
        {"equal, existing earlier: replaced", CopyMode::VersionCheck, 0, v | t, Existing::Equal, -100, true, true, true, {}},
        {"equal, existing later, keep newer mode: kept", CopyMode::KeepNewer, 0, v | t, Existing::Equal, 100, false, true, false, {}},
        {"equal, existing later: asks, No replaces", CopyMode::VersionCheck, 0, v | t, Existing::Equal, 100, false, true, true, {Q::KeepNewer}},
        {"equal, no time: replaced", CopyMode::VersionCheck, 0, v | t, Existing::Equal, {}, true, true, true, {}},
        {"ask overwrite, Yes", CopyMode::AlwaysOverwrite, ask, 0, Existing::NoVersion, {}, true, true, true, {Q::Overwrite}},
        {"ask overwrite, No", CopyMode::AlwaysOverwrite, ask, 0, Existing::NoVersion, {}, true, false, false, {Q::Overwrite}},
        {"older and ask overwrite: asks", CopyMode::VersionCheck, ask, v, Existing::Older, {}, true, false, false, {Q::Overwrite}},
        {"kept newer never asks to overwrite", CopyMode::VersionCheck, ask, v, Existing::Newer, {}, true, true, false, {Q::KeepNewer}},
    };
    for (const Case& c : cases) {
        FileItem item;
        item.CopyMode = c.mode;
        item.Flags = c.flags;
        item.Flags2 = c.flags2;
        item.VersionMS = kMs;
        item.VersionLS = kLs;
        item.LastWriteTime = kTime;
        ExistingFile existing;
        uint64_t ours = PackedVersion(kMs, kLs);
        // For NoVersion none of these three lines applies and the version stays unset, which is
        // not the same as an old version of 0.
        if (c.existing == Existing::Newer) existing.Version = ours + 1;
        if (c.existing == Existing::Equal) existing.Version = ours;
        if (c.existing == Existing::Older) existing.Version = ours - 1;
        // The shift may be negative, so the sum is made in signed numbers and then turned back.
        // With -100 the existing file is 100 units earlier than the entry and, at equal versions,
        // gets replaced.
        if (c.timeShift) existing.LocalTime = uint64_t(int64_t(kTime) + *c.timeShift);
        std::vector<CopyQuestion> asked;
        // The callback notes each question before it answers, so a question too many fails the
        // test even when the decision comes out right.
        bool replaces = ShouldReplaceExisting(item, existing, [&](CopyQuestion q) {
            asked.push_back(q);
            return q == CopyQuestion::KeepNewer ? c.keepAnswer : c.overwriteAnswer;
        });
        EXPECT_EQ(replaces, c.replaces) << c.what;
        // The questions are joined into text, such as "keep overwrite ", so that a failure prints
        // words and not raw enum values.
        std::string want, got;
        for (CopyQuestion q : c.asked) want += Name(q) + " ";
        for (CopyQuestion q : asked) got += Name(q) + " ";
        EXPECT_EQ(got, want) << c.what;
    }
}

// In KeepNewer mode a newer existing file is kept without a question, so the result shows directly
// which version was taken as the higher. A signed comparison would see 0x80000000 as negative and
// turn the first, second and fourth rows round.
TEST(CopyDecision, ComparesVersionsUnsigned) {
    struct Case {
        uint32_t existingMs, ours;
        bool replaces;
    };
    // 0x80000000 is a major version of 32768: newer than 1, not older.
    const Case cases[] = {{0x80000000u, 0x00010000u, false}, {0x00010000u, 0x80000000u, true},
                          {0xFFFF0000u, 0xFFFE0000u, false}, {0x7FFF0000u, 0x80000000u, true}};
    for (const Case& c : cases) {
        FileItem item;
        item.CopyMode = CopyMode::KeepNewer;
        item.Flags2 = FileFlag2::ReadExistingVersion;
        item.VersionMS = c.ours;
        ExistingFile existing;
        existing.Version = PackedVersion(c.existingMs, 0);
        EXPECT_EQ(ShouldReplaceExisting(item, existing, [](CopyQuestion) { return true; }), c.replaces)
            << std::hex << c.existingMs << " vs " << c.ours;
    }
}
