#include "landport/image_import.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "console/committed_run.h"
#include "console/run_report.h"
#include "core/file_system.h"
#include "core/level_pass.h"
#include "core/theater_files.h"
#include "core/theater_palette.h"
#include "core/worker_pool.h"
#include "landport/exit_status.h"
#include "landport/number_text.h"
#include "landport/gdal_library.h"
#include "landport/image_reading.h"
#include "landport/level_grid.h"
#include "landport/palette_matching.h"
#include "landport/source_files.h"
#include "landport/theater_location.h"

namespace kestrel::landport {
namespace {

constexpr const char* kNothingChanged = "\nNo file of the theater was changed.";

std::string Percent(int64_t part, int64_t whole) {
    return Fixed(whole > 0 ? 100.0 * static_cast<double>(part) / static_cast<double>(whole) : 0.0, 0) + "%";
}

// Level 2's width, from any level the theater has (each level halves the
// one before it).
int32_t LevelTwoWidth(const TheaterLocation& theater) {
    for (int lod = 0; lod < kLevelCount; ++lod) {
        const int64_t width = theater.levelWidths[static_cast<size_t>(lod)];
        if (width != 0) return static_cast<int32_t>((width << lod) / 4);
    }
    return 0;
}

std::string LevelWidthsText(const TheaterLocation& theater) {
    std::string text;
    for (int lod = 0; lod < kLevelCount; ++lod) {
        const int32_t width = theater.levelWidths[static_cast<size_t>(lod)];
        if (width == 0) continue;
        text += (text.empty() ? "" : ", ") + std::to_string(width) + " (level " + std::to_string(lod) + ")";
    }
    return text;
}

struct LevelChoice {
    std::vector<int> levels;
    std::string why;
    int status = kExitDone;
};

// The levels the image goes into: those named (as wide as the image, or any
// level for an image as wide as level 2, spread as "landtweak -i" does), or
// else the level as wide as the image.
LevelChoice ChooseLevels(const ImageImportOptions& options, int32_t width, const TheaterLocation& theater) {
    LevelChoice choice;
    const int32_t levelTwo = LevelTwoWidth(theater);
    if (!options.levels.empty()) {
        for (int lod : options.levels) {
            const int32_t levelWidth = theater.levelWidths[static_cast<size_t>(lod)];
            if (levelWidth == 0) {
                choice.why = theater.terrainFolder + ": the theater has no level " + std::to_string(lod);
                choice.status = kExitTheaterRefused;
                return choice;
            }
            if (width != levelWidth && width != levelTwo) {
                choice.why = options.source + ": it is " + std::to_string(width) + " pixels wide; level " +
                             std::to_string(lod) + " takes an image of " + std::to_string(levelWidth) +
                             " (a pixel a post) or " + std::to_string(levelTwo) +
                             " (level 2's width, spread as landtweak -i does)";
                choice.status = kExitSourceRefused;
                return choice;
            }
        }
        choice.levels = options.levels;
        std::sort(choice.levels.begin(), choice.levels.end());
        return choice;
    }
    for (int lod = 0; lod < kLevelCount; ++lod) {
        if (theater.levelWidths[static_cast<size_t>(lod)] == width) choice.levels.push_back(lod);
    }
    if (choice.levels.empty()) {
        choice.why = options.source + ": no level of the theater is " + std::to_string(width) +
                     " posts wide; an image for it is as wide as a level: " + LevelWidthsText(theater) +
                     " pixels (an image of " + std::to_string(levelTwo) +
                     " goes into other levels too with --level N)";
        choice.status = kExitSourceRefused;
    }
    return choice;
}

// The image row (top first) and column of each post of a level: a pixel
// covers width / levelWidth posts a side, and the level's row 0 is south.
struct PostSampling {
    std::vector<int32_t> rowOf;     // per level row
    std::vector<int32_t> columnOf;  // per level column
};

PostSampling SamplingFor(int32_t imageWidth, int32_t levelWidth, bool flip) {
    PostSampling sampling;
    sampling.rowOf.resize(static_cast<size_t>(levelWidth));
    sampling.columnOf.resize(static_cast<size_t>(levelWidth));
    for (int32_t i = 0; i < levelWidth; ++i) {
        const auto source = static_cast<int32_t>(static_cast<int64_t>(i) * imageWidth / levelWidth);
        sampling.columnOf[static_cast<size_t>(i)] = source;
        sampling.rowOf[static_cast<size_t>(i)] = flip ? source : imageWidth - 1 - source;
    }
    return sampling;
}

// How many posts of the level already show their pixel's colour, read the
// way the import takes the image and turned over.
struct OrientationCount {
    int64_t taken = 0, turned = 0, posts = 0;
};

OrientationCount CountMatches(const RgbImage& image, const TheaterLClass& level, const TheaterColours& colours,
                              bool flip) {
    OrientationCount count;
    const int32_t width = level.mapWidth;
    const PostSampling taken = SamplingFor(image.width, width, flip);
    const PostSampling turned = SamplingFor(image.width, width, !flip);
    for (int32_t i = 0; i < width; ++i) {
        const size_t rowTaken = static_cast<size_t>(taken.rowOf[static_cast<size_t>(i)]) * static_cast<size_t>(image.width);
        const size_t rowTurned = static_cast<size_t>(turned.rowOf[static_cast<size_t>(i)]) * static_cast<size_t>(image.width);
        for (int32_t j = 0; j < width; ++j) {
            const uint32_t current = colours.ColourOf(level.paletteOffsets[level.PostIndex(i, j)]);
            const size_t column = static_cast<size_t>(taken.columnOf[static_cast<size_t>(j)]);
            const bool seenTaken = !image.transparent.empty() && image.transparent[rowTaken + column] != 0;
            const bool seenTurned = !image.transparent.empty() && image.transparent[rowTurned + column] != 0;
            if (seenTaken || seenTurned) continue;
            ++count.posts;
            count.taken += image.colours[rowTaken + column] == current ? 1 : 0;
            count.turned += image.colours[rowTurned + column] == current ? 1 : 0;
        }
    }
    return count;
}

// An image that matches the level far better upside down: most posts equal
// one way, few the other.
bool LooksTurnedOver(const OrientationCount& count) {
    return count.posts > 0 && count.turned * 2 >= count.posts && count.taken * 2 <= count.turned;
}

// Gives the level's posts the indices of their pixels; returns how many
// changed.  A post under a transparent pixel keeps its colour: with the
// image's own palette (literal), it takes the index remap gives it.
int64_t ApplyToLevel(const std::vector<uint16_t>& pixels, int32_t imageWidth, bool literal,
                     const TheaterColours& colours, const PaletteRemap& remap, bool flip, TheaterLClass& level) {
    const int32_t width = level.mapWidth;
    const PostSampling sampling = SamplingFor(imageWidth, width, flip);
    int64_t changed = 0;
    for (int32_t i = 0; i < width; ++i) {
        const size_t row = static_cast<size_t>(sampling.rowOf[static_cast<size_t>(i)]) * static_cast<size_t>(imageWidth);
        for (int32_t j = 0; j < width; ++j) {
            uint8_t& post = level.paletteOffsets[level.PostIndex(i, j)];
            const uint16_t pixel = pixels[row + static_cast<size_t>(sampling.columnOf[static_cast<size_t>(j)])];
            uint8_t index = 0;
            if (!literal) {
                index = colours.Choose(pixel, post);
            } else {
                index = pixel == kKeepPost ? remap.index[post] : static_cast<uint8_t>(pixel);
            }
            changed += index != post ? 1 : 0;
            post = index;
        }
    }
    return changed;
}

// How the posts of a level the image does not paint took a new palette.
struct RemapCount {
    int64_t changed = 0;     // posts whose index changed
    int64_t moved = 0;       // posts that keep their colour at another index
    int64_t recoloured = 0;  // posts whose colour the new palette lacks: they show its nearest
    int32_t largestDistanceSquared = 0;
};

RemapCount RemapLevel(const PaletteRemap& remap, TheaterLClass& level) {
    std::array<int64_t, 256> uses{};
    for (uint8_t& post : level.paletteOffsets) {
        ++uses[post];
        post = remap.index[post];
    }
    RemapCount count;
    for (size_t i = 0; i < uses.size(); ++i) {
        if (uses[i] == 0) continue;
        const bool reindexed = remap.index[i] != i;
        count.changed += reindexed ? uses[i] : 0;
        if (remap.distanceSquared[i] == 0) {
            count.moved += reindexed ? uses[i] : 0;
            continue;
        }
        count.recoloured += uses[i];
        count.largestDistanceSquared = std::max(count.largestDistanceSquared, remap.distanceSquared[i]);
    }
    return count;
}

// Why level lod cannot be re-indexed: a file of its pair is there but the
// pair is no level.  Empty when the level is whole or not there at all (a
// theater need not have every level).
std::string DamagedLevelText(const TheaterLocation& theater, int lod) {
    const std::string levelFile = LevelFilePath(theater.terrainFolder, lod);
    const std::string offsetFile = OffsetFilePath(theater.terrainFolder, lod);
    const bool levelThere = NameExists(levelFile), offsetThere = NameExists(offsetFile);
    if (!levelThere && !offsetThere) return {};
    if (!levelThere) return offsetFile + ": it has no " + FileNameOf(levelFile) + " beside it: the theater is damaged";
    if (!offsetThere) return levelFile + ": it has no " + FileNameOf(offsetFile) + " beside it: the theater is damaged";
    if (theater.levelWidths[static_cast<size_t>(lod)] == 0) {
        return offsetFile + ": its size is no level's: the theater is damaged";
    }
    return {};
}

bool SameColours(const TheaterPalette& a, const TheaterPalette& b) {
    for (size_t entry = 0; entry < a.size(); entry += 4) {
        if (!std::equal(a.begin() + entry, a.begin() + entry + 3, b.begin() + entry)) return false;
    }
    return true;
}

std::string OffPaletteText(const ImageImportOptions& options, const PaletteMapping& mapping) {
    std::string text = options.source + ": " + Grouped(mapping.offPalettePixels) +
                       (mapping.offPalettePixels == 1 ? " pixel has a colour" : " pixels have colours") +
                       " the theater's palette does not hold, the first at";
    for (size_t i = 0; i < mapping.firstOffPalette.size(); ++i) {
        const OffPalettePixel& pixel = mapping.firstOffPalette[i];
        text += std::string(i == 0 ? " " : ", ") + "x " + std::to_string(pixel.x) + " y " + std::to_string(pixel.y) +
                " (" + ColourName(pixel.colour) + ")";
    }
    return text +
           ".  Paint with the palette's colours (landport image export gives an image holding them), or give "
           "--nearest to take the nearest of them.  Nothing was changed.";
}


// Which levels take the image, and which the new palette, in the order the
// pass works them.
struct LevelStep {
    int lod = 0;
    bool imported = false;
};

// The image's work on each level of the pass: the painted levels take its
// pixels (the first of them checks which way up the image was meant), the
// others follow the new palette.  A level is saved only when a post of it
// changed.  The pass goes on past a damaged level; the import refuses the
// theater at the first one instead, so the next level's work stops there.
class PaintOrRemapHooks : public LevelHooks {
public:
    PaintOrRemapHooks(const std::vector<LevelStep>& steps, const ImageImportOptions& options, ReadImage& image,
                      const PaletteMapping& mapping, const TheaterColours& colours, const PaletteRemap& remap,
                      int32_t width, const ProgressBar& bar)
        : steps_(steps), options_(options), image_(image), mapping_(mapping), colours_(colours), remap_(remap),
          width_(width), bar_(bar) {}

