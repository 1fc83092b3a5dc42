// The theater form's start, shared by the viewer and the snapshot program:
// the theater's level loaded, its mesh built and its view made, or the
// refusal shown (standard error and a message box, naming the file) with
// the viewer's exit code for it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "vistaro/app/my_d3d_application.h"
#include "vistaro/core/terrain_mesh.h"
#include "vistaro/core/theater_arguments.h"

namespace kestrel::vistaro {

// True when path names a folder (its case as on the disk or not).
bool NamesFolder(const std::string& path);

struct TheaterStart {
    TerrainMesh mesh;
    TheaterView view;
};

// 0, or the exit code: 10 for a folder without a theater or a level that
// cannot be read, 11 for a palette that cannot be read.  largestSide: the
// mesh is simplified to at most that many posts across (0: the whole grid).
int StartTheater(const std::string& program, const std::string& folder, std::optional<int> level,
                 int32_t largestSide, TheaterStart& start);

}  // namespace kestrel::vistaro
