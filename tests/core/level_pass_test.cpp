// The level pass over a small generated theater: the order of its events for
// each kind of request, the levels each fit rule skips, the far-tile levels,
// its stops and where they are reported, and the same reports and bytes
// whatever the number of workers.
#include "core/level_pass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "console/console.h"
#include "core/file_system.h"
#include "core/theater_files.h"
#include "core/worker_pool.h"
#include "support/test_support.h"
#include "tools/theater_generator.h"
#include "support/console_capture.h"

namespace kestrel {
namespace {

using testing::ReadBytes;
using testing::TempFolder;

constexpr int kSegments = 8;
const int32_t kLevel0Width = SampleLevelWidth(kSegments, 0);  // 512
const int32_t kTileGridWidth = kLevel0Width / 4;              // WT, 128

// Every report of a run, in order, with the thread that made it.
class RecordingReporter : public Reporter {
public:
    struct Entry {
        enum class Type { kProgress, kMessage, kProblem, kEvent } type;
        std::thread::id thread{};
        int percent = 0;
        ReportRole role = ReportRole::kPlain;
        std::string text{};
        Problem problem{};
        RunEvent event{};
    };

    void Progress(int percent) override { Add({.type = Entry::Type::kProgress, .percent = percent}); }
    void Message(ReportRole role, const std::string& text) override {
        Add({.type = Entry::Type::kMessage, .role = role, .text = text});
    }
    void OnProblem(const Problem& problem) override { Add({.type = Entry::Type::kProblem, .problem = problem}); }
    void OnEvent(const RunEvent& event) override { Add({.type = Entry::Type::kEvent, .event = event}); }

    const std::vector<Entry>& Entries() const { return entries_; }
    std::vector<Problem> Problems() const {
        std::vector<Problem> problems;
        for (const Entry& entry : entries_) {
            if (entry.type == Entry::Type::kProblem) problems.push_back(entry.problem);
        }
        return problems;
    }
    std::vector<RunEvent> Events() const {
        std::vector<RunEvent> events;
        for (const Entry& entry : entries_) {
            if (entry.type == Entry::Type::kEvent) events.push_back(entry.event);
        }
        return events;
    }
    // The place of the first entry that says path could not be written: a
    // kCannotWrite problem naming it, or the console's warning naming it (as
    // the core worded it before it reported such problems as values); -1
    // when there is none.  count: how many such entries there are.
    int WriteFailureAt(const std::string& path, int* count = nullptr) const {
        int first = -1;
        int found = 0;
        for (size_t k = 0; k < entries_.size(); ++k) {
            const Entry& entry = entries_[k];
            const bool names = (entry.type == Entry::Type::kProblem &&
                                entry.problem.kind == ProblemKind::kCannotWrite && entry.problem.file == path) ||
                               (entry.type == Entry::Type::kMessage &&
                                entry.text.starts_with("*Could not write to \"" + path + "\""));
            if (!names) continue;
            ++found;
            if (first < 0) first = static_cast<int>(k);
        }
        if (count != nullptr) *count = found;
        return first;
    }
    // Every entry as one line of text, folder replaced, for comparing runs.
    std::vector<std::string> Lines(const std::string& folder) const {
        std::vector<std::string> lines;
        for (const Entry& entry : entries_) {
            std::string line;
            switch (entry.type) {
                case Entry::Type::kProgress: line = "progress " + std::to_string(entry.percent); break;
                case Entry::Type::kMessage:
                    line = "message " + std::to_string(static_cast<int>(entry.role)) + " " + entry.text;
                    break;
                case Entry::Type::kProblem:
                    line = "problem " + std::to_string(static_cast<int>(entry.problem.kind)) + " " + entry.problem.file +
                           " " + std::to_string(entry.problem.lod) + " " + std::to_string(entry.problem.amount);
                    break;
                case Entry::Type::kEvent:
                    line = "event " + std::to_string(static_cast<int>(entry.event.kind)) + " " +
                           std::to_string(entry.event.lod) + " " + std::to_string(entry.event.width);
                    break;
            }
            for (size_t at; (at = line.find(folder)) != std::string::npos;) line.replace(at, folder.size(), "FOLDER");
            lines.push_back(line);
        }
        return lines;
    }
    size_t CallsElsewhere() const {
        return static_cast<size_t>(std::count_if(entries_.begin(), entries_.end(), [](const Entry& entry) {
            return entry.thread != std::this_thread::get_id();
        }));
    }

private:
    void Add(Entry entry) {
        entry.thread = std::this_thread::get_id();
        entries_.push_back(std::move(entry));
    }
    std::vector<Entry> entries_;
};

// A sample theater in a folder of its own, and the inputs a request may take.
class Theater {
public:
    Theater() : terrain_(JoinPath(folder_.Path(), "terrain")) {
        std::filesystem::create_directories(terrain_);
        ConsoleCapture quiet;
        EXPECT_EQ(GenerateSampleTheater(terrain_, {kSegments, 5}), 0);
    }

