// Vistaro: a window in which the terrain of a height-grid file, covered by
// a texture image, can be walked and flown over; or a theater's level, its
// elevations covered by its palette colours.
//   vistaro GRID TEXTURE
//   vistaro THEATER_DIR [--level N]
//   vistaro --help (or -h, -?, /?): both forms on standard output, status 0
// Exit codes: 10 usage, unreadable height grid, or a theater's level that
// cannot be read; 11 unusable texture or a theater's palette that cannot be
// read; 13 no display to show the window on, else 0.

#include <SDL.h>

#include <cstdio>
#include <string>
#include <vector>

#include "vistaro/app/message_box.h"
#include "vistaro/app/my_d3d_application.h"
#include "vistaro/app/process_setup.h"
#include "vistaro/app/theater_start.h"
#include "vistaro/core/height_grid.h"
#include "vistaro/core/terrain_mesh.h"
#include "vistaro/core/usage_text.h"

using namespace kestrel::vistaro;

namespace {

constexpr int kExitUsage = 10;

int RunTheater(const std::string& folder, const std::vector<std::string>& options) {
    TheaterArguments arguments;
    std::string why;
    if (!ParseTheaterArguments(options, false, arguments, why)) {
        std::fprintf(stderr, "vistaro: %s\n", why.c_str());
        ShowErrorBox("Vistaro Error.", why + "\n" + TheaterSyntaxText());
        return kExitUsage;
    }
    TheaterStart start;
    if (const int code = StartTheater("vistaro", folder, arguments.level, 0, start); code != 0) return code;
    CMyD3DApplication app(start.mesh, "");
    app.ShowTheater(std::move(start.view));
    if (app.Create() < 0) return app.ExitCode();
    return app.Run();
}

}  // namespace

int main(int argc, char** argv) {
    PrepareProcess();
    if (argc >= 2 && IsHelpRequest(argv[1])) {
        std::fputs(ViewerHelpText().c_str(), stdout);
        return 0;
    }
    // A folder alone or with options is a theater; a folder followed by a
    // texture is a height-grid file that is not one.
    if (argc >= 2 && NamesFolder(argv[1]) && (argc == 2 || IsTheaterOption(argv[2]))) {
        return RunTheater(argv[1], std::vector<std::string>(argv + 2, argv + argc));
    }
    if (argc < 3) {
        ShowErrorBox("Vistaro Error.", WrongArgumentsText());
        return kExitUsage;
    }
    const std::string gridPath = argv[1];
    const std::string texturePath = argv[2];

    TerrainMesh mesh;
    if (const int code = LoadHeightGrid(gridPath, mesh); code != 0) {
        std::fprintf(stderr, "vistaro: %s %s\n", gridPath.c_str(), DescribeHeightGridResult(code).c_str());
        ShowErrorBox("Error", TerrainFileNotValidMessage(gridPath));
        return kExitBadTerrainFile;
    }

    CMyD3DApplication app(mesh, texturePath);
    if (app.Create() < 0) return app.ExitCode();
    return app.Run();
}
