// landport's command line: a subcommand, its operands and long options, in
// the habits of GDAL's utilities.  Parsing only: nothing is opened here.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestrel::landport {

enum class Subcommand {
    kNone,
    kInfo,
    kElevationImport,
    kElevationExport,
    kElevationVrt,
    kImageExport,
    kImageImport,
    kFartilesExport,
};

enum class FartilesFormat { kPng, kDds };

enum class Resampling { kAverage, kCubic, kBilinear, kNearest, kLanczos };
const char* ResamplingName(Resampling resampling);

enum class VerticalUnit { kMetre, kFoot, kUsSurveyFoot };
const char* VerticalUnitName(VerticalUnit unit);
double FeetPerUnit(VerticalUnit unit);

struct LandportOptions {
    Subcommand command = Subcommand::kNone;
    bool help = false;     // --help: of the subcommand given, or of landport
    bool version = false;  // --version
    bool quiet = false;    // -q: nothing printed but errors

    // Operands, by subcommand:
    //   info THEATER_DIR
    //   elevation import SOURCE THEATER_DIR
    //   elevation export THEATER_DIR OUTPUT
    //   elevation vrt COMPONENT_FILE OUTPUT
    //   image export THEATER_DIR OUTPUT
    //   image import IMAGE THEATER_DIR
    //   fartiles export THEATER_DIR OUTPUT_DIR
    std::string source;
    std::string theaterDir;
    std::string output;

    // Import: where the theater lies.
    std::optional<std::array<double, 2>> origin;  // --origin X Y
    std::optional<std::array<double, 4>> area;    // --area XMIN YMIN XMAX YMAX
    std::optional<std::string> srs;               // --srs CRS
    std::optional<double> cellSize;               // --cell-size METRES: a source cell on the ground (no CRS)
    bool fit = false;                             // --fit: the source's extent fitted to the grid at any scale
    // Vertical.
    std::optional<VerticalUnit> units;             // --units m|ft
    std::optional<std::array<double, 2>> zRange;  // --z-range LOW HIGH
    double nodataFeet = 0;                        // --nodata FEET
    std::optional<Resampling> resampling;         // --resample
    // Breakout and normals, as Landtweak's defaults.
    int16_t elevationMethod = 1;  // --method rms|mean|max
    int16_t maximumPhi = 52;      // --max-slope DEG, in hundredths of a radian
    bool force = false;           // --force: import a grid that looks byte-swapped
    bool clamp = false;           // --clamp: import even where many posts are clamped
    bool allowNetwork = false;    // --allow-network: read sources over the network

    // Export.
    int level = 0;                      // --level N; elevation export 0, image export 2 unless given
    std::optional<std::string> format;  // --format NAME (a GDAL driver's short name)

    // Image import: the levels named by --level, in the order given (empty:
    // the level as wide as the image); fartiles export: the levels to write
    // (empty: 3, 4 and 5).
    std::vector<int> levels;
    bool nearest = false;      // --nearest: colours not in the palette take the nearest
    bool withPalette = false;  // --with-palette: the image's palette into Theater.map
    bool flip = false;         // --flip: the image's rows the other way round
    FartilesFormat fartilesFormat = FartilesFormat::kPng;  // --format png|dds
};

// Parses the arguments after the program name.  False with the message to
// print (without "landport: ") when they are no valid command line.
bool ParseLandportArguments(const std::vector<std::string>& arguments, LandportOptions& options, std::string& error);

// The help of the subcommand in options (or of landport itself).
std::string HelpText(Subcommand command);

}  // namespace kestrel::landport