    const std::string& Terrain() const { return terrain_; }
    std::string LevelFile(int lod) const { return LevelFilePath(terrain_, lod); }

    // Every file of the theater folder by name, with its bytes.
    std::map<std::string, std::vector<uint8_t>> Files() const {
        std::map<std::string, std::vector<uint8_t>> files;
        for (const auto& entry : std::filesystem::directory_iterator(terrain_)) {
            if (entry.is_regular_file()) files[entry.path().filename().string()] = ReadBytes(entry.path().string());
        }
        return files;
    }

    std::unique_ptr<TheaterLClass> LoadLevel(int lod) const {
        auto level = std::make_unique<TheaterLClass>();
        level->lod = lod;
        level->lFilePath = LevelFilePath(terrain_, lod);
        level->oFilePath = OffsetFilePath(terrain_, lod);
        EXPECT_EQ(level->Load(), 0) << "L" << lod;
        return level;
    }

    void SetWritable(int lod, bool writable) const {
        std::filesystem::permissions(LevelFile(lod), std::filesystem::perms::owner_write,
                                     writable ? std::filesystem::perm_options::add
                                              : std::filesystem::perm_options::remove);
    }

private:
    TempFolder folder_;
    std::string terrain_;
};

std::vector<int16_t> HeightGrid(int32_t width) {
    std::vector<int16_t> grid(static_cast<size_t>(width) * static_cast<size_t>(width));
    for (size_t i = 0; i < grid.size(); ++i) grid[i] = static_cast<int16_t>(i * 7 % 3001);
    return grid;
}

std::vector<uint8_t> PaletteImage(int32_t width) {
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(width));
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 13 % 251);
    return pixels;
}

std::vector<int32_t> TileGrid(int32_t width) {
    std::vector<int32_t> tiles(static_cast<size_t>(width) * static_cast<size_t>(width));
    for (size_t i = 0; i < tiles.size(); ++i) tiles[i] = static_cast<int32_t>(i % kSampleTileNumberCount);
    return tiles;
}

// Far tiles that write level-numbered tiles and remember the levels.
class NumberingFarTiles : public FarTileLevels {
public:
    Done FillFarTiles(TheaterLClass& level, const RunContext& run) override {
        (void)run;
        seen.push_back(level.lod);
        for (size_t i = 0; i < level.PostCount(); ++i) level.tileOffsets[i] = TileNumber(level.lod, i);
        return Success();
    }
    static int32_t TileNumber(int lod, size_t post) { return lod * 100000 + static_cast<int32_t>(post % 977); }

    std::vector<int> seen;
};

// Marks the levels it is given as changed, as a painting would.
class PaintingHooks : public LevelHooks {
public:
    explicit PaintingHooks(std::vector<int> painted) : painted_(std::move(painted)) {}
    Done AfterEdits(TheaterLClass& level, const RunContext& run) override {
        (void)run;
        if (std::find(painted_.begin(), painted_.end(), level.lod) != painted_.end()) level.modified = true;
        return Success();
    }

private:
    std::vector<int> painted_;
};

// Fails at one level before its edits, as an export that finds no memory.
class FailingHooks : public LevelHooks {
public:
    explicit FailingHooks(int at) : at_(at) {}
    Done BeforeEdits(TheaterLClass& level, const RunContext& run) override {
        if (level.lod != at_) return Success();
        run.ReportProblem(stop);
        return stop;
    }
    const Problem stop{.kind = ProblemKind::kRefused, .detail = "*ERROR: stopped here.\n", .amount = 12, .endsRun = true};

private:
    int at_;
};

