#pragma once
#include <cstdint>
#include <string>

// The debug log "QX.LOG" in the program folder. Written only while the
// build-time switch is on; the shipped program writes none.
constexpr bool LogEnabled = false;

// Appends one line when the switch is on; a log that cannot be opened drops
// the line.
void WriteLog(const char* text);

// One line of the log: "[%06.2f] %s\n" of the tick count in seconds and the text.
std::string FormatLogLine(uint32_t tickMs, const char* text);
// Appends one formatted line to a file; false when the file cannot be opened.
bool AppendLogLine(const std::string& path, uint32_t tickMs, const char* text);
