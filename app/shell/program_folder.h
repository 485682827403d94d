#pragma once
#include <string>

// The program's own path cut right after its last ':' or '\' (whichever
// comes later): the folder with its trailing backslash.
std::wstring CutToProgramFolder(const std::wstring& programPath);

// The program folder, set once at start from the module's full path; the
// settings, language, plug-in, help and log code read it.
const std::wstring& ProgramFolder();
void SetProgramFolder(const std::wstring& folder);
// The full path of the running program (GetModuleFileName).
std::wstring ModuleFileName();

// The command line's arguments after the program name.
std::wstring CommandLineArgument(int index);  // 1-based, as the argument vector
int CommandLineCount();                       // the argument count, program name included