// The inputs of a request, kept alive while it runs.
struct Inputs {
    std::vector<int16_t> grid = HeightGrid(kLevel0Width);
    std::vector<uint8_t> image = PaletteImage(kTileGridWidth);
    std::vector<int32_t> tiles = TileGrid(kTileGridWidth);
};

std::vector<int> AllLevels() { return {0, 1, 2, 3, 4, 5}; }

// Landtweak's -emni over the levels it is given.
LevelPassRequest LandtweakLike(const Theater& theater, const Inputs& inputs) {
    LevelPassRequest request;
    request.terrainFolder = theater.Terrain();
    request.levels = AllLevels();
    request.elevation = ElevationInput{inputs.grid, kLevel0Width, 1};
    request.mea = MeaOutput{kMeaBorderPlain, MeaFilePath(theater.Terrain())};
    request.normalsMaximumPhi = 52;
    request.palette = PaletteInput{inputs.image, kTileGridWidth, PaletteFit::kScaledWidth, 0};
    request.overlapSaves = true;
    return request;
}

// Landsmith's rebuild: every level created, always saved.
LevelPassRequest RebuildLike(const Theater& theater, const Inputs& inputs, FarTileLevels* farTiles) {
    LevelPassRequest request;
    request.terrainFolder = theater.Terrain();
    request.levels = AllLevels();
    request.start = LevelStart::kAllocate;
    request.tileGridWidth = kTileGridWidth;
    request.elevation = ElevationInput{inputs.grid, kLevel0Width, 1};
    request.mea = MeaOutput{kMeaBorderWide, MeaFilePath(theater.Terrain())};
    request.normalsMaximumPhi = 52;
    request.palette = PaletteInput{inputs.image, kTileGridWidth, PaletteFit::kShiftedWidth, kTileGridWidth};
    request.tiles = TileInput{inputs.tiles, kTileGridWidth};
    request.farTiles = farTiles;
    request.save = LevelSaveRule::kAlways;
    return request;
}

// Landport's elevation import: e, m and n, stopping at a save that fails.
LevelPassRequest ElevationImportLike(const Theater& theater, const Inputs& inputs) {
    LevelPassRequest request;
    request.terrainFolder = theater.Terrain();
    request.levels = AllLevels();
    request.elevation = ElevationInput{inputs.grid, kLevel0Width, 1};
    request.mea = MeaOutput{kMeaBorderPlain, MeaFilePath(theater.Terrain())};
    request.normalsMaximumPhi = 52;
    request.onSaveFailure = SaveFailure::kStopRun;
    return request;
}

// Landport's image import: the painted levels first, then the others.
LevelPassRequest ImageImportLike(const Theater& theater, LevelHooks* hooks) {
    LevelPassRequest request;
    request.terrainFolder = theater.Terrain();
    request.levels = {2, 0, 1, 3, 4, 5};
    request.hooks = hooks;
    request.onSaveFailure = SaveFailure::kStopRun;
    return request;
}

// The events of a run, one word per level: S started, R ready, A applying
// elevation, N normals, P palette, T tiles, F far tiles, V saving.
std::vector<std::string> EventWords(const std::vector<RunEvent>& events) {
    std::vector<std::string> words;
    for (const RunEvent& event : events) {
        if (event.kind == RunEvent::Kind::kLevelStarted) words.push_back("L" + std::to_string(event.lod) + ":");
        if (words.empty()) {
            ADD_FAILURE() << "an event before the first level";
            continue;
        }
        switch (event.kind) {
            case RunEvent::Kind::kLevelStarted: words.back() += 'S'; break;
            case RunEvent::Kind::kLevelReady:
                words.back() += 'R';
                EXPECT_EQ(event.width, SampleLevelWidth(kSegments, event.lod));
                break;
            case RunEvent::Kind::kApplyingElevation: words.back() += 'A'; break;
            case RunEvent::Kind::kCalculatingNormals: words.back() += 'N'; break;
            case RunEvent::Kind::kImportingPalette: words.back() += 'P'; break;
            case RunEvent::Kind::kImportingTiles: words.back() += 'T'; break;
            case RunEvent::Kind::kMakingFarTiles: words.back() += 'F'; break;
            case RunEvent::Kind::kSavingLevel: words.back() += 'V'; break;
        }
    }
    return words;
}

