#pragma once
// The box that reports an error which ended a command or a message handler,
// in the user's language. The message loop goes on after it.
#include <exception>
#include <string>

// The text the box shows for an error.
std::string CommandErrorText(std::exception_ptr error);
// Shows it with the language's error caption.
void ShowCommandError(std::exception_ptr error);
