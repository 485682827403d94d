#pragma once
#include <string>

// The program's own path cut right after its last ':' or '\' (whichever
// comes later): the folder with its trailing backslash.
std::string CutToProgramFolder(const std::string& programPath);

// The program folder, set once at start from the module's full path; the
// settings, language, plug-in, help and log code read it.
const std::string& ProgramFolder();
void SetProgramFolder(const std::string& folder);
// The full path of the running program (GetModuleFileName).
std::string ModuleFileName();

// The command line's arguments after the program name.
std::string CommandLineArgument(int index);  // 1-based, as the argument vector
int CommandLineCount();                       // the argument count, program name included
