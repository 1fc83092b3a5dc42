#include "landsmith/master_fartiles.h"

#include <cmath>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "console/console.h"
#include "core/file_system.h"
#include "formats/far_tile_file.h"
#include "core/progress.h"
#include "core/worker_pool.h"
#include "landsmith/error_numbers.h"
#include "landsmith/texture_bin.h"
#include "landsmith/tile_images.h"
#include "os/read_only_file.h"

namespace kestrel::landsmith {
namespace {

// Loads one texture as an entry of edge x edge pixels; false when it cannot
// be read (its message is printed).
bool LoadEntry(const std::string& path, int32_t edge, std::vector<uint8_t>& pixels, TextureWorkspace& workspace,
               const RunContext& run) {
    bool reshaped = false;
    if (LoadDdsSquare(path, edge, pixels, workspace, reshaped, run) == 0) return false;
    if (reshaped) {
        run.Report(ReportRole::kWarning,
                   "Warning: '%s' is not a square texture of at least %d x %d pixels; scaled to that size.\n",
                   path.c_str(), edge, edge);
    }
    return true;
}

// The message ends with the system's reason, taken from the writer.
int32_t OutputFailed(const char* what, const ReplacingFileWriter& writer, const std::string& path,
                     const RunContext& run) {
    if (writer.Error() == 0) {
        run.Report(ReportRole::kError, "*ERROR: Could not %s '%s'.\n", what, path.c_str());
    } else {
        run.Report(ReportRole::kError, "*ERROR: Could not %s '%s': %s.\n", what, path.c_str(),
                   FileErrorText(writer.Error()).c_str());
    }
    return kErrorOutputFile;
}

// What the load of texture.bin came to, as the build words it: 0, or the
// error code with its message printed.
int32_t LoadTextureBin(const std::string& path, TextureBinClass& textureBin, const RunContext& run) {
    const int loaded = textureBin.Load(ResolvePath(path));
    if (loaded == kTextureBinNotOpened) {
        run.Report(ReportRole::kError, "*ERROR: Failed to open '%s'.\n", path.c_str());
        return kErrorTextureBin;
    }
    if (loaded != kTextureBinOk) {
        run.Report(ReportRole::kError, "*ERROR: '%s' is not a valid texture.bin file: %s.\n", path.c_str(),
                   textureBin.Problem().c_str());
        return kErrorTextureBin;
    }
    return 0;
}

// One entry of both master files, loaded on a worker: its pixels and the
// messages its textures gave, kept to be printed in entry order.
struct MasterEntry {
    bool named = false;
    bool dayLoaded = false;
    bool nightLoaded = false;
    std::vector<uint8_t> day;
    std::vector<uint8_t> night;
    std::vector<DeferredRecord> dayMessages;
    std::vector<DeferredRecord> nightMessages;
};

void LoadMasterEntry(const TextureBinClass& textureBin, const std::string& ddsFolder, int32_t edge, size_t t,
                     MasterEntry& entry, TextureWorkspace& workspace, const RunContext& run) {
    const std::optional<std::string> base = textureBin.GetTileBaseName(static_cast<int32_t>(t));
    entry.named = base.has_value();
    if (!entry.named) return;
    {
        DeferredOutput kept;
        entry.dayLoaded = LoadEntry(ResolvePath(JoinPath(ddsFolder, *base + ".dds")), edge, entry.day, workspace, run);
        entry.dayMessages = kept.Take();
    }
    DeferredOutput kept;
    entry.nightLoaded = LoadEntry(ResolvePath(JoinPath(ddsFolder, *base + "N.dds")), edge, entry.night, workspace, run);
    entry.nightMessages = kept.Take();
}

// Decoding workspaces handed from worker to worker: fresh memory is dear,
// so each is made once and reused.
class WorkspaceShelf {
public:
    std::unique_ptr<TextureWorkspace> Take() {
        {
            const std::lock_guard lock(mutex_);
            if (!shelf_.empty()) {
                std::unique_ptr<TextureWorkspace> workspace = std::move(shelf_.back());
                shelf_.pop_back();
                return workspace;
            }
        }
        return std::make_unique<TextureWorkspace>();
    }
    void Give(std::unique_ptr<TextureWorkspace> workspace) {
        const std::lock_guard lock(mutex_);
        shelf_.push_back(std::move(workspace));
    }

private:
    std::mutex mutex_;
    std::vector<std::unique_ptr<TextureWorkspace>> shelf_;
};

}  // namespace

int32_t BuildMasterFartiles(const std::string& textureBinPath, const std::string& ddsFolder,
                            const std::string& dayPath, const std::string& nightPath, int32_t farTileSize,
                            const RunContext& run) {
    if (CheckFarTileEdge(farTileSize) == FarTileEdgeCheck::kNotPositiveMultipleOf4) {
        run.Report(ReportRole::kError, "*ERROR: The far-tile size %d is not a positive multiple of 4.\n", farTileSize);
        return kErrorFarTileSize;
    }
    TextureBinClass textureBin;
    if (const int32_t code = LoadTextureBin(textureBinPath, textureBin, run)) return code;

    const int32_t edge = farTileSize / 2;
    const size_t entryBytes = static_cast<size_t>(farTileSize) * static_cast<size_t>(farTileSize);
    std::vector<uint8_t> filler;
    try {
        filler.assign(entryBytes, 0);
    } catch (const std::bad_alloc&) {
        run.ReportProblem(Problem{.kind = ProblemKind::kNoMemory});
        return kErrorOutputFile;
    }

    ReplacingFileWriter day;
    ReplacingFileWriter night;
    if (!day.Open(dayPath, run)) return OutputFailed("create", day, dayPath, run);
    if (!night.Open(nightPath, run)) return OutputFailed("create", night, nightPath, run);

    // The textures are read, decoded and scaled on the workers, each entry
    // into a slot of its own with its messages kept; this thread writes the
    // entries and prints the messages and progress in entry order.
    const int64_t count = textureBin.TileNumberCount();
    const int64_t last = count - 1;
    std::vector<MasterEntry> entries;
    try {
        entries.resize(static_cast<size_t>(count > 0 ? count : 0));
    } catch (const std::bad_alloc&) {
        run.ReportProblem(Problem{.kind = ProblemKind::kNoMemory});
        return kErrorOutputFile;
    }
    WorkspaceShelf workspaces;
    const auto load = [&](size_t t) {
        std::unique_ptr<TextureWorkspace> workspace = workspaces.Take();
        LoadMasterEntry(textureBin, ddsFolder, edge, t, entries[t], *workspace, run);
        workspaces.Give(std::move(workspace));
    };
    int32_t failure = 0;
    const auto write = [&](size_t t) {
        if (failure != 0) return;
        MasterEntry& entry = entries[t];
        PrintRecords(entry.dayMessages);
        if (!day.Write(entry.dayLoaded ? std::span<const uint8_t>(entry.day) : std::span<const uint8_t>(filler))) {
            failure = OutputFailed("write", day, dayPath, run);
            return;
        }
        PrintRecords(entry.nightMessages);
        if (!night.Write(entry.nightLoaded ? std::span<const uint8_t>(entry.night) : std::span<const uint8_t>(filler))) {
            failure = OutputFailed("write", night, nightPath, run);
            return;
        }
        entry = MasterEntry{};
        run.Report(ReportRole::kProgress, "%3d%% (C: %3d/%3d)\r", ProgressPercent(static_cast<int64_t>(t), last),
                   static_cast<int>(t), static_cast<int>(last));
    };
    if (run.workers != nullptr) {
        run.workers->Run(entries.size(), load, write);
    } else {
        WorkerPool(1).Run(entries.size(), load, write);
    }
    if (failure != 0) return failure;
    run.Report(ReportRole::kDone, "Done\n");
    // Both complete before either replaces its old file.
    if (!day.Finish()) return OutputFailed("write", day, dayPath, run);
    if (!night.Finish()) return OutputFailed("write", night, nightPath, run);
    if (!day.Commit()) return OutputFailed("write", day, dayPath, run);
    if (!night.Commit()) return OutputFailed("write", night, nightPath, run);
    return 0;
}

}  // namespace kestrel::landsmith
