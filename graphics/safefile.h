#pragma once
#include <memory>
#include <string>

#include "qgfx_api.h"
#include "stream.h"

// Writes a user file without risking the old one: the data goes to a temporary
// file in the target's folder, which replaces the target only on Commit. If the
// object dies uncommitted (failure, cancel, exception) the temporary file is
// deleted and the target is as it was.
class QGFX_API SafeSaveFile {
public:
    // Refuses a read-only target or a folder with EFCreateError before creating anything.
    explicit SafeSaveFile(const std::string& target);
    ~SafeSaveFile();
    SafeSaveFile(const SafeSaveFile&) = delete;
    SafeSaveFile& operator=(const SafeSaveFile&) = delete;

    // The stream to write; its name is the target's.
    TStream* Stream() { return stream_.get(); }
    const std::string& TemporaryName() const { return temporary_; }

    // Flushes, closes and puts the file in the target's place; EWriteError or
    // EFCreateError when that fails (the temporary file is then deleted).
    void Commit();

private:
    std::string target_;
    std::string temporary_;
    std::unique_ptr<TFileStream> stream_;
    bool committed_ = false;
};
