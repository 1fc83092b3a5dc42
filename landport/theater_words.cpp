#include "landport/theater_words.h"

#include "core/theater_files.h"
#include "core/theater_palette.h"
#include "landport/exit_status.h"
#include "landport/export_files.h"

namespace kestrel::landport {
namespace {

std::string HasNoLevel(const OpenedTheater& theater, int lod) {
    return theater.location.terrainFolder + ": the theater has no level " + std::to_string(lod);
}

}  // namespace

std::optional<OpenedTheater> OpenTheaterFor(const std::string& path, const ConsoleOutput& console) {
    const Result<TheaterLocation> found = FindTheater(path);
    if (!found.Ok()) {
        console.Error(found.Failure().file + ": " + found.Failure().detail);
        return std::nullopt;
    }
    return OpenTheater(found.Value());
}

ExportStart StartExport(const std::string& theaterDir, const std::string& output, const std::string& existing,
                        bool overwrite, const ConsoleOutput& console) {
    if (const std::string refusal = ExistingOutputRefusal(output, existing, overwrite); !refusal.empty()) {
        console.Error(refusal);
        return {std::nullopt, kExitUsage};
    }
    ExportStart start{OpenTheaterFor(theaterDir, console), kExitDone};
    if (!start.theater) start.status = kExitTheaterRefused;
    return start;
}

std::string NoLevelText(const OpenedTheater& theater, int lod) {
    const std::string n = std::to_string(lod);
    const bool neither =
        lod >= 0 && lod < kLevelCount && theater.levels[static_cast<size_t>(lod)].files == LevelFiles::kNone;
    return HasNoLevel(theater, lod) +
           (neither ? " (no Theater.L" + n + ")" : " (no Theater.L" + n + " and Theater.O" + n + " of a level's size)");
}

std::string NoLevelWarning(const OpenedTheater& theater, int lod, const std::string& consequence) {
    return "warning: " + HasNoLevel(theater, lod) + ": " + consequence;
}

std::string NoPaletteText(const OpenedTheater& theater) {
    return TheaterMapPath(theater.location.terrainFolder) + ": holds no palette (missing, or shorter than " +
           std::to_string(kTheaterMapMinimumSize) + " bytes)";
}

std::string JournalWaitsWarning(const OpenedTheater& theater, const char* whatMayChange) {
    return "warning: " + theater.location.terrainFolder + ": an interrupted run's journal waits: " + whatMayChange +
           " may change when the next run of landtweak, landsmith or landport finishes or undoes it";
}

}  // namespace kestrel::landport
