// landport's command line: a subcommand, its operands and long options, in
// the habits of GDAL's utilities.  Parsing only: nothing is opened here.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "console/tool_settings.h"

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

// What every command takes.
struct CommonOptions {
    bool help = false;     // --help: of the subcommand given, or of landport
    bool version = false;  // --version
    bool quiet = false;    // -q: nothing printed but errors

    bool operator==(const CommonOptions&) const = default;
};

// --of, --format and --output-format name the format of what a command
// writes, as in GDAL's utilities.
enum class InfoFormat { kText, kJson };

// landport info THEATER_DIR
struct InfoOptions {
    std::string theaterDir;
    InfoFormat format = InfoFormat::kText;  // --of text|json

    bool operator==(const InfoOptions&) const = default;
};

// landport elevation import SOURCE THEATER_DIR
struct ElevationImportOptions {
    std::string source;
    std::string theaterDir;
    // Where the theater lies.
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
    int16_t elevationMethod = kDefaultElevationMethod;  // --method rms|mean|max
    int16_t maximumPhi = kDefaultMaximumPhi;  // --max-slope DEG, in hundredths of a radian
    bool force = false;           // --force: import a grid that looks byte-swapped
    bool clamp = false;           // --clamp: import even where many posts are clamped
    bool allowNetwork = false;    // --allow-network: read sources over the network

    bool operator==(const ElevationImportOptions&) const = default;
};

// landport elevation export THEATER_DIR OUTPUT
struct ElevationExportOptions {
    std::string theaterDir;
    std::string output;
    int level = 0;                                // --level N
    std::optional<std::string> format;            // --of NAME: a GDAL driver's short name
    std::optional<VerticalUnit> units;             // --units m|ft
    std::optional<std::array<double, 2>> zRange;  // --z-range LOW HIGH
    bool overwrite = false;                       // --overwrite: replace an existing OUTPUT

    bool operator==(const ElevationExportOptions&) const = default;
};

// landport elevation vrt COMPONENT_FILE OUTPUT
struct ComponentVrtOptions {
    std::string source;
    std::string output;
    bool overwrite = false;  // --overwrite

    bool operator==(const ComponentVrtOptions&) const = default;
};

// landport image export THEATER_DIR OUTPUT
struct ImageExportOptions {
    std::string theaterDir;
    std::string output;
    int level = 2;                      // --level N
    std::optional<std::string> format;  // --of PNG|TGA|BMP (else OUTPUT's extension)
    bool overwrite = false;             // --overwrite

    bool operator==(const ImageExportOptions&) const = default;
};

// landport image import IMAGE THEATER_DIR
struct ImageImportOptions {
    std::string source;
    std::string theaterDir;
    // The levels named by --level, each once in the order given (empty: the
    // level as wide as the image).
    std::vector<int> levels;
    bool nearest = false;       // --nearest: colours not in the palette take the nearest
    bool withPalette = false;   // --with-palette: the image's palette into Theater.map
    bool flip = false;          // --flip: the image's rows the other way round
    bool allowNetwork = false;  // --allow-network: read the image over the network

    bool operator==(const ImageImportOptions&) const = default;
};

// landport fartiles export THEATER_DIR OUTPUT_DIR
struct FartilesExportOptions {
    std::string theaterDir;
    std::string output;
    std::vector<int> levels;                        // --level 3|4|5 (empty: all three)
    FartilesFormat format = FartilesFormat::kPng;  // --of PNG|DDS
    bool overwrite = false;                         // --overwrite: replace an earlier export in OUTPUT_DIR

    bool operator==(const FartilesExportOptions&) const = default;
};

// The command a command line names, with its options; std::monostate when
// it names none (landport --help, --version).
using ParsedCommand = std::variant<std::monostate, InfoOptions, ElevationImportOptions, ElevationExportOptions,
                                   ComponentVrtOptions, ImageExportOptions, ImageImportOptions, FartilesExportOptions>;

struct CommandLine {
    CommonOptions common;
    ParsedCommand command;
};

Subcommand SubcommandOf(const ParsedCommand& command);

// The lambdas of a std::visit over a ParsedCommand, one per command.
template <class... Visitors>
struct Overloaded : Visitors... {
    using Visitors::operator()...;
};

// Parses the arguments after the program name.  False with the message to
// print (without "landport: ") when they are no valid command line.
bool ParseLandportArguments(const std::vector<std::string>& arguments, CommandLine& commandLine, std::string& error);

// The help of the subcommand (or of landport itself).
std::string HelpText(Subcommand command);

}  // namespace kestrel::landport
