#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "core/file_system.h"
#include "os/read_only_file.h"
#include "support/test_platform.h"
#include "support/test_support.h"

namespace kestrel {
namespace {

using testing::ReadBytes;
using testing::TempFolder;
using testing::WriteBytes;

std::vector<std::string> EntryNames(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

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

TEST(FileSystem, PathsAreJoinedAndTrimmed) {
    EXPECT_EQ(std::string("a") + platform::kPreferredSeparator + "b", JoinPath("a", "b"));
    EXPECT_EQ("a/b", JoinPath("a/", "b"));
    EXPECT_EQ("/data", RemoveTrailingSeparator("/data/"));
    EXPECT_EQ("/data/", RemoveTrailingSeparator("/data//"));  // only one is removed
    EXPECT_EQ("/", RemoveTrailingSeparator("/"));
}

TEST(FileSystem, ResolvePathMatchesEveryComponentWithoutRegardToCase) {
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

TEST(FileSystem, ReplacingWriterTouchesTheTargetOnlyOnCommit) {
    TempFolder folder;
    const std::string target = folder.File("data.bin");
    WriteBytes(target, {9, 9, 9});
    {
        ReplacingFileWriter writer;
        ASSERT_TRUE(writer.Open(target, {}));
        const uint8_t bytes[] = {1, 2};
        ASSERT_TRUE(writer.Write(bytes));
        EXPECT_EQ((std::vector<uint8_t>{9, 9, 9}), ReadBytes(target));
        // Abandoned by going out of scope.
    }
    EXPECT_EQ((std::vector<uint8_t>{9, 9, 9}), ReadBytes(target));
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.Path())) ++entries;
    EXPECT_EQ(1, entries);

    ReplacingFileWriter writer;
    ASSERT_TRUE(writer.Open(folder.File("DATA.BIN"), {}));  // the existing file, whatever its case
    std::vector<uint8_t> large(3 << 20);
    for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<uint8_t>(i % 251);
    ASSERT_TRUE(writer.Write(std::span<const uint8_t>(large).first(100)));
    ASSERT_TRUE(writer.Write(std::span<const uint8_t>(large).subspan(100)));
    ASSERT_TRUE(writer.Commit());
    EXPECT_EQ(large, ReadBytes(target));
    EXPECT_EQ(EntryNames(folder.Path()), std::vector<std::string>{"data.bin"});

    // A folder standing where the file should go is a failure (found as soon
    // as the writer opens), and stays.
    std::filesystem::create_directories(folder.File("in-the-way/inside"));
    ReplacingFileWriter blocked;
    EXPECT_FALSE(blocked.Open(folder.File("in-the-way"), {}));
    EXPECT_EQ(EISDIR, blocked.Error());
    EXPECT_FALSE(blocked.Commit());
    EXPECT_TRUE(std::filesystem::is_directory(folder.File("in-the-way/inside")));
    int left = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.Path())) ++left;
    EXPECT_EQ(2, left);
}

TEST(FileSystem, ReplacingWriterFollowsLinks) {
    TempFolder folder;
    std::filesystem::create_directory(folder.File("real"));
    WriteBytes(folder.File("real/data.bin"), {1});
    if (!testing::MakeSymbolicLink(JoinPath("real", "data.bin"), folder.File("link.bin"))) {
        GTEST_SKIP() << "no symbolic link can be made here";
    }
    const uint8_t bytes[] = {7, 7};
    ReplacingFileWriter writer;
    ASSERT_TRUE(writer.Open(folder.File("link.bin"), {}));
    ASSERT_TRUE(writer.Write(bytes));
    ASSERT_TRUE(writer.Commit());
    EXPECT_TRUE(std::filesystem::is_symlink(folder.File("link.bin")));
    EXPECT_EQ((std::vector<uint8_t>{7, 7}), ReadBytes(folder.File("real/data.bin")));
}

TEST(FileSystem, ReplacingWriterWithoutMemoryForItsBufferFailsCleanly) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#else
    if (!testing::CanLimitMemory()) GTEST_SKIP() << "no memory limit for a child process here";
    TempFolder folder;
    const std::string target = folder.File("data.bin");
    WriteBytes(target, {7, 7});
    // In a child process, so that the limit does not reach the other tests:
    // no room for the write buffer is a failed write, not a crash.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            testing::LimitMemoryToCurrentPlus(256u << 10);
            ReplacingFileWriter writer;
            const bool opened = writer.Open(target, {});
            std::_Exit(!opened && writer.Error() == kFileNoMemory ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ((std::vector<uint8_t>{7, 7}), ReadBytes(target));
    EXPECT_EQ(EntryNames(folder.Path()), std::vector<std::string>{"data.bin"});
#endif
}

TEST(FileSystem, ReplacingWriterKeepsReadOnlyFiles) {
    TempFolder folder;
    const std::string target = folder.File("data.bin");
    WriteBytes(target, {7, 7});
    // Made read-only by its owner (POSIX: no write permission; Windows: the
    // read-only attribute): not replaced, even by root (or under Wine) in a
    // folder that would allow it.
    std::filesystem::permissions(target, std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                             std::filesystem::perms::others_read);
    ReplacingFileWriter writer;
    EXPECT_FALSE(writer.Open(target, {}));
    EXPECT_EQ(EACCES, writer.Error());
    EXPECT_EQ((std::vector<uint8_t>{7, 7}), ReadBytes(target));
    EXPECT_EQ(EntryNames(folder.Path()), std::vector<std::string>{"data.bin"});
    std::filesystem::permissions(target, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
}

// Windows lets a program hold a file open so that nobody else may replace
// it; such a file is refused when the writer opens, with the reason, and
// stays as it was.
TEST(FileSystem, ReplacingWriterRefusesAFileInUse) {
    TempFolder folder;
    const std::string target = folder.File("data.bin");
    WriteBytes(target, {7, 7});
    const testing::FileHeldOpen held(target);
    if (!held.Held()) GTEST_SKIP() << "no file can be held open against replacement here (POSIX)";
    ReplacingFileWriter writer;
    EXPECT_FALSE(writer.Open(target, {}));
    EXPECT_EQ(kFileInUse, writer.Error());
    EXPECT_EQ("the file is in use by another program", FileErrorText(writer.Error()));
    EXPECT_EQ(EntryNames(folder.Path()), std::vector<std::string>{"data.bin"});
}

}  // namespace
}  // namespace kestrel
