#include "core/level_pass.h"

#include <algorithm>
#include <memory>
#include <new>
#include <utility>

#include "core/error_amounts.h"
#include "core/level_saves.h"
#include "core/offset_import_export.h"
#include "core/theater_files.h"

namespace kestrel {

Done LevelHooks::BeforeEdits(TheaterLClass& level, const RunContext& run) {
    (void)level;
    (void)run;
    return Success();
}

Done LevelHooks::AfterEdits(TheaterLClass& level, const RunContext& run) {
    (void)level;
    (void)run;
    return Success();
}

namespace {

// Hands every report on to the run's reporter and keeps the last file that
// could not be written, so that a pass stopped by a failed save names the
// problem that save reported.  Called on the calling thread only (the saves'
// reports reach it when they are shown).
class WatchingReporter : public Reporter {
public:
    explicit WatchingReporter(Reporter* shown) : shown_(shown) {}

    void Progress(int percent) override {
        if (shown_ != nullptr) shown_->Progress(percent);
    }
    void Message(ReportRole role, const std::string& text) override {
        if (shown_ != nullptr) shown_->Message(role, text);
    }
    void OnProblem(const Problem& problem) override {
        if (problem.kind == ProblemKind::kCannotWrite) lastWriteFailure_ = problem;
        if (shown_ != nullptr) shown_->OnProblem(problem);
    }
    void OnEvent(const RunEvent& event) override {
        if (shown_ != nullptr) shown_->OnEvent(event);
    }

    const std::optional<Problem>& LastWriteFailure() const { return lastWriteFailure_; }

private:
    Reporter* const shown_;
    std::optional<Problem> lastWriteFailure_;
};

RunContext ReportingThrough(const RunContext& run, Reporter* reporter) {
    RunContext through = run;
    through.reporter = reporter;
    return through;
}

// The pixels a level reads from the palette-offset image.
struct LevelImage {
    std::span<const uint8_t> pixels;
    int32_t width = 0;
};

// The palette-offset image as the levels read it, by the request's fit
// rule, cropped once when the levels read only its first part.
class PaletteSource {
public:
    explicit PaletteSource(const PaletteInput& input) : input_(input) {}

    bool Fits(int lod, int32_t levelWidth) const {
        if (input_.fit == PaletteFit::kScaledWidth) return SourceFitsLevel(input_.width, lod, levelWidth);
        return input_.width > 0 && (input_.width >> lod) * 4 == levelWidth;
    }

    // Fails only when the cropped copy cannot be allocated.
    Result<LevelImage> Pixels(int lod) {
        const int32_t side = input_.cropToWidth;
        if (side <= 0 || side >= input_.width) return LevelImage{input_.pixels, input_.width};
        if (cropped_.empty()) {
            const size_t n = static_cast<size_t>(side);
            try {
                cropped_.resize(n * n);
            } catch (const std::bad_alloc&) {
                return Problem{.kind = ProblemKind::kNoMemory, .lod = lod, .amount = kAllocateNoMemory, .endsRun = true};
            }
            for (size_t row = 0; row < n; ++row) {
                const auto from = input_.pixels.subspan(row * static_cast<size_t>(input_.width), n);
                std::copy(from.begin(), from.end(), cropped_.begin() + static_cast<ptrdiff_t>(row * n));
            }
        }
        return LevelImage{cropped_, side};
    }

private:
    const PaletteInput& input_;
    std::vector<uint8_t> cropped_;
};

// The request's far-tile levels must come in ascending order: each builds
// on the one before.
bool FarTileOrderHolds(const LevelPassRequest& request) {
    if (request.farTiles == nullptr) return true;
    int last = -1;
    for (const int lod : request.levels) {
        if (lod < kFirstFarTileLevel) continue;
        if (lod <= last) return false;
        last = lod;
    }
    return true;
}

class LevelPass {
public:
    LevelPass(const LevelPassRequest& request, const RunContext& run)
        : request_(request),
          watcher_(run.reporter),
          saves_(ReportingThrough(run, &watcher_),
                 request.overlapSaves && request.onSaveFailure == SaveFailure::kCountAndGoOn),
          run_(saves_.Run()) {
        if (request.palette) palette_.emplace(*request.palette);
    }

