#include "console/level_pass_text.h"

#include <string>

namespace kestrel {
namespace {

ConsoleLine Heading(const char* before, int lod, const char* after) {
    return {kAttrHeading, std::string(before) + std::to_string(lod) + after};
}

}  // namespace

std::optional<ConsoleLine> LevelPassLine(const RunEvent& event) {
    switch (event.kind) {
        case RunEvent::Kind::kApplyingElevation: return Heading("*Applying elevation data in L", event.lod, " file...\n");
        case RunEvent::Kind::kCalculatingNormals: return Heading("*Calculating Normals for L", event.lod, " file...\n");
        case RunEvent::Kind::kImportingPalette: return Heading("*Importing TARGA image in L", event.lod, " file...\n");
        case RunEvent::Kind::kImportingTiles: return Heading("*Importing Tile Offset in L", event.lod, " file...\n");
        case RunEvent::Kind::kSavingLevel: return Heading("*Saving L", event.lod, " file...\n");
        case RunEvent::Kind::kLevelStarted:
        case RunEvent::Kind::kLevelReady:
        case RunEvent::Kind::kMakingFarTiles: break;
    }
    return std::nullopt;
}

}  // namespace kestrel
