// The thumbnail browser's thumbnails per second for a folder of JPEG photos
// (4000 x 3000 by default): made cold (decode and scale, written to the
// folder's cache) beside ImageMagick's `mogrify -thumbnail 120x90` over the
// same files, one process for all of them (as ours is one process) with
// MAGICK_THREAD_LIMIT=1; and again from the cache, beside the cold run (the
// same thumbnails, so the ratio is what the cache saves). Run under Wine by
// bench/run.
// Arguments: [count] [width height]; QX_BENCH_QUICK=1 makes 8 photos of 800 x 600.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_table.h"
#include "browser/browse_items.h"
#include "browser/browse_thread.h"
#include "browser/thumb_cache.h"
#include "buffer.h"
#include "gfxfile.h"
#include "types.h"

namespace {

// No cells: the worker's thumbnail maker is called directly.
class NoCells : public BrowseCells {
public:
    int CellCount() const override { return 0; }
    int CellTag(int) const override { return -1; }
    void FreeCell(int) override {}
    void PlaceCell(int, const II&, TBrowseThread&) override {}
};

// A photo-like picture: smooth gradients with some texture, so the encoder
// and decoder do real work.
void PaintPhoto(Buffer& b, int seed) {
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x) {
            const int n = (x * 13 + y * 7 + seed * 31) % 17;
            *b.At(x, y) = uint32_t((x / 16 + seed * 5 + n) & 0xFF) << 16 | uint32_t((y / 12 + n * 3) & 0xFF) << 8 |
                          uint32_t(((x + y) / 32 + seed) & 0xFF);
        }
}

std::string TempFolderPath() {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    return WideToUtf8(temp) + "qxthumbbench\\";
}

// Under Wine the peer is a host program: it wants the host's file names.
std::string HostPath(const std::string& path) {
    using ToUnix = char* (*)(const wchar_t*);
    static const auto toUnix =
        reinterpret_cast<ToUnix>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32"), "wine_get_unix_file_name")));
    if (!toUnix) return path;
    char* unix = toUnix(Utf8ToWide(path).c_str());
    if (!unix) return path;
    std::string result = unix;
    HeapFree(GetProcessHeap(), 0, unix);
    return result;
}

