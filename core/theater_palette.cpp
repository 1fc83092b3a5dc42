#include "core/theater_palette.h"

#include <algorithm>
#include <new>
#include <stdexcept>
#include <vector>

#include "core/file_system.h"
#include "os/read_only_file.h"

namespace kestrel {

bool ReadTheaterPalette(const std::string& path, std::span<uint8_t, kTheaterPaletteBytes> palette,
                        const RunContext& run) {
    run.Report(ReportRole::kHeading, "*Reading Palette from theater.map...\n");
    const bool read = ReadFileRange(path, kTheaterPaletteOffset, palette);
    // A partial read would leave some entries from the file and others not.
    if (!read) std::fill(palette.begin(), palette.end(), uint8_t{0});
    run.Report(ReportRole::kDone, "*Done\n");
    return read;
}

int WriteTheaterPalette(const std::string& path, std::span<const uint8_t, kTheaterPaletteBytes> palette,
                        const RunContext& run) {
    run.Report(ReportRole::kHeading, "Writing palette to theater.map...\n");
    const int64_t size = GetFileSize(path);
    if (size < kTheaterMapMinimumSize) {
        run.ReportProblem(Problem{.kind = ProblemKind::kMapNotValid, .file = path});
        return kOneProblem;
    }

    std::vector<uint8_t> map;
    int error = 0;
    try {
        map.resize(static_cast<size_t>(size));
    } catch (const std::bad_alloc&) {
        error = kFileNoMemory;
    } catch (const std::length_error&) {
        error = kFileNoMemory;
    }
    bool ok = error == 0 && ReadFileRange(path, 0, map);
    if (ok) {
        std::copy(palette.begin(), palette.end(), map.begin() + kTheaterPaletteOffset);
        ReplacingFileWriter writer;
        ok = writer.Open(path, run) && writer.Write(map) && writer.Commit();
        if (!ok) error = writer.Error();
    }
    if (!ok) {
        // The old file stays as it was.
        run.ReportProblem(Problem{.kind = ProblemKind::kCannotWrite, .file = path, .reason = error});
        return kOneProblem;
    }
    run.Report(ReportRole::kDone, "Done\n");
    return 0;
}

}  // namespace kestrel
