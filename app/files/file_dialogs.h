#pragma once
// The open and save dialogs as the commands see them: what they are given
// and what they hand back. The program runs the system's dialogs, with a
// preview for opening pictures and the format options for saving them;
// tests put in a runner that answers from a script.
#include <optional>
#include <string>
#include <vector>

#include "gfxfile.h"

class UDBuffer;

struct FileDialogRequest {
    // Given.
    std::string title;
    std::string filter;       // "Text|*.a;*.b|Text|*.c|"
    std::string defaultExt;   // without the dot; added to a name typed without one
    std::string initialDir;
    int helpContext = 0;
    bool forSave = false;     // overwrite prompt; otherwise the file must exist
    bool imageOpen = false;   // opening a picture: preview, properties, image number
    UDBuffer* saveDocument = nullptr;  // saving this picture: its format options are offered
    // Given and handed back.
    std::string fileName;     // full path when accepted
    int filterIndex = 1;      // 1-based
    int imageIndex = 0;       // image number of a multi-image file (open dialog)
    // Handed back by a save dialog that offered the format options: what the
    // user chose (format, palette and region left null).
    std::optional<GFXSaveParams> saveParams;
};

class FileDialogRunner {
public:
    virtual ~FileDialogRunner() = default;
    // True when the user accepted; the request then holds the answer.
    virtual bool Run(FileDialogRequest& request) = 0;
};

// The runner in use (the program's dialogs unless a test installed its own).
FileDialogRunner& CurrentFileDialogRunner();
// Installs a runner (null: the program's dialogs); returns the previous one.
FileDialogRunner* SetFileDialogRunner(FileDialogRunner* runner);
