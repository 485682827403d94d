/*
 * Formats tick-stamped lines and appends them to a log file that is opened and closed for each
 * line, so nothing stays open between calls.
 */
#include "shell/debug_log.h"

#include <windows.h>

#include <cstdio>

#include "shell/program_folder.h"
#include "utf8.h"

std::string FormatLogLine(uint32_t tickMs, const char* text) {
    const char* body = text ? text : "";
    // This first pass only measures; the buffer's extra byte takes the terminating null, cut off
    // again below. 1500 ticks give "[001.50]".
    int n = std::snprintf(nullptr, 0, "[%06.2f] %s\n", tickMs * 0.001, body);
    std::string line(size_t(n < 0 ? 0 : n) + 1, '\0');
    std::snprintf(line.data(), line.size(), "[%06.2f] %s\n", tickMs * 0.001, body);
    line.resize(line.size() - 1);
    return line;
}

bool AppendLogLine(const std::string& path, uint32_t tickMs, const char* text) {
    FILE* f = _wfopen(Utf8ToWide(path).c_str(), L"a");
    if (!f) return false;
    std::string line = FormatLogLine(tickMs, text);
    std::fwrite(line.data(), 1, line.size(), f);
    std::fclose(f);
    return true;
}

void WriteLog(const char* text) {
    if constexpr (LogEnabled) AppendLogLine(ProgramFolder() + "QX.LOG", GetTickCount(), text);
}
