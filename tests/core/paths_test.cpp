// Path text and the case rule: joining, trimming, and every component of a
// path found without regard to case.

#include "core/paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/file_system.h"
#include "os/platform_files.h"
#include "support/test_support.h"

namespace kestrel {
namespace {

using testing::TempFolder;
using testing::WriteBytes;

TEST(Paths, AreJoinedAndTrimmed) {
    EXPECT_EQ(std::string("a") + platform::kPreferredSeparator + "b", JoinPath("a", "b"));
    EXPECT_EQ("a/b", JoinPath("a/", "b"));
    EXPECT_EQ("/data", RemoveTrailingSeparator("/data/"));
    EXPECT_EQ("/data/", RemoveTrailingSeparator("/data//"));  // only one is removed
    EXPECT_EQ("/", RemoveTrailingSeparator("/"));
}

TEST(Paths, ResolvePathMatchesEveryComponentWithoutRegardToCase) {
    TempFolder folder;
    std::filesystem::create_directories(folder.File("Terrain"));
    WriteBytes(folder.File("Terrain/Theater.L0"), {1, 2});
    if (!platform::kNamesAreCaseSensitive) {
        // The file system finds the names itself; the path stays as given.
        EXPECT_EQ(folder.File("terrain/THEATER.l0"), ResolvePath(folder.File("terrain/THEATER.l0")));
        EXPECT_EQ(2, GetFileSize(folder.File("TERRAIN/theater.L0")));
        return;
    }
    EXPECT_EQ(folder.File("Terrain/Theater.L0"), ResolvePath(folder.File("terrain/THEATER.l0")));
    // A name that matches nothing keeps its own spelling under the found folder.
    EXPECT_EQ(folder.File("Terrain/THEATER.MEA"), ResolvePath(folder.File("TERRAIN/THEATER.MEA")));
    EXPECT_EQ(folder.File("nowhere/x"), ResolvePath(folder.File("nowhere/x")));
}

}  // namespace
}  // namespace kestrel
