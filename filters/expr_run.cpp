#include "expr_run.h"

namespace {

ExprRunEnvironment* RunEnvironment = nullptr;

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

bool RunExpressionFilter(const Buffer& source, Buffer& destination, bool showProgress) {
    return RunExpressionFilter(FilterCompiler().Code(), SharedFilterContext(), FilterSliderValues, source,
                        destination, showProgress, RunEnvironment);
}

bool RunExpressionFilter(const ExprCode& code, FilterContext& context, const int32_t sliders[8],
                         const Buffer& source, Buffer& destination, bool showProgress,
                         ExprRunEnvironment* environment) {
    const int width = source.Width(), height = source.Height();
    if (source.Empty() || destination.Empty() || width <= 0 || height <= 0) return true;
    if (destination.Width() != width || destination.Height() != height)
        throw EFilterCode("filter source and destination differ in size");

    // Holding the sealed code keeps it alive through a recompile during the run.
    std::shared_ptr<const ExprExecutable> run = code.Executable();
    const uint32_t* first = source.At(source.bounds.left, source.bounds.top);
    context.BeginRun(first, source.stride, width, height, sliders);
    const bool selection = environment && environment->HasSelection();
    const bool progress = showProgress && environment;
    if (progress) environment->ProgressStart("Procin", height);

    const ExprSimdLevel level = run->vector ? ActiveExprSimdLevel() : ExprSimdLevel::Off;
    ExprRowJob job{nullptr, nullptr, &context, width, selection ? PixelTag::Selected : 0u};
    bool finished = true;
    for (int y = 0; y < height; ++y) {
        job.source = first + ptrdiff_t(y) * source.stride;
        job.destination = destination.At(destination.bounds.left, destination.bounds.top + y);
        context.y = y;
        if (level != ExprSimdLevel::Off)
            run->vector->Row(job, level);
        else
            run->row(&job);
        if (progress && !environment->ProgressStep(y)) {
            finished = y + 1 == height;
            break;
        }
    }
    if (progress) environment->ProgressEnd();
    return finished;
}
