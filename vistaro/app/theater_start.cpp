#include "vistaro/app/theater_start.h"

#include <cstdio>

#include "core/file_system.h"
#include "core/theater_files.h"
#include "os/read_only_file.h"
#include "vistaro/app/message_box.h"
#include "vistaro/core/simplified_mesh.h"
#include "vistaro/theater/theater_scene.h"

namespace kestrel::vistaro {

bool NamesFolder(const std::string& path) { return KindOfFile(ResolvePath(path)) == FileKind::kFolder; }

int StartTheater(const std::string& program, const std::string& folder, std::optional<int> level,
                 int32_t largestSide, TheaterStart& start) {
    TheaterScene scene;
    std::string file;
    std::string why;
    const int loaded = LoadTheaterScene(folder, level, scene, file, why);
    if (loaded != kTheaterSceneOk) {
        std::fprintf(stderr, "%s: %s: %s\n", program.c_str(), file.c_str(), why.c_str());
        if (loaded == kTheaterSceneBadPalette) {
            ShowErrorBox("Error", TextureFileNotValidMessage(file) + "\n" + file + " " + why);
            return kExitBadTextureFile;
        }
        ShowErrorBox("Error", TerrainFileNotValidMessage(file) + "\n" + why);
        return kExitBadTerrainFile;
    }
    if (scene.journalWaits) {
        std::fprintf(stderr,
                     "%s: warning: %s: an interrupted run's journal waits: the level may change when the next run of "
                     "landtweak, landsmith or landport finishes or undoes it\n",
                     program.c_str(), scene.terrainFolder.c_str());
    }
    const int built = largestSide > 0 ? BuildMeshForPicture(scene.grid, largestSide, start.mesh)
                                      : BuildTerrainMesh(scene.grid, start.mesh);
    if (built != kHeightGridOk) {
        const std::string levelFile = LevelFilePath(scene.terrainFolder, scene.level);
        std::fprintf(stderr, "%s: %s %s\n", program.c_str(), levelFile.c_str(), DescribeHeightGridResult(built).c_str());
        ShowErrorBox("Error", TerrainFileNotValidMessage(levelFile));
        return kExitBadTerrainFile;
    }
    start.view.title = TheaterWindowTitle(scene);
    start.view.texture = std::move(scene.texture);
    return 0;
}

}  // namespace kestrel::vistaro
