// Vistaro: a window in which the terrain of a height-grid file, covered by
// a texture image, can be walked and flown over.
//   vistaro GRID TEXTURE
// Exit codes: 10 usage or unreadable height grid, 11 unusable texture, 13 no
// display to show the window on, else 0.

#include <SDL.h>

#include <cstdio>
#include <string>

#include "vistaro/app/message_box.h"
#include "vistaro/app/my_d3d_application.h"
#include "vistaro/app/process_setup.h"
#include "vistaro/core/height_grid.h"
#include "vistaro/core/terrain_mesh.h"

using namespace kestrel::vistaro;

namespace {

constexpr int kExitUsage = 10;

}  // namespace

int main(int argc, char** argv) {
    PrepareProcess();
    if (argc < 3) {
        ShowErrorBox("Vistaro Error.", "Wrong number of arguments. Syntax: \n Vistaro.exe [Terrain File] [Texture File]");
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
