/*
 * Stores rectangles of 32-bit pixels as files in UndoDir and reads them back, whole or in part.
 * Writing finds an unused name through CreateSwapFile, then puts down the header and the rows; a
 * write that fails deletes its partial file and clears the path. Reading goes through OpenChecked,
 * which refuses a file whose length or header disagrees with the size the caller names. No list of
 * the files is kept here, so the caller must hold on to each path with its width and height. The
 * replaceable SwapSystem is shared by all of it and can force failures.
 */
#include "document/undo_swap.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "document/swap_owner.h"
#include "document/udbuffer.h"
#include "settings/settings.h"
#include "utf8.h"

namespace undo_swap {
namespace {

// Built at the first call, so it is ready even during static initialisation. The reference lets
// SetSwapSystem replace the object in place.
SwapSystem& System() {
    static SwapSystem system;
    return system;
}

// The first test matters: calling an empty std::function would throw.
bool Fails(std::string_view operation, const std::string& path) {
    return System().fail && System().fail(operation, path);
}

uint32_t Ticks() { return System().tickCount ? System().tickCount() : GetTickCount(); }

// The generator is seeded once, at the first call that finds no installed hook. The mask keeps the
// number non-negative, which NextSwapName needs because it makes an index from the remainder.
int Random() {
    if (System().random) return System().random();
    static std::minstd_rand generator(GetTickCount());
    return int(generator() & 0x7FFFFFFF);
}

// Lowest byte first, whatever the machine's order: 300 is stored as 2C 01 00 00. Going through
// unsigned keeps the shifts well defined for negative values.
void Put32(Header& h, int at, int32_t value) {
    const uint32_t v = uint32_t(value);
    for (int i = 0; i < 4; ++i) h[at + i] = uint8_t(v >> (8 * i));
}

int32_t Get32(const Header& h, int at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(h[at + i]) << (8 * i);
    return int32_t(v);
}

bool IsDiskFull(DWORD error) { return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL; }

// One open swap file; closed when it goes.
class SwapFile {
public:
    SwapFile() = default;
    SwapFile(const SwapFile&) = delete;
    SwapFile& operator=(const SwapFile&) = delete;
    ~SwapFile() { Close(); }