    LevelPassEnd Run() {
        for (const int lod : request_.levels) {
            if (Done done = WorkLevel(lod); !done.Ok()) {
                end_.stoppedBy = done.Failure();
                return end_;
            }
        }
        Settle();
        return end_;
    }

private:
    // One level in the fixed order; a problem when the pass stops there (the
    // saves are then settled, and the problem reported after them).
    Done WorkLevel(int lod) {
        auto owner = std::make_unique<TheaterLClass>();
        TheaterLClass& level = *owner;
        level.lod = lod;
        level.lFilePath = LevelFilePath(request_.terrainFolder, lod);
        level.oFilePath = OffsetFilePath(request_.terrainFolder, lod);

        run_.ReportEvent({.kind = RunEvent::Kind::kLevelStarted, .lod = lod});
        if (request_.start == LevelStart::kLoad) {
            std::string damage;
            if (const int code = Load(level, damage); code == kLoadDamaged) {
                // Never worked on, so never saved: its files stay as they are.
                run_.ReportProblem(
                    {.kind = ProblemKind::kLevelDamaged, .file = level.lFilePath, .detail = damage, .lod = lod});
                return Success();
            } else if (code != 0) {
                return StopHere({.kind = ProblemKind::kNoMemory, .lod = lod, .amount = code, .endsRun = true});
            }
        } else if (const int code = Allocate(level, (request_.tileGridWidth >> lod) * 4); code != 0) {
            return StopHere({.kind = ProblemKind::kNoMemory, .lod = lod, .amount = code, .endsRun = true});
        }
        run_.ReportEvent({.kind = RunEvent::Kind::kLevelReady, .lod = lod, .width = level.mapWidth});

        if (request_.hooks != nullptr) {
            if (Done done = request_.hooks->BeforeEdits(level, run_); !done.Ok()) return Stopped(done.Failure());
        }
        if (request_.elevation) ApplyElevation(level);
        if (request_.mea && lod == 0) end_.meaResult = GenerateMeaFile(level, request_.mea->border, request_.mea->path, run_);
        if (request_.normalsMaximumPhi) {
            run_.ReportEvent({.kind = RunEvent::Kind::kCalculatingNormals, .lod = lod});
            level.ComputeNormals(*request_.normalsMaximumPhi, run_);
        }
        bool tookPalette = false;
        if (palette_) {
            Result<bool> imported = ImportPalette(level);
            if (!imported.Ok()) return StopHere(imported.Failure());
            tookPalette = imported.Value();
        }
        if (request_.hooks != nullptr) {
            if (Done done = request_.hooks->AfterEdits(level, run_); !done.Ok()) return Stopped(done.Failure());
        }
        if (lod < kFirstFarTileLevel) {
            if (request_.tiles) {
                run_.ReportEvent({.kind = RunEvent::Kind::kImportingTiles, .lod = lod});
                level.ImportTileOffsets(request_.tiles->tiles, request_.tiles->width, run_);
            }
        } else if (request_.farTiles != nullptr) {
            run_.ReportEvent({.kind = RunEvent::Kind::kMakingFarTiles, .lod = lod});
            if (Done done = request_.farTiles->FillFarTiles(level, run_); !done.Ok()) return Stopped(done.Failure());
        }

        if (request_.save == LevelSaveRule::kAlways || level.modified) {
            run_.ReportEvent({.kind = RunEvent::Kind::kSavingLevel, .lod = lod});
            const std::string lFilePath = level.lFilePath;
            saves_.Save(std::move(owner), tookPalette);
            if (request_.onSaveFailure == SaveFailure::kStopRun && Settle() != 0) {
                // The save has reported the file it could not write.
                return Problem(watcher_.LastWriteFailure().value_or(
                    Problem{.kind = ProblemKind::kCannotWrite, .file = lFilePath, .lod = lod}));
            }
        }
        end_.worked[static_cast<size_t>(lod)] = true;
        return Success();
    }

