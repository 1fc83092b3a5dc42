#include "console/problem_text.h"

#include <cstdarg>

#include "console/console.h"
#include "core/text_format.h"
#include "core/tga_image.h"
#include "os/read_only_file.h"

namespace kestrel {
namespace {

ConsoleLine Line(int attribute, const char* format, ...) __attribute__((format(printf, 2, 3)));

ConsoleLine Line(int attribute, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = FormatV(format, args);
    va_end(args);
    return {attribute, std::move(text)};
}

}  // namespace

std::vector<ConsoleLine> ProblemText(const Problem& problem) {
    const char* file = problem.file.c_str();
    const int lod = problem.lod;
    switch (problem.kind) {
        case ProblemKind::kCannotWrite:
            if (problem.reason == 0) return {Line(kAttrWarning, "*Could not write to \"%s\"\n", file)};
            return {Line(kAttrWarning, "*Could not write to \"%s\": %s\n", file, FileErrorText(problem.reason).c_str())};
        case ProblemKind::kNoMemory:
            return {Line(kAttrError, "*ERROR: Failed to allocate memory.\nClose all open programs and try again.\n")};
        case ProblemKind::kLevelDamaged:
            return {Line(kAttrError, "*ERROR: L%d cannot be used: %s.\n", lod, problem.detail.c_str()),
                    Line(kAttrWarning, "*Skipping L%d file; its files are left as they were.\n", lod)};
        case ProblemKind::kElevationDoesNotFit:
            // Met before the first level, the grid changes none of them.
            if (problem.endsRun) {
                return {Line(kAttrError,
                             "*ERROR: The elevation grid (MapWidth %d) does not fit L0 (MapWidth %d). No level is "
                             "changed.\n",
                             static_cast<int>(problem.size), static_cast<int>(problem.expected))};
            }
            return {Line(kAttrWarning, "Mapwidths of Elevation and L%d files do not match. Skipping L%d for elevation.\n",
                         lod, lod)};
        case ProblemKind::kImageDoesNotFit:
            return {Line(kAttrError, "*TARGA image dimensions don't match current LOD. Skipping L%d for TGA Import.\n",
                         lod)};
        case ProblemKind::kImageNotLoaded:
            return {Line(kAttrError, "%s", TgaLoadMessage(problem.reason))};
        case ProblemKind::kMapNotValid:
            return {Line(kAttrError, "ERROR: Not valid \"theater.map\" file. Palette is not saved.\n")};
        case ProblemKind::kCannotRead:
        case ProblemKind::kWrongSize:
        case ProblemKind::kFolderBusy:
        case ProblemKind::kFolderUnusable:
        case ProblemKind::kJournalRefused:
        case ProblemKind::kRecoveryUnfinished:
        case ProblemKind::kCommitFailed:
        case ProblemKind::kRefused:
            break;
    }
    if (problem.detail.empty()) return {};
    return {ConsoleLine{kAttrError, problem.detail}};
}

}  // namespace kestrel
