// A whole-picture inverting filter plug-in (the test probe, in strips of 64
// rows) on a 4000 x 3000 picture through RunFilterPlugIn, beside a plain loop
// that inverts the same pixels: the ratio is the host's overhead (buffers
// built, written back, selectors called). Run under Wine by bench/run; the
// probe module is built into bin/adobe_filters.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "adobe_run.h"
#include "bench_table.h"

namespace {
constexpr int kWidth = 4000, kHeight = 3000;
}  // namespace

int main() {
    Buffer source, dest;
    if (!source.Alloc({kWidth, kHeight}) || !dest.Alloc({kWidth, kHeight})) {
        std::printf("no memory for the picture\n");
        return 1;
    }
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) *source.At(x, y) = uint32_t(x * 7 + y * 13) & 0xFFFFFF;
    dest.Copy(source, {0, 0}, 0xFFFFFFFFu);

    wchar_t exe[MAX_PATH];
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    const std::filesystem::path folder = std::filesystem::path(exe).parent_path();
    const std::filesystem::path request = std::filesystem::temp_directory_path() / "qx_adobe_bench.txt";
    std::ofstream(request) << "tile 64\n";
    SetEnvironmentVariableA("QX_ADOBE_PROBE", request.string().c_str());
    const std::string reference = (folder / "adobe_filters" / "adobe_probe.8bf").string() + "#ProbeEntry";

    int result = 0;
    const Turns t = TakeTurns(
        [&] {
            result = RunFilterPlugIn(source, dest, reference, nullptr, nullptr, nullptr, 0xFFFFFF, 0, nullptr,
                                     Rect{0, 0, kWidth - 1, kHeight - 1}, 0);
        },
        [&] {
            for (int y = 0; y < kHeight; ++y) {
                const uint32_t* in = source.At(0, y);
                uint32_t* out = dest.At(0, y);
                for (int x = 0; x < kWidth; ++x) out[x] = in[x] ^ 0xFFFFFFu;
            }
        });
    std::filesystem::remove(request);
    if (result != 0) {
        std::printf("the filter run failed (%d)\n", result);
        return 1;
    }
    TableRow("filters", "filter plug-in inverting 4000 x 3000 in 64-row strips", "plain inverting loop", t);
    return 0;
}