enum class Shape { kLandtweak, kRebuild, kElevationImport, kImageImport };

TEST(LevelPass, EachRequestShapeGivesItsEventsInTheFixedOrder) {
    struct Case {
        Shape shape;
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {Shape::kLandtweak, {"L0:SRANPV", "L1:SRANPV", "L2:SRANPV", "L3:SRANPV", "L4:SRANPV", "L5:SRANPV"}},
        {Shape::kRebuild, {"L0:SRANPTV", "L1:SRANPTV", "L2:SRANPTV", "L3:SRANPFV", "L4:SRANPFV", "L5:SRANPFV"}},
        {Shape::kElevationImport, {"L0:SRANV", "L1:SRANV", "L2:SRANV", "L3:SRANV", "L4:SRANV", "L5:SRANV"}},
        {Shape::kImageImport, {"L2:SRV", "L0:SRV", "L1:SR", "L3:SR", "L4:SRV", "L5:SR"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.shape));
        Theater theater;
        const Inputs inputs;
        NumberingFarTiles farTiles;
        PaintingHooks painting({2, 0, 4});
        LevelPassRequest request;
        switch (c.shape) {
            case Shape::kLandtweak: request = LandtweakLike(theater, inputs); break;
            case Shape::kRebuild: request = RebuildLike(theater, inputs, &farTiles); break;
            case Shape::kElevationImport: request = ElevationImportLike(theater, inputs); break;
            case Shape::kImageImport: request = ImageImportLike(theater, &painting); break;
        }
        WorkerPool pool(2);
        RecordingReporter reporter;
        const LevelPassEnd end = RunLevelPass(request, RunContext{&pool, &reporter, nullptr, false});
        EXPECT_EQ(EventWords(reporter.Events()), c.words);
        EXPECT_FALSE(end.stoppedBy);
        EXPECT_TRUE(reporter.Problems().empty());
        EXPECT_EQ(end.savesFailed, 0);
        EXPECT_EQ(end.meaResult, 0);
        EXPECT_EQ(end.worked, (std::array<bool, kLevelCount>{true, true, true, true, true, true}));
        EXPECT_EQ(end.levelsSavedWithPalette, request.palette ? kLevelCount : 0);
        EXPECT_EQ(reporter.CallsElsewhere(), 0u);
    }
}

TEST(LevelPass, AGridOfAnotherWidthSkipsEveryLevelAndChangesNone) {
    Theater theater;
    const std::vector<int16_t> grid = HeightGrid(kLevel0Width - 12);
    LevelPassRequest request;
    request.terrainFolder = theater.Terrain();
    request.levels = AllLevels();
    request.elevation = ElevationInput{grid, kLevel0Width - 12, 1};
    const auto before = theater.Files();
    RecordingReporter reporter;
    const LevelPassEnd end = RunLevelPass(request, RunContext{nullptr, &reporter, nullptr, false});

    std::vector<Problem> expected;
    for (int lod = 0; lod < kLevelCount; ++lod) {
        expected.push_back({.kind = ProblemKind::kElevationDoesNotFit,
                            .lod = lod,
                            .size = kLevel0Width - 12,
                            .expected = SampleLevelWidth(kSegments, lod),
                            .amount = kOneProblem});
    }
    EXPECT_EQ(reporter.Problems(), expected);
    EXPECT_EQ(EventWords(reporter.Events()),
              (std::vector<std::string>{"L0:SR", "L1:SR", "L2:SR", "L3:SR", "L4:SR", "L5:SR"}));
    EXPECT_FALSE(end.stoppedBy);
    EXPECT_EQ(theater.Files(), before);
}