    Done BeforeEdits(TheaterLClass& level, const RunContext& run) override {
        (void)run;
        for (; next_ < steps_.size() && steps_[next_].lod != level.lod; ++next_) {
            if (const std::optional<Problem> damage = DamageOf(steps_[next_].lod)) return *damage;
        }
        ++next_;
        return Success();
    }

    Done AfterEdits(TheaterLClass& level, const RunContext& run) override {
        const int lod = level.lod;
        const auto step = std::find_if(steps_.begin(), steps_.end(), [lod](const LevelStep& s) { return s.lod == lod; });
        const std::string posts = Grouped(static_cast<int64_t>(level.PostCount()));
        int64_t changed = 0;
        if (step->imported) {
            if (!checkedOrientation_) {
                // The theater as it is tells which way up the image was meant.
                checkedOrientation_ = true;
                const OrientationCount count = CountMatches(image_.rgb, level, colours_, options_.flip);
                if (LooksTurnedOver(count)) {
                    Problem refused{.kind = ProblemKind::kRefused,
                                    .file = options_.source,
                                    .detail = TurnedOverText(count, lod),
                                    .lod = lod,
                                    .endsRun = true};
                    run.ReportProblem(refused);
                    return refused;
                }
                // The pixels' colours served only this check; the levels
                // still to come need the room.
                image_.rgb = RgbImage{};
            }
            changed = ApplyToLevel(mapping_.pixels, width_, options_.withPalette, colours_, remap_, options_.flip, level);
            levelLines_[static_cast<size_t>(lod)] =
                "Level " + std::to_string(lod) + ": " + Grouped(changed) + " of " + posts + " posts changed";
        } else {
            const RemapCount count = RemapLevel(remap_, level);
            ++remappedLevels_;
            remapped_.recoloured += count.recoloured;
            remapped_.largestDistanceSquared = std::max(remapped_.largestDistanceSquared, count.largestDistanceSquared);
            changed = count.changed;
            levelLines_[static_cast<size_t>(lod)] =
                "Level " + std::to_string(lod) + ": " + Grouped(count.moved) + " of " + posts +
                " posts keep their colour at a new index, " + Grouped(count.recoloured) +
                " take the new palette's nearest colour";
        }
        if (changed != 0) {
            level.modified = true;
            ++changedLevels_;
        }
        return Success();
    }

