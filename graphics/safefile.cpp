#include "safefile.h"

#include <atomic>
#include <chrono>
#include <cstdio>

#include "fileops.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

unsigned long ProcessId() {
#ifdef _WIN32
    return GetCurrentProcessId();
#else
    return static_cast<unsigned long>(getpid());
#endif
}

std::atomic<unsigned> g_serial{0};

}  // namespace

SafeSaveFile::SafeSaveFile(const std::string& target) : target_(target) {
    const FileState state = GetFileState(target);
    if (state == FileState::ReadOnly || state == FileState::Folder) throw EFCreateError(target, StreamFault::NoAccess);
    const std::string folder = FolderOf(target);
    const auto ticks = static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
    // A few tries with fresh names, in case another file has the first one.
    StreamFault fault = StreamFault::Unknown;
    for (int attempt = 0; attempt < 16 && !stream_; ++attempt) {
        char unique[64];
        std::snprintf(unique, sizeof unique, "~qx%lx%x%04llx.tmp", ProcessId(), g_serial.fetch_add(1),
                      (ticks >> (attempt * 3)) & 0xFFFF);
        try {
            stream_ = std::make_unique<TFileStream>(folder + unique, TFileStream::CreateNew);
            temporary_ = folder + unique;
        } catch (const EFCreateError& e) {
            fault = e.Fault();
            // A folder that refuses new files refuses every name.
            if (fault == StreamFault::NoAccess || fault == StreamFault::DiskFull) break;
            if (GetFileState(folder.empty() ? std::string(".") : folder) != FileState::Folder) break;
        }
    }
    if (!stream_) throw EFCreateError(target, fault);
    if (state == FileState::Writable) CopyFileMode(target, temporary_);
    stream_->name = target;
}

SafeSaveFile::~SafeSaveFile() {
    if (committed_) return;
    stream_.reset();
    RemoveFile(temporary_);
}

void SafeSaveFile::Commit() {
    const bool flushed = stream_->Flush();
    const bool closed = stream_->Close();
    if (!flushed || !closed) throw EWriteError(stream_->WriteFault());
    // The target may have become read-only while we wrote.
    const FileState state = GetFileState(target_);
    if (state == FileState::ReadOnly || state == FileState::Folder) throw EFCreateError(target_, StreamFault::NoAccess);
    if (!ReplaceFileWith(temporary_, target_)) {
        // The system says "access denied" also when another program holds
        // the file: that the user can end, so it is told apart.
        StreamFault fault = LastSystemFault();
        if (fault != StreamFault::InUse && FileHeldOpen(target_)) fault = StreamFault::InUse;
        throw EFCreateError(target_, fault);
    }
    committed_ = true;
}
