// Levels saved on threads of their own beside the next levels: the run's
// reporter hears every report on the calling thread, in the order one
// thread gives, whatever kind of reporter it is.
#include "core/level_saves.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "console/console.h"
#include "core/file_system.h"
#include "core/worker_pool.h"
#include "core/level_pass.h"
#include "core/theater_files.h"
#include "support/test_support.h"
#include "tools/theater_generator.h"
#include "support/console_capture.h"

namespace kestrel {
namespace {

using testing::TempFolder;
using testing::WriteBytes;

constexpr int kSegments = 8;
constexpr int32_t kLevel0Width = 512;

// Every call a run makes to its reporter, with the thread that made it.
// Locked, so that a call from another thread is seen rather than racing.
class RecordingReporter : public Reporter {
public:
    struct Call {
        std::thread::id thread;
        bool progress = false;
        int percent = 0;
        ReportRole role = ReportRole::kPlain;
        std::string text;
        bool SameReport(const Call& other) const {
            return progress == other.progress && percent == other.percent && role == other.role && text == other.text;
        }
    };

    void Progress(int percent) override {
        const std::lock_guard lock(mutex_);
        calls_.push_back({std::this_thread::get_id(), true, percent, ReportRole::kPlain, {}});
    }
    void Message(ReportRole role, const std::string& text) override {
        const std::lock_guard lock(mutex_);
        calls_.push_back({std::this_thread::get_id(), false, 0, role, text});
    }
    // A problem is a call like the others: its thread and its place in the
    // order are checked with theirs.
    void OnProblem(const Problem& problem) override {
        const std::lock_guard lock(mutex_);
        calls_.push_back({std::this_thread::get_id(), false, 0, ReportRole::kError,
                          "problem " + std::to_string(static_cast<int>(problem.kind)) + " " + problem.file + " " +
                              std::to_string(problem.reason)});
    }
    // So is an event: the level headings must keep their places too.
    void OnEvent(const RunEvent& event) override {
        const std::lock_guard lock(mutex_);
        calls_.push_back({std::this_thread::get_id(), false, 0, ReportRole::kPlain,
                          "event " + std::to_string(static_cast<int>(event.kind)) + " " + std::to_string(event.lod) +
                              " " + std::to_string(event.width)});
    }
    std::vector<Call> Calls() {
        const std::lock_guard lock(mutex_);
        return calls_;
    }

private:
    std::mutex mutex_;
    std::vector<Call> calls_;
};

// An elevation grid, the MEA file and the normals over every level of a
// sample theater in folder, each save beside the next level, with level 2's
// file read-only so that one save fails and says so.
struct ReportedRun {
    std::vector<RecordingReporter::Call> calls;
    std::vector<ConsoleRecord> printed;
    int32_t savesFailed = 0;
    bool stopped = false;
};

ReportedRun RunElevationCommands(const std::string& folder, size_t workers) {
    const std::string terrain = JoinPath(folder, "terrain");
    std::filesystem::create_directories(terrain);
    {
        ConsoleCapture quiet;
        EXPECT_EQ(GenerateSampleTheater(terrain, {kSegments, 5}), 0);
    }
    std::vector<int16_t> grid(static_cast<size_t>(kLevel0Width) * kLevel0Width);
    for (size_t i = 0; i < grid.size(); ++i) grid[i] = static_cast<int16_t>(i % 251);
    const std::string readOnly = JoinPath(terrain, "Theater.L2");
    std::filesystem::permissions(readOnly, std::filesystem::perms::owner_write, std::filesystem::perm_options::remove);

    LevelPassRequest request;
    request.terrainFolder = terrain;
    request.levels = {0, 1, 2, 3, 4, 5};
    request.elevation = ElevationInput{grid, kLevel0Width, 1};
    request.mea = MeaOutput{kMeaBorderPlain, MeaFilePath(terrain)};
    request.normalsMaximumPhi = 52;
    request.overlapSaves = true;
    WorkerPool pool(workers);
    RecordingReporter reporter;
    ReportedRun run;
    {
        ConsoleCapture capture;
        const LevelPassEnd end = RunLevelPass(request, RunContext{&pool, &reporter, nullptr, false});
        run.savesFailed = end.savesFailed;
        run.stopped = end.stoppedBy.has_value();
        run.printed = capture.Records();
    }
    run.calls = reporter.Calls();
    // The runs differ only in their folders.
    const auto unfold = [&folder](std::string& text) {
        for (size_t at; (at = text.find(folder)) != std::string::npos;) text.replace(at, folder.size(), "FOLDER");
    };
    for (RecordingReporter::Call& call : run.calls) unfold(call.text);
    for (ConsoleRecord& record : run.printed) unfold(record.text);
    std::filesystem::permissions(readOnly, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
    return run;
}

TEST(LevelSaves, ReporterHearsEverythingOnTheCallingThreadInOneThreadsOrder) {
    TempFolder oneFolder;
    const ReportedRun one = RunElevationCommands(oneFolder.Path(), 1);
    // The save that failed reports its file once, as a problem.
    size_t problems = 0;
    const std::string failed = "problem 0 " + JoinPath(JoinPath("FOLDER", "terrain"), "Theater.L2") + " " +
                               std::to_string(EACCES);
    for (const RecordingReporter::Call& call : one.calls) {
        if (call.text.rfind("problem ", 0) == 0) {
            ++problems;
            EXPECT_EQ(call.text, failed);
        }
    }
    EXPECT_EQ(problems, 1u);
    EXPECT_EQ(one.savesFailed, 1);
    EXPECT_FALSE(one.stopped);
    ASSERT_GT(one.calls.size(), 100u);
    for (const size_t workers : {2, 4}) {
        SCOPED_TRACE(workers);
        TempFolder folder;
        const ReportedRun several = RunElevationCommands(folder.Path(), workers);
        EXPECT_EQ(several.savesFailed, one.savesFailed);
        EXPECT_EQ(several.stopped, one.stopped);
        size_t elsewhere = 0;
        for (const RecordingReporter::Call& call : several.calls) elsewhere += call.thread != std::this_thread::get_id();
        EXPECT_EQ(elsewhere, 0u) << "reports made on other threads";
        ASSERT_EQ(several.calls.size(), one.calls.size());
        for (size_t k = 0; k < one.calls.size(); ++k) {
            ASSERT_TRUE(several.calls[k].SameReport(one.calls[k])) << "report " << k << ": " << several.calls[k].text
                                                                   << " / " << one.calls[k].text;
        }
        EXPECT_EQ(several.printed, one.printed);
    }
}

}  // namespace
}  // namespace kestrel