TEST(LevelPass, AnImageOneWiderThanTheTileGridIsSkippedWhereItsFitRuleSays) {
    // The rebuild shifts first, so WT + 1 fails level 0 only and the levels
    // read its first WT x WT pixels; landtweak's rule scales first.
    struct Case {
        PaletteFit fit;
        std::vector<int> skipped;
    };
    const Case cases[] = {{PaletteFit::kShiftedWidth, {0}}, {PaletteFit::kScaledWidth, {0, 1, 2}}};
    const int32_t wide = kTileGridWidth + 1;
    const std::vector<uint8_t> image = PaletteImage(wide);
    std::vector<uint8_t> firstPart;
    for (int32_t row = 0; row < kTileGridWidth; ++row) {
        const auto from = image.begin() + row * wide;
        firstPart.insert(firstPart.end(), from, from + kTileGridWidth);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.fit));
        Theater theater;
        LevelPassRequest request;
        request.terrainFolder = theater.Terrain();
        request.levels = AllLevels();
        request.start = LevelStart::kAllocate;
        request.tileGridWidth = kTileGridWidth;
        request.palette = PaletteInput{image, wide, c.fit, c.fit == PaletteFit::kShiftedWidth ? kTileGridWidth : 0};
        request.save = LevelSaveRule::kAlways;
        RecordingReporter reporter;
        const LevelPassEnd end = RunLevelPass(request, RunContext{nullptr, &reporter, nullptr, false});

        std::vector<Problem> expected;
        for (const int lod : c.skipped) {
            expected.push_back({.kind = ProblemKind::kImageDoesNotFit,
                                .lod = lod,
                                .size = wide,
                                .expected = SampleLevelWidth(kSegments, lod)});
        }
        EXPECT_EQ(reporter.Problems(), expected);
        EXPECT_EQ(end.levelsSavedWithPalette, kLevelCount - static_cast<int>(c.skipped.size()));
        for (int lod = 0; lod < kLevelCount; ++lod) {
            const bool skipped = std::find(c.skipped.begin(), c.skipped.end(), lod) != c.skipped.end();
            TheaterLClass expectedLevel;
            expectedLevel.lod = lod;
            ASSERT_EQ(expectedLevel.Allocate(SampleLevelWidth(kSegments, lod)), 0);
            if (!skipped && c.fit == PaletteFit::kShiftedWidth) {
                ASSERT_EQ(expectedLevel.ImportPaletteOffsets(firstPart, kTileGridWidth), 0);
            } else if (!skipped) {
                ASSERT_EQ(expectedLevel.ImportPaletteOffsets(image, wide), 0);
            }
            const auto saved = theater.LoadLevel(lod);
            EXPECT_TRUE(std::equal(saved->paletteOffsets.begin(), saved->paletteOffsets.end(),
                                   expectedLevel.paletteOffsets.begin(), expectedLevel.paletteOffsets.end()))
                << "L" << lod;
        }
    }
}

TEST(LevelPass, FarTilesAreMadeForLevelsThreeToFiveInOrderAndSaved) {
    Theater theater;
    const Inputs inputs;
    NumberingFarTiles farTiles;
    RecordingReporter reporter;
    WorkerPool pool(2);
    const LevelPassEnd end = RunLevelPass(RebuildLike(theater, inputs, &farTiles), RunContext{&pool, &reporter, nullptr, false});
    EXPECT_FALSE(end.stoppedBy);
    EXPECT_EQ(farTiles.seen, (std::vector<int>{3, 4, 5}));
    for (int lod = 3; lod < kLevelCount; ++lod) {
        const auto saved = theater.LoadLevel(lod);
        for (size_t i = 0; i < saved->PostCount(); ++i) {
            ASSERT_EQ(saved->tileOffsets[i], NumberingFarTiles::TileNumber(lod, i)) << "L" << lod << " post " << i;
        }
    }

    // Out of order they are refused before any level is touched.
    NumberingFarTiles backwards;
    LevelPassRequest request = RebuildLike(theater, inputs, &backwards);
    request.levels = {0, 1, 2, 5, 4, 3};
    const auto before = theater.Files();
    RecordingReporter refused;
    const LevelPassEnd stopped = RunLevelPass(request, RunContext{&pool, &refused, nullptr, false});
    ASSERT_TRUE(stopped.stoppedBy);
    EXPECT_EQ(stopped.stoppedBy->kind, ProblemKind::kRefused);
    EXPECT_EQ(refused.Problems(), std::vector<Problem>{*stopped.stoppedBy});
    EXPECT_TRUE(refused.Events().empty());
    EXPECT_TRUE(backwards.seen.empty());
    EXPECT_EQ(theater.Files(), before);
}

