// What went wrong in a run, as a value: the kind of problem, the file it
// concerns, why, and what it adds to a console tool's error number.  The
// code that finds a problem reports it (RunContext::ReportProblem) and does
// not word it: each front door's reporter turns the values into its own
// lines (the console tools' exact texts, landport's "FILE: reason"), so one
// step serves every program and no program reads another's console text.
//
// Each kind lists the fields it fills; the rest keep their defaults.
#pragma once

#include <cstdint>
#include <string>

#include "core/error_amounts.h"

namespace kestrel {

enum class ProblemKind {
    // A file that could not be written; the old one stays.  file; reason:
    // an errno value or a kFile reason (os/read_only_file.h), 0 unknown.
    kCannotWrite,
    // A file that could not be read.  file; reason: ENOENT when it is not
    // there, kFileNotRegular when it is no regular file, kFileEndedEarly
    // when it holds fewer bytes than were read, else why it failed.
    kCannotRead,
    // A file whose size does not fit what it must hold.  file; size: its
    // size in bytes, expected: the size needed (-1 each where unknown).
    kWrongSize,
    // Memory for a level, a grid or an image could not be had.  amount:
    // the code of the load, allocation or creation that failed where it
    // has one (TheaterLClass::Load 16..96, Allocate 32, a TGA's creation
    // 12..14), else kOneProblem.
    kNoMemory,
    // A level's file pair cannot be used; its files stay as they are.
    // lod; detail: what is wrong, naming the file.
    kLevelDamaged,
    // The elevation grid does not fit a level.  lod; size: the grid's
    // width; expected: the level's.  Found before the first level (endsRun)
    // it changes no level at all; found at a level, that level is skipped.
    kElevationDoesNotFit,
    // The palette-offset image does not fit a level, which is skipped.
    // lod; size: the image's width.
    kImageDoesNotFit,
    // The palette-offset image did not load.  file; reason and amount: the
    // TGA load code (1..11, and the further codes of core/tga_image.h).
    kImageNotLoaded,
    // Theater.map cannot take the palette, which is not written.  file.
    kMapNotValid,
    // The run's commit (core/file_commit.h).  The console tools word these
    // from the commit's own record, which names more than one file.
    kFolderBusy,           // another run holds the folder.  file: the folder
    kFolderUnusable,       // file: the folder; reason
    kJournalRefused,       // file: the journal; detail: why it is refused
    kRecoveryUnfinished,   // file: the file the recovery stopped at; reason
    kCommitFailed,         // file: the file the commit stopped at, "" none; reason
    // A refusal a front door words itself (an input it does not take, an
    // operation asked of a level that has no part in it).  detail: the
    // whole message as the console tools show it, marks and line ends
    // included; file where one is concerned.
    kRefused,
};

struct Problem {
    ProblemKind kind = ProblemKind::kRefused;
    // Written with initializers, so that a problem can name only the fields
    // its kind fills (Problem{.kind = ..., .file = ...}).
    std::string file{};
    int reason = 0;
    std::string detail{};
    int lod = -1;
    int64_t size = -1;      // the measured size or width where the kind says so
    int64_t expected = -1;  // the size or width needed, where the kind says so
    // What the problem adds to a console tool's error number.
    int32_t amount = kOneProblem;
    // The run stops here.  Which number the run then ends with is the front
    // door's rule (one drops the amounts counted before, another adds them).
    bool endsRun = false;

    bool operator==(const Problem&) const = default;
};

}  // namespace kestrel
