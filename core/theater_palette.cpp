#include "core/theater_palette.h"

#include <algorithm>
#include <new>
#include <stdexcept>
#include <vector>

#include "core/report.h"
#include "core/file_system.h"
#include "formats/read_only_file.h"

namespace kestrel {

bool ReadTheaterPalette(const std::string& path, std::span<uint8_t, kTheaterPaletteBytes> palette) {
    Report(ReportRole::kHeading, "*Reading Palette from theater.map...\n");
    const bool read = ReadFileRange(path, kTheaterPaletteOffset, palette);
    // A partial read would leave some entries from the file and others not.
    if (!read) std::fill(palette.begin(), palette.end(), uint8_t{0});
    Report(ReportRole::kDone, "*Done\n");
    return read;
}

int WriteTheaterPalette(const std::string& path, std::span<const uint8_t, kTheaterPaletteBytes> palette) {
    Report(ReportRole::kHeading, "Writing palette to theater.map...\n");
    const int64_t size = GetFileSize(path);
    if (size < kTheaterMapMinimumSize) {
        Report(ReportRole::kError, "ERROR: Not valid \"theater.map\" file. Palette is not saved.\n");
        return kOneProblem;
    }

    std::vector<uint8_t> map;
    bool ok = true;
    try {
        map.resize(static_cast<size_t>(size));
    } catch (const std::bad_alloc&) {
        ok = false;
    } catch (const std::length_error&) {
        ok = false;
    }
    if (!ok) SetLastWriteError(kFileNoMemory);
    ok = ok && ReadFileRange(path, 0, map);
    if (ok) {
        std::copy(palette.begin(), palette.end(), map.begin() + kTheaterPaletteOffset);
        ReplacingFileWriter writer;
        ok = writer.Open(path) && writer.Write(map) && writer.Commit();
    }
    if (!ok) {
        // The old file stays as it was.
        ReportWriteFailure(path);
        return kOneProblem;
    }
    Report(ReportRole::kDone, "Done\n");
    return 0;
}

}  // namespace kestrel