TEST(LevelPass, ADamagedLevelIsSkippedAndTheOthersGoOn) {
    Theater theater;
    const Inputs inputs;
    LevelPassRequest request = ElevationImportLike(theater, inputs);
    testing::WriteBytes(OffsetFilePath(theater.Terrain(), 1), {1, 2, 3});
    const auto before = theater.Files();
    RecordingReporter reporter;
    const LevelPassEnd end = RunLevelPass(request, RunContext{nullptr, &reporter, nullptr, false});

    const std::vector<Problem> problems = reporter.Problems();
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].kind, ProblemKind::kLevelDamaged);
    EXPECT_EQ(problems[0].file, theater.LevelFile(1));
    EXPECT_EQ(problems[0].lod, 1);
    EXPECT_EQ(problems[0].amount, kOneProblem);
    EXPECT_FALSE(problems[0].endsRun);
    EXPECT_FALSE(problems[0].detail.empty());
    EXPECT_FALSE(end.stoppedBy);
    EXPECT_EQ(EventWords(reporter.Events()),
              (std::vector<std::string>{"L0:SRANV", "L1:S", "L2:SRANV", "L3:SRANV", "L4:SRANV", "L5:SRANV"}));
    EXPECT_EQ(end.worked, (std::array<bool, kLevelCount>{true, false, true, true, true, true}));
    const auto after = theater.Files();
    EXPECT_EQ(after.at("Theater.L1"), before.at("Theater.L1"));
    EXPECT_EQ(after.at("Theater.O1"), before.at("Theater.O1"));
}

TEST(LevelPass, ALevelThatFindsNoMemoryStopsThePassWithItsCode) {
    Theater theater;
    LevelPassRequest request;
    request.terrainFolder = theater.Terrain();
    request.levels = AllLevels();
    request.start = LevelStart::kAllocate;
    request.tileGridWidth = int32_t{1} << 28;  // level 0 would be 2^30 posts a side
    request.save = LevelSaveRule::kAlways;
    const auto before = theater.Files();
    RecordingReporter reporter;
    const LevelPassEnd end = RunLevelPass(request, RunContext{nullptr, &reporter, nullptr, false});

    const Problem noMemory{.kind = ProblemKind::kNoMemory, .lod = 0, .amount = kAllocateNoMemory, .endsRun = true};
    ASSERT_TRUE(end.stoppedBy);
    EXPECT_EQ(*end.stoppedBy, noMemory);
    EXPECT_EQ(reporter.Problems(), std::vector<Problem>{noMemory});
    EXPECT_EQ(EventWords(reporter.Events()), std::vector<std::string>{"L0:S"});
    EXPECT_EQ(theater.Files(), before);
}

