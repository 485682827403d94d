#pragma once
// Swap files of the undo history: a fixed 296-byte header, then the saved
// rectangle's rows of 32-bit pixels, top row first, one after another.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "buffer.h"

class UDBuffer;

namespace undo_swap {

constexpr int kHeaderSize = 296;
constexpr int kFileNameBytes = 260;

// Field offsets of the header (little-endian integers).
namespace offset {
constexpr int width = 0;
constexpr int height = 4;
constexpr int noFile = 8;  // one byte, then three zero bytes
constexpr int changes = 12;
constexpr int fileName = 16;  // zero-terminated, padded with zeros
constexpr int imageIndex = 276;
constexpr int selLeft = 280;
constexpr int selRight = 284;
constexpr int selTop = 288;
constexpr int selBottom = 292;
}  // namespace offset
static_assert(offset::fileName + kFileNameBytes == offset::imageIndex);
static_assert(offset::selBottom + 4 == kHeaderSize);

using Header = std::array<uint8_t, kHeaderSize>;

// The header of a rectangle of width x height saved from `source`.
Header EncodeHeader(const UDBuffer& source, int width, int height);
int32_t HeaderWidth(const Header& header);
int32_t HeaderHeight(const Header& header);

// Where the swap files meet the system; tests put in their own to force
// failures and to fix the names.
struct SwapSystem {
    // Asked before each operation ("create", "write", "open", "read", "move");
    // true makes that operation fail as the system would. "short write",
    // asked before each block, makes the system take only half of it.
    std::function<bool(std::string_view operation, const std::string& path)> fail;
    std::function<uint32_t()> tickCount;  // milliseconds since start-up
    std::function<int()> random;          // non-negative
};
// Installs a system (an empty member keeps the real one); returns the previous.
SwapSystem SetSwapSystem(SwapSystem system);

// The next candidate after `name` (without the folder; the run's tag, then
// the tick count) was taken: a random capital letter appended to the part
// after the tag, or once that part has 18 characters put in place of one of
// them. The tag stays, so the file stays its run's.
std::string NextSwapName(const std::string& name);

// Writes the rectangle `area` (in source's coordinates) of source's pixels
// under a fresh name in UndoDir; `path` gets the full path. False when the
// file could not be created or written completely (nothing is left behind).
// `diskFull`, when given, tells whether the failure was a full disk.
bool WriteUndoSwapFile(const UDBuffer& source, Rect area, std::string& path, bool* diskFull = nullptr);
// KB a swap file of the rectangle takes, its header included.
int64_t SwapFileKB(Rect area);

// Reads a whole swap file of width x height into `target` (allocated here).
// False, with target empty, when the file is missing, its header disagrees or
// it is short.
bool ReadSwapFile(const std::string& path, int width, int height, Buffer& target);

// Reads the part `area` (in the file's own coordinates, (0, 0) = first pixel)
// of a swap file of width x height into target at `at`. False when the file
// cannot be read as expected; target may then be partly written.
bool ReadSwapRect(const std::string& path, int width, int height, Rect area, Buffer& target, Pair<int> at);

// Writes the part `area` of the file at `path` (width x height) as a new swap
// file under a fresh name; `newPath` gets it. The old file stays.
bool CopySwapRect(const std::string& path, int width, int height, Rect area, std::string& newPath);

bool MoveSwapFile(const std::string& from, const std::string& to);
void DeleteSwapFile(const std::string& path);

}  // namespace undo_swap
