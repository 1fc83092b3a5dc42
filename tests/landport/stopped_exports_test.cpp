// What a stopped export leaves beside its files, ended by the next export
// into the same folder: a scratch folder of a process that has ended, in
// each state an export can be stopped in, ends as the whole old set or the
// whole new one; one whose process runs is left alone; and a move that
// fails puts the old set back.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "console/console.h"
#include "core/file_system.h"
#include "landport/gdal_library.h"
#include "landport/landport_main.h"
#include "landport/raster_fixtures.h"
#include "os/platform_files.h"
#include "os/process_state.h"
#include "other_process.h"
#include "support/test_platform.h"
#include "support/test_support.h"
#include "tools/theater_generator.h"
#include "support/console_capture.h"

namespace kestrel::landport {
namespace {

using kestrel::testing::FsPath;
using kestrel::testing::OtherProcess;
using kestrel::testing::ReadBytes;
using kestrel::testing::TempFolder;
using kestrel::testing::WriteBytes;

using Files = std::map<std::string, std::vector<uint8_t>>;

class StoppedExports : public ::testing::Test {
protected:
    void SetUp() override {
        StartGdal();
        for (const char* theater : {"georeferenced", "local"}) {
            std::filesystem::create_directories(FsPath(Terrain(theater)));
            ConsoleCapture quiet;
            ASSERT_EQ(GenerateSampleTheater(Terrain(theater), {8u, theater[0] == 'g' ? 5u : 9u}), 0);
        }
        testing::WriteUtmRecord(Terrain("georeferenced"));
        // The old set: an ASCII grid with its .prj and .aux.xml; the new
        // one, of a theater without georeference, has no .prj.
        oldSet = Export("georeferenced", folder.File("old"));
        newSet = Export("local", folder.File("new"));
        ASSERT_EQ(oldSet.size(), 3u);
        ASSERT_EQ(newSet.size(), 2u);
        ASSERT_NE(oldSet["level.asc"], newSet["level.asc"]);
    }

    std::string Terrain(const std::string& theater) const { return JoinPath(folder.File(theater), "terrain"); }
    std::string Out() const { return folder.File("out"); }

    static int Landport(std::vector<std::string> arguments) {
        arguments.push_back("-q");
        return RunLandport(arguments);
    }

    // The files of a folder with their bytes (folders and what the next
    // export writes left out).
    static Files FilesIn(const std::string& path) {
        Files files;
        for (const auto& entry : std::filesystem::directory_iterator(FsPath(path))) {
            const std::string name = entry.path().filename().string();
            if (entry.is_regular_file() && name != "next.tif") files[name] = ReadBytes(JoinPath(path, name));
        }
        return files;
    }

    static std::vector<std::string> ScratchFolders(const std::string& path) {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(FsPath(path))) {
            const std::string name = entry.path().filename().string();
            if (name.find(".landport-") != std::string::npos) names.push_back(name);
        }
        return names;
    }

    Files Export(const std::string& theater, const std::string& out) const {
        std::filesystem::create_directories(FsPath(out));
        EXPECT_EQ(Landport({"elevation", "export", folder.File(theater), JoinPath(out, "level.asc"), "--level", "3"}),
                  0);
        EXPECT_EQ(ScratchFolders(out), std::vector<std::string>{});
        return FilesIn(out);
    }

    static void Put(const std::string& folder, const Files& files) {
        std::filesystem::create_directories(FsPath(folder));
        for (const auto& [name, bytes] : files) WriteBytes(JoinPath(folder, name), bytes);
    }

