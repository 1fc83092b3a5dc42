// How the terrain core tells its user what it is doing: step messages and
// the progress of long operations go to the Reporter of the run
// (run_context.h).  Without one the core is silent; the console tools hand
// it one that prints each message in the colour of its role.
//
// A reporter is called by one thread only, the one that runs the operation:
// the core's workers never report (RunRowBands and WorkerPool hand their
// results back to the calling thread first), and work a program runs on
// threads of its own keeps its reports until that thread shows them
// (console.h: DeferredOutput, DeferrableReporter).  So a reporter needs no
// lock of its own.
#pragma once

#include <string>

namespace kestrel {

// The role of a message; the console tools give each its own colour.
enum class ReportRole { kPlain, kReading, kDone, kSetting, kError, kProgress, kWarning, kHeading };

class Reporter {
public:
    virtual ~Reporter() = default;
    // The running operation is percent done (its reporting points are part
    // of each operation's definition).
    virtual void Progress(int percent) = 0;
    // A message, or a part of a line, with its own line ends.
    virtual void Message(ReportRole role, const std::string& text) = 0;
};

}  // namespace kestrel
