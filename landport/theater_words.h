// How landport's readers open a theater, and what they say of its state,
// worded once for every command that reads a theater.
#pragma once

#include <optional>
#include <string>

#include "core/open_theater.h"
#include "landport/console_output.h"

namespace kestrel::landport {

// The theater named by path (its own folder or its terrain folder),
// opened; when path names none, the error line "PATH: why" is printed and
// nothing is returned.
std::optional<OpenedTheater> OpenTheaterFor(const std::string& path, const ConsoleOutput& console);

// How an export begins: its output refused, before the theater is read,
// when existing (the file whose presence marks an earlier output) is there
// and overwrite is not given; then the theater opened.  Without a theater,
// status is the exit status (exit_status.h) of the refusal printed.
struct ExportStart {
    std::optional<OpenedTheater> theater;
    int status = 0;
};
ExportStart StartExport(const std::string& theaterDir, const std::string& output, const std::string& existing,
                        bool overwrite, const ConsoleOutput& console);

// "TERRAIN: the theater has no level N (...)", the parenthesis saying what
// is not there of the level's pair (for any state but kPair).
std::string NoLevelText(const OpenedTheater& theater, int lod);

// "warning: TERRAIN: the theater has no level N: " and then what comes of
// it, for a command that goes on without that level.
std::string NoLevelWarning(const OpenedTheater& theater, int lod, const std::string& consequence);

// "TERRAIN/Theater.map: holds no palette (...)", for any state but kRead.
std::string NoPaletteText(const OpenedTheater& theater);

// "warning: TERRAIN: an interrupted run's journal waits: " and that
// whatMayChange ("the level", "the levels") may change when the next run
// finishes or undoes it.
std::string JournalWaitsWarning(const OpenedTheater& theater, const char* whatMayChange);

}  // namespace kestrel::landport