    // The first level the pass skipped as damaged, once the pass is over.
    std::optional<Problem> FirstDamage() const {
        for (const LevelStep& step : steps_) {
            if (std::optional<Problem> damage = DamageOf(step.lod)) return damage;
        }
        return std::nullopt;
    }

    const std::array<std::string, kLevelCount>& LevelLines() const { return levelLines_; }
    const RemapCount& Remapped() const { return remapped_; }
    int RemappedLevels() const { return remappedLevels_; }
    int ChangedLevels() const { return changedLevels_; }

private:
    std::optional<Problem> DamageOf(int lod) const {
        for (const Problem& problem : bar_.Problems()) {
            if (problem.kind == ProblemKind::kLevelDamaged && problem.lod == lod) return problem;
        }
        return std::nullopt;
    }

    std::string TurnedOverText(const OrientationCount& count, int lod) const {
        return "it looks upside down: read " + std::string(options_.flip ? "turned over (--flip), " : "as its header says, ") +
               Percent(count.taken, count.posts) + " of level " + std::to_string(lod) +
               "'s posts keep their colour; the other way up, " + Percent(count.turned, count.posts) +
               " do.  Some programs (ImageMagick 6 among them) write TGAs whose rows run "
               "the other way from what their header says.  Nothing was changed; " +
               (options_.flip ? "import it without --flip" : "to import it turned over, give --flip") + ".";
    }

