// The installer's interface to zlib: a stream inflater that reads and writes
// through callbacks in 64 KB steps and sums the Adler-32 of what it writes,
// and the block form used for the setup data's checked blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace setup {

class SetupStream;

// Returns the bytes put into the buffer; 0 at the end of the input.
using InflateReader = std::function<size_t(uint8_t* buffer, size_t size)>;
// Returns the bytes taken; fewer than given means "stop".
using InflateWriter = std::function<size_t(const uint8_t* buffer, size_t size)>;

struct InflateResult {
    bool Complete;      // the stream ended properly and every byte was taken
    uint32_t Checksum;  // Adler-32 of the whole output
    uint64_t Written;   // bytes the writer took
};

constexpr size_t kInflateStep = 65536;

// Raises EZlibDataError, EZlibInternalError or EOutOfMemory.
InflateResult InflateStream(const InflateReader& read, const InflateWriter& write);

// Source of a block: a stream at its current position, or memory.
struct BlockSource {
    SetupStream* File = nullptr;
    const uint8_t* Memory = nullptr;
};

// Inflates at most sourceSize compressed bytes into at most outputLimit bytes
// of destination memory; more output makes the result incomplete.
InflateResult InflateBlock(BlockSource source, int64_t sourceSize, uint8_t* destination, int64_t outputLimit);

uint32_t Adler32(uint32_t running, const void* data, size_t length);

} // namespace setup
