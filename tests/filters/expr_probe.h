#pragma once
// Compiles an expression and runs the real generated code for one pixel,
// returning the channel's raw 32-bit value (before clamping).
#include <cstdint>
#include <string>
#include <vector>

#include "expr_compiler.h"
#include "filter_context.h"

class ExprProbe {
public:
    ExprProbe(int width = 5, int height = 4) : width_(width), height_(height), image_(size_t(width) * height) {
        for (size_t n = 0; n < image_.size(); ++n)
            image_[n] = uint32_t(0x00102030u + n * 0x00050709u) & 0x00FFFFFFu;
    }

    std::vector<uint32_t>& Image() { return image_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    int32_t* Sliders() { return sliders_; }
    FilterContext& Context() { return context_; }

    // Compiles text into channel (others "0") and returns the compile result.
    ChannelCompile Compile(const std::string& text, int channel = 0) {
        ChannelCompile result;
        for (int n = 0; n < 3; ++n) {
            ChannelCompile c = compiler_.CompileChannel(n, n == channel ? text : "0");
            if (n == channel) result = c;
        }
        compiler_.BuildPrologue();
        return result;
    }

    // Runs the compiled channel at (x, y), after BeginRun; repeated calls go on
    // with the same context (rnd seed, put cells).
    int32_t RunAt(int x, int y, int channel = 0) {
        auto code = compiler_.Code().Executable();
        context_.x = x;
        context_.y = y;
        code->prologue(&image_[size_t(y) * width_ + x], &context_);
        return code->channel[channel](&context_);
    }
    void BeginRun() { context_.BeginRun(image_.data(), width_, width_, height_, sliders_); }

    // Compile, begin a run and evaluate at (x, y).
    int32_t Eval(const std::string& text, int x = 1, int y = 2, int channel = 0) {
        Compile(text, channel);
        BeginRun();
        return RunAt(x, y, channel);
    }

    ExprCompiler& Compiler() { return compiler_; }

private:
    int width_, height_;
    std::vector<uint32_t> image_;
    int32_t sliders_[8] = {0, 10, 20, 30, 40, 50, 60, 255};
    ExprCompiler compiler_;
    FilterContext context_;
};
