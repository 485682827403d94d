/*
 * Turns a caught exception into text by rethrowing it, so that the catch clauses can sort it by
 * type, and shows that text in a box.
 */
#include "shell/error_box.h"

#include <windows.h>

#include <new>

#include "exception.h"
#include "lang/lang.h"

std::string CommandErrorText(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const Exception& e) {
        // The program's own errors carry texts made for the user.
        return e.what();
    } catch (const std::bad_alloc&) {
        return LangText("NoMem");
    } catch (const std::exception& e) {
        return LangText("CmdFailed") + "\n\n" + e.what();
    } catch (...) {
        return LangText("CmdFailed");
    }
}

void ShowCommandError(std::exception_ptr error) {
    // Rethrowing a null pointer is undefined, so it must stop here.
    if (!error) return;
    LangTextBox(CommandErrorText(error), LangText("Err"), MB_OK | MB_ICONSTOP);
}
