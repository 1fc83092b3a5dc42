// Reports kept on a thread of their own and handed on later, without the
// console: in the order they were made, mixed with the prints kept beside
// them, on the thread that shows them.
#include "core/deferred_reports.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace kestrel {
namespace {

// What reached the reporter and the print function, in one sequence, with
// the thread of each call.
std::vector<std::string> g_shown;
std::vector<std::thread::id> g_threads;

void Show(std::string what) {
    g_shown.push_back(std::move(what));
    g_threads.push_back(std::this_thread::get_id());
}

void KeepPrint(int attribute, const std::string& text);

// A print as the console makes one: kept while a DeferredReports is alive.
void ShowPrint(int attribute, const std::string& text) {
    if (DeferredReports::Current() != nullptr) {
        KeepPrint(attribute, text);
        return;
    }
    Show("print " + std::to_string(attribute) + " " + text);
}

class ShowingReporter : public Reporter {
public:
    void Progress(int percent) override { Show("progress " + std::to_string(percent)); }
    void Message(ReportRole role, const std::string& text) override {
        Show("message " + std::to_string(static_cast<int>(role)) + " " + text);
    }
    void OnProblem(const Problem& problem) override { Show("problem " + problem.file); }
    void OnEvent(const RunEvent& event) override { Show("event " + std::to_string(event.lod)); }
};

void KeepPrint(int attribute, const std::string& text) {
    DeferredRecord record;
    record.attribute = attribute;
    record.print = ShowPrint;
    record.text = text;
    DeferredReports::Current()->Append(std::move(record));
}

TEST(DeferredReports, KeptReportsAndPrintsAreHandedOnInOrderOnTheShowingThread) {
    g_shown.clear();
    g_threads.clear();
    ShowingReporter shown;
    DeferrableReporter deferrable(&shown);
    std::vector<DeferredRecord> kept;
    std::thread([&] {
        DeferredReports reports;
        EXPECT_EQ(DeferredReports::Current(), &reports);
        deferrable.OnEvent({.kind = RunEvent::Kind::kSavingLevel, .lod = 2});
        deferrable.Progress(50);
        ShowPrint(15, "printed\n");
        deferrable.OnProblem({.kind = ProblemKind::kCannotWrite, .file = "Theater.L2"});
        deferrable.Message(ReportRole::kDone, "Done\n");
        kept = reports.Take();
    }).join();
    EXPECT_TRUE(g_shown.empty());

    // Replayed while this thread keeps its own, they are kept again, after
    // what it kept before.
    std::vector<DeferredRecord> keptAgain;
    {
        DeferredReports outer;
        deferrable.Message(ReportRole::kWarning, "first\n");
        {
            DeferredReports inner;
            deferrable.Progress(1);
            EXPECT_EQ(inner.Take().size(), 1u);
        }
        EXPECT_EQ(DeferredReports::Current(), &outer);
        ReplayRecords(kept);
        keptAgain = outer.Take();
    }
    EXPECT_EQ(DeferredReports::Current(), nullptr);
    EXPECT_TRUE(g_shown.empty());
    ReplayRecords(keptAgain);
    const std::vector<std::string> expected = {
        "message 6 first\n", "event 2", "progress 50", "print 15 printed\n", "problem Theater.L2", "message 2 Done\n",
    };
    EXPECT_EQ(g_shown, expected);
    for (const std::thread::id thread : g_threads) EXPECT_EQ(thread, std::this_thread::get_id());

    // With nothing kept a report goes straight on; without a reporter nowhere.
    g_shown.clear();
    deferrable.Progress(7);
    DeferrableReporter(nullptr).Message(ReportRole::kError, "lost\n");
    EXPECT_EQ(g_shown, std::vector<std::string>{"progress 7"});
}

}  // namespace
}  // namespace kestrel
