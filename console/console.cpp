#include "console/console.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "console/environment.h"
#include "console/problem_text.h"
#include "os/terminal.h"

namespace kestrel {
namespace {

ConsoleCapture* g_capture = nullptr;
thread_local DeferredOutput* t_deferred = nullptr;

bool UseColours() {
    static const bool enabled = StandardOutputIsTerminal() && !EnvironmentVariable("NO_COLOR");
    return enabled;
}

std::string FormatV(const char* format, va_list args) {
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length <= 0) return {};
    std::string text(static_cast<size_t>(length), '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, args);
    return text;
}

}  // namespace

int AttributeFor(ReportRole role) {
    switch (role) {
        case ReportRole::kPlain: return kAttrDefault;
        case ReportRole::kReading: return kAttrReading;
        case ReportRole::kDone: return kAttrDone;
        case ReportRole::kSetting: return kAttrSetting;
        case ReportRole::kError: return kAttrError;
        case ReportRole::kProgress: return kAttrProgress;
        case ReportRole::kWarning: return kAttrWarning;
        case ReportRole::kHeading: return kAttrHeading;
    }
    return kAttrDefault;
}

void ConsoleReporter::Progress(int percent) { PrintColored(kAttrProgress, "%3d%%\r", percent); }

void ConsoleReporter::Message(ReportRole role, const std::string& text) {
    PrintColored(AttributeFor(role), "%s", text.c_str());
}

void ConsoleReporter::OnProblem(const Problem& problem) {
    for (const ConsoleLine& line : ProblemText(problem)) PrintColored(line.attribute, "%s", line.text.c_str());
}

DeferredOutput::DeferredOutput() : previous_(t_deferred) { t_deferred = this; }
DeferredOutput::~DeferredOutput() { t_deferred = previous_; }

void PrintRecords(const std::vector<DeferredRecord>& records) {
    for (const DeferredRecord& record : records) {
        switch (record.kind) {
            case DeferredRecord::Kind::kPrint: PrintColored(record.attribute, "%s", record.text.c_str()); break;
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

ConsoleCapture::ConsoleCapture() : previous_(g_capture) { g_capture = this; }
ConsoleCapture::~ConsoleCapture() { g_capture = previous_; }

RunContext ConsoleCapture::Run() {
    RunContext run;
    run.reporter = &reporter_;
    return run;
}

void ConsoleCapture::Append(int attribute, std::string text) {
    records_.push_back({attribute, std::move(text)});
}

std::string ConsoleCapture::Text() const {
    std::string all;
    for (const auto& record : records_) all += record.text;
    return all;
}

bool ConsoleCapture::Contains(int attribute, const std::string& text) const {
    for (const auto& record : records_) {
        if (record.attribute == attribute && record.text == text) return true;
    }
    return false;
}

int PrintColored(int attribute, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = FormatV(format, args);
    va_end(args);

    if (t_deferred != nullptr) {
        const int length = static_cast<int>(text.size());
        DeferredRecord record;
        record.attribute = attribute;
        record.text = std::move(text);
        t_deferred->Append(std::move(record));
        return length;
    }
    if (g_capture != nullptr) {
        const int length = static_cast<int>(text.size());
        g_capture->Append(attribute, std::move(text));
        return length;
    }
    return WriteToTerminal(UseColours() ? attribute : kAttrDefault, text);
}

void WaitForKey() {
    if (g_capture != nullptr || !StandardInputIsTerminal()) return;
    ReadOneKey();
}

void PauseForKey(int promptAttribute) {
    PrintColored(promptAttribute, "Press any key to exit...\n");
    WaitForKey();
}

}  // namespace kestrel
