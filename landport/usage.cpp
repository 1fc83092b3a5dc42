#include "landport/command_line.h"

namespace kestrel::landport {
namespace {

// Ends every help text, so the wording has to hold for commands that only read as well as for
// those that write.
constexpr const char* kExitCodes =
    "Exit status: 0 done; 1 the command line is wrong; 2 the source cannot be read\n"
    "or is refused; 3 the theater cannot be read; 4 writing failed (nothing was\n"
    "changed).\n";

// Kept apart because three commands share it: info, import and export.
constexpr const char* kTheaterDir =
    "THEATER_DIR is a theater's folder (holding terrain/ and texture/) or its\n"
    "terrain folder.\n";

constexpr const char* kOverview =
    "Usage: landport COMMAND ... [--help] [-q]\n"
    "       landport --version\n"
    "\n"
    "The bridge between a Kestrel theater and the rasters of GIS tools, height-map\n"
    "editors and paint programs (everything GDAL reads and writes).\n"
    "\n"
    "Commands:\n"
    "  info THEATER_DIR                          levels, elevations, georeference\n"
    "  elevation import SOURCE THEATER_DIR       an elevation model into a theater\n"
    "  elevation export THEATER_DIR OUTPUT       a level's elevations as a raster\n"
    "  elevation vrt COMPONENT_FILE OUTPUT.vrt   open Landtweak's Theater.e* in GIS\n"
    "  image export THEATER_DIR OUTPUT           a level's colours for a paint program\n"
    "  image import IMAGE THEATER_DIR            a painted image back into the levels\n"
    "  fartiles export THEATER_DIR OUTPUT_DIR    the far tiles as PNG or DDS files\n"
    "\n"
    "\"landport COMMAND --help\" tells more of each.  -q prints nothing but errors.\n"
    "--of NAME (or --format, --output-format) names the format a command writes.\n"
    "An export refuses an OUTPUT that exists unless --overwrite is given.\n";

constexpr const char* kInfo =
    "Usage: landport info THEATER_DIR [--of text|json]\n"
    "\n"
    "Prints the theater's segments, each level's width in posts and elevation\n"
    "range in feet, the palette's size, the georeference (Theater.geo) and\n"
    "whether an interrupted run's journal waits in the terrain folder.\n"
    "  --of text|json           lines to read (default), or one JSON object for\n"
    "                           scripts (also --format, --output-format)\n";

constexpr const char* kImport =
    "Usage: landport elevation import SOURCE THEATER_DIR [options]\n"
    "\n"
    "Reads SOURCE (any raster GDAL reads: GeoTIFF, SRTM .hgt, ASCII grid, 16-bit\n"
    "PNG, ENVI, a VRT mosaic), warps it onto level 0's post grid, converts it to\n"
    "feet, rounds and clamps it to 16 bits, and writes it into every level with\n"
    "normals and THEATER.MEA, as \"landtweak -emn\" would, in one commit: all\n"
    "files are replaced, or none.  The georeference is kept in Theater.geo.\n"
    "\n"
    "Where the theater lies (level 0: 3279.97998046875 / 4 ft = 249.934 m a post):\n"
    "  --origin X Y --srs CRS   the theater's south-west corner, in CRS\n"
    "                           (EPSG:32610, WKT, a PROJ string), at true scale\n"
    "  --area XMIN YMIN XMAX YMAX [--srs CRS]\n"
    "                           a square fitted to the grid (the scale differs\n"
    "                           from the simulator's)\n"
    "  neither                  in the theater's own Theater.geo when it has one:\n"
    "                           the record is kept, and posts the source does not\n"
    "                           cover keep their elevations; else the source's\n"
    "                           own extent, centred, at true scale when it fits\n"
    "                           (in the UTM zone of its middle for longitude and\n"
    "                           latitude, or a CRS more than 0.5 % off true scale\n"
    "                           there, such as Web Mercator)\n"
    "  --srs CRS                alone: the CRS of a source that names none\n"
    "  --cell-size METRES       a source cell's size on the ground, for a source\n"
    "                           without CRS (default: a post's, 249.934 m)\n"
    "  --fit                    fit the source's extent to the whole grid, at any\n"
    "                           scale; without it a fit or --area more than 10\n"
    "                           times off true scale is refused\n"
    "A source that covers no post, or holds no data where it does, is refused.\n"
    "Vertical:\n"
    "  --units m|ft             the source's unit when it names none, or one\n"
    "                           landport does not know (default m)\n"
    "  --z-range LOW HIGH       a normalised unsigned 16-bit height map: 0 is LOW,\n"
    "                           65535 is HIGH (in --units); used in place of the\n"
    "                           band's own scale and offset, which are applied\n"
    "                           otherwise\n"
    "  --nodata FEET            for the source's cells without data, and for the\n"
    "                           posts beyond it when the theater is placed anew\n"
    "                           (default 0, sea level)\n"
    "  --resample average|cubic|bilinear|nearest|lanczos\n"
    "                           default: average where a post covers one source\n"
    "                           cell or more, cubic where the source is coarser\n"
    "Breakout and normals (as Landtweak's -e and -n):\n"
    "  --method rms|mean|max    coarser levels' posts from level 0 (default rms)\n"
    "  --max-slope DEG          the normals' largest slope (default 29.8)\n"
    "  --force                  import a raw grid that looks byte-swapped\n"
    "  --clamp                  import even when more than 0.1 % of the posts are\n"
    "                           clamped to 16 bits (refused otherwise: the unit\n"
    "                           or the z-range is most likely wrong)\n"
    "  --allow-network          read SOURCE over the network (/vsicurl/, /vsis3/,\n"
    "                           a URL, EEDAI:, PG:, ...); only local files\n"
    "                           otherwise\n"
    "\n"
    "Only regular files are read (SOURCE, the files beside it that share its\n"
    "name, and every file a VRT names).  A source with more than 32 cells a post\n"
    "along a side is read at 16, averaged by GDAL (from its overviews where it\n"
    "has them); one that would still mean decoding more than 4.3 billion cells is\n"
    "refused before any is read.\n";

constexpr const char* kExport =
    "Usage: landport elevation export THEATER_DIR OUTPUT [options]\n"
    "\n"
    "Writes a level's elevations, north up, as a raster: GeoTIFF, 16-bit PNG or\n"
    "ASCII grid, chosen by --of or OUTPUT's extension (.tif, .png, .asc).\n"
    "Heights are in metres, as GIS tools assume when a file names no unit:\n"
    "GeoTIFF Float32, ASCII grid exact to 4 decimals.  The raster is\n"
    "georeferenced by the theater's Theater.geo; without one it is a local grid\n"
    "at the simulator's post spacing, in the unit of its heights.  The files of\n"
    "an earlier export of that name (.aux.xml, .prj) are replaced all together,\n"
    "or none.\n"
    "  --level N                the level, 0 to 5 (default 0)\n"
    "  --of NAME                GTiff, PNG or AAIGrid, GDAL's driver names (also\n"
    "                           --format, --output-format)\n"
    "  --overwrite              replace OUTPUT when it exists (refused otherwise)\n"
    "  --units m|ft             the unit of the values (default m); ft writes\n"
    "                           whole feet (GeoTIFF Int16)\n"
    "  --z-range LOW HIGH       PNG: LOW becomes 0 and HIGH 65535 (a normalised\n"
    "                           height map, in --units; the scale and offset go\n"
    "                           into OUTPUT.aux.xml).  A PNG without it takes\n"
    "                           --units ft (whole feet) or --units m (whole metres)\n";

constexpr const char* kVrt =
    "Usage: landport elevation vrt COMPONENT_FILE OUTPUT.vrt [--overwrite]\n"
    "\n"
    "Writes a VRT through which GDAL opens a raw elevation file exported by\n"
    "\"landtweak -x\" (Theater.e0 to Theater.e5) the right way up: 16-bit signed,\n"
    "little-endian, feet, rows south first, square.  The VRT georeferences it by\n"
    "the Theater.geo of the terrain folder beside it when there is one.\n"
    "  --overwrite              replace OUTPUT.vrt when it exists (refused\n"
    "                           otherwise)\n";

constexpr const char* kImageExport =
    "Usage: landport image export THEATER_DIR OUTPUT [options]\n"
    "\n"
    "Writes a level's palette offsets as an indexed image with the theater's\n"
    "256-colour palette (from Theater.map), one pixel per post, north at the\n"
    "top: PNG, TGA or BMP by --of or OUTPUT's extension.  Every viewer and paint\n"
    "program shows it the right way up.\n"
    "  --level N                the level, 0 to 5 (default 2)\n"
    "  --of PNG|TGA|BMP         the format, whatever OUTPUT is called (also\n"
    "                           --format, --output-format; any case)\n"
    "  --overwrite              replace OUTPUT when it exists (refused otherwise)\n";

constexpr const char* kImageImport =
    "Usage: landport image import IMAGE THEATER_DIR [options]\n"
    "\n"
    "Reads IMAGE (PNG, TGA plain or run-length, BMP, or any raster GDAL reads;\n"
    "indexed with any number of colours, or true colour with or without alpha)\n"
    "and gives each post the palette index of its pixel's colour.  Where the\n"
    "palette holds a colour more than once, a post keeps the index it has when\n"
    "that is one of them (else the lowest is taken), so only what was painted\n"
    "changes.  Fully transparent pixels leave their posts as they are.  All\n"
    "levels' files are replaced in one commit, or none.  Theater.map keeps its\n"
    "palette unless --with-palette is given.\n"
    "\n"
    "  --level N                the level to change, again for more levels; an\n"
    "                           image as wide as level 2 spreads to any level, as\n"
    "                           \"landtweak -i\" does (default: the level as wide\n"
    "                           as the image)\n"
    "  --nearest                colours not in the palette take the nearest one\n"
    "                           (CIELAB); without it they are refused\n"
    "  --with-palette           an indexed image's own colours become the\n"
    "                           theater's palette and its indices the posts';\n"
    "                           every other level keeps its colours, or takes\n"
    "                           the new palette's nearest (RGB distance)\n"
    "  --flip                   import the image upside down (for a TGA whose\n"
    "                           header gives the wrong row order)\n"
    "  --allow-network          read IMAGE over the network (/vsicurl/, a URL,\n"
    "                           ...); only local regular files otherwise\n"
    "\n"
    "An image larger than the theater's largest level is refused before any\n"
    "pixel is read.\n";

constexpr const char* kFartilesExport =
    "Usage: landport fartiles export THEATER_DIR OUTPUT_DIR [options]\n"
    "\n"
    "Writes the far tiles of texture/Fartiles.dds (day) and FartilesN.dds (night)\n"
    "as files that ordinary tools open: for each file and level an atlas of the\n"
    "far tiles its posts name, in rows in the order of their numbers\n"
    "(Fartiles_L3.png, FartilesN_L3.png, ...; a level larger than 8192 x 8192\n"
    "pixels goes into Fartiles_L3.png, Fartiles_L3_2.png, ...), and fartiles.csv,\n"
    "which gives each tile's number (its place in the far-tile file), level,\n"
    "atlas and the x, y of its top-left pixel.  Without FartilesN.dds the day\n"
    "tiles alone are written, with a warning.  OUTPUT_DIR is made when missing;\n"
    "the files of an earlier export in it are replaced all together, or none.\n"
    "\n"
    "  --of PNG|DDS             PNG with alpha (default), or DXT1 DDS atlases that\n"
    "                           hold the very blocks of the far-tile files (also\n"
    "                           --format, --output-format; any case)\n"
    "  --level 3|4|5            one level only (default all three)\n"
    "  --overwrite              replace the earlier export in OUTPUT_DIR (one\n"
    "                           that holds fartiles.csv is refused otherwise)\n";

}  // namespace

std::string HelpText(Subcommand command) {
    std::string text;
    switch (command) {
        case Subcommand::kInfo: text = kInfo; break;
        case Subcommand::kElevationImport: text = kImport; break;
        case Subcommand::kElevationExport: text = kExport; break;
        case Subcommand::kElevationVrt: text = kVrt; break;
        case Subcommand::kImageExport: text = kImageExport; break;
        case Subcommand::kImageImport: text = kImageImport; break;
        case Subcommand::kFartilesExport: text = kFartilesExport; break;
        case Subcommand::kNone: text = kOverview; break;
    }
    if (command != Subcommand::kElevationVrt && command != Subcommand::kNone) text += "\n" + std::string(kTheaterDir);
    return text + "\n" + kExitCodes;
}

}  // namespace kestrel::landport
