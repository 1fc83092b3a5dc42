// vistaro_snapshot: draws the viewer's first frames of a terrain without a
// screen and writes the last one to a PNG file.
//   vistaro_snapshot GRID TEXTURE OUT.png [WIDTH HEIGHT [FRAMES]]
// It uses SDL's offscreen driver unless SDL_VIDEODRIVER names another; on
// Windows, whose SDL has no offscreen OpenGL, it draws in a window.
// Exit codes as the viewer's, and 12 when the image cannot be written.

#include <SDL.h>
#include <SDL_image.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "vistaro/app/message_box.h"
#include "vistaro/app/my_d3d_application.h"
#include "vistaro/app/process_setup.h"
#include "vistaro/core/height_grid.h"
#include "vistaro/core/terrain_mesh.h"

using namespace kestrel::vistaro;

int main(int argc, char** argv) {
    PrepareProcess();
    if (argc != 4 && argc != 6 && argc != 7) {
        std::fprintf(stderr, "usage: vistaro_snapshot GRID TEXTURE OUT.png [WIDTH HEIGHT [FRAMES]]\n");
        return 10;
    }
    const int width = argc >= 6 ? std::atoi(argv[4]) : 400;
    const int height = argc >= 6 ? std::atoi(argv[5]) : 300;
    const int frames = argc == 7 ? std::atoi(argv[6]) : 3;
    if (width < 16 || height < 16 || width > 8192 || height > 8192 || frames < 1) {
        std::fprintf(stderr, "vistaro_snapshot: bad size or frame count\n");
        return 10;
    }
    // SDL reads its settings, and ShowErrorBox the dialog switch, through
    // SDL_getenv: on Windows the process's environment block, which the C
    // library's copy does not update.
    if (!SDL_getenv("SDL_VIDEODRIVER") && *kHeadlessVideoDriver) SDL_setenv("SDL_VIDEODRIVER", kHeadlessVideoDriver, 1);
    SDL_setenv("VISTARO_NO_DIALOGS", "1", 1);

    TerrainMesh mesh;
    if (const int code = LoadHeightGrid(argv[1], mesh); code != 0) {
        std::fprintf(stderr, "vistaro_snapshot: %s %s\n", argv[1], DescribeHeightGridResult(code).c_str());
        ShowErrorBox("Error", TerrainFileNotValidMessage(argv[1]));
        return kExitBadTerrainFile;
    }
    CMyD3DApplication app(mesh, argv[2]);
    app.SetInitialClientSize(width, height);
    if (app.Create() < 0) return app.ExitCode() ? app.ExitCode() : 1;
    if (app.RunFrames(frames) < 0) return 1;

    const kestrel::BgraImage image = app.ReadBackBuffer();
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<uint8_t*>(image.pixels.data()), image.width, image.height, 32, image.width * 4,
        SDL_PIXELFORMAT_BGRA32);
    const bool written = surface && IMG_SavePNG(surface, argv[3]) == 0;
    if (surface) SDL_FreeSurface(surface);
    if (!written) {
        std::fprintf(stderr, "vistaro_snapshot: cannot write %s: %s\n", argv[3], SDL_GetError());
        return 12;
    }
    std::printf("%s: %d x %d\n", argv[3], image.width, image.height);
    return 0;
}
