#pragma once
#include <windows.h>

#include <string>

#include "exception.h"

// Where file classes live: a root key and a path below it ("Software\Classes"
// under HKEY_CURRENT_USER for the user's own classes; tests use a key of their
// own so the user's associations are never touched).
struct ClassesRoot {
    HKEY root = HKEY_CURRENT_USER;
    std::string path = "Software\\Classes";

    static ClassesRoot User() { return {}; }
};

// The class the program registers for the extensions it owns.
inline constexpr const char* ProgramClassName = "Quillix";

// An extension key could not be written or restored.
class EAssociationError : public Exception {
public:
    using Exception::Exception;
};

// Takes the next extension from a ';'-separated list of masks ("*.bmp;*.dib"
// gives ".bmp" and leaves "*.dib"); the last part is capped at 259 characters
// and empties the list; an empty list gives an empty extension.
std::string NextExtension(std::string& list);

// True when the extension's class is the program's.
bool IsAssociated(const std::string& ext, const ClassesRoot& where = ClassesRoot::User());

// Makes the program the extension's owner. The class it had is kept under the
// program's class first, so that RemoveAssociation can give it back; the class
// key gets its open command (programPath "%1"). Raises EAssociationError.
void Associate(const std::string& ext, const std::string& programPath,
               const ClassesRoot& where = ClassesRoot::User());

// Gives back an extension the program owns: restores the kept class (empty
// when none was kept) and forgets it. An extension owned by another program is
// left alone. Raises EAssociationError.
void RemoveAssociation(const std::string& ext, const ClassesRoot& where = ClassesRoot::User());

// A format's row on the Extensions page: 0 none of its extensions is the
// program's, 1 all are, 2 some are.
int ExtensionListState(const std::string& masks, const ClassesRoot& where = ClassesRoot::User());
