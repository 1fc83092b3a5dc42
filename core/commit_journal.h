// The journal of a run's commit: the text file `.kestrel-journal` in the
// folder a run works in, naming every file the run writes, and once they are
// all complete, which of them replace their targets together and what each
// one holds.  The protocol that uses it is described in file_commit.h.
//
// One record a line; every line ends with a checksum of its own text, its
// line number and the journal's nonce, so that a damaged, cut, doubled or
// swapped line, or a line taken from another journal, is never read as a
// record.  A journal has one of two forms.  While a run writes its files:
//   kestrel-journal 2 NONCE FOLDER       the header: a random nonce (16 hex
//                                        digits) and the identity of the
//                                        folder it was written in ("-": none)
//   w INDEX EXISTED PATH                 a new file for PATH, recorded before
//                                        it is created; EXISTED 1 when PATH
//                                        was there already
//   s PATH                               a scratch file, recorded before it
//                                        is created; removed at the end
// and, sealed before the first file moves (written whole beside the journal
// and moved over it in one step):
//   kestrel-journal 3 NONCE FOLDER LINES the header: LINES lines follow it up
//                                        to and with the "e" record
//   w ... and s ...                      as above
//   c COUNT                              the commit: COUNT "m" records follow
//   m INDEX SIZE HASH                    the file of "w" record INDEX replaces
//                                        its target; SIZE bytes, content hash
//   e COUNT                              the commit record is complete
//   x                                    (perhaps) the run gave its commit up
//                                        and put every file back: never to
//                                        be finished (its start alone, cut
//                                        while written, tells it too)
// each followed by " CHECK" (16 hex digits).  A sealed journal with fewer
// lines than its header counts was cut: whatever is missing, its header
// still tells that the moves may have begun.  (Journals of the form 2 with
// a commit record are those of the release before, which sealed nothing.)
// PATH is relative to the journal's folder, with "/" between its parts;
// '%', tab, CR and LF in it are written as %25, %09, %0D and %0A.  A path
// may name a file in the folder or below it, or (with one leading "..") in
// a folder beside it, such as a theater's texture folder beside its terrain
// folder; nothing further out.
//
// The new file of record INDEX is ".NAME.partial-NONCE-INDEX" beside its
// target NAME, and the old file it replaces is kept as
// ".NAME.previous-NONCE-INDEX" until the commit has ended; the sealed
// journal is written as "..kestrel-journal.partial-NONCE-0" before it takes
// the journal's place.  The journal itself names no other file.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kestrel {

inline constexpr char kJournalName[] = ".kestrel-journal";
inline constexpr char kPartialMarker[] = ".partial-";
inline constexpr char kPreviousMarker[] = ".previous-";
// No run writes more files than this (the test tiles of the largest
// theaters are a few million); a larger index is damage.
inline constexpr uint32_t kMostJournalFiles = 1 << 22;

// A "w" record.
struct JournalFile {
    uint32_t index = 0;
    bool existed = false;
    std::string path;
    bool operator==(const JournalFile&) const = default;
};

// An "m" record.
struct JournalCommitted {
    uint32_t index = 0;
    uint64_t size = 0;
    uint64_t hash = 0;
    bool operator==(const JournalCommitted&) const = default;
};

struct CommitJournal {
    uint64_t nonce = 0;
    std::string folderIdentity;            // "" when the writer knew none
    std::vector<JournalFile> written;      // in index order, 1, 2, 3, ...
    std::vector<std::string> scratch;
    std::vector<JournalCommitted> committed;  // only when complete
    bool complete = false;                 // a whole commit record was found
    bool sealed = false;                   // the form written before any move
    uint64_t sealedLines = 0;              // sealed: the lines its header counts after it
    bool givenUp = false;                  // sealed, then given up ("x")
};

enum class JournalReading {
    kRead,         // a journal, complete or not
    kNoHeader,     // empty, or the start of a header without its end: written before anything else
    kNotAJournal,  // the first line is not a journal's header
    kCutShort,     // sealed, but with fewer lines than its header counts
    kDamaged,      // a line fails its checksum or breaks the order of records
    kOutside,      // a path leaves the journal's folder and the folders beside it
};

// Reads a journal.  The last line may lack its end (the run was stopped
// while writing it): it is left out, unless it follows a sealed journal's
// end, where it can only be the start of the "x" record (anything else
// there is damage).  A commit record without its end is
// read as no commit (only in the form 2: a sealed journal without one is
// kCutShort).  damagedLine: the 1-based number of the offending line when
// the result is kDamaged or kOutside; for kCutShort, the number of whole
// lines there are.
JournalReading ReadCommitJournal(std::span<const uint8_t> bytes, CommitJournal& journal, int* damagedLine = nullptr);

// Writes records; line is the 0-based line number the record will have.
std::string EncodeJournalHeader(uint64_t nonce, const std::string& folderIdentity);
std::string EncodeJournalWritten(uint64_t nonce, int line, const JournalFile& file);
std::string EncodeJournalScratch(uint64_t nonce, int line, const std::string& path);
// The "c", "m" and "e" records, from line on.
std::string EncodeJournalCommit(uint64_t nonce, int line, std::span<const JournalCommitted> entries);
// The same records one at a time, for a journal too long to build whole.
std::string EncodeJournalCommitStart(uint64_t nonce, int line, size_t count);
std::string EncodeJournalCommitted(uint64_t nonce, int line, const JournalCommitted& entry);
std::string EncodeJournalCommitEnd(uint64_t nonce, int line, size_t count);
// The header of a sealed journal of lines lines after it.
std::string EncodeSealedJournalHeader(uint64_t nonce, const std::string& folderIdentity, uint64_t lines);
// The "x" record, after a sealed journal's last line.
std::string EncodeJournalGivenUp(uint64_t nonce, int line);
// A whole sealed journal of these records ("w" in index order, then "s",
// then the commit; "x" when givenUp).
std::string EncodeSealedJournal(const CommitJournal& journal);

// True for a path a journal may name (see above).
bool IsJournalPath(const std::string& path);

// The new file and the kept old file of "w" record index for the target at
// path (any path: the names are formed beside it).
std::string StagedFileFor(const std::string& target, uint64_t nonce, uint32_t index);
std::string PreviousFileFor(const std::string& target, uint64_t nonce, uint32_t index);

// The new file of the sealed journal before it takes the journal's place.
std::string SealedJournalFileFor(const std::string& journalPath, uint64_t nonce);

// True when name is the new or kept old file of some record of the journal
// with this nonce.
bool IsFileOfJournal(const std::string& name, uint64_t nonce);
// True when name is a kept old file of the journal with this nonce.
bool IsPreviousFileOfJournal(const std::string& name, uint64_t nonce);
// True when name is a new file of the journal with this nonce (the sealed
// journal's among them).
bool IsStagedFileOfJournal(const std::string& name, uint64_t nonce);

// True when name is ".TARGET.partial-SOMETHING" for some non-empty TARGET:
// the name of a new file some run wrote.  target receives TARGET.
bool IsStagedFileName(const std::string& name, std::string& target);

}  // namespace kestrel
