#include "core/run_context.h"

#include <cstdarg>
#include <string>
#include <vector>

#include "core/text_format.h"
#include "core/worker_pool.h"

namespace kestrel {

size_t RunContext::Workers() const { return workers == nullptr ? 1 : workers->Workers(); }

void RunContext::Progress(int percent) const {
    if (reporter != nullptr) reporter->Progress(percent);
}

void RunContext::Report(ReportRole role, const char* format, ...) const {
    if (reporter == nullptr) return;
    va_list args;
    va_start(args, format);
    const std::string text = FormatV(format, args);
    va_end(args);
    reporter->Message(role, text);
}

void RunContext::ReportProblem(const Problem& problem) const {
    if (reporter != nullptr) reporter->OnProblem(problem);
}

void RunContext::ReportEvent(const RunEvent& event) const {
    if (reporter != nullptr) reporter->OnEvent(event);
}

RunContext RunContext::OnOneThread() const {
    RunContext one = *this;
    // Reporter, staging and flush setting stay shared with the original run.
    one.workers = nullptr;
    return one;
}

void RunRowBands(const RunContext& run, int32_t rows, const std::function<void(int32_t first, int32_t end)>& band,
                 const std::function<void(int32_t row)>& afterRow) {
    if (rows <= 0) return;
    if (run.workers == nullptr || run.workers->Workers() == 1) {
        // With a single worker all rows form one band, so afterRow runs only once the whole band
        // is finished.
        band(0, rows);
        for (int32_t row = 0; row < rows; ++row) afterRow(row);
        return;
    }
    WorkerPool& pool = *run.workers;
    // Several bands a worker, so that a slow band does not hold the others
    // up at the end.
    const std::vector<Band> bands = SplitIntoBands(static_cast<size_t>(rows), pool.Workers() * 8);
    pool.Run(
        bands.size(),
        [&](size_t k) { band(static_cast<int32_t>(bands[k].first), static_cast<int32_t>(bands[k].end)); },
        [&](size_t k) {
            for (size_t row = bands[k].first; row < bands[k].end; ++row) afterRow(static_cast<int32_t>(row));
        });
}

}  // namespace kestrel
