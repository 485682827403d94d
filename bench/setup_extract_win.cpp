// Extraction of a 200 MB payload (four 50 MB files): the installation
// engine's ExtractFiles (disk reader, inflate, temporary file, checks, gauge
// and cancel checks, replace) beside zlib alone inflating the same streams
// from the same disk file into files. Run under Wine by bench/run; prints
// both times and the ratio (ours / zlib; the aim is 1.1 or less).
#include <windows.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "common_win.h"
#include "file_ops_win.h"
#include "file_stream_win.h"
#include "install_engine_win.h"
#include "setup_state.h"
#include "setup_writer.h"
#include "../graphics/utf8.h"
#include "bench_table.h"

namespace {

using namespace setup;

// Four files of 50 << 20 = 52,428,800 bytes come to 209,715,200 in all. The table's "extract 200
// MB" is fixed text, so it has to be changed along with these.
constexpr int kFiles = 4;
constexpr size_t kFileSize = 50u << 20;

// Compresses about 3:1, like program files.
Bytes Payload(size_t size, uint32_t seed) {
    Bytes b(size);
    // Each file number gives its own start value, so the payloads differ; the + 1 keeps seed 0
    // from starting at zero.
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        // Bits 16 and up are used because the low bits of such a generator repeat after short
        // cycles. Where i is a multiple of 5 the whole byte is kept; the four bytes after it keep
        // 4 bits, so they take just 16 values.
        b[i] = uint8_t((x >> 16) & (i % 5 ? 0x0F : 0xFF));
    }
    return b;
}

// Answers the engine without a user, so that no dialog can hold up a timed run. Questions and
// errors go to stderr, where they don't mix with the results.
class NullHost : public InstallHost {
public:
    void ShowStatus(const std::string&) override {}
    void ShowFilename(const std::string&) override {}
    void SetGaugeMax(int64_t) override {}
    void SetGaugePosition(int64_t) override {}
    void PumpMessages() override {
        // PeekMessageW returns at once when the queue is empty, where GetMessageW would wait for a
        // message.
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    }
    bool CancelRequested() const override { return false; }
    int Message(const std::string& text, MessageKind, UINT) override {
        std::fprintf(stderr, "unexpected question: %s\n", text.c_str());
        return IDABORT;
    }
    void ShowException(const std::string& text) override { std::fprintf(stderr, "error: %s\n", text.c_str()); }
    std::optional<std::string> AskForDisk(int32_t, const std::string&, const std::string&) override {
        return std::nullopt;
    }
};

// The peer: zlib's inflate from the disk file straight into the output file.
void InflateWithZlib(const std::string& disk, const DataLocation& location, const FileItem& item,
                     const std::string& output) {
    HANDLE in = CreateFileW(Utf8ToWide(disk).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    HANDLE out = CreateFileW(Utf8ToWide(output).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    LARGE_INTEGER at;
    at.QuadPart = location.Offset + 4;  // past the data marker
    SetFilePointerEx(in, at, nullptr, FILE_BEGIN);
    // The zeroed struct makes zlib use its own allocator, and avail_in = 0 makes the first round
    // of the loop read from the disk.
    z_stream z{};
    inflateInit(&z);
    std::vector<uint8_t> input(65536), buffer(65536);
    // Caps the reads at this file's compressed bytes, so that nothing stored after them is fed to
    // inflate.
    int64_t left = item.CompressedSize;
    int result = Z_OK;
    while (result != Z_STREAM_END) {
        // Refilled only once inflate has used everything, since next_in points into this same
        // buffer and an earlier read would overwrite unread bytes.
        if (z.avail_in == 0 && left > 0) {
            DWORD got = 0;
            ReadFile(in, input.data(), DWORD(std::min<int64_t>(left, int64_t(input.size()))), &got, nullptr);
            left -= got;
            z.next_in = input.data();
            z.avail_in = got;
        }
        z.next_out = buffer.data();
        z.avail_out = uInt(buffer.size());
        result = inflate(&z, Z_NO_FLUSH);
        // Also ends the loop when the input runs out before the stream's end: with nothing to read
        // or write, inflate returns Z_BUF_ERROR.
        if (result != Z_OK && result != Z_STREAM_END) break;
        DWORD written = 0;
        // The output buffer is offered whole each round, so what inflate left free, avail_out,
        // gives the length to write.
        WriteFile(out, buffer.data(), DWORD(buffer.size() - z.avail_out), &written, nullptr);
    }
    inflateEnd(&z);
    CloseHandle(in);
    CloseHandle(out);
}

} // namespace

int main() {
    ComSession com;
    std::string root = MakeTempName(TempFolder(), ".bench");
    CreateDirectoryW(Utf8ToWide(root).c_str(), nullptr);
    std::string source = root + "\\src", target = root + "\\app", peer = root + "\\peer";
    // The target folder is not made here, because the step before the timed runs removes and
    // recreates it.
    for (const std::string& f : {source, peer}) CreateDirectoryW(Utf8ToWide(f).c_str(), nullptr);

    std::printf("making the setup data (%d x %zu MB)...\n", kFiles, kFileSize >> 20);
    {
        // The writer, the payloads and the built disks live in this block only, so their memory is
        // released before the timing starts.
        SetupWriter w;
        w.Header.AppName = w.Header.AppVerName = "Bench";
        w.Header.FromVersion = 0x04000400;
        for (int i = 0; i < kFiles; ++i) {
            FileItem f;
            f.FromVersion = 0x04000400;
            f.DestName = "{app}\\file" + std::to_string(i) + ".bin";
            f.CopyMode = CopyMode::AlwaysOverwrite;
            w.AddFile(f, Payload(kFileSize, uint32_t(i)));
        }
        std::vector<Bytes> files = w.Build();
        // The index becomes the file's suffix; the peer later opens the same names through
        // FirstDisk.
        for (size_t i = 0; i < files.size(); ++i) {
            HANDLE h = CreateFileW(Utf8ToWide(source + "\\SETUP." + std::to_string(i)).c_str(), GENERIC_WRITE, 0,
                                   nullptr, CREATE_ALWAYS, 0, nullptr);
            DWORD written = 0;
            WriteFile(h, files[i].data(), DWORD(files[i].size()), &written, nullptr);
            CloseHandle(h);
        }
    }
    {
        // The block closes SETUP.0 again before the engine and the peer read the disks.
        Win32FileStream setup0(source + "\\SETUP.0");
        LoadSetupData(setup0, CurrentPlatform(), Installer.Data);
    }
    // The engine is handed only a host, so the folders and the loaded data reach it through the
    // global Installer.
    Installer.Folders.SourceDir = source;
    Installer.Folders.AppDir = target;

    const Turns t = TakeTurns(
        [&] {
            NullHost host;
            InstallEngine engine(host);
            engine.ExtractFiles();
        },
        [&] {
            // Files and Locations are read in parallel: the compressed size comes from one, the
            // disk and offset from the other.
            for (size_t i = 0; i < Installer.Data.Files.size(); ++i)
                InflateWithZlib(source + "\\SETUP." + std::to_string(Installer.Data.Locations[i].FirstDisk),
                                Installer.Data.Locations[i], Installer.Data.Files[i],
                                peer + "\\file" + std::to_string(i) + ".bin");
        },
        [&] {
            // Every run writes into an empty folder.
            RemoveTree(target, true, true, nullptr, true);
            CreateDirectoryW(Utf8ToWide(target).c_str(), nullptr);
        });
    TableRow("setup", "extract 200 MB", "zlib inflate to files", t);
    RemoveTree(root, true, true, nullptr, true);
    return 0;
}
