#include "landport/image_export.h"

#include <algorithm>
#include <cctype>

#include <gdal_alg.h>

#include "core/file_system.h"
#include "core/open_theater.h"
#include "core/tga_image.h"
#include "core/theater_files.h"
#include "core/theater_palette.h"
#include "core/worker_pool.h"
#include "os/read_only_file.h"
#include "landport/exit_status.h"
#include "landport/export_files.h"
#include "landport/gdal_library.h"
#include "landport/level_grid.h"
#include "landport/raster_output.h"
#include "landport/theater_location.h"
#include "landport/theater_words.h"

namespace kestrel::landport {
namespace {

enum class ImageFormat { kPng, kTga, kBmp };

const char* FormatName(ImageFormat format) {
    switch (format) {
        case ImageFormat::kPng: return "PNG";
        case ImageFormat::kTga: return "TGA";
        case ImageFormat::kBmp: return "BMP";
    }
    return "PNG";
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool FormatOfName(const std::string& output, ImageFormat& format) {
    const size_t dot = output.find_last_of('.');
    const std::string extension = dot == std::string::npos ? "" : Lower(output.substr(dot));
    if (extension == ".png") format = ImageFormat::kPng;
    else if (extension == ".tga") format = ImageFormat::kTga;
    else if (extension == ".bmp") format = ImageFormat::kBmp;
    else return false;
    return true;
}

// The format --of names (GDAL's short names, in any case), or else
// OUTPUT's extension.  False with the message when neither names one.
bool ChooseFormat(const ImageExportOptions& options, ImageFormat& format, std::string& why) {
    if (options.format) {
        for (ImageFormat candidate : {ImageFormat::kPng, ImageFormat::kTga, ImageFormat::kBmp}) {
            if (Lower(*options.format) == Lower(FormatName(candidate))) {
                format = candidate;
                return true;
            }
        }
        why = "--of: \"" + *options.format + "\" is none of PNG, TGA and BMP";
        return false;
    }
    if (FormatOfName(options.output, format)) return true;
    why = options.output + ": name a .png, .tga or .bmp file (or give --of): indexed images of those kinds keep the "
                           "theater's palette";
    return false;
}

// The offsets north row first: the level's last row is the picture's top.
std::vector<uint8_t> NorthUp(const TheaterLClass& level) {
    const size_t width = static_cast<size_t>(level.mapWidth);
    std::vector<uint8_t> pixels(width * width);
    for (size_t row = 0; row < width; ++row) {
        std::copy_n(level.paletteOffsets.begin() + static_cast<std::ptrdiff_t>(row * width), width,
                    pixels.begin() + static_cast<std::ptrdiff_t>((width - 1 - row) * width));
    }
    return pixels;
}

// An uncompressed colour-mapped TGA whose header says its rows run from the
// top, which every reader honours; ImageMagick 6, which reads colour-mapped
// rows top first whatever the header says, shows it the right way up too.
bool WriteTga(const std::vector<uint8_t>& pixels, int32_t width, const TheaterPalette& palette,
              const std::string& output, bool flushToDisk, std::vector<ClearedExport>& cleared, std::string& why) {
    TGAImageClass image;
    if (image.Create(width) != 0) {
        why = "no memory for the image";
        return false;
    }
    constexpr uint8_t kTopToBottom = 0x20;
    image.header.imageDescriptor = kTopToBottom;
    image.topToBottom = true;
    std::copy(palette.begin(), palette.end(), image.palette.begin());
    std::copy(pixels.begin(), pixels.end(), image.pixels.begin());
    // Through a scratch folder as every export, so that a stopped one
    // leaves nothing the next export does not clear.
    why = OutputFileProblem(output);
    if (!why.empty()) return false;
    const std::string name = FileNameOf(output);
    ExportFiles files;
    const bool begun = files.Begin(FolderOf(output), name, flushToDisk, why);
    cleared = files.Cleared();
    if (!begun) return false;
    RunContext run;
    run.flushToDisk = flushToDisk;
    int reason = 0;
    if (image.Save(JoinPath(files.NewFolder(), name), run, &reason) != 0) {
        why = reason != 0 ? FileErrorText(reason) : "the file cannot be written";
        return false;
    }
    return files.Commit({}, name, why);
}

bool WriteWithGdal(const std::vector<uint8_t>& pixels, int32_t width, const TheaterPalette& palette,
                   ImageFormat format, const std::string& output, bool flushToDisk,
                   std::vector<ClearedExport>& cleared, std::string& why) {
    Dataset memory(GDALCreate(GDALGetDriverByName("MEM"), "", width, width, 1, GDT_Byte, nullptr));
    if (!memory) {
        why = "no memory for the image";
        return false;
    }
    GDALRasterBandH band = GDALGetRasterBand(memory.get(), 1);
    if (GDALRasterIO(band, GF_Write, 0, 0, width, width, const_cast<uint8_t*>(pixels.data()), width, width, GDT_Byte, 0,
                     0) != CE_None) {
        why = LastGdalError();
        return false;
    }
    GDALColorTableH table = GDALCreateColorTable(GPI_RGB);
    for (int i = 0; i < 256; ++i) {
        const GDALColorEntry entry{palette[4 * static_cast<size_t>(i)], palette[4 * static_cast<size_t>(i) + 1],
                                   palette[4 * static_cast<size_t>(i) + 2], 255};
        GDALSetColorEntry(table, i, &entry);
    }
    GDALSetRasterColorTable(band, table);
    GDALDestroyColorTable(table);
    GDALSetRasterColorInterpretation(band, GCI_PaletteIndex);

    RasterOutputRequest request;
    request.driver = GDALGetDriverByName(format == ImageFormat::kPng ? "PNG" : "BMP");
    request.staleSidecars = {FileNameOf(output) + ".aux.xml"};
    request.flushToDisk = flushToDisk;
    request.cleared = &cleared;
    if (request.driver == nullptr) {
        why = std::string("this GDAL has no ") + FormatName(format) + " driver";
        return false;
    }
    return WriteRasterSafely(memory.get(), output, request, why);
}

}  // namespace

int ExportPaletteImage(const ImageExportOptions& options, const ConsoleOutput& console, const RunEnvironment& environment) {
    StartGdal();
    ImageFormat format = ImageFormat::kPng;
    if (std::string why; !ChooseFormat(options, format, why)) {
        console.Error(why);
        return kExitUsage;
    }
    // With --of, OUTPUT may be named anything: never one of a theater's
    // files (nor may the sidecar GDAL writes beside it).
    for (const std::string& name : {FileNameOf(options.output), FileNameOf(options.output) + ".aux.xml"}) {
        if (!IsTheaterFileName(name)) continue;
        console.Error(options.output + ": " + name +
                      " is the name of a theater's own file, which the export would replace: give it another name");
        return kExitUsage;
    }
    const ExportStart start = StartExport(options.theaterDir, options.output, options.output, options.overwrite, console);
    if (!start.theater) return start.status;
    const OpenedTheater& opened = *start.theater;
    const TheaterLocation& theater = opened.location;
    const int lod = options.level;
    if (!opened.HasLevel(lod)) {
        console.Error(NoLevelText(opened, lod));
        return kExitTheaterRefused;
    }
    if (opened.paletteFound != PaletteFound::kRead) {
        console.Error(NoPaletteText(opened));
        return kExitTheaterRefused;
    }
    const TheaterPalette& palette = opened.palette;
    if (opened.journalWaits) console.Error(JournalWaitsWarning(opened, "the level"));

    WorkerPool workers(environment.workers);
    ProgressBar bar(console);
    bar.BeginPhase(0.7);
    std::string why;
    int32_t width = 0;
    std::vector<uint8_t> pixels;
    {
        TheaterLClass level;
        if (!LoadTheaterLevel(theater.terrainFolder, lod, level, RunContext{&workers, &bar, nullptr, false}, why)) {
            console.Error(LevelFilePath(theater.terrainFolder, lod) + ": " + why);
            return kExitTheaterRefused;
        }
        width = level.mapWidth;
        pixels = NorthUp(level);
    }
    bar.BeginPhase(1.0);
    std::vector<ClearedExport> cleared;
    const bool written =
        format == ImageFormat::kTga
            ? WriteTga(pixels, width, palette, options.output, environment.flushToDisk, cleared, why)
            : WriteWithGdal(pixels, width, palette, format, options.output, environment.flushToDisk, cleared, why);
    if (written) bar.Finish();
    ReportClearedExports(cleared, console);
    if (!written) {
        console.Error(options.output + ": cannot be written: " + why);
        return kExitWriteFailed;
    }
    console.Line("Level " + std::to_string(lod) + ": " + std::to_string(width) + " x " + std::to_string(width) +
                 " posts written to " + options.output + " (" + FormatName(format) +
                 ", indexed with the theater's 256 colours, north at the top)");
    return kExitDone;
}

}  // namespace kestrel::landport
