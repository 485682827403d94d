/*
 * Replaces names in braces from left to right in a copy of the input. ResolveBraces finds each
 * pair and ConstantValue looks up the name in the folders or the environment. Inserted values are
 * not scanned again, so a brace inside a folder name stays as it is.
 */
#include "braces.h"

#include "setup_errors.h"

namespace setup {

namespace {

const char kUnknownConstant[] = "Internal error C100";

const std::string& NonEmpty(const std::string& value) {
    if (value.empty()) throw Exception(kUnknownConstant);
    return value;
}

std::string ConstantValue(const std::string& name, const SetupFolders& f, const EnvironmentReader& env) {
    // The caller never passes an empty name, so name[0] is a real character. An environment value
    // skips the NonEmpty check and may be empty.
    if (name[0] == '%') return env(name.substr(1));
    if (name == "\\") return "\\";
    struct Plain {
        const char* name;
        const std::string SetupFolders::*value;
    };
    static const Plain kPlain[] = {
        {"src", &SetupFolders::SourceDir}, {"tmp", &SetupFolders::TempDir},     {"app", &SetupFolders::AppDir},
        {"win", &SetupFolders::WinDir},    {"sys", &SetupFolders::SysDir},      {"sd", &SetupFolders::SysDrive},
        {"pf", &SetupFolders::ProgFilesDir}, {"cf", &SetupFolders::ComFilesDir}, {"groupname", &SetupFolders::GroupName},
    };
    for (const Plain& p : kPlain)
        if (name == p.name) return NonEmpty(f.*p.value);
    if (name == "group") return NonEmpty(f.SharedFolders[2]) + "\\" + f.GroupName;

    // The order must match the indexes of UserFolders, and that of the next table the first four
    // of SharedFolders.
    static const char* const kUserNames[] = {"userdesktop", "userstartmenu", "userprograms",
                                             "userstartup", "sendto",        "fonts"};
    static const char* const kCommonNames[] = {"commondesktop", "commonstartmenu", "commonprograms",
                                               "commonstartup"};
    for (size_t i = 0; i < 6; ++i) {
        if (name != kUserNames[i]) continue;
        if (i == 5 && f.UserFolders[i].empty()) return NonEmpty(f.FontsDir);
        return NonEmpty(f.UserFolders[i]);
    }
    for (size_t i = 0; i < 4; ++i)
        if (name == kCommonNames[i]) return NonEmpty(f.SharedFolders[i]);
    throw Exception(kUnknownConstant);
}

} // namespace

std::string ResolveBraces(const std::string& input, const SetupFolders& folders, const EnvironmentReader& env) {
    std::string text = input;
    size_t pos = 0;
    for (;;) {
        size_t open = text.find('{', pos);
        if (open == std::string::npos) break;
        size_t close = text.find_first_of("{}", open + 1);
        if (close == std::string::npos) break;
        if (text[close] == '{') {
            // "{{" is a literal brace: the second one goes.
            text.erase(close, 1);
            // The search goes on behind the brace that stays: "{{app}" becomes "{app}" and is not
            // looked up.
            pos = close;
            continue;
        }
        std::string name = text.substr(open + 1, close - open - 1);
        // "{}" has no name to look up and stays in the text.
        if (name.empty()) {
            pos = close + 1;
            continue;
        }
        std::string value = ConstantValue(name, folders, env);
        text.replace(open, close - open + 1, value);
        // With "C:\" for app, "{app}\x" first becomes "C:\\x"; pos then stands on the second
        // backslash, which is erased to give "C:\x".
        pos = open + value.size();
        // "{app}\x" never gives two backslashes, even when {app} is a drive root.
        if (name != "groupname" && name != "\\" && !value.empty() && value.back() == '\\' && pos < text.size() &&
            text[pos] == '\\')
            text.erase(pos, 1);
    }
    return text;
}

} // namespace setup
