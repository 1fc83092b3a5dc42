// The level pass's shared points in the words both console tools print for
// them; the points each tool words itself have no shared line.
#include "console/level_pass_text.h"

#include <gtest/gtest.h>

#include <optional>

namespace kestrel {
namespace {

TEST(LevelPassText, SharedPointsInTheToolsWords) {
    using Kind = RunEvent::Kind;
    const struct {
        RunEvent event;
        std::optional<ConsoleLine> line;
    } rows[] = {
        {{Kind::kApplyingElevation, 0}, ConsoleLine{15, "*Applying elevation data in L0 file...\n"}},
        {{Kind::kCalculatingNormals, 5}, ConsoleLine{15, "*Calculating Normals for L5 file...\n"}},
        {{Kind::kImportingPalette, 2}, ConsoleLine{15, "*Importing TARGA image in L2 file...\n"}},
        {{Kind::kImportingTiles, 1}, ConsoleLine{15, "*Importing Tile Offset in L1 file...\n"}},
        {{Kind::kSavingLevel, 4}, ConsoleLine{15, "*Saving L4 file...\n"}},
        {{Kind::kLevelStarted, 3}, std::nullopt},
        {{Kind::kLevelReady, 3, 512}, std::nullopt},
        {{Kind::kMakingFarTiles, 3}, std::nullopt},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(row.line, LevelPassLine(row.event)) << static_cast<int>(row.event.kind);
    }
}

}  // namespace
}  // namespace kestrel
