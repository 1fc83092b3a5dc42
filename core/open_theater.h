// A theater opened to be read: where it is, and what of it is there, found
// once and kept as data — each level's pair, the palette, the georeference
// record and whether an interrupted run's journal waits.  Opening never
// fails: every state is a value, and each program words the states it cares
// about itself.  A program that writes takes the folder for its run first
// (console/committed_run.h) and opens the theater after, so that it sees
// the levels as the recovery of an interrupted run left them.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/result.h"
#include "core/theater_location.h"
#include "core/theater_palette.h"
#include "formats/theater_georeference.h"

namespace kestrel {

// What is there of a level's pair (Theater.Ln, Theater.On).  A name counts
// when anything at all stands under it, readable or not.
enum class LevelFiles {
    kNone,            // neither name is there
    kPair,            // both are readable files, and the offset file's size is a level's
    kOnlyLevelFile,   // Theater.On is not there
    kOnlyOffsetFile,  // Theater.Ln is not there
    kNoLevelSize,     // both names are there, but no level: the offset file's size is none of a
                      // level's, or one of the two is no readable file
};

struct LevelFound {
    LevelFiles files = LevelFiles::kNone;
    int32_t width = 0;  // in posts, for kPair; else 0

    bool operator==(const LevelFound&) const = default;
};

enum class PaletteFound {
    kRead,        // palette holds it
    kMissing,     // no Theater.map
    kUnreadable,  // something stands there that cannot be read as a file
    kTooShort,    // shorter than kTheaterMapMinimumSize (mapSize says how long)
};

enum class GeoreferenceFound { kMissing, kRead, kDamaged };

struct OpenedTheater {
    TheaterLocation location;  // its levelWidths are those of levels
    std::array<LevelFound, kLevelCount> levels{};
    PaletteFound paletteFound = PaletteFound::kMissing;
    TheaterPalette palette{};  // all zeros unless kRead
    int64_t mapSize = -1;      // Theater.map's size in bytes; -1 when it is no readable file
    GeoreferenceFound georeferenceFound = GeoreferenceFound::kMissing;
    GeoreferenceRecord georeference;  // for kRead
    std::string georeferenceWhy;      // for kDamaged: "line 3: ...", "cannot be read"
    bool journalWaits = false;        // an interrupted run's journal waits (JournalWaits)

    bool HasLevel(int lod) const;
};

// The theater named by path, its own folder or its terrain folder (see
// LocateTheater).  When path is neither form: a kRefused problem whose file
// is path and whose detail says why ("does not exist", ...).
Result<TheaterLocation> FindTheater(const std::string& path);

// The terrain folder a console tool was given, taken as it is, with the
// theater's folder above it; no check that it holds anything.
TheaterLocation TerrainFolderAsGiven(const std::string& terrainFolder);

// What is there of the theater at where.
OpenedTheater OpenTheater(const TheaterLocation& where);

// The georeference record of a terrain folder (formats/theater_georeference.h).
std::string GeoreferencePath(const std::string& terrainFolder);
// Reads it.  kDamaged with why when it cannot be read or parsed.
GeoreferenceFound ReadGeoreference(const std::string& terrainFolder, GeoreferenceRecord& record, std::string& why);

}  // namespace kestrel