// Runs mogrify once over all files from a host shell script. A host program
// started from Wine runs detached (its handle does not wait for it), so the
// script's last line leaves a mark, holding mogrify's exit status, that ends
// the wait whether mogrify worked or not. The output folder goes through
// realpath: Wine's host names run through "dosdevices/c:", and mogrify takes
// a "c:" in an output name for a format prefix.
bool RunPeer(const std::string& magick, const std::vector<std::string>& sources, const std::string& folder) {
    const std::string script = folder + "peer.sh", mark = folder + "peer.done", target = folder + "peer";
    DeleteFileW(Utf8ToWide(mark).c_str());
    CreateDirectoryW(Utf8ToWide(target).c_str(), nullptr);
    if (std::FILE* f = _wfopen(Utf8ToWide(script).c_str(), L"wb")) {
        std::fprintf(f, "'%s' -path \"$(realpath '%s')\" -format ppm -thumbnail 120x90", magick.c_str(),
                     HostPath(target).c_str());
        for (const std::string& s : sources) std::fprintf(f, " '%s'", HostPath(s).c_str());
        std::fprintf(f, "\necho $? > '%s'\n", HostPath(mark).c_str());
        std::fclose(f);
    } else {
        return false;
    }
    std::wstring command = Utf8ToWide("/bin/sh \"" + HostPath(script) + "\"");
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return false;
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    // The mark appears empty first and gets its status a moment later.
    const ULONGLONG start = GetTickCount64();
    std::string status;
    while (status.empty()) {
        if (GetTickCount64() - start > 30 * 60 * 1000) return false;
        Sleep(1);
        if (std::FILE* f = _wfopen(Utf8ToWide(mark).c_str(), L"rb")) {
            char text[16] = {};
            if (std::fgets(text, sizeof text, f) && std::strchr(text, '\n')) status = text;
            std::fclose(f);
        }
    }
    if (std::atoi(status.c_str()) != 0) {
        std::printf("mogrify ended with status %d\n", std::atoi(status.c_str()));
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const bool quick = std::getenv("QX_BENCH_QUICK") != nullptr;
    int count = quick ? 8 : 200, width = quick ? 800 : 4000, height = quick ? 600 : 3000;
    if (argc > 1) count = std::max(1, std::atoi(argv[1]));
    if (argc > 3) width = std::max(1, std::atoi(argv[2])), height = std::max(1, std::atoi(argv[3]));
    SetEnvironmentVariableW(L"MAGICK_THREAD_LIMIT", L"1");

    const std::string folder = TempFolderPath();
    CreateDirectoryW(Utf8ToWide(folder).c_str(), nullptr);
    std::vector<std::string> files;
    {
        Buffer photo;
        if (!photo.Alloc({width, height})) {
            std::printf("no memory for the photo\n");
            return 1;
        }
        GFXSaveParams params;
        params.quality = 85;
        for (int i = 0; i < count; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "photo%03d.jpg", i);
            files.push_back(folder + name);
            if (GetFileAttributesW(Utf8ToWide(files.back()).c_str()) != INVALID_FILE_ATTRIBUTES) continue;
            PaintPhoto(photo, i);
            if (!GFXFile::Save(photo, files.back(), nullptr, &params)) {
                std::printf("cannot write %s\n", files.back().c_str());
                return 1;
            }
        }
    }
    std::printf("%d photos of %d x %d in %s\n", count, width, height, folder.c_str());

    NoCells cells;
    BrowseList list;
    ThumbCache cache;
    TBrowseImageThread worker(folder, cells, list, &cache, true);
    const std::string cacheFile = folder + kThumbCacheName;
    auto makeAll = [&] {
        for (const std::string& f : files) {
            Buffer picture;
            std::string label, hint;
            worker.MakeThumb(picture, f, label, hint);
        }
    };
    auto cold = [&] {
        cache.Open(folder, true);
        makeAll();
        cache.Close();
    };
    auto coldBefore = [&] { DeleteFileW(Utf8ToWide(cacheFile).c_str()); };
    auto fromCache = [&] {
        cache.Open(folder, true);
        makeAll();
        cache.Close();
    };

    const char* magickEnv = std::getenv("QX_MAGICK");
    const std::string magick = magickEnv ? magickEnv : "/usr/bin/mogrify";
    bool peerOk = true;
    auto peer = [&] { peerOk = RunPeer(magick, files, folder) && peerOk; };
    if (!RunPeer(magick, {files.front()}, folder)) {
        std::printf("ImageMagick could not be started as %s (set QX_MAGICK)\n", magick.c_str());
        const std::vector<double> c = TimeRuns([&] { coldBefore(); cold(); });
        std::printf("cold: %.1f thumbnails/s\n", count * 1000.0 / SpreadOf(c).min);
        DeleteFileW(Utf8ToWide(cacheFile).c_str());
        return 1;
    }

    const Turns coldTurns = TakeTurns(cold, peer, coldBefore, [] {});
    cold();  // the cache for the runs from it
    const Turns warmTurns = TakeTurns(fromCache, cold, [] {}, coldBefore);
    const std::string what = std::to_string(count) + " JPEG " + std::to_string(width) + "x" + std::to_string(height);
    TableRow("browser thumbnails", what + " cold", "mogrify -thumbnail, one process", coldTurns,
             peerOk ? "both: every file decoded and scaled" : "peer failed");
    TableRow("browser thumbnails", what + " from cache", "our cold run", warmTurns, "the same thumbnails");
    std::printf("cold: %.1f thumbnails/s, from the cache: %.1f thumbnails/s, mogrify: %.1f thumbnails/s\n",
                count * 1000.0 / coldTurns.Ours().min, count * 1000.0 / warmTurns.Ours().min,
                count * 1000.0 / coldTurns.Peer().min);
    DeleteFileW(Utf8ToWide(cacheFile).c_str());
    for (const char* name : {"peer.sh", "peer.done"}) DeleteFileW(Utf8ToWide(folder + name).c_str());
    for (const std::string& f : files) {
        const size_t slash = f.find_last_of('\\'), dot = f.find_last_of('.');
        DeleteFileW(Utf8ToWide(folder + "peer\\" + f.substr(slash + 1, dot - slash - 1) + ".ppm").c_str());
    }
    RemoveDirectoryW(Utf8ToWide(folder + "peer").c_str());
    return peerOk ? 0 : 1;
}
