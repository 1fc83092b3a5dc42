// ReadDdsFile: only regular files are read, and links to them are followed;
// what the bytes decode to is the decoder's (tests/formats/dds_image_test.cpp).

#include "core/dds_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "support/dds_test_files.h"
#include "support/test_platform.h"
#include "support/test_support.h"

namespace kestrel {
namespace {

using kestrel::testing::EndProcessAfter;
using kestrel::testing::MakeSymbolicLink;
using kestrel::testing::NotAFile;
using kestrel::testing::NotAFileName;
using kestrel::testing::PutNotAFile;
using kestrel::testing::RandomImage;
using kestrel::testing::TempFolder;
using kestrel::testing::WriteBytes;
using kestrel::testing::WrittenFile;

TEST(DdsFile, OnlyRegularFilesAreRead) {
    TempFolder folder;
    const std::string good = folder.File("good.dds");
    WriteBytes(good, WrittenFile(RandomImage(8, 4, 2, true), DdsWriteFormat::kBgra32));
    std::vector<std::pair<std::string, std::string>> unreadable = {{"missing", folder.File("missing.dds")}};
    for (const NotAFile kind : kestrel::testing::kNotAFileKinds) {
        const std::string path = PutNotAFile(folder.File(std::string(NotAFileName(kind)) + ".dds"), kind);
        ASSERT_FALSE(path.empty()) << NotAFileName(kind);
        unreadable.emplace_back(NotAFileName(kind), path);
    }
    // POSIX forks without a new start, so the child finds the files made
    // above; Windows starts the test again, which makes its own.
    GTEST_FLAG_SET(death_test_style, "fast");
    for (const auto& [name, path] : unreadable) {
        // In a child that ends itself, should a read block or never end
        // (after minutes: a loaded machine must not end a run that works).
        EXPECT_EXIT(
            {
                EndProcessAfter(300);
                BgraImage image;
                std::vector<uint8_t> bytes;
                const DdsResult result = ReadDdsFile(path, image, bytes);
                std::_Exit(image.pixels.empty() && bytes.empty() ? static_cast<int>(result) : 99);
            },
            ::testing::ExitedWithCode(static_cast<int>(DdsResult::kUnreadable)), "")
            << name;
    }
    BgraImage image;
    EXPECT_EQ(ReadDdsFile(good, image, DdsHeaderTest::kTextureLibrary), DdsResult::kOk);
}

TEST(DdsFile, LinksToFilesAreFollowed) {
    TempFolder folder;
    const std::string good = folder.File("good.dds");
    WriteBytes(good, WrittenFile(RandomImage(8, 4, 2, true), DdsWriteFormat::kBgra32));
    if (!MakeSymbolicLink(good, folder.File("link.dds"))) GTEST_SKIP() << "no symbolic link can be made here";
    BgraImage image;
    EXPECT_EQ(ReadDdsFile(folder.File("link.dds"), image), DdsResult::kOk);
    EXPECT_EQ(image.width, 8);
}

}  // namespace
}  // namespace kestrel
