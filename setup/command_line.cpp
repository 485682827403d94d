/*
 * Splits the raw command line into tokens and reads the setup switches from them. CommandTail
 * drops the program name, ParamsOf calls NextParam until a token comes back empty, and
 * ParseSetupCommand works on that list with the program's file name put in front.
 */
#include "command_line.h"

#include "setup_errors.h"
#include "setup_text.h"

namespace setup {

namespace {
// The cast keeps UTF-8 bytes from 0x80 up from counting as blanks where char is signed.
bool Below33(char c) { return static_cast<unsigned char>(c) < 33; }
} // namespace

std::string CommandTail(const std::string& commandLine) {
    size_t pos = 0;
    bool inside = false;
    while (pos < commandLine.size() && (inside || commandLine[pos] != ' ')) {
        if (commandLine[pos] == '"') inside = !inside;
        ++pos;
    }
    while (pos < commandLine.size() && commandLine[pos] == ' ') ++pos;
    return commandLine.substr(pos);
}

// Blanks and empty "" pairs before a token are skipped, so "" does not end the list in ParamsOf.
// Quotes may open inside a token and are dropped: /DIR="C:\My App" gives /DIR=C:\My App. An
// unclosed quote runs to the end.
std::pair<std::string, size_t> NextParam(const std::string& tail, size_t pos) {
    const size_t n = tail.size();
    for (;;) {
        if (pos < n && tail[pos] != 0 && Below33(tail[pos])) {
            ++pos;
        } else if (pos + 1 < n && tail[pos] == '"' && tail[pos + 1] == '"') {
            pos += 2;
        } else {
            break;
        }
    }
    std::string token;
    // Characters past the limit are dropped but still consumed, so the rest of a long token does
    // not turn up as the next one.
    auto take = [&](char c) {
        if (token.size() < kMaxParamLength) token += c;
    };
    while (pos < n && !Below33(tail[pos])) {
        if (tail[pos] == '"') {
            ++pos;
            while (pos < n && tail[pos] != '"') take(tail[pos++]);
            if (pos < n) ++pos;
        } else {
            take(tail[pos++]);
        }
    }
    return {token, pos};
}

std::vector<std::string> ParamsOf(const std::string& tail) {
    std::vector<std::string> params;
    size_t pos = 0;
    for (;;) {
        auto [token, next] = NextParam(tail, pos);
        if (token.empty()) break;
        params.push_back(std::move(token));
        pos = next;
    }
    return params;
}

int32_t StrToInt(const std::string& text) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    int64_t value = 0;
    bool digits = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        digits = true;
        // Stops long before int64_t can overflow. The limit is one above INT32_MAX so that
        // "-2147483648" still passes; the checks below refuse whatever else stopped here.
        if (value > int64_t(INT32_MAX) + 1) break;
    }
    if (negative) value = -value;
    if (!digits || i != text.size() || value < INT32_MIN || value > INT32_MAX)
        throw EConvertError("'" + text + "' is not a valid integer value");
    return int32_t(value);
}

namespace {
// Where the switches begin: after the four parameters of "/SL".
size_t FirstSwitch(const std::vector<std::string>& params) {
    // Index 0 is the program, 1 is "/SL" and 2 to 4 are its values. With fewer than five entries
    // "/SL" is not recognised and the switches start at 1.
    return params.size() >= 5 && params[1] == "/SL" ? 5 : 1;
}
} // namespace

bool SilentRequested(const std::vector<std::string>& params) {
    for (size_t i = FirstSwitch(params); i < params.size(); ++i)
        if (SameTextIgnoringCase(params[i], "/SILENT")) return true;
    return false;
}

SetupCommand ParseSetupCommand(const std::vector<std::string>& params) {
    SetupCommand command;
    const size_t first = FirstSwitch(params);
    if (first == 5) {
        command.HasSl = true;
        command.SlFile = params[2];
        command.SourceDir = FolderOf(command.SlFile);
        command.SetupOffset = StrToInt(params[3]);
        command.DiskDataOffset = StrToInt(params[4]);
    } else {
        command.SourceDir = params.empty() ? std::string() : FolderOf(params[0]);
    }
    // When a switch is repeated the last one wins; an unknown one is ignored.
    for (size_t i = first; i < params.size(); ++i) {
        const std::string& p = params[i];
        if (StartsWithIgnoringCase(p, "/DIR="))
            command.DirParam = p.substr(5);
        else if (StartsWithIgnoringCase(p, "/GROUP="))
            command.GroupParam = p.substr(7);
        else if (SameTextIgnoringCase(p, "/SILENT"))
            command.Silent = true;
    }
    return command;
}

} // namespace setup