    TempFolder folder;
    Files oldSet, newSet;
};

TEST_F(StoppedExports, OnlyAProcessThatHasEndedCountsAsGone) {
    EXPECT_TRUE(platform::ProcessMayBeRunning(platform::ProcessId()));
    const OtherProcess running(OtherProcess::State::kRunning);
    ASSERT_NE(running.Id(), 0);
    EXPECT_TRUE(platform::ProcessMayBeRunning(running.Id()));
    const OtherProcess ended(OtherProcess::State::kEnded);
    ASSERT_NE(ended.Id(), 0);
    EXPECT_FALSE(platform::ProcessMayBeRunning(ended.Id()));
    EXPECT_FALSE(platform::ProcessMayBeRunning(0));
    EXPECT_FALSE(platform::ProcessMayBeRunning(-1));
}

TEST_F(StoppedExports, TheNextExportEndsThemAsTheOldSetOrTheNew) {
    const OtherProcess ended(OtherProcess::State::kEnded);
    const OtherProcess running(OtherProcess::State::kRunning);
    ASSERT_NE(ended.Id(), 0);
    ASSERT_NE(running.Id(), 0);
    // The moves an export of the new set lists: the .prj it has none for
    // taken away, the sidecar, the grid last.
    const std::string moves =
        "landport-export-moves 1\nd level.prj\nr 1 level.asc.aux.xml\nr 1 level.asc\nend 3\n";
    enum class Expect { kOld, kNew, kUntouched };
    struct Case {
        const char* name;
        bool running;       // the scratch folder's process still runs
        const char* list;   // "moves", "undoing" or none
        std::string listText;
        int movesMade;      // of the three listed
        bool oldLayout;     // new files at the top of the scratch folder, no list (earlier versions)
        Expect expect;
    };
    const Case cases[] = {
        {"stopped while writing", false, nullptr, "", 0, false, Expect::kOld},
        {"stopped while writing, earlier layout", false, nullptr, "", 0, true, Expect::kOld},
        {"stopped with its list written", false, "moves", moves, 0, false, Expect::kNew},
        {"stopped during its moves", false, "moves", moves, 2, false, Expect::kNew},
        {"stopped after its moves", false, "moves", moves, 3, false, Expect::kNew},
        {"stopped while putting back", false, "undoing", moves, 2, false, Expect::kOld},
        {"still running", true, "moves", moves, 2, false, Expect::kUntouched},
        {"a damaged list", false, "moves", "landport-export-moves 1\nr 1 level.asc\n", 2, false, Expect::kUntouched},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(FsPath(Out()));
        Put(Out(), oldSet);
        const int pid = c.running ? running.Id() : ended.Id();
        const std::string scratch = JoinPath(Out(), ".level.asc.landport-" + std::to_string(pid) + "-4711");
        Put(c.oldLayout ? scratch : JoinPath(scratch, "new"), newSet);
        std::filesystem::create_directories(FsPath(JoinPath(scratch, "old")));
        if (c.list != nullptr) WriteBytes(JoinPath(scratch, c.list), {c.listText.begin(), c.listText.end()});
        // The moves made so far, as the export makes them.
        const char* listed[] = {"level.prj", "level.asc.aux.xml", "level.asc"};
        for (int i = 0; i < c.movesMade; ++i) {
            const std::string target = JoinPath(Out(), listed[i]);
            std::filesystem::rename(FsPath(target), FsPath(JoinPath(JoinPath(scratch, "old"), listed[i])));
            if (i > 0) std::filesystem::rename(FsPath(JoinPath(JoinPath(scratch, "new"), listed[i])), FsPath(target));
        }
        const Files before = FilesIn(Out());

        ASSERT_EQ(Landport({"elevation", "export", folder.File("local"), JoinPath(Out(), "next.tif"), "--level", "5"}),
                  0);
        switch (c.expect) {
            case Expect::kOld:
                EXPECT_TRUE(FilesIn(Out()) == oldSet);
                EXPECT_EQ(ScratchFolders(Out()), std::vector<std::string>{});
                break;
            case Expect::kNew:
                EXPECT_TRUE(FilesIn(Out()) == newSet);
                EXPECT_EQ(ScratchFolders(Out()), std::vector<std::string>{});
                break;
            case Expect::kUntouched:
                EXPECT_TRUE(FilesIn(Out()) == before);
                EXPECT_EQ(ScratchFolders(Out()).size(), 1u);
                break;
        }
    }
}

TEST_F(StoppedExports, AMoveThatFailsPutsTheOldSetBack) {
    std::filesystem::remove_all(FsPath(Out()));
    Put(Out(), oldSet);
    // The grid moves last: the .prj's removal and the sidecar's move before
    // it are undone.
    {
        const kestrel::testing::FileHeldOpen held(JoinPath(Out(), "level.asc"));
        if (!held.Held()) GTEST_SKIP() << "no file can be held against replacement here";
        EXPECT_EQ(Landport({"elevation", "export", folder.File("local"), JoinPath(Out(), "level.asc"), "--level", "3",
                            "--overwrite"}),
                  4);
    }
    EXPECT_TRUE(FilesIn(Out()) == oldSet);
    EXPECT_EQ(ScratchFolders(Out()), std::vector<std::string>{});
}

}  // namespace
}  // namespace kestrel::landport
