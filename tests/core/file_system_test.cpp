// The file checks: existence and size, never creating what they look at.

#include "core/file_system.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/test_support.h"

namespace kestrel {
namespace {

using testing::TempFolder;
using testing::WriteBytes;

TEST(FileSystem, ExistenceAndSizeNeverCreateFiles) {
    TempFolder folder;
    EXPECT_FALSE(FileExists(folder.File("missing")));
    EXPECT_EQ(-1, GetFileSize(folder.File("missing")));
    EXPECT_FALSE(std::filesystem::exists(folder.File("missing")));
    EXPECT_FALSE(FileExists(folder.Path()));  // a folder is not a file
    WriteBytes(folder.File("five"), {1, 2, 3, 4, 5});
    EXPECT_TRUE(FileExists(folder.File("five")));
    EXPECT_EQ(5, GetFileSize(folder.File("FIVE")));
}

}  // namespace
}  // namespace kestrel