TEST(LevelPass, AHookThatFailsStopsThePassAfterTheEarlierSavesAreReported) {
    // Level 1 cannot be written and its save runs beside level 2, where the
    // hook fails: the save's report still comes first.
    for (const size_t workers : {1, 4}) {
        SCOPED_TRACE(workers);
        Theater theater;
        const Inputs inputs;
        FailingHooks hooks(2);
        LevelPassRequest request = ElevationImportLike(theater, inputs);
        request.onSaveFailure = SaveFailure::kCountAndGoOn;
        request.overlapSaves = true;
        request.hooks = &hooks;
        theater.SetWritable(1, false);
        const auto before = theater.Files();
        WorkerPool pool(workers);
        RecordingReporter reporter;
        const LevelPassEnd end = RunLevelPass(request, RunContext{&pool, &reporter, nullptr, false});
        theater.SetWritable(1, true);

        ASSERT_TRUE(end.stoppedBy);
        EXPECT_EQ(*end.stoppedBy, hooks.stop);
        EXPECT_EQ(end.savesFailed, 1);
        EXPECT_EQ(EventWords(reporter.Events()), (std::vector<std::string>{"L0:SRANV", "L1:SRANV", "L2:SR"}));
        const int failure = reporter.WriteFailureAt(theater.LevelFile(1));
        ASSERT_GE(failure, 0);
        const auto& entries = reporter.Entries();
        ASSERT_EQ(entries.back().type, RecordingReporter::Entry::Type::kProblem);
        EXPECT_EQ(entries.back().problem, hooks.stop);
        EXPECT_LT(failure, static_cast<int>(entries.size()) - 1);
        EXPECT_EQ(end.worked, (std::array<bool, kLevelCount>{true, true, false, false, false, false}));
        // Level 0 was written; levels 2 onward were not.
        const auto after = theater.Files();
        EXPECT_NE(after.at("Theater.L0"), before.at("Theater.L0"));
        for (const char* name : {"Theater.L1", "Theater.L2", "Theater.L3", "Theater.L5", "Theater.O5"}) {
            EXPECT_EQ(after.at(name), before.at(name)) << name;
        }
        EXPECT_EQ(reporter.CallsElsewhere(), 0u);
    }
}

TEST(LevelPass, ALevelThatCannotBeWrittenIsOneProblemNamingIt) {
    struct Case {
        SaveFailure onFailure;
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {SaveFailure::kCountAndGoOn, {"L0:SRANV", "L1:SRANV", "L2:SRANV", "L3:SRANV", "L4:SRANV", "L5:SRANV"}},
        {SaveFailure::kStopRun, {"L0:SRANV", "L1:SRANV", "L2:SRANV"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.onFailure));
        Theater theater;
        const Inputs inputs;
        LevelPassRequest request = ElevationImportLike(theater, inputs);
        request.onSaveFailure = c.onFailure;
        request.overlapSaves = true;
        theater.SetWritable(2, false);
        WorkerPool pool(4);
        RecordingReporter reporter;
        const LevelPassEnd end = RunLevelPass(request, RunContext{&pool, &reporter, nullptr, false});
        theater.SetWritable(2, true);

        int failures = 0;
        EXPECT_GE(reporter.WriteFailureAt(theater.LevelFile(2), &failures), 0);
        EXPECT_EQ(failures, 1);
        EXPECT_EQ(end.savesFailed, 1);
        EXPECT_EQ(EventWords(reporter.Events()), c.words);
        if (c.onFailure == SaveFailure::kStopRun) {
            ASSERT_TRUE(end.stoppedBy);
            EXPECT_EQ(end.stoppedBy->kind, ProblemKind::kCannotWrite);
            EXPECT_EQ(end.stoppedBy->file, theater.LevelFile(2));
            EXPECT_FALSE(end.worked[2]);
        } else {
            EXPECT_FALSE(end.stoppedBy);
            EXPECT_TRUE(end.worked[5]);
        }
    }
}

TEST(LevelPass, OverlappedSavesGiveTheSameReportsAndBytesForAnyNumberOfWorkers) {
    struct Run {
        std::vector<std::string> lines;
        std::map<std::string, std::vector<uint8_t>> files;
    };
    const auto run = [](size_t workers) {
        Theater theater;
        const Inputs inputs;
        LevelPassRequest request = LandtweakLike(theater, inputs);
        // One save that fails, so that its report's place is compared too.
        theater.SetWritable(3, false);
        WorkerPool pool(workers);
        RecordingReporter reporter;
        const LevelPassEnd end = RunLevelPass(request, RunContext{&pool, &reporter, nullptr, false});
        theater.SetWritable(3, true);
        EXPECT_EQ(end.savesFailed, 1);
        EXPECT_EQ(reporter.CallsElsewhere(), 0u);
        return Run{reporter.Lines(theater.Terrain()), theater.Files()};
    };
    const Run one = run(1);
    ASSERT_GT(one.lines.size(), 50u);
    for (const size_t workers : {2, 4}) {
        SCOPED_TRACE(workers);
        const Run several = run(workers);
        EXPECT_EQ(several.lines, one.lines);
        EXPECT_TRUE(several.files == one.files);
    }
}

}  // namespace
}  // namespace kestrel