    // While saves run, a level that finds no memory is read again once they
    // have ended and given theirs back, as it would have been read after
    // them; what the failed read reported is dropped.
    int Load(TheaterLClass& level, std::string& damage) {
        if (!saves_.Running()) return level.Load(damage, run_);
        int code = 0;
        std::vector<DeferredRecord> reported;
        {
            DeferredReports kept;
            code = level.Load(damage, run_);
            reported = kept.Take();
        }
        if (code == 0 || code == kLoadDamaged) {
            ReplayRecords(reported);
            return code;
        }
        Settle();
        return level.Load(damage, run_);
    }

    int Allocate(TheaterLClass& level, int32_t width) {
        const int code = level.Allocate(width);
        if (code == 0 || !saves_.Running()) return code;
        Settle();
        return level.Allocate(width);
    }

    // The grid goes into the level it fits; any other is skipped for it.
    void ApplyElevation(TheaterLClass& level) {
        const ElevationInput& elevation = *request_.elevation;
        const int lod = level.lod;
        if (elevation.width <= 0 || (elevation.width >> lod) != level.mapWidth) {
            run_.ReportProblem({.kind = ProblemKind::kElevationDoesNotFit,
                                .lod = lod,
                                .size = elevation.width,
                                .expected = level.mapWidth});
            return;
        }
        run_.ReportEvent({.kind = RunEvent::Kind::kApplyingElevation, .lod = lod});
        level.ApplyElevation(elevation.grid, elevation.width, elevation.method, run_);
        level.modified = true;
    }

    // Whether the level took the image; a problem when the pass must stop.
    Result<bool> ImportPalette(TheaterLClass& level) {
        const int lod = level.lod;
        const Problem doesNotFit{.kind = ProblemKind::kImageDoesNotFit,
                                 .lod = lod,
                                 .size = request_.palette->width,
                                 .expected = level.mapWidth};
        if (!palette_->Fits(lod, level.mapWidth)) {
            run_.ReportProblem(doesNotFit);
            return false;
        }
        Result<LevelImage> image = palette_->Pixels(lod);
        if (!image.Ok()) return image.Failure();
        run_.ReportEvent({.kind = RunEvent::Kind::kImportingPalette, .lod = lod});
        if (const int code = level.ImportPaletteOffsets(image.Value().pixels, image.Value().width, run_); code != 0) {
            // Fewer pixels than the width says.
            Problem tooShort = doesNotFit;
            tooShort.amount = code;
            run_.ReportProblem(tooShort);
            return false;
        }
        return true;
    }

    // Waits for the saves and shows what they and this thread kept, in
    // order; returns how many failed.
    int32_t Settle() {
        const SavedLevels saved = saves_.Finish();
        const int32_t failed = saved.failed / kOneProblem;
        end_.savesFailed += failed;
        end_.levelsSavedWithPalette += saved.imageLevels;
        return failed;
    }

    // A stop the pass found itself: reported once the saves before it are.
    Problem StopHere(Problem problem) {
        Settle();
        run_.ReportProblem(problem);
        return problem;
    }

    // A stop a hook found and reported: it comes after the saves before it.
    Problem Stopped(Problem problem) {
        Settle();
        return problem;
    }

    const LevelPassRequest& request_;
    WatchingReporter watcher_;
    LevelSaves saves_;
    // The run for every step: its reports wait their turn while saves run.
    const RunContext& run_;
    std::optional<PaletteSource> palette_;
    LevelPassEnd end_;
};

}  // namespace

LevelPassEnd RunLevelPass(const LevelPassRequest& request, const RunContext& run) {
    for (const int lod : request.levels) {
        if (lod < 0 || lod >= kLevelCount) {
            Problem refused{.kind = ProblemKind::kRefused,
                            .detail = "*ERROR: There is no level L" + std::to_string(lod) + ".\n",
                            .lod = lod,
                            .endsRun = true};
            run.ReportProblem(refused);
            return {.stoppedBy = refused};
        }
    }
    if (!FarTileOrderHolds(request)) {
        Problem refused{.kind = ProblemKind::kRefused,
                        .detail = "*ERROR: Far tiles are made for levels 3, 4 and 5 in that order.\n",
                        .endsRun = true};
        run.ReportProblem(refused);
        return {.stoppedBy = refused};
    }
    LevelPass pass(request, run);
    return pass.Run();
}

}  // namespace kestrel
