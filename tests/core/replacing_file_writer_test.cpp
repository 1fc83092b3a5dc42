// The replacing writer: the target is touched only by a commit, links are
// followed, and a file that may not be replaced stays as it was.

#include "core/replacing_file_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "core/paths.h"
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

TEST(ReplacingFileWriter, TouchesTheTargetOnlyOnCommit) {
    TempFolder folder;
    const std::string target = folder.File("data.bin");
    WriteBytes(target, {9, 9, 9});
    {
        ReplacingFileWriter writer;
        ASSERT_TRUE(writer.Open(target, {}));
        const uint8_t bytes[] = {1, 2};
        ASSERT_TRUE(writer.Write(bytes));
        EXPECT_EQ((std::vector<uint8_t>{9, 9, 9}), ReadBytes(target));
        // The new file is written beside the target, hidden, under a name
        // that says whose it is.
        const std::vector<std::string> names = EntryNames(folder.Path());
        ASSERT_EQ(names.size(), 2u);
        EXPECT_EQ(names[0].rfind(".data.bin.partial-" + std::to_string(platform::ProcessId()) + "-", 0), 0u)
            << names[0];
        EXPECT_EQ(names[1], "data.bin");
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

TEST(ReplacingFileWriter, FollowsLinks) {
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

TEST(ReplacingFileWriter, WithoutMemoryForItsBufferFailsCleanly) {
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

TEST(ReplacingFileWriter, KeepsReadOnlyFiles) {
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
TEST(ReplacingFileWriter, RefusesAFileInUse) {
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
