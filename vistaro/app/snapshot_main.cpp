// vistaro_snapshot: draws the viewer's first frames of a terrain without a
// screen and writes the last one to a PNG file.
//   vistaro_snapshot GRID TEXTURE OUT.png [WIDTH HEIGHT [FRAMES]]
//   vistaro_snapshot THEATER_DIR OUT.png [--level N]
//       [--frame | --eye X,Y,Z [--yaw DEG] [--pitch DEG]] [--size WxH]
//   vistaro_snapshot --help (or -h, -?, /?): the usage on standard output
// The theater form shows the whole theater (--frame, the default) or the
// view from an eye given as the HUD shows it: X east and Y north of the
// south-west corner and Z the altitude, in feet; the heading (0 north, 90
// east) and the view's angle (negative looks down) in degrees.
// A grid far wider than the picture is drawn as a coarser mesh of two posts
// a pixel, which gives the same picture in a fraction of the time.
// It uses SDL's offscreen driver unless SDL_VIDEODRIVER names another; on
// Windows, whose SDL has no offscreen OpenGL, it draws in a window.
// Exit codes as the viewer's, and 12 when the image cannot be written.

#include <SDL.h>
#include <SDL_image.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "os/platform_files.h"
#include "vistaro/app/message_box.h"
#include "vistaro/app/my_d3d_application.h"
#include "vistaro/app/process_setup.h"
#include "vistaro/app/theater_start.h"
#include "vistaro/core/height_grid.h"
#include "vistaro/core/simplified_mesh.h"
#include "vistaro/core/terrain_mesh.h"
#include "vistaro/core/usage_text.h"

using namespace kestrel::vistaro;

namespace {

constexpr int kExitUsage = 10;
constexpr int kExitCannotWrite = 12;
constexpr int kTheaterFrames = 3;

void PrintUsage(FILE* to = stderr) {
    std::fprintf(to,
                 "usage: vistaro_snapshot GRID TEXTURE OUT.png [WIDTH HEIGHT [FRAMES]]\n"
                 "       vistaro_snapshot THEATER_DIR OUT.png [--level N]\n"
                 "           [--frame | --eye X,Y,Z [--yaw DEG] [--pitch DEG]] [--size WxH]\n");
}

void UseHeadlessDriver() {
    // SDL reads its settings, and ShowErrorBox the dialog switch, through
    // SDL_getenv: on Windows the process's environment block, which the C
    // library's copy does not update.
    if (!SDL_getenv("SDL_VIDEODRIVER") && *kHeadlessVideoDriver) SDL_setenv("SDL_VIDEODRIVER", kHeadlessVideoDriver, 1);
    SDL_setenv("VISTARO_NO_DIALOGS", "1", 1);
}

// Draws the frames and writes the last one to output, under a temporary
// name first so that an old picture is replaced only by a whole new one.
int Snapshot(CMyD3DApplication& app, int frames, const std::string& output) {
    if (app.RunFrames(frames) < 0) return 1;
    const kestrel::BgraImage image = app.ReadBackBuffer();
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<uint8_t*>(image.pixels.data()), image.width, image.height, 32, image.width * 4,
        SDL_PIXELFORMAT_BGRA32);
    const std::string partial = output + ".partial";
    bool written = surface && IMG_SavePNG(surface, partial.c_str()) == 0;
    std::string why = written ? "" : SDL_GetError();
    if (surface) SDL_FreeSurface(surface);
    if (written) {
        if (const int error = kestrel::platform::MoveReplacing(partial, output, true); error != 0) {
            written = false;
            why = std::strerror(error);
        }
    }
    if (!written) {
        kestrel::platform::RemoveFile(partial);
        std::fprintf(stderr, "vistaro_snapshot: cannot write %s: %s\n", output.c_str(), why.c_str());
        return kExitCannotWrite;
    }
    std::printf("%s: %d x %d\n", output.c_str(), image.width, image.height);
    return 0;
}

int TheaterSnapshot(const std::string& folder, const std::string& output, const std::vector<std::string>& options) {
    TheaterArguments arguments;
    std::string why;
    if (!ParseTheaterArguments(options, true, arguments, why)) {
        std::fprintf(stderr, "vistaro_snapshot: %s\n", why.c_str());
        PrintUsage();
        return kExitUsage;
    }
    UseHeadlessDriver();
    TheaterStart start;
    if (const int code = StartTheater("vistaro_snapshot", folder, arguments.level,
                                      GridSideForPicture(arguments.width, arguments.height), start);
        code != 0)
        return code;
    CMyD3DApplication app(start.mesh, "");
    app.ShowTheater(std::move(start.view));
    app.SetInitialClientSize(arguments.width, arguments.height);
    if (app.Create() < 0) return app.ExitCode() ? app.ExitCode() : 1;
    if (!arguments.frame) {
        CTerrainCamera& camera = app.Camera();
        camera.position = arguments.eye;
        camera.yaw = YawFromDisplay(arguments.yawDegrees);
        camera.pitch = PitchFromDisplay(arguments.pitchDegrees);
        camera.roll = 0.0f;
        camera.BuildViewMatrix();
    }
    return Snapshot(app, kTheaterFrames, output);
}

}  // namespace

int main(int argc, char** argv) {
    PrepareProcess();
    if (argc >= 2 && IsHelpRequest(argv[1])) {
        PrintUsage(stdout);
        return 0;
    }
    // A folder with the output alone or with options is a theater; with a
    // texture and an output it is a height-grid file that is not one.
    if (argc >= 3 && NamesFolder(argv[1]) && (argc == 3 || IsTheaterOption(argv[3]))) {
        return TheaterSnapshot(argv[1], argv[2], std::vector<std::string>(argv + 3, argv + argc));
    }
    if (argc != 4 && argc != 6 && argc != 7) {
        PrintUsage();
        return kExitUsage;
    }
    const int width = argc >= 6 ? std::atoi(argv[4]) : 400;
    const int height = argc >= 6 ? std::atoi(argv[5]) : 300;
    const int frames = argc == 7 ? std::atoi(argv[6]) : 3;
    if (width < 16 || height < 16 || width > 8192 || height > 8192 || frames < 1) {
        std::fprintf(stderr, "vistaro_snapshot: bad size or frame count\n");
        return kExitUsage;
    }
    UseHeadlessDriver();

    HeightGrid grid;
    TerrainMesh mesh;
    int code = ReadHeightGridFile(argv[1], grid);
    if (code == kHeightGridOk) code = BuildMeshForPicture(grid, GridSideForPicture(width, height), mesh);
    if (code != kHeightGridOk) {
        std::fprintf(stderr, "vistaro_snapshot: %s %s\n", argv[1], DescribeHeightGridResult(code).c_str());
        ShowErrorBox("Error", TerrainFileNotValidMessage(argv[1]));
        return kExitBadTerrainFile;
    }
    grid = {};
    CMyD3DApplication app(mesh, argv[2]);
    app.SetInitialClientSize(width, height);
    if (app.Create() < 0) return app.ExitCode() ? app.ExitCode() : 1;
    return Snapshot(app, frames, argv[3]);
}
