// The files of one export (a raster with its sidecars, the far-tile atlases
// with their table) put in place in their folder together, so that the
// folder holds the whole old set or the whole new one, never a mix, once
// the export has ended or, when it was killed, once the next export into
// the same folder has begun.
//
// How.  An export writes its new files into a scratch folder beside their
// targets, ".NAME.landport-PID-RAND/new/" (NAME: the start of OUTPUT's
// name), under their own names.  Once all are complete and on the disk, it
// writes the list of its moves ("moves": written aside, flushed and
// renamed, so that it is there whole or not at all).  Then each new file replaces its target, the old one kept in
// "old/"; an old file the new set has no counterpart for (a .prj, a
// numbered atlas) goes into "old/" as well.  The folder is flushed and the
// scratch folder removed.  A move that fails renames "moves" to "undoing"
// first and then puts every old file back.
//
// The next export into the folder takes over each scratch folder whose
// process no longer runs (renamed to its own process id first, so that no
// two exports ever work on one) and ends it:
//   no list     nothing was replaced yet: the scratch folder is removed;
//   "moves"     the moves still to make are made: the new set;
//   "undoing"   every old file kept is put back: the old set.
// A scratch folder whose process runs is left alone.
#pragma once

#include <string>
#include <vector>

#include "landport/console_output.h"

namespace kestrel::landport {

// What the next export did with a stopped export's scratch folder.
struct ClearedExport {
    enum class Outcome {
        kRemoved,    // it had replaced nothing
        kFinished,   // its moves had begun: the new files are in place
        kPutBack,    // it was putting its old files back: they are
        kLeftAlone,  // it cannot be ended (why): it stays as it is
    };
    std::string scratch;  // the scratch folder's path
    Outcome outcome = Outcome::kRemoved;
    std::string why;
};

// The line an export prints for it; warning: a "warning: " line for
// standard error rather than a result line.
std::string ClearedExportText(const ClearedExport& cleared, bool& warning);
// Prints a line for each.
void ReportClearedExports(const std::vector<ClearedExport>& cleared, const ConsoleOutput& console);

// Why nothing can be written into folder ("" for the current one): it is
// missing or no folder; "" when it is one.
std::string FolderProblem(const std::string& folder);
// Why no file can be written as output: it is a folder, or its folder is
// missing or no folder; "" when neither.
std::string OutputFileProblem(const std::string& output);

// The refusal of an export whose output is there already, as GDAL's
// utilities refuse it: "GIVEN: exists; give --overwrite to replace it" when
// existing (the output as given, or the file that marks an earlier export in
// a folder) names anything but a folder and overwrite is false; ""
// otherwise.  Checked
// before anything is read, so that a refused run costs nothing.
std::string ExistingOutputRefusal(const std::string& given, const std::string& existing, bool overwrite);

// Ends what stopped exports left in folder (see above).
std::vector<ClearedExport> ClearStoppedExports(const std::string& folder, bool flushToDisk);

class ExportFiles {
public:
    ExportFiles() = default;
    // Removes the scratch folder with what it holds, unless it must stay
    // for the next export to end (a failed undo).
    ~ExportFiles();
    ExportFiles(const ExportFiles&) = delete;
    ExportFiles& operator=(const ExportFiles&) = delete;

    // Ends what stopped exports left in folder (Cleared() says what), then
    // makes this export's scratch folder there, named after name (OUTPUT's
    // file name).  False with why when it cannot be made.
    bool Begin(const std::string& folder, const std::string& name, bool flushToDisk, std::string& why);
    const std::vector<ClearedExport>& Cleared() const { return cleared_; }

    // The folder to write the new files into, under their final names.
    const std::string& NewFolder() const { return newFolder_; }

    // Puts every file of NewFolder() in place, last after all others, and
    // takes away the files of removals (names in the folder) that the new
    // set does not hold.  False with why when it cannot: the folder then
    // holds the old set.
    bool Commit(const std::vector<std::string>& removals, const std::string& last, std::string& why);

private:
    std::string folder_;
    std::string scratch_;
    std::string newFolder_;
    bool flushToDisk_ = true;
    bool keep_ = false;
    std::vector<ClearedExport> cleared_;
};

}  // namespace kestrel::landport
