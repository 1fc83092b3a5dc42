// The land-class table: which texture tiles and which colour each class of
// a land-cover raster (or of the elevation classes) takes.  A CSV text file:
//
//   code,name,tiles,colour
//   10,Tree cover,7 8 9 10 11 12,#2E6B2E
//   sea,Sea,0,#1F4E79
//   snow,Snow,set:2,#F2F4F7
//
// Accepts: the header line first (the column names in that order, "color"
// for "colour" too), then a row per class: its code (a whole number, the
// value of a raster's cells, or a class name starting with a letter, such
// as the elevation classes' "sea"), a name, one or more tile numbers
// separated by spaces (each 0..kLargestTileNumber, or "set:N" for the 16
// tiles of texture set N), and a colour "#RRGGBB".  Fields are trimmed of
// spaces; a field may be written in double quotes (a quote inside doubled),
// so that a name may hold commas.  Blank lines and lines starting with "#"
// are skipped; a UTF-8 byte-order mark and CRLF line ends are taken.
// Refuses: a missing or different header, a row with fewer or more than
// four fields, an empty code or name, a code listed twice (numbers compare
// by value: "010" is 10), a number beyond 32 bits, a tile out of range or
// listed twice in one row, a row without tiles, a colour not "#RRGGBB", an
// unclosed quote, a file without rows.  The message names the line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel::landport {

// Tile number t is tile t mod 16 of texture set t div 16 in texture.bin.
inline constexpr int32_t kTilesPerTextureSet = 16;
// Level 3's tile offsets start at 1024 (the base it adds to its far-tile
// numbers), so a texture tile number stays below it.
inline constexpr int32_t kLargestTileNumber = 1023;
inline constexpr int32_t kLargestTextureSet = kLargestTileNumber / kTilesPerTextureSet;

struct LandClass {
    std::string code;              // as written: "10", "sea"
    std::optional<int32_t> value;  // the code as a number, for rasters; none for a class name
    std::string name;
    std::vector<int32_t> tiles;  // in the order written, sets expanded
    uint32_t colour = 0;         // 0xRRGGBB

    bool operator==(const LandClass&) const = default;
};

struct ClassTable {
    std::vector<LandClass> classes;

    // The index of the class of that raster value, or of that class name;
    // -1 when the table has none.
    int IndexOfValue(int32_t value) const;
    int IndexOfName(std::string_view code) const;

    bool operator==(const ClassTable&) const = default;
};

// Reads a table from text.  False with why ("line 4: code 10 is listed
// twice (first on line 2)") when the text is refused.
bool ParseClassTable(std::string_view text, ClassTable& table, std::string& why);

// Reads the table file (a UTF-8 path).  False with why, which names the
// file ("classes.csv: line 4: ..."), when it cannot be read or is refused.
bool ReadClassTable(const std::string& path, ClassTable& table, std::string& why);

// The table as a file in the format above, which ParseClassTable reads back
// to the same table (whole texture sets written as "set:N").
std::string FormatClassTable(const ClassTable& table);

// "#RRGGBB" for 0xRRGGBB.
std::string ColourText(uint32_t colour);

// The classes of the elevation (elevation_classes.h), named by code, mapped
// to the sample textures' sets (tools/make_textures) with natural colours.
const ClassTable& DefaultElevationTable();

}  // namespace kestrel::landport
