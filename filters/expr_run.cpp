#include "expr_run.h"

namespace {

ExprRunEnvironment* RunEnvironment = nullptr;

inline uint32_t ClampChannel(int32_t value) {
    return value < 0 ? 0u : value > 255 ? 255u : uint32_t(value);
}

}  // namespace

int32_t FilterSliderValues[8] = {};

ExprRunEnvironment* SetExprRunEnvironment(ExprRunEnvironment* environment) {
    ExprRunEnvironment* previous = RunEnvironment;
    RunEnvironment = environment;
    return previous;
}

ExprCompiler& FilterCompiler() {
    static ExprCompiler compiler;
    return compiler;
}

void RunExpressionFilter(const Buffer& source, Buffer& destination, bool showProgress) {
    RunExpressionFilter(FilterCompiler().Code(), SharedFilterContext(), FilterSliderValues, source,
                        destination, showProgress, RunEnvironment);
}

void RunExpressionFilter(const ExprCode& code, FilterContext& context, const int32_t sliders[8],
                         const Buffer& source, Buffer& destination, bool showProgress,
                         ExprRunEnvironment* environment) {
    const int width = source.Width(), height = source.Height();
    if (source.Empty() || destination.Empty() || width <= 0 || height <= 0) return;
    if (destination.Width() != width || destination.Height() != height)
        throw EFilterCode("filter source and destination differ in size");

    // Holding the sealed code keeps it alive through a recompile during the run.
    std::shared_ptr<const ExprExecutable> run = code.Executable();
    const uint32_t* first = source.At(source.bounds.left, source.bounds.top);
    context.BeginRun(first, source.stride, width, height, sliders);
    const bool selection = environment && environment->HasSelection();
    const bool progress = showProgress && environment;
    if (progress) environment->ProgressStart("Procin", height);

    for (int y = 0; y < height; ++y) {
        const uint32_t* in = first + ptrdiff_t(y) * source.stride;
        uint32_t* out = destination.At(destination.bounds.left, destination.bounds.top + y);
        context.y = y;
        for (int x = 0; x < width; ++x) {
            if (selection && !(in[x] & PixelTag::Selected)) continue;
            context.x = x;
            run->prologue(in + x, &context);
            uint32_t red = ClampChannel(run->channel[0](&context));
            uint32_t green = ClampChannel(run->channel[1](&context));
            uint32_t blue = ClampChannel(run->channel[2](&context));
            out[x] = (out[x] & PixelTag::TagMask) | red << 16 | green << 8 | blue;
        }
        if (progress && !environment->ProgressStep(y)) break;
    }
    if (progress) environment->ProgressEnd();
}
