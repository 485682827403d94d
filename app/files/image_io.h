#pragma once
// The one loader and the one saver of image files, and the mapping between
// file names, formats and dialog filters.
#include <string>

#include "gfxfile.h"

class UDBuffer;

// What LoadImageFile returns; callers compare the numbers.
enum LoadResult : int {
    kLoaded = 0,
    kLoadDamaged = 1,      // part of the image was read
    kLoadUnknown = 2,      // no format takes the file
    kLoadReadError = 3,
    kLoadFailed = 4,       // cannot open, out of memory, anything else
    kLoadBrushTooBig = 5,  // the brush's working copy could not be had
    kLoadCancelled = 6,    // stopped from the progress step
};

// What SaveImageFile returns. Exceptions of other classes pass to the caller.
enum SaveResult : int {
    kSaved = 0,
    kSaveRefused = 1,     // the format cannot write this image with these parameters
    kSaveCancelled = 2,
    kSaveWriteError = 3,
};

// Loads image `imageIndex` of a file into `target`: null makes a new image
// window; ActiveImage, BrushImage, PreviewImage or any other document. Quiet
// (previews, thumbnails, reloads): no message boxes, no recent-file entry,
// the target's undo and redo lists kept.
int LoadImageFile(UDBuffer* target, const std::string& fileName, int imageIndex, bool quiet);

// Saves a document, or the brush when `document` is &ColoredBrush. Quiet:
// no backup, no boxes, no status text, no recent files, the document's name
// and change state untouched. The old file stays as it was unless the save
// succeeded.
int SaveImageFile(const std::string& fileName, UDBuffer* document, GFXSaveParams* params, bool quiet);

// The backup copy of the file a save replaces could not be made whole; what
// was copied is gone again, and the save stops before the old file goes.
class EBackupFailed : public EStreamError {
public:
    EBackupFailed(const std::string& backupName, StreamFault fault)
        : EStreamError("Cannot make the backup copy " + backupName, fault) {}
};

// "picture._bm" of "picture.bmp", "name._" of "name".
std::string BackupFileName(const std::string& fileName);
// While backups are on and the file exists, copies it to its backup name
// unless something of that name is already there. True when it made a
// backup; EBackupFailed when the copy could not be made whole.
bool MakeBackupFile(const std::string& fileName);

// The first format that can save whose extension list holds the file's
// extension; index is its 1-based place among the saving formats. Null and
// 0 when none does.
GFXFile* FindSaveFormat(const std::string& fileName, int& index);
// The format at a 1-based place among the saving formats; null when there is none.
GFXFile* SaveFormatAt(int index);
// "Name (*.A,*.B)|*.A;*.B|" per format (saving ones only with saveOnly),
// then the "All" entry unless saveOnly. Returns the entry count + 1.
int BuildFormatFilter(std::string* output, bool saveOnly);
// "BMP" of "*.BMP;*.RLE".
std::string DefaultExtension(const GFXFile* format);

// The preview hand-over, beside PreviewImage (document/udbuffer.h).
extern std::string PreviewFileName;  // the file PreviewImage came from
extern int OpenImageIndex;           // its image number, chosen in the open dialog
