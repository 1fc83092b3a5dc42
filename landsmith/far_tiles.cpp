#include "landsmith/far_tiles.h"

#include <cerrno>
#include <cmath>
#include <new>
#include <utility>

#include "core/progress.h"
#include "core/theater_files.h"
#include "core/worker_pool.h"
#include "landsmith/dxt1_encoder.h"
#include "landsmith/error_numbers.h"
#include "landsmith/far_tile_assembly.h"
#include "os/platform_files.h"
#include "os/read_only_file.h"

namespace kestrel::landsmith {
namespace {

// Far tiles encoded per call of the block compressor: setting the library up
// costs more than encoding one 32 x 32 tile.
constexpr size_t kBatchTiles = 256;

int32_t FileFailed(const RunContext& run, const char* what, const std::string& path) {
    run.Report(ReportRole::kError, "*ERROR: Could not %s '%s'.\n", what, path.c_str());
    return kErrorOutputFile;
}

// The same with the system's reason (an errno value or a kFile reason).
int32_t FileFailed(const RunContext& run, const char* what, const std::string& path, int error) {
    if (error == 0) return FileFailed(run, what, path);
    run.Report(ReportRole::kError, "*ERROR: Could not %s '%s': %s.\n", what, path.c_str(),
               FileErrorText(error).c_str());
    return kErrorOutputFile;
}

// A quadrant source, kept open for the whole level and read at the offset of
// each entry.  Only a regular file is opened, so a pipe in its place cannot
// block the build.
class QuadrantSource {
public:
    bool Open(const std::string& path) {
        path_ = path;
        return file_.Open(ResolvePath(path));
    }
    // Reads entry number (bytes.size() bytes at bytes.size() x number);
    // several threads may read at once.
    bool Read(int32_t number, std::span<uint8_t> bytes) const {
        if (!file_.IsOpen() || number < 0) return false;
        const uint64_t offset = static_cast<uint64_t>(bytes.size()) * static_cast<uint64_t>(number);
        int error = 0;
        return file_.ReadAt(offset, bytes, error);
    }
    void Close() { file_.Close(); }
    const std::string& Path() const { return path_; }

private:
    ReadOnlyFile file_;
    std::string path_;
};

// An intermediate file, written from empty and only appended to.  Error()
// keeps the reason of the first failure.
class AppendFile {
public:
    ~AppendFile() { Close(); }
    // The run's commit, if any, records it as a scratch file.
    bool Open(const std::string& path, const RunContext& run) {
        Close();
        path_ = path;
        error_ = 0;
        // Only a regular file is replaced: a pipe or a device put in its
        // place is refused, and the new file is created afresh, never
        // opened through whatever stands at its name.
        const std::string resolved = ResolvePath(path);
        const platform::PathInfo info = platform::Inspect(resolved);
        if (info.exists && !info.regular) {
            error_ = info.folder ? EISDIR : kFileNotRegular;
            return false;
        }
        if (info.exists) {
            if (const int removed = platform::RemoveFile(resolved); removed != 0 && removed != ENOENT) {
                error_ = removed;
                return false;
            }
        }
        // The run's journal names it before it exists, so that the next
        // run removes it should this one be stopped.
        if (run.staging != nullptr && !run.staging->RecordScratchFile(resolved)) {
            error_ = run.staging->Error();
            return false;
        }
        if (!file_.Create(resolved, platform::DefaultFilePermissions())) {
            error_ = file_.Error();
            return false;
        }
        buffer_.clear();
        return true;
    }
    bool Write(std::span<const uint8_t> bytes) {
        if (!file_.IsOpen() || error_ != 0) return false;
        buffer_.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return buffer_.size() < kBufferBytes || Flush();
    }
    // False when a write failed or the data could not be flushed.
    bool Close() {
        if (!file_.IsOpen()) return error_ == 0;
        Flush();
        if (!file_.Close() && error_ == 0) error_ = file_.Error();
        return error_ == 0;
    }
    bool IsOpen() const { return file_.IsOpen(); }
    const std::string& Path() const { return path_; }
    int Error() const { return error_; }

private:
    static constexpr size_t kBufferBytes = 1 << 20;