    bool OpenForReading(const std::string& path) {
        path_ = path;
        if (Fails("open", path)) return false;
        // Others may read the file while it is open here, but not write or delete it.
        handle_ = CreateFileW(Utf8ToWide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
        return handle_ != INVALID_HANDLE_VALUE;
    }
    // CREATE_NEW, so that another running copy's file is never overwritten;
    // false with `exists` set when the name is taken.
    bool CreateNew(const std::string& path, bool& exists) {
        path_ = path;
        exists = false;
        if (Fails("create", path)) return false;
        handle_ = CreateFileW(Utf8ToWide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
        if (handle_ != INVALID_HANDLE_VALUE) return true;
        // Has to be read at once, before another system call can replace it.
        const DWORD error = GetLastError();
        exists = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
        full_ = IsDiskFull(error);
        return false;
    }
    // One call moves at most kChunk bytes, so states past 4 GB are written
    // and read in pieces.
    static constexpr uint64_t kChunk = uint64_t(1) << 30;
    bool Write(const void* data, uint64_t bytes) {
        if (Fails("write", path_)) return false;
        for (auto* p = static_cast<const uint8_t*>(data); bytes > 0;) {
            const DWORD part = DWORD(std::min(bytes, kChunk));
            DWORD written = 0;
            // Halving the request lets WriteFile succeed with too few bytes, so the comparison
            // with part, not with asked, takes the path of a full disk.
            const DWORD asked = Fails("short write", path_) ? part / 2 : part;
            if (!WriteFile(handle_, p, asked, &written, nullptr)) {
                full_ = IsDiskFull(GetLastError());
                return false;
            }
            if (written != part) {
                full_ = true;  // a short write without an error: the disk ran out
                return false;
            }
            p += part, bytes -= part;
        }
        return true;
    }
    // The last failed write failed for want of room on the disk.
    bool Full() const { return full_; }
    bool Read(void* data, uint64_t bytes) {
        if (Fails("read", path_)) return false;
        for (auto* p = static_cast<uint8_t*>(data); bytes > 0;) {
            const DWORD part = DWORD(std::min(bytes, kChunk));
            DWORD got = 0;
            // ReadFile also succeeds at the end of a file, with fewer bytes, so the count must be
            // compared too.
            if (!ReadFile(handle_, p, part, &got, nullptr) || got != part) return false;
            p += part, bytes -= part;
        }
        return true;
    }
    bool Seek(int64_t position) {
        LARGE_INTEGER at;
        at.QuadPart = position;
        return SetFilePointerEx(handle_, at, nullptr, FILE_BEGIN) != 0;
    }
    // The -1 of a failed query can never equal an expected size, so OpenChecked refuses the file.
    int64_t Size() {
        LARGE_INTEGER size;
        return GetFileSizeEx(handle_, &size) ? size.QuadPart : -1;
    }
    // May be called twice: the writers close before they delete, and the destructor closes again.
    // full_ is left alone, so Full() still answers afterwards.
    void Close() {
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
    std::string path_;
    bool full_ = false;
};

// Creates a new swap file in UndoDir under a name of the run's tag and the
// tick count.
bool CreateSwapFile(SwapFile& file, std::string& path) {
    std::string name = RunTag() + std::to_string(Ticks());
    // Every folder has a finite number of files; a name that keeps colliding
    // after this many letters means something else is wrong.
    for (int attempt = 0; attempt < 4096; ++attempt) {
        // Joined without a separator, so UndoDir must end with one.
        path = UndoDir + name;
        bool exists = false;
        if (file.CreateNew(path, exists)) return true;
        // Only a taken name is worth another try with a different one.
        if (!exists) break;
        name = NextSwapName(name);
    }
    path.clear();
    return false;
}

// The cast comes first, so the product is made in 64 bits. A 3 x 2 rectangle gives 296 + 24 = 320
// bytes.
int64_t ExpectedSize(int width, int height) { return kHeaderSize + int64_t(width) * height * 4; }

// Opens a swap file and checks that its header and length are of a
// width x height rectangle.
bool OpenChecked(SwapFile& file, const std::string& path, int width, int height, Header& header) {
    if (width < 1 || height < 1) return false;
    if (!file.OpenForReading(path)) return false;
    if (file.Size() != ExpectedSize(width, height)) return false;
    if (!file.Read(header.data(), kHeaderSize)) return false;
    return HeaderWidth(header) == width && HeaderHeight(header) == height;
}

}  // namespace

SwapSystem SetSwapSystem(SwapSystem system) {
    SwapSystem previous = System();
    System() = std::move(system);
    return previous;
}

Header EncodeHeader(const UDBuffer& source, int width, int height) {
    Header h{};
    Put32(h, offset::width, width);
    Put32(h, offset::height, height);
    h[offset::noFile] = source.noFile;
    Put32(h, offset::changes, source.changes);
    // At most 259 bytes are copied into the zeroed field, so a longer name is cut and a closing
    // zero always remains.
    const size_t n = std::min<size_t>(source.fileName.size(), kFileNameBytes - 1);
    std::memcpy(h.data() + offset::fileName, source.fileName.data(), n);
    Put32(h, offset::imageIndex, source.imageIndex);
    Put32(h, offset::selLeft, source.selLeft);
    Put32(h, offset::selRight, source.selRight);
    Put32(h, offset::selTop, source.selTop);
    Put32(h, offset::selBottom, source.selBottom);
    return h;
}

int32_t HeaderWidth(const Header& header) { return Get32(header, offset::width); }
int32_t HeaderHeight(const Header& header) { return Get32(header, offset::height); }

std::string NextSwapName(const std::string& name) {
    constexpr size_t kTickPartChars = 18;
    const char letter = char('A' + Random() % 26);
    // Without a hyphen rfind gives npos, and adding 1 wraps to 0. In "7-1234" the part starts at 2
    // and has 4 characters, so a letter is appended, as in "7-1234K".
    const size_t tickPart = name.rfind('-') + 1;  // 0 without a tag
    if (name.size() - tickPart < kTickPartChars) return name + letter;
    std::string next = name;
    next[tickPart + size_t(Random()) % kTickPartChars] = letter;
    return next;
}

// Rounded up to whole KB: 16 x 16 pixels take 296 + 1024 = 1320 bytes, which counts as 2.
int64_t SwapFileKB(Rect area) {
    if (area.IsEmpty()) return 0;
    return (ExpectedSize(int(area.Width()), int(area.Height())) + 1023) / 1024;
}

bool WriteUndoSwapFile(const UDBuffer& source, Rect area, std::string& path, bool* diskFull) {
    if (diskFull != nullptr) *diskFull = false;
    // The file gets the size of the clipped rectangle, and that is the size a later read must
    // name.
    area = area.Intersect(source.bounds);
    if (area.IsEmpty() || source.Empty()) return false;
    const int width = int(area.Width()), height = int(area.Height());
    SwapFile file;
    if (!CreateSwapFile(file, path)) {
        if (diskFull != nullptr) *diskFull = file.Full();
        return false;
    }
    const Header header = EncodeHeader(source, width, height);
    bool ok = file.Write(header.data(), kHeaderSize);
    // Row by row, because the rows of a rectangle narrower than its source do not lie next to each
    // other in memory.
    for (int y = area.top; ok && y <= area.bottom; ++y) ok = file.Write(source.At(area.left, y), uint64_t(width) * 4);
    // The file was created without sharing, so it could not be deleted below while still open.
    file.Close();
    if (!ok) {
        if (diskFull != nullptr) *diskFull = file.Full();
        DeleteSwapFile(path);
        path.clear();
    }
    return ok;
}

bool ReadSwapFile(const std::string& path, int width, int height, Buffer& target) {
    target.Free();
    SwapFile file;
    Header header;
    if (!OpenChecked(file, path, width, height, header)) return false;
    if (!target.Alloc(Pair<int>{width, height})) return false;
    bool ok = true;
    // Rows without gaps can be read in one go; otherwise each row is placed by itself.
    if (target.stride == width) {
        ok = file.Read(target.pixels, uint64_t(width) * height * 4);
    } else {
        for (int y = 0; ok && y < height; ++y) ok = file.Read(target.At(0, y), uint64_t(width) * 4);
    }
    if (!ok) target.Free();
    return ok;
}

bool ReadSwapRect(const std::string& path, int width, int height, Rect area, Buffer& target, Pair<int> at) {
    SwapFile file;
    Header header;
    if (!OpenChecked(file, path, width, height, header)) return false;
    // Only the rows and columns that are both in the file and in the target.
    Rect inFile = area.Intersect(Rect{0, 0, width - 1, height - 1});
    // `at` is where the file's pixel (0, 0) lands, not the corner of `area`: with area.left 10 and
    // at.x 5 the first column goes to target column 15.
    Rect inTarget{inFile.left + at.x, inFile.top + at.y, inFile.right + at.x, inFile.bottom + at.y};
    inTarget = inTarget.Intersect(target.bounds);
    // Nothing to copy counts as success, but only after the file itself has passed its check.
    if (inTarget.IsEmpty() || target.Empty()) return true;
    const int x0 = inTarget.left - at.x;
    const uint64_t rowBytes = uint64_t(inTarget.Width()) * 4;
    for (int y = inTarget.top; y <= inTarget.bottom; ++y) {
        // In a file 100 pixels wide, column 5 of row 2 starts at 296 + (200 + 5) * 4 = 1116.
        const int64_t position = kHeaderSize + (int64_t(y - at.y) * width + x0) * 4;
        if (!file.Seek(position) || !file.Read(target.At(inTarget.left, y), rowBytes)) return false;
    }
    return true;
}

bool CopySwapRect(const std::string& path, int width, int height, Rect area, std::string& newPath) {
    area = area.Intersect(Rect{0, 0, width - 1, height - 1});
    if (area.IsEmpty()) return false;
    SwapFile in;
    Header header;
    if (!OpenChecked(in, path, width, height, header)) return false;
    SwapFile out;
    if (!CreateSwapFile(out, newPath)) return false;
    // Only the size changes; the document's attributes go over from the old header as they were
    // saved.
    Header copy = header;
    Put32(copy, offset::width, int32_t(area.Width()));
    Put32(copy, offset::height, int32_t(area.Height()));
    bool ok = out.Write(copy.data(), kHeaderSize);
    const uint64_t rowBytes = uint64_t(area.Width()) * 4;
    // Without an exception on failure, a refused row buffer takes the same way out as a failed
    // write, and the new file is deleted.
    std::unique_ptr<uint8_t[]> row(new (std::nothrow) uint8_t[rowBytes]);
    ok = ok && row != nullptr;
    for (int y = area.top; ok && y <= area.bottom; ++y) {
        // Each row needs its own seek, since the old file's rows are a full width apart.
        ok = in.Seek(kHeaderSize + (int64_t(y) * width + area.left) * 4) && in.Read(row.get(), rowBytes) &&
             out.Write(row.get(), rowBytes);
    }
    out.Close();
    if (!ok) {
        DeleteSwapFile(newPath);
        newPath.clear();
    }
    return ok;
}

// MoveFileW does not replace an existing file, so a taken target name gives false.
bool MoveSwapFile(const std::string& from, const std::string& to) {
    if (Fails("move", from)) return false;
    return MoveFileW(Utf8ToWide(from).c_str(), Utf8ToWide(to).c_str()) != 0;
}

// An empty path stands for no file. The result is not reported, so a file that cannot be deleted
// simply stays.
void DeleteSwapFile(const std::string& path) {
    if (!path.empty()) DeleteFileW(Utf8ToWide(path).c_str());
}

}  // namespace undo_swap
