// How the terrain core tells its user what it is doing: step messages and
// the progress of long operations go to the Reporter of the run
// (run_context.h), and so does every problem it meets, as a value
// (problem.h).  Without one the core is silent; the console tools hand it
// one that prints each message in the colour of its role and each problem
// in its own words.
//
// A reporter is called by one thread only, the one that runs the operation:
// the core's workers never report (RunRowBands and WorkerPool hand their
// results back to the calling thread first), and work a program runs on
// threads of its own keeps its reports until that thread shows them
// (deferred_reports.h: DeferredReports, DeferrableReporter).  So a reporter needs no
// lock of its own.
#pragma once

#include <cstdint>
#include <string>

#include "core/problem.h"

namespace kestrel {

// The role of a message; the console tools give each its own colour.
enum class ReportRole { kPlain, kReading, kDone, kSetting, kError, kProgress, kWarning, kHeading };

// A point in a run that the front doors show in words of their own (the
// console tools head a level differently); what every program shows alike
// is a message instead.
struct RunEvent {
    enum class Kind {
        kLevelStarted,        // a level is about to be read or created
        kLevelReady,          // it is in memory: width posts per side
        kApplyingElevation,   // the elevation grid goes into it
        kCalculatingNormals,  // its normals are computed
        kImportingPalette,    // the palette-offset image goes into it
        kImportingTiles,      // the tile numbers go into it
        kMakingFarTiles,      // its far tiles are made (levels 3 to 5)
        kSavingLevel,         // it is handed to the saves
    };
    Kind kind = Kind::kLevelStarted;
    int lod = -1;
    int32_t width = 0;

    bool operator==(const RunEvent&) const = default;
};

class Reporter {
public:
    virtual ~Reporter() = default;
    // The running operation is percent done (its reporting points are part
    // of each operation's definition).
    virtual void Progress(int percent) = 0;
    // A message, or a part of a line, with its own line ends.
    virtual void Message(ReportRole role, const std::string& text) = 0;
    // A problem, once, where it was met; whether it ends the run is in it.
    // Every reporter must decide what becomes of problems, so this has no
    // default.
    virtual void OnProblem(const Problem& problem) = 0;
    // Most reporters show no event; a reporter that hands reports on to
    // another must hand these on too.
    virtual void OnEvent(const RunEvent& event) { (void)event; }
};

}  // namespace kestrel