    bool Flush() {
        if (error_ == 0 && !buffer_.empty() && !file_.Write(buffer_.data(), buffer_.size())) error_ = file_.Error();
        buffer_.clear();
        return error_ == 0;
    }

    platform::NewFile file_;
    std::string buffer_;
    std::string path_;
    int error_ = 0;
};

}  // namespace

struct FarTileBuilder::Side {
    std::string masterPath;
    QuadrantSource source;
    ReplacingFileWriter output;
    AppendFile intermediate;
    std::vector<uint8_t> pixels[2];  // assembled tiles: the pending batch, and the one on the workers
    std::vector<uint8_t> blocks;
};

void DeleteIntermediateFiles(const std::string& theaterFolder) {
    for (const auto& [level, night] : {std::pair{3, true}, std::pair{4, true}, std::pair{3, false}, std::pair{4, false}}) {
        platform::RemoveFile(ResolvePath(FarTileScratchPath(theaterFolder, level, night)));
    }
}

int FarTileProgressPercent(int32_t row, int32_t width) { return ProgressPercent(row, width - 1); }

FarTileBuilder::FarTileBuilder(FarTileSettings settings, const RunContext& run)
    : settings_(std::move(settings)), run_(run), workers_(run.workers != nullptr ? *run.workers : thisThread_) {}

FarTileBuilder::~FarTileBuilder() {
    // A run that stops early may leave a batch on the workers; they must be
    // done with its buffers before those go.
    if (inFlight_) workers_.Finish();
}

FarTileBuilder::Side& FarTileBuilder::SideFor(bool night) { return night ? *night_ : *day_; }

int32_t FarTileBuilder::Begin() {
    edge_ = settings_.farTileSize;
    if (CheckFarTileEdge(edge_) != FarTileEdgeCheck::kFits) {
        run_.Report(ReportRole::kError, "*ERROR: The far-tile size %d is not a positive multiple of 4.\n", edge_);
        return kErrorFarTileSize;
    }
    entryBytes_ = static_cast<size_t>(edge_) * static_cast<size_t>(edge_);
    tileBytes_ = entryBytes_ * 4;
    try {
        day_ = std::make_unique<Side>();
        night_ = std::make_unique<Side>();
        day_->masterPath = settings_.dayMasterFile;
        night_->masterPath = settings_.nightMasterFile;
        for (Side* side : {day_.get(), night_.get()}) {
            for (std::vector<uint8_t>& buffer : side->pixels) buffer.resize(kBatchTiles * tileBytes_);
        }
        batchKeys_.reserve(kBatchTiles);
    } catch (const std::bad_alloc&) {
        run_.ReportProblem(Problem{.kind = ProblemKind::kNoMemory});
        return kAllocateNoMemory;
    }
    header_ = FarTileFileHeader(edge_);
    DeleteIntermediateFiles(settings_.terrainFolder);
    // Without a test folder the test tiles are left out.
    if (settings_.writeTestTiles) testTiles_.Open(settings_.terrainFolder, run_);
    for (const bool night : {false, true}) {
        const std::string path = FarTileFilePath(settings_.terrainFolder, night);
        Side& side = SideFor(night);
        if (!side.output.Open(path, run_)) return FileFailed(run_, "create", path, side.output.Error());
        if (!side.output.Write(header_)) return FileFailed(run_, "write", path, side.output.Error());
    }
    table_.Clear();
    base_ = 0;
    levelThreeCount_ = 0;
    nextLevel_ = kFirstFarTileLevel;
    return 0;
}

int32_t FarTileBuilder::OpenLevel(int level) {
    for (const bool night : {false, true}) {
        Side& side = SideFor(night);
        const std::string source =
            level == kFirstFarTileLevel ? side.masterPath : FarTileScratchPath(settings_.terrainFolder, level - 1, night);
        if (!side.source.Open(source)) return FileFailed(run_, "open", source);
        if (level < kLastFarTileLevel) {
            const std::string path = FarTileScratchPath(settings_.terrainFolder, level, night);
            if (!side.intermediate.Open(path, run_)) return FileFailed(run_, "create", path, side.intermediate.Error());
        }
    }
    return 0;
}

int32_t FarTileBuilder::CloseLevel(int /*level*/) {
    for (const bool night : {false, true}) {
        Side& side = SideFor(night);
        side.source.Close();
        const std::string path = side.intermediate.Path();
        const bool wasOpen = side.intermediate.IsOpen();
        if (!side.intermediate.Close() && wasOpen) return FileFailed(run_, "write", path, side.intermediate.Error());
    }
    return 0;
}

int32_t FarTileBuilder::FindOrAddFarTile(const FarTileKey& key, FarTileTable& table, int32_t base, int level,
                                         int32_t& number) {
    if (const int32_t found = table.Find(key); found >= 0) {
        number = base + found;
        return 0;
    }
    // The tile itself is made on the workers when the batch is flushed.
    const int32_t local = table.Add(key);
    batchKeys_.push_back(key);
    if (batchKeys_.size() == kBatchTiles) {
        if (const int32_t error = FlushBatch(level)) return error;
    }
    number = base + local;
    return 0;
}

// One piece of a batch: a band of tiles of one time of day, encoded and
// (below level 5) halved into buffers of its own.
struct FarTileBuilder::Batch {
    struct Piece {
        bool night = false;
        Band tiles{};
        std::vector<uint8_t> blocks;
        std::vector<uint8_t> halved;  // the band's halved tiles, one after another
        int32_t unreadEntry = -1;     // the first quadrant entry that could not be read
        bool encoded = false;
        bool halvedAll = true;
    };
    int level = 0;
    size_t buffer = 0;
    std::vector<FarTileKey> keys;
    std::vector<Piece> pieces;
};

int32_t FarTileBuilder::FlushBatch(int level) {
    // The batch before this one goes out first, so that the files keep the
    // order of the tiles.
    if (const int32_t error = FinishBatchInFlight()) return error;
    const size_t count = batchKeys_.size();
    if (count == 0) return 0;
    auto batch = std::make_unique<Batch>();
    batch->level = level;
    batch->buffer = fill_;
    batch->keys.swap(batchKeys_);
    batchKeys_.reserve(kBatchTiles);
    for (const bool night : {false, true}) {
        for (const Band& band : SplitIntoBands(count, workers_.Workers() * 2)) {
            batch->pieces.push_back(Batch::Piece{night, band, {}, {}, -1, false, true});
        }
    }
    const bool halve = level < kLastFarTileLevel;
    const size_t halfBytes = tileBytes_ / 4;
    Batch* const started = batch.get();
    const auto work = [this, started, halve, halfBytes](size_t k) {
        Batch::Piece& piece = started->pieces[k];
        Side& side = piece.night ? *night_ : *day_;
        const size_t tiles = piece.tiles.end - piece.tiles.first;
        const std::span<uint8_t> pixels(side.pixels[started->buffer].data() + piece.tiles.first * tileBytes_,
                                        tiles * tileBytes_);
        // Each tile from its four quadrants in the finer level's images.
        std::vector<uint8_t> quadrants;
        try {
            quadrants.resize(4 * entryBytes_);
        } catch (const std::bad_alloc&) {
            piece.halvedAll = false;
            return;
        }
        for (size_t i = 0; i < tiles; ++i) {
            const FarTileKey& key = started->keys[piece.tiles.first + i];
            const int32_t numbers[4] = {key.t0, key.t1, key.t2, key.t3};
            std::span<uint8_t> quadrant[4];
            for (size_t q = 0; q < 4; ++q) {
                quadrant[q] = std::span<uint8_t>(quadrants).subspan(q * entryBytes_, entryBytes_);
                if (!side.source.Read(numbers[q], quadrant[q])) {
                    piece.unreadEntry = numbers[q];
                    return;
                }
            }
            AssembleFarTile(quadrant[0], quadrant[1], quadrant[2], quadrant[3], edge_,
                            pixels.subspan(i * tileBytes_, tileBytes_));
        }
        // Each band has compressor objects of its own (made inside the call).
        piece.encoded = EncodeDxt1Tiles(piece.blocks, edge_, static_cast<int32_t>(tiles), pixels) != 0;
        if (!halve) return;
        try {
            piece.halved.resize(tiles * halfBytes);
            ResampleWorkspace workspace;
            std::vector<uint8_t> halved;
            for (size_t i = 0; i < tiles && piece.halvedAll; ++i) {
                piece.halvedAll = ResampleLinearLight(pixels.subspan(i * tileBytes_, tileBytes_), edge_, edge_,
                                                      edge_ / 2, edge_ / 2, halved, workspace) &&
                                  halved.size() == halfBytes;
                if (piece.halvedAll) {
                    std::copy(halved.begin(), halved.end(),
                              piece.halved.begin() + static_cast<ptrdiff_t>(i * halfBytes));
                }
            }
        } catch (const std::bad_alloc&) {
            piece.halvedAll = false;
        }
    };
    inFlight_ = std::move(batch);
    // The workers encode this batch while the next one is filled in the
    // other buffers.
    fill_ = 1 - fill_;
    workers_.Start(inFlight_->pieces.size(), work);
    return 0;
}

int32_t FarTileBuilder::FinishBatchInFlight() {
    if (!inFlight_) return 0;
    const std::unique_ptr<Batch> batch = std::move(inFlight_);
    const int level = batch->level;
    const bool halve = level < kLastFarTileLevel;
    int32_t failure = 0;
    const size_t blockBytes = tileBytes_ / 8;  // E x E / 2
    const auto done = [&](size_t k) {
        Batch::Piece& piece = batch->pieces[k];
        if (failure != 0) return;
        Side& side = piece.night ? *night_ : *day_;
        if (piece.unreadEntry >= 0) {
            run_.Report(ReportRole::kError, "*ERROR: Could not read entry %d of '%s'.\n", piece.unreadEntry,
                        side.source.Path().c_str());
            failure = kErrorOutputFile;
            return;
        }
        if (!piece.encoded) {
            run_.Report(ReportRole::kError, "*ERROR: Could not encode the far tiles of level %d.\n", level);
            failure = kErrorOutputFile;
            return;
        }
        if (!side.output.Write(piece.blocks)) {
            failure = FileFailed(run_, "write", side.output.Target(), side.output.Error());
            return;
        }
        if (testTiles_.IsOpen()) {
            for (size_t i = piece.tiles.first; i < piece.tiles.end; ++i) {
                const size_t at = (i - piece.tiles.first) * blockBytes;
                testTiles_.Write(TestTileName(level, batch->keys[i], piece.night), header_,
                                 std::span<const uint8_t>(piece.blocks).subspan(at, blockBytes));
            }
        }
        if (halve) {
            if (!piece.halvedAll) {
                run_.Report(ReportRole::kError, "*ERROR: Could not halve a far tile of level %d.\n", level);
                failure = kErrorOutputFile;
                return;
            }
            if (!side.intermediate.Write(piece.halved)) {
                failure = FileFailed(run_, "write", side.intermediate.Path(), side.intermediate.Error());
                return;
            }
        }
        std::vector<uint8_t>().swap(piece.blocks);
        std::vector<uint8_t>().swap(piece.halved);
    };
    workers_.Finish(done);
    return failure;
}

int32_t FarTileBuilder::RunPass(TheaterLClass& level, std::span<const int32_t> tileOffsetGrid, int32_t gridWidth) {
    // Whichever way the pass ends, nothing of it stays on the workers.
    struct FinishOnExit {
        FarTileBuilder& builder;
        ~FinishOnExit() {
            if (builder.inFlight_) {
                builder.workers_.Finish();
                builder.inFlight_.reset();
            }
        }
    } finishOnExit{*this};
    const int lod = level.lod;
    const int32_t n = level.mapWidth;
    if (!day_ || lod != nextLevel_ || n <= 0) {
        run_.Report(ReportRole::kError, "*ERROR: The far tiles of L%d cannot be made out of order.\n", lod);
        return kErrorOutputFile;
    }
    const bool fromGrid = lod == kFirstFarTileLevel;
    const std::span<const int32_t> source = fromGrid ? tileOffsetGrid : std::span<const int32_t>(previousMap_);
    const int32_t sourceWidth = fromGrid ? gridWidth : previousMapWidth_;
    const size_t sourceCount = static_cast<size_t>(2 * n) * static_cast<size_t>(2 * n);
    if (sourceWidth != 2 * n || source.size() < sourceCount || level.tileOffsets.size() < level.PostCount()) {
        run_.Report(ReportRole::kError, "*ERROR: The source of the L%d far tiles is %d posts wide, not %d.\n", lod,
                    sourceWidth, 2 * n);
        return kErrorOutputFile;
    }
    // The level-4 map holds global numbers; level 5 reads level-local ones.
    const int32_t subtract = lod == kLastFarTileLevel ? levelThreeCount_ : 0;

    if (const int32_t error = OpenLevel(lod)) return error;
    try {
        int32_t shownRow = -1;
        int32_t shownCount = -1;
        for (int32_t r = 0; r < n; ++r) {
            for (int32_t c = 0; c < n; ++c) {
                const FarTileKey key = FarTileKeyAt(source, sourceWidth, c, r, subtract);
                int32_t number = 0;
                if (const int32_t error = FindOrAddFarTile(key, table_, base_, lod, number)) return error;
                level.tileOffsets[level.PostIndex(r, c)] = number;
                // Repeating an unchanged line would redraw the same text.
                const int32_t count = FarTileCount();
                if (r != shownRow || count != shownCount) {
                    run_.Report(ReportRole::kProgress, "%3d%% (R: %3d/%3d) - (FT: %8d)\r", FarTileProgressPercent(r, n),
                                r, n - 1, count);
                    shownRow = r;
                    shownCount = count;
                }
            }
        }
        if (const int32_t error = FlushBatch(lod)) return error;
        if (const int32_t error = FinishBatchInFlight()) return error;
        if (const int32_t error = CloseLevel(lod)) return error;
        run_.Report(ReportRole::kDone, "Done\n");

        if (lod == kFirstFarTileLevel) levelThreeCount_ = table_.Size();
        base_ += table_.Size();
        table_.Clear();
        if (lod < kLastFarTileLevel) {
            previousMap_.assign(level.tileOffsets.begin(), level.tileOffsets.begin() + static_cast<ptrdiff_t>(level.PostCount()));
            previousMapWidth_ = n;
        } else {
            std::vector<int32_t>().swap(previousMap_);
            previousMapWidth_ = 0;
        }
    } catch (const std::bad_alloc&) {
        run_.ReportProblem(Problem{.kind = ProblemKind::kNoMemory});
        return kAllocateNoMemory;
    }
    ++nextLevel_;
    return 0;
}

int32_t FarTileBuilder::Finish() {
    if (!day_) return 0;
    // Both complete before either replaces its old file.
    for (const bool finishOnly : {true, false}) {
        for (const bool night : {false, true}) {
            Side& side = SideFor(night);
            const std::string path = side.output.Target();
            const bool done = finishOnly ? side.output.Finish() : side.output.Commit();
            if (!done) return FileFailed(run_, "write", path, side.output.Error());
        }
    }
    return 0;
}

namespace {

// The builder has printed what failed; the problem carries only the amount
// and the stop.
Problem FarTilesStopped(int32_t amount, int lod) {
    return Problem{.kind = ProblemKind::kRefused, .lod = lod, .amount = amount, .endsRun = true};
}

}  // namespace

Done RebuildFarTiles::FillFarTiles(TheaterLClass& level, const RunContext& run) {
    (void)run;  // the builder works on the run it was made for
    const int lod = level.lod;
    if (lod == kFirstFarTileLevel) {
        if (const int32_t failed = builder_.Begin()) return FarTilesStopped(failed, lod);
    }
    if (const int32_t failed = builder_.RunPass(level, tileOffsetGrid_, gridWidth_)) return FarTilesStopped(failed, lod);
    if (lod == kLastFarTileLevel) {
        if (const int32_t failed = builder_.Finish()) return FarTilesStopped(failed, lod);
    }
    return Success();
}

}  // namespace kestrel::landsmith
