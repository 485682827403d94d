#pragma once
#include <windows.h>

#include <string>
#include <utility>

#include "exception.h"

// One place where file classes live: a root key and a path below it (empty
// for the root itself).
struct ClassesRoot {
    HKEY root = HKEY_CLASSES_ROOT;
    std::string path;
};

// Where the program links file types: the machine's classes, and the user's
// own classes for a user who may not change the machine's (the system shows
// those in HKEY_CLASSES_ROOT, above the machine's). Tests use keys of their own
// so that the user's associations are never touched.
struct ClassesPlaces {
    ClassesRoot machine{HKEY_CLASSES_ROOT, ""};
    ClassesRoot user{HKEY_CURRENT_USER, "Software\\Classes"};
    // The program the system's shell must open the extension with for a link
    // to count, as opening a file by its type goes by the shell's answer
    // whichever place it read (not every system reads the user's classes).
    // Empty where the shell does not read these places (the tests' own keys).
    std::string shellProgram;

    // The system's places, seen for the running program.
    static ClassesPlaces System();
    // The same, seen for the program of that path.
    static ClassesPlaces System(std::string program) {
        ClassesPlaces places;
        places.shellProgram = std::move(program);
        return places;
    }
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

// True when the extension's class, as the system sees it, is the program's;
// where the shell reads the places, also when the shell opens the extension
// with the places' program.
bool IsAssociated(const std::string& ext, const ClassesPlaces& where = ClassesPlaces::System());

// Makes the program the extension's owner in the machine's classes, or in the
// user's when the system refuses the write there. The class the extension had
// in that place is kept under the program's class first, so that
// RemoveAssociation can give it back; the class key gets its open command
// (programPath "%1"). Where the shell reads the places and still opens the
// extension otherwise (a link in the user's classes above the machine's), the
// user's classes are linked too. Raises EAssociationError.
void Associate(const std::string& ext, const std::string& programPath,
               const ClassesPlaces& where = ClassesPlaces::System());

// Gives back an extension the program owns, in each place that links it:
// restores the kept class (none when none was kept) and forgets it. An
// extension owned by another program is left alone. Raises EAssociationError.
void RemoveAssociation(const std::string& ext, const ClassesPlaces& where = ClassesPlaces::System());

// A format's row on the Extensions page: 0 none of its extensions is the
// program's, 1 all are, 2 some are.
int ExtensionListState(const std::string& masks, const ClassesPlaces& where = ClassesPlaces::System());
