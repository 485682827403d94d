// The undo run over an uninstall log (roll-back by the installer, uninstall
// by the uninstaller), the log file on disk, and the helpers the run uses.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <windows.h>

#include "file_ops_win.h"
#include "uninstall_log.h"

namespace setup {

// Texts kept in adding order; AddIfNew compares case-sensitively.
class TSimpleStringList {
public:
    void Add(const std::string& text);
    void AddIfNew(const std::string& text);
    void Clear();
    bool Contains(const std::string& text) const;
    size_t Count() const { return items_.size(); }
    size_t Capacity() const { return capacity_; }
    const std::string& operator[](size_t i) const { return items_[i]; }

private:
    std::vector<std::string> items_;
    size_t capacity_ = 0;  // grows by 8, as the list's users expect of it
};

// Where shared-use counts live; tests point it at their own key.
struct SharedCountKey {
    HKEY Root = HKEY_LOCAL_MACHINE;
    std::string Subkey = kSharedDllsKey;
};

// Lowers the file's shared-use count; true when it reached zero and the
// count's value was deleted. Raises Exception when the key does not open.
bool DropSharedUse(const std::string& file, const SharedCountKey& where = {});
bool UnregisterServerFile(const std::string& file);
bool SectionHasNoKeys(const std::string& section, const std::string& file);
// Waits (a little) for removed sub-folders to vanish, then removes the folder.
bool RemoveFolderWhenFree(const std::string& folder, TSimpleStringList& removedFolders);
// The group's item count in Program Manager's group information is zero.
bool GroupInfoSaysEmpty(const std::string& info);

// Whether the key is a file class: "...\Software\Classes\<name>" under any
// root, or "<name>" straight under HKEY_CLASSES_ROOT (never an extension).
// `classes` gets the key the classes are in, `name` the class's name.
bool IsFileClassKey(HKEY root, const std::string& key, std::string& classes, std::string& name);
// Gives back every file type (an extension key in `classes`) linked to the
// class: it gets the class the class kept for it (a value named after the
// extension), or loses the link, and the whole key when the link was all it
// held. Types linked elsewhere are left alone.
void GiveBackFileTypes(HKEY root, const std::string& classes, const std::string& className);

// What an undo run asks of its surroundings.
struct UndoSurroundings {
    SharedCountKey SharedCounts;
    // The "Remove Shared File?" question when uninstalling; true for Yes.
    std::function<bool(const std::string& file)> ConfirmRemoveShared;
    // A failed record's message ("Uninstall" box).
    std::function<void(const std::string& text)> ShowError;
    // A logged file that cannot be deleted now; true when it will go later
    // (at the next restart), so that its record has not failed.
    std::function<bool(const std::string& file)> CannotDelete;
    MessagePump Pump;
};
UndoSurroundings DefaultUndoSurroundings();

// Runs the log from the newest record to the oldest and empties it; true
// when no step failed.
bool Undo(TUndoChanges& log, bool uninstalling, const UndoSurroundings& around = DefaultUndoSurroundings());

// Raises EInOutError when the file cannot be written.
void WriteUninstallLog(const TUndoChanges& log, const std::string& fileName);
// Raises EDamagedLog for a damaged log, EInOutError when it cannot be read.
TUndoChanges ReadUninstallLog(const std::string& fileName);

} // namespace setup
