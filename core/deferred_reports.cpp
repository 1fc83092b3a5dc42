#include "core/deferred_reports.h"

namespace kestrel {
namespace {

thread_local DeferredReports* t_deferred = nullptr;

}  // namespace

DeferredReports::DeferredReports() : previous_(t_deferred) { t_deferred = this; }
DeferredReports::~DeferredReports() { t_deferred = previous_; }

DeferredReports* DeferredReports::Current() { return t_deferred; }

void ReplayRecords(const std::vector<DeferredRecord>& records) {
    for (const DeferredRecord& record : records) {
        switch (record.kind) {
            case DeferredRecord::Kind::kPrint:
                if (record.print != nullptr) record.print(record.attribute, record.text);
                break;
            case DeferredRecord::Kind::kProgress: DeferrableReporter(record.reporter).Progress(record.percent); break;
            case DeferredRecord::Kind::kMessage: DeferrableReporter(record.reporter).Message(record.role, record.text); break;
            case DeferredRecord::Kind::kProblem: DeferrableReporter(record.reporter).OnProblem(record.problem); break;
            case DeferredRecord::Kind::kEvent: DeferrableReporter(record.reporter).OnEvent(record.event); break;
        }
    }
}

void DeferrableReporter::Progress(int percent) {
    if (reporter_ == nullptr) return;
    if (t_deferred == nullptr) {
        reporter_->Progress(percent);
        return;
    }
    DeferredRecord record;
    record.kind = DeferredRecord::Kind::kProgress;
    record.reporter = reporter_;
    record.percent = percent;
    t_deferred->Append(std::move(record));
}

void DeferrableReporter::Message(ReportRole role, const std::string& text) {
    if (reporter_ == nullptr) return;
    if (t_deferred == nullptr) {
        reporter_->Message(role, text);
        return;
    }
    DeferredRecord record;
    record.kind = DeferredRecord::Kind::kMessage;
    record.reporter = reporter_;
    record.role = role;
    record.text = text;
    t_deferred->Append(std::move(record));
}

void DeferrableReporter::OnProblem(const Problem& problem) {
    if (reporter_ == nullptr) return;
    if (t_deferred == nullptr) {
        reporter_->OnProblem(problem);
        return;
    }
    DeferredRecord record;
    record.kind = DeferredRecord::Kind::kProblem;
    record.reporter = reporter_;
    record.problem = problem;
    t_deferred->Append(std::move(record));
}

void DeferrableReporter::OnEvent(const RunEvent& event) {
    if (reporter_ == nullptr) return;
    if (t_deferred == nullptr) {
        reporter_->OnEvent(event);
        return;
    }
    DeferredRecord record;
    record.kind = DeferredRecord::Kind::kEvent;
    record.reporter = reporter_;
    record.event = event;
    t_deferred->Append(std::move(record));
}

}  // namespace kestrel
