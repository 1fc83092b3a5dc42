// The journal of a run's commit: which new files a run has written beside
// their targets, and, once all of them are complete, which of them replace
// their targets together.
//
// A text file, one record a line:
//   kestrel-journal 1
//   w TEMPORARY<TAB>TARGET     a new file, recorded before it is created
//   c COUNT                    the commit: the next COUNT lines move
//   m TEMPORARY<TAB>TARGET
//   e COUNT                    the commit record is complete
// Paths are absolute; '%', tab, CR and LF in them are written as %25, %09,
// %0D and %0A.  An entry whose path holds a zero byte is damage.  A journal without a complete commit record (the run was
// stopped while writing) is rolled back: its new files are removed.  One with
// a complete record is rolled forward: every new file still there is moved
// over its target.  Only entries whose temporary file is ".NAME.partial-..."
// beside a target named NAME are ever acted on, so a forged journal can move
// or remove nothing else.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kestrel {

inline constexpr char kJournalName[] = ".kestrel-journal";
inline constexpr char kPartialMarker[] = ".partial-";

struct JournalEntry {
    std::string temporary;
    std::string target;
    bool operator==(const JournalEntry&) const = default;
};

struct CommitJournal {
    std::vector<JournalEntry> written;    // every "w" record
    std::vector<JournalEntry> committed;  // the "m" records of a complete commit
    bool complete = false;                // a whole commit record was found
};

std::string EncodeJournalHeader();
std::string EncodeJournalWritten(const JournalEntry& entry);
std::string EncodeJournalCommit(std::span<const JournalEntry> entries);

// Reads a journal.  False when the bytes do not start with the header; a
// damaged or unfinished tail only makes the commit incomplete.
bool ParseCommitJournal(std::span<const uint8_t> bytes, CommitJournal& journal);

// True when temporary is ".NAME.partial-SOMETHING" in the folder of target,
// whose own name is NAME: the only pairs a journal may act on.
bool IsPartialFileOf(const std::string& temporary, const std::string& target);

// The temporary file name for target made from unique: ".NAME.partial-unique"
// beside it.
std::string PartialFileFor(const std::string& target, const std::string& unique);

}  // namespace kestrel