    const std::vector<LevelStep>& steps_;
    const ImageImportOptions& options_;
    ReadImage& image_;
    const PaletteMapping& mapping_;
    const TheaterColours& colours_;
    const PaletteRemap& remap_;
    const int32_t width_;
    const ProgressBar& bar_;
    size_t next_ = 0;
    bool checkedOrientation_ = false;
    std::array<std::string, kLevelCount> levelLines_;
    RemapCount remapped_;
    int remappedLevels_ = 0;
    int changedLevels_ = 0;
};

}  // namespace

int ImportPaletteImage(const ImageImportOptions& options, const ConsoleOutput& console, const RunEnvironment& environment) {
    StartGdal();
    std::optional<TheaterLocation> located = LocateTheaterFor(options.theaterDir, console);
    if (!located) return kExitTheaterRefused;

    // An interrupted earlier run is finished or undone before anything is
    // read, whatever this run then refuses.
    WorkerPool workers(environment.workers);
    ProgressBar bar(console);
    CommittedRun run(RunContext{&workers, &bar, nullptr, environment.flushToDisk});
    const RunStart start = run.Begin(ResolvePath(located->terrainFolder));
    if (const std::vector<ConsoleLine> lines = RunStartLines(start); start.refusal) {
        console.Error(located->terrainFolder + ": " + PlainText(lines));
        return kExitWriteFailed;
    } else if (!lines.empty()) {
        console.Line("Note: " + PlainText(lines));
        // The recovery put level files back or in place: their sizes anew.
        located = LocateTheaterFor(options.theaterDir, console);
        if (!located) return kExitTheaterRefused;
    }
    const RunContext& context = run.Context();
    const TheaterLocation& theater = *located;

    TheaterPalette palette{};
    const std::string mapPath = TheaterMapPath(theater.terrainFolder);
    if (!ReadTheaterPalette(mapPath, palette)) {
        console.Error(mapPath + ": holds no palette (missing, or shorter than " +
                      std::to_string(kTheaterMapMinimumSize) + " bytes)");
        return kExitTheaterRefused;
    }

    ReadImage image;
    {
        std::string why;
        const Dataset source = OpenSource(options.source, {options.allowNetwork}, why);
        if (!source) {
            console.Error(options.source + ": " + why);
            return kExitSourceRefused;
        }
        const int32_t largestLevel = *std::max_element(theater.levelWidths.begin(), theater.levelWidths.end());
        if (!ImageFitsLevels(source.get(), largestLevel, why) || !ReadPaintedImage(source.get(), image, why)) {
            console.Error(options.source + ": " + why);
            return kExitSourceRefused;
        }
    }
    const int32_t width = image.rgb.width;
    if (image.rgb.height != width) {
        console.Error(options.source + ": it is " + std::to_string(width) + " x " + std::to_string(image.rgb.height) +
                      " pixels; a level is square");
        return kExitSourceRefused;
    }
    const LevelChoice choice = ChooseLevels(options, width, theater);
    if (choice.status != kExitDone) {
        console.Error(choice.why);
        return choice.status;
    }
    const bool alpha = !image.rgb.transparent.empty();
    std::string kind = ImageKindName(image.kind, alpha);
    if (image.kind == ImageKind::kIndexed) kind += ", " + std::to_string(image.paletteEntries) + " colours";

    // Each pixel as the palette index its post takes: the image's own index
    // when its palette becomes the theater's, else the index of its colour.
    const TheaterColours colours(palette);
    PaletteMapping mapping;
    if (options.withPalette) {
        if (image.kind != ImageKind::kIndexed) {
            console.Error(options.source + ": --with-palette takes an indexed image's palette; this image is " + kind);
            return kExitSourceRefused;
        }
        mapping.pixels.assign(image.indices.begin(), image.indices.end());
        for (size_t i = 0; i < image.rgb.transparent.size(); ++i) {
            if (image.rgb.transparent[i] == 0) continue;
            mapping.pixels[i] = kKeepPost;
            ++mapping.transparentPixels;
        }
    } else {
        mapping = MapToPalette(image.rgb, colours, options.nearest);
        if (mapping.offPalettePixels != 0 && !options.nearest) {
            console.Error(OffPaletteText(options, mapping));
            return kExitSourceRefused;
        }
    }
    image.indices = {};

    // A new palette: every post the image does not paint is re-indexed so
    // that it shows the colour it showed, or the nearest the palette holds.
    // Only the colours count: an image's palette has 255 in every fourth
    // byte, which Theater.map need not have.
    const bool newPalette = options.withPalette && !SameColours(image.palette, palette);
    PaletteRemap remap;
    if (newPalette) remap = RemapPalette(colours, TheaterColours(image.palette), image.paletteEntries);
    // The painted levels first: an image refused for its look is refused
    // before the others are worked on.
    std::vector<LevelStep> steps;
    for (int lod : choice.levels) steps.push_back({lod, true});
    if (!remap.identity) {
        for (int lod = 0; lod < kLevelCount; ++lod) {
            if (std::find(choice.levels.begin(), choice.levels.end(), lod) != choice.levels.end()) continue;
            if (const std::string damage = DamagedLevelText(theater, lod); !damage.empty()) {
                console.Error(damage + "; its posts cannot take the new palette.\nNo file of the theater was changed.");
                return kExitTheaterRefused;
            }
            if (theater.levelWidths[static_cast<size_t>(lod)] != 0) steps.push_back({lod, false});
        }
    }

    console.Line("Image: " + options.source + ", " + std::to_string(width) + " x " + std::to_string(width) +
                 " pixels, " + kind);
    if (mapping.offPalettePixels != 0) {
        console.Line("Colours: " + Grouped(mapping.offPalettePixels) +
                     " pixels not in the palette took its nearest colour (largest CIELAB difference " +
                     Fixed(mapping.largestDifference, 1) + ")");
    }
    if (mapping.transparentPixels != 0) {
        console.Line("Colours: " + Grouped(mapping.transparentPixels) +
                     " transparent pixels leave their posts as they are");
    }

    bar.BeginPhase(1.0, static_cast<int>(steps.size()) * 2 + 1);
    PaintOrRemapHooks hooks(steps, options, image, mapping, colours, remap, width, bar);
    LevelPassRequest request;
    request.terrainFolder = theater.terrainFolder;
    for (const LevelStep& step : steps) request.levels.push_back(step.lod);
    request.start = LevelStart::kLoad;
    request.hooks = &hooks;
    request.onSaveFailure = SaveFailure::kStopRun;
    const LevelPassEnd end = RunLevelPass(request, context);
    bool staged = !end.stoppedBy;
    std::string refusal;
    int refusalStatus = kExitWriteFailed;
    if (const std::optional<Problem> damage = hooks.FirstDamage()) {
        refusal = LevelFilePath(theater.terrainFolder, damage->lod) + ": " + damage->detail + kNothingChanged;
        refusalStatus = kExitTheaterRefused;
        staged = false;
    } else if (end.stoppedBy && end.stoppedBy->kind == ProblemKind::kNoMemory) {
        const std::string levelFile = LevelFilePath(theater.terrainFolder, end.stoppedBy->lod);
        refusal = levelFile + ": \"" + levelFile + "\": no memory for a level of its size" + kNothingChanged;
        refusalStatus = kExitTheaterRefused;
    } else if (end.stoppedBy && end.stoppedBy->kind == ProblemKind::kRefused) {
        // The image looks upside down.
        refusal = end.stoppedBy->file + ": " + end.stoppedBy->detail;
        refusalStatus = kExitSourceRefused;
    }
    if (staged && newPalette) {
        staged = WriteTheaterPalette(mapPath, std::span<const uint8_t, kTheaterPaletteBytes>(image.palette), context) == 0;
    }
    if (!staged) {
        run.GiveUp();
        const RunEnd finished = run.Finish();
        console.Error(!refusal.empty() ? refusal
                                       : theater.terrainFolder + ": " + RunProblemText(bar, RunEndLines(finished)) +
                                             kNothingChanged);
        return refusalStatus;
    }

    const std::array<std::string, kLevelCount>& levelLines = hooks.LevelLines();
    const RemapCount& remapped = hooks.Remapped();
    const int remappedLevels = hooks.RemappedLevels();
    std::vector<std::string> lines;
    for (const std::string& line : levelLines) {
        if (!line.empty()) lines.push_back(line);
    }
    if (options.withPalette) {
        lines.push_back(newPalette ? "Palette: the image's " + std::to_string(image.paletteEntries) +
                                         " colours written into " + mapPath
                                   : "Palette: " + mapPath + " holds the image's palette already");
    }
    if (remappedLevels != 0) {
        const std::string distance = Fixed(std::sqrt(static_cast<double>(remapped.largestDistanceSquared)), 1);
        const std::string levels = std::to_string(remappedLevels) +
                                   (remappedLevels == 1 ? " other level follows" : " other levels follow");
        lines.push_back("Palette: " + levels + " the new palette; " +
                        (remapped.recoloured == 0 ? std::string("every post keeps its colour")
                                                  : Grouped(remapped.recoloured) +
                                                        " posts whose colour is gone show the nearest (largest RGB "
                                                        "distance " + distance + ")"));
    }
    // Nothing staged: no level changed, and the palette is the theater's.
    if (hooks.ChangedLevels() == 0 && !newPalette) {
        bar.Finish();
        for (const std::string& line : lines) console.Line(line);
        console.Line("Theater: nothing to change; every post already shows its pixel's colour");
        return kExitDone;
    }
    if (const RunEnd finished = run.Finish(); RunEndAmount(finished, 0) != 0) {
        console.Error(theater.terrainFolder + ": " + RunProblemText(bar, RunEndLines(finished)) + kNothingChanged);
        return kExitWriteFailed;
    }
    bar.Finish();
    for (const std::string& line : lines) console.Line(line);
    console.Line("Theater: written in one commit, in " + theater.terrainFolder);
    return kExitDone;
}

}  // namespace kestrel::landport
