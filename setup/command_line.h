// The installer's command line: the tokeniser and the switches "/SL",
// "/DIR=" and "/GROUP=" (portable; the Windows part supplies the raw text).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace setup {

constexpr size_t kMaxParamLength = 4096;

// The command line after the program name and the blanks that follow it.
std::string CommandTail(const std::string& commandLine);
// The next token from position on, and the position after it.
std::pair<std::string, size_t> NextParam(const std::string& tail, size_t position);
// The tokens of the tail before the first empty one.
std::vector<std::string> ParamsOf(const std::string& tail);

// What the command line asks of start-up.
struct SetupCommand {
    bool HasSl = false;
    std::string SlFile;
    std::string SourceDir;
    int64_t SetupOffset = 0;
    int64_t DiskDataOffset = 0;
    std::string DirParam;
    std::string GroupParam;
    // "/SILENT": no wizard; the ready page's answers are the defaults, or
    // the values of "/DIR=" and "/GROUP=".
    bool Silent = false;
};

// params[0] is the program's module file name, params[1..] the tokens.
// Raises EConvertError for "/SL" offsets that are not decimal integers.
SetupCommand ParseSetupCommand(const std::vector<std::string>& params);

// "/SILENT" among the switches; known before anything is converted, so that
// a start-up that fails on the command line is silent too.
bool SilentRequested(const std::vector<std::string>& params);

// Decimal integer as the class library converts it; raises EConvertError.
int32_t StrToInt(const std::string& text);

} // namespace setup
