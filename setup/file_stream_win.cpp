/*
 * Reads a file through a Win32 handle and turns system failures into EInOutError. The constructor
 * opens the file and takes its size once; Read and Seek then move the system's file pointer and
 * pos_ together, so Position needs no system call.
 */
#include "file_stream_win.h"

#include <windows.h>

#include "setup_errors.h"
#include "setup_text.h"
#include "../graphics/utf8.h"

namespace setup {

namespace {
std::string SystemErrorText(DWORD code) {
    wchar_t* text = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string out = Trim(WideToUtf8(text));
    LocalFree(text);
    if (out.empty()) out = "I/O error " + std::to_string(code);
    return out;
}
} // namespace

Win32FileStream::Win32FileStream(const std::string& path) : path_(path) {
    handle_ = CreateFileW(Utf8ToWide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle_ == INVALID_HANDLE_VALUE) throw EInOutError(SystemErrorText(GetLastError()));
    LARGE_INTEGER size;
    if (!GetFileSizeEx(handle_, &size)) {
        // The code is fetched before CloseHandle can change it. A throwing constructor gets no
        // destructor call, so the handle is closed here.
        DWORD error = GetLastError();
        CloseHandle(handle_);
        throw EInOutError(SystemErrorText(error));
    }
    size_ = uint64_t(size.QuadPart);
}

Win32FileStream::~Win32FileStream() { CloseHandle(handle_); }

size_t Win32FileStream::Read(void* buffer, size_t size) {
    size_t done = 0;
    while (done < size) {
        // ReadFile takes a 32-bit count, so large requests go in steps of at most 1 GiB: 2.5 GiB
        // is read as 1, 1 and 0.5.
        DWORD step = size - done > 0x40000000 ? 0x40000000 : DWORD(size - done);
        DWORD got = 0;
        if (!ReadFile(handle_, static_cast<char*>(buffer) + done, step, &got, nullptr))
            throw EInOutError(SystemErrorText(GetLastError()));
        // Success with no bytes means the end of the file; the caller gets a short count.
        if (got == 0) break;
        done += got;
    }
    pos_ += done;
    return done;
}

void Win32FileStream::Seek(uint64_t position) {
    LARGE_INTEGER to;
    to.QuadPart = LONGLONG(position);
    // The end itself is a valid position.
    if (position > size_ || !SetFilePointerEx(handle_, to, nullptr, FILE_BEGIN))
        throw EInOutError("Seek beyond the end of \"" + path_ + "\"");
    pos_ = position;
}

std::unique_ptr<SetupStream> OpenDiskFile(const std::string& folder, int32_t disk) {
    return std::make_unique<Win32FileStream>(WithBackslash(folder) + "SETUP." + std::to_string(disk));
}

} // namespace setup
