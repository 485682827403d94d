// The component template: the expression filter editor copies this DLL and
// puts a compiled filter (four code blocks and a description) into its
// reserved block. Run as a component, it reads that block from its own
// image, hands out the description and runs the blocks over the host's area.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "expr_block_abi.h"
#include "expr_code_memory.h"
#include "filter_context.h"
#include "plugins/qxc_api.h"

// The reserved block. The maker finds the last marker of the file, which must
// be this one, and writes its block over it; nothing after it in the file may
// hold the marker bytes. Writable data, so the compiler cannot assume its
// contents and the loader maps the file's bytes as they are.
constexpr size_t kBlockSize = 256 * 1024;
extern "C" {
__attribute__((used, section(".qxcblk"))) uint8_t ComponentBlock[kBlockSize] = {'F', 'F', 'C', 'D'};
}

namespace {

constexpr int kSliders = 8;
constexpr int kHeaderSize = 20;  // "ffcd" and four 32-bit lengths

// The filter found in the block, ready to run.
struct LoadedFilter {
    std::string description;
    std::unique_ptr<ExecutableMemory> code;
    ExprPrologueFn prologue = nullptr;
    ExprChannelFn channel[3] = {};
    int32_t sliders[kSliders] = {};
    int sliderLines = 0;  // "ParN=" lines from 1 on, in order: the values the host sends
};

uint32_t ReadU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

std::string_view Field(std::string_view text, std::string_view key) {
    size_t at = text.find(key);
    if (at == std::string_view::npos) return {};
    text.remove_prefix(at + key.size());
    return text.substr(0, text.find('\r'));
}

// "S,name,0,255,value": the value after the last comma.
int32_t SliderDefault(std::string_view line) {
    size_t comma = line.rfind(',');
    if (comma == std::string_view::npos) return 0;
    int32_t value = 0;
    bool negative = false;
    size_t i = comma + 1;
    if (i < line.size() && line[i] == '-') negative = true, ++i;
    for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) value = std::min(value * 10 + (line[i] - '0'), 1 << 20);
    return std::clamp(negative ? -value : value, 0, 255);
}

// Reads the block; null when it holds no filter (the bare template) or its
// lengths do not fit the block.
std::unique_ptr<LoadedFilter> LoadBlock() {
    const uint8_t* block = ComponentBlock;
    asm("" : "+r"(block));  // read what the file holds, not what the source says
    if (std::memcmp(block, "ffcd", 4) != 0) return nullptr;
    size_t used = kHeaderSize;
    uint32_t lengths[4];
    for (int n = 0; n < 4; ++n) {
        lengths[n] = ReadU32(block + 4 + 4 * n);
        if (lengths[n] == 0 || lengths[n] > kBlockSize - used) return nullptr;
        used += lengths[n];
    }
    std::vector<uint8_t> parts[4];
    const uint8_t* at = block + kHeaderSize;
    for (int n = 0; n < 4; ++n) {
        parts[n].assign(at, at + lengths[n]);
        at += lengths[n];
    }
    auto filter = std::make_unique<LoadedFilter>();
    const char* text = reinterpret_cast<const char*>(at);
    filter->description.assign(text, strnlen(text, kBlockSize - used));
    try {
        filter->code = std::make_unique<ExecutableMemory>(
            std::vector<const std::vector<uint8_t>*>{&parts[0], &parts[1], &parts[2], &parts[3]});
    } catch (...) {
        return nullptr;
    }
    filter->prologue = reinterpret_cast<ExprPrologueFn>(const_cast<void*>(filter->code->Part(0)));
    for (int c = 0; c < 3; ++c)
        filter->channel[c] = reinterpret_cast<ExprChannelFn>(const_cast<void*>(filter->code->Part(c + 1)));
    // The maker writes a line per named slider with that slider's number; the
    // host reads lines from the first until one is missing.
    for (int n = 0; n < kSliders; ++n) {
        std::string key = "Par" + std::to_string(n + 1) + "=";
        std::string_view line = Field(filter->description, key);
        if (line.size() < 3) break;
        filter->sliders[n] = SliderDefault(line);
        filter->sliderLines = n + 1;
    }
    return filter;
}

LoadedFilter* Filter() {
    static std::unique_ptr<LoadedFilter> filter = LoadBlock();
    return filter.get();
}

int32_t Channel(int32_t value) { return std::clamp(value, 0, 255); }

void Process(LoadedFilter& filter, const CompHost& host) {
    if (!host.source || !host.dest || host.width <= 0 || host.height <= 0) return;
    const int left = std::max(host.left, 0), top = std::max(host.top, 0);
    const int right = std::min(host.right, host.width - 1), bottom = std::min(host.bottom, host.height - 1);
    if (left > right || top > bottom) return;
    static FilterContext context;  // large: its tables are made once
    context.BeginRun(host.source, host.width, host.width, host.height, filter.sliders);
    HWND window = static_cast<HWND>(host.mainWindow);
    const bool progress = host.progress && window;
    if (progress) SendMessageW(window, QXCM_PROGRESS_MAX, WPARAM((bottom - top) & 0xFFFF), 0);
    for (int y = top; y <= bottom; ++y) {
        context.y = y;
        const size_t row = size_t(y) * size_t(host.width);
        for (int x = left; x <= right; ++x) {
            const uint32_t* pixel = host.source + row + size_t(x);
            if (host.selectionOnly && !(*pixel & 0x4000000u)) continue;
            context.x = x;
            filter.prologue(pixel, &context);
            uint32_t colour = uint32_t(Channel(filter.channel[0](&context))) << 16 |
                              uint32_t(Channel(filter.channel[1](&context))) << 8 |
                              uint32_t(Channel(filter.channel[2](&context)));
            uint32_t& out = host.dest[row + size_t(x)];
            out = (out & 0xFF000000u) | colour;
        }
        if (progress && SendMessageW(window, QXCM_PROGRESS, WPARAM((y - top) & 0xFFFF), 0) == 1) break;
    }
}

}  // namespace

extern "C" __declspec(dllexport) const char* QXCGETDESC(void) {
    LoadedFilter* filter = Filter();
    return filter ? filter->description.c_str() : "";
}

extern "C" __declspec(dllexport) void QXCPROCESS(void* data, int32_t code) {
    LoadedFilter* filter = Filter();
    if (!filter || !data) return;
    if (code == QXC_PARAMS) {
        const auto* values = static_cast<const uint8_t*>(data);
        for (int n = 0; n < filter->sliderLines; ++n) {
            int32_t value;
            std::memcpy(&value, values + 4 * n, 4);
            filter->sliders[n] = std::clamp(value, 0, 255);
        }
    } else if (code == QXC_PROCESS) {
        Process(*filter, *static_cast<const CompHost*>(data));
    }
}
