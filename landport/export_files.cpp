#include "landport/export_files.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <random>
#include <system_error>

#include "core/file_system.h"
#include "os/platform_files.h"
#include "os/process_state.h"
#include "os/read_only_file.h"

namespace kestrel::landport {
namespace {

constexpr char kScratchMarker[] = ".landport-";
constexpr char kNewFolder[] = "new";
constexpr char kOldFolder[] = "old";
constexpr char kMovesName[] = "moves";
constexpr char kMovesPartialName[] = "moves.partial";
constexpr char kUndoingName[] = "undoing";
constexpr char kMovesHeader[] = "landport-export-moves 1";
// A list of moves larger than this is no list of ours.
constexpr int64_t kLargestMoves = 16 << 20;

std::filesystem::path NativePath(const std::string& utf8) {
    return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

bool MakeFolder(const std::string& path, int& error) {
    std::error_code failure;
    if (std::filesystem::create_directory(NativePath(path), failure)) return true;
    // An errno value where the system's code has one.
    error = failure ? failure.default_error_condition().value() : EEXIST;
    return false;
}

// Removes an empty folder.
bool RemoveEmptyFolder(const std::string& path) {
    std::error_code failure;
    return std::filesystem::remove(NativePath(path), failure) && !failure;
}

// The part of OUTPUT's name a scratch folder's name keeps: enough to tell
// whose it is, short enough that every name the system takes (up to 255
// bytes) still gives one it takes.  Cut before a UTF-8 continuation byte,
// never inside a character.
constexpr size_t kScratchNameKept = 64;

std::string ScratchName(const std::string& name) {
    size_t kept = std::min(name.size(), kScratchNameKept);
    while (kept > 0 && kept < name.size() && (static_cast<unsigned char>(name[kept]) & 0xC0) == 0x80) --kept;
    std::random_device random;
    return "." + name.substr(0, kept) + kScratchMarker + std::to_string(platform::ProcessId()) + "-" +
           std::to_string(random() % 1000000);
}

// ".NAME.landport-PID-RAND": NAME and PID.
bool ParseScratchName(const std::string& entry, std::string& name, int& pid) {
    if (entry.size() < 2 || entry[0] != '.') return false;
    const size_t marker = entry.rfind(kScratchMarker);
    if (marker == std::string::npos || marker < 2) return false;
    const std::string numbers = entry.substr(marker + sizeof kScratchMarker - 1);
    const size_t dash = numbers.find('-');
    if (dash == std::string::npos || dash == 0 || dash + 1 == numbers.size() || dash > 9) return false;
    for (size_t i = 0; i < numbers.size(); ++i) {
        if (i != dash && (numbers[i] < '0' || numbers[i] > '9')) return false;
    }
    name = entry.substr(1, marker - 1);
    pid = std::stoi(numbers.substr(0, dash));
    return true;
}

// One entry of the list: a new file in place of its target (existed: there
// was one), or an old file taken away.
struct Move {
    bool remove = false;
    bool existed = false;
    std::string name;
};

// Names are written with '%', CR and LF escaped, one a line.
std::string Escape(const std::string& name) {
    std::string text;
    for (const char c : name) {
        if (c == '%') text += "%25";
        else if (c == '\n') text += "%0A";
        else if (c == '\r') text += "%0D";
        else text += c;
    }
    return text;
}

bool Unescape(const std::string& text, std::string& name) {
    name.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            name += text[i];
            continue;
        }
        const std::string code = text.substr(i + 1, 2);
        if (code == "25") name += '%';
        else if (code == "0A") name += '\n';
        else if (code == "0D") name += '\r';
        else return false;
        i += 2;
    }
    return !name.empty() && name.find_first_of("/\\") == std::string::npos && name != "." && name != "..";
}

std::string EncodeMoves(const std::vector<Move>& moves) {
    std::string text = std::string(kMovesHeader) + "\n";
    for (const Move& move : moves) {
        text += move.remove ? "d " : (move.existed ? "r 1 " : "r 0 ");
        text += Escape(move.name) + "\n";
    }
    return text + "end " + std::to_string(moves.size()) + "\n";
}

bool DecodeMoves(const std::string& text, std::vector<Move>& moves) {
    moves.clear();
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        if (end == std::string::npos) return false;  // every line ends
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    if (lines.size() < 2 || lines.front() != kMovesHeader) return false;
    if (lines.back() != "end " + std::to_string(lines.size() - 2)) return false;
    for (size_t i = 1; i + 1 < lines.size(); ++i) {
        const std::string& line = lines[i];
        Move move;
        std::string name;
        if (line.rfind("d ", 0) == 0) {
            move.remove = true;
            name = line.substr(2);
        } else if (line.rfind("r 0 ", 0) == 0 || line.rfind("r 1 ", 0) == 0) {
            move.existed = line[2] == '1';
            name = line.substr(4);
        } else {
            return false;
        }
        if (!Unescape(name, move.name)) return false;
        moves.push_back(std::move(move));
    }
    return true;
}

// The places of one scratch folder's files.
struct Scratch {
    std::string folder;  // the export's folder
    std::string path;    // the scratch folder
    std::string Target(const Move& move) const { return JoinPath(folder, move.name); }
    std::string Staged(const Move& move) const { return JoinPath(JoinPath(path, kNewFolder), move.name); }
    std::string Kept(const Move& move) const { return JoinPath(JoinPath(path, kOldFolder), move.name); }
    std::string List(const char* name) const { return JoinPath(path, name); }
};

bool Exists(const std::string& path) { return platform::InspectEntry(path).exists; }

// Writes the list aside, flushed, and renames it into place: it is then
// there whole or not at all.
int WriteMoves(const Scratch& scratch, const std::vector<Move>& moves, bool durable) {
    const std::string text = EncodeMoves(moves);
    const std::string partial = scratch.List(kMovesPartialName);
    {
        platform::NewFile file;
        if (!file.Create(partial, platform::DefaultFilePermissions())) return file.Error();
        if (!file.Write(text.data(), text.size()) || (durable && !file.Sync()) || !file.Close()) {
            return file.Error() != 0 ? file.Error() : EIO;
        }
    }
    if (const int error = platform::MoveReplacing(partial, scratch.List(kMovesName), durable); error != 0) return error;
    if (durable) platform::SyncFolder(scratch.path);
    return 0;
}

bool ReadMoves(const std::string& path, std::vector<Move>& moves) {
    const int64_t size = GetFileSize(path);
    if (size <= 0 || size > kLargestMoves) return false;
    std::string text(static_cast<size_t>(size), '\0');
    if (!ReadFileRange(path, 0, std::span<uint8_t>(reinterpret_cast<uint8_t*>(text.data()), text.size()))) return false;
    return DecodeMoves(text, moves);
}

// Makes the moves not made yet (each one is either made or still waiting:
// the new file is where it was written, the old one where it was).  0 or
// the reason, with the file concerned.
int RollForward(const Scratch& scratch, const std::vector<Move>& moves, bool durable, std::string& file) {
    for (const Move& move : moves) {
        file = scratch.Target(move);
        int error = 0;
        if (move.remove) {
            if (!Exists(scratch.Kept(move)) && platform::Inspect(file).regular) {
                error = platform::MoveReplacing(file, scratch.Kept(move), durable);
            }
        } else if (Exists(scratch.Staged(move))) {
            error = platform::MoveReplacing(scratch.Staged(move), file, durable);
        }
        if (error != 0) return error;
    }
    if (durable) platform::SyncFolder(scratch.folder);
    return 0;
}

// Puts every old file back, the last moves first; a new file that had no
// old one is taken away again.
int RollBack(const Scratch& scratch, const std::vector<Move>& moves, bool durable, std::string& file) {
    for (size_t i = moves.size(); i-- > 0;) {
        const Move& move = moves[i];
        file = scratch.Target(move);
        int error = 0;
        if (Exists(scratch.Kept(move))) {
            error = platform::MoveReplacing(scratch.Kept(move), file, durable);
        } else if (!move.remove && !move.existed && !Exists(scratch.Staged(move))) {
            error = platform::RemoveFile(file);
            if (error == ENOENT) error = 0;
        }
        if (error != 0) return error;
    }
    if (durable) platform::SyncFolder(scratch.folder);
    return 0;
}

// Removes the files of a folder (not what lies below it); false when one
// stays.
bool RemoveFilesIn(const std::string& folder) {
    bool all = true;
    for (const std::string& entry : platform::FolderEntries(folder)) {
        const std::string path = JoinPath(folder, entry);
        const platform::PathInfo info = platform::InspectEntry(path);
        if (info.folder && !info.link) {
            all = false;
        } else if (const int error = platform::RemoveFile(path); error != 0 && error != ENOENT) {
            all = false;
        }
    }
    return all;
}

// Removes a scratch folder: its two folders' files, its own files (the
// list last: it says what the rest is until then), and the folders.
bool RemoveScratch(const std::string& path) {
    bool all = true;
    for (const char* sub : {kNewFolder, kOldFolder}) {
        const std::string folder = JoinPath(path, sub);
        const platform::PathInfo info = platform::InspectEntry(folder);
        if (!info.exists) continue;
        if (info.link || !info.folder) {
            all = platform::RemoveFile(folder) == 0 && all;
            continue;
        }
        all = RemoveFilesIn(folder) && RemoveEmptyFolder(folder) && all;
    }
    for (const std::string& entry : platform::FolderEntries(path)) {
        if (entry == kMovesName || entry == kUndoingName) continue;
        const std::string file = JoinPath(path, entry);
        const platform::PathInfo info = platform::InspectEntry(file);
        if (info.folder && !info.link) {
            all = false;
        } else if (const int error = platform::RemoveFile(file); error != 0 && error != ENOENT) {
            all = false;
        }
    }
    if (!all) return false;
    for (const char* list : {kMovesName, kUndoingName}) {
        const int error = platform::RemoveFile(JoinPath(path, list));
        if (error != 0 && error != ENOENT) return false;
    }
    return RemoveEmptyFolder(path);
}

// Ends one stopped export's scratch folder, taken over already.
ClearedExport EndStoppedExport(const std::string& folder, const std::string& path, bool durable) {
    ClearedExport cleared;
    cleared.scratch = path;
    const Scratch scratch{folder, path};
    const bool undoing = Exists(scratch.List(kUndoingName));
    const bool moving = !undoing && Exists(scratch.List(kMovesName));
    if (undoing || moving) {
        std::vector<Move> moves;
        if (!ReadMoves(scratch.List(undoing ? kUndoingName : kMovesName), moves)) {
            cleared.outcome = ClearedExport::Outcome::kLeftAlone;
            cleared.why = "its list of moves is damaged";
            return cleared;
        }
        std::string file;
        const int error = undoing ? RollBack(scratch, moves, durable, file) : RollForward(scratch, moves, durable, file);
        if (error != 0) {
            cleared.outcome = ClearedExport::Outcome::kLeftAlone;
            cleared.why = file + (undoing ? " cannot be put back (" : " cannot be put in place (") +
                          FileErrorText(error) + ")";
            return cleared;
        }
        cleared.outcome = undoing ? ClearedExport::Outcome::kPutBack : ClearedExport::Outcome::kFinished;
    }
    if (!RemoveScratch(path)) {
        cleared.outcome = ClearedExport::Outcome::kLeftAlone;
        cleared.why = "it holds what cannot be removed";
    }
    return cleared;
}

// Why the scratch folder cannot be made, naming the folder the files go
// into (for a far-tile export, OUTPUT_DIR itself): its permissions or its
// space are what the user can mend.
std::string NoScratchText(const std::string& folder, int error) {
    return "no scratch folder can be made in " + (folder.empty() ? std::string(".") : folder) + " (" +
           SystemErrorText(error) + ")";
}

}  // namespace

std::string ClearedExportText(const ClearedExport& cleared, bool& warning) {
    warning = false;
    switch (cleared.outcome) {
        case ClearedExport::Outcome::kRemoved:
            return cleared.scratch + ": removed, left by a stopped export that had replaced nothing";
        case ClearedExport::Outcome::kFinished:
            return cleared.scratch + ": a stopped export's new files put in place, as it had begun to";
        case ClearedExport::Outcome::kPutBack:
            return cleared.scratch + ": a stopped export's old files put back, as it had begun to";
        case ClearedExport::Outcome::kLeftAlone: break;
    }
    warning = true;
    return "warning: " + cleared.scratch + ": left by a stopped export, kept as it is: " + cleared.why;
}

void ReportClearedExports(const std::vector<ClearedExport>& cleared, const ConsoleOutput& console) {
    for (const ClearedExport& one : cleared) {
        bool warning = false;
        const std::string text = ClearedExportText(one, warning);
        if (warning) console.Error(text);
        else console.Line(text);
    }
}

std::vector<ClearedExport> ClearStoppedExports(const std::string& folder, bool flushToDisk) {
    std::vector<ClearedExport> results;
    const int self = platform::ProcessId();
    for (const std::string& entry : platform::FolderEntries(folder)) {
        std::string name;
        int pid = 0;
        if (!ParseScratchName(entry, name, pid) || pid == self || platform::ProcessMayBeRunning(pid)) continue;
        const std::string stale = JoinPath(folder, entry);
        const platform::PathInfo info = platform::InspectEntry(stale);
        if (!info.folder || info.link) continue;
        // Renamed to this process first: another export that finds it at
        // the same time then sees it as running, and should this one be
        // stopped in turn, the next export ends it.
        const std::string claimed = JoinPath(folder, ScratchName(name));
        if (const int error = platform::MoveIfAbsent(stale, claimed, flushToDisk); error != 0) {
            if (error != ENOENT) {
                results.push_back({stale, ClearedExport::Outcome::kLeftAlone,
                                   "it cannot be taken over (" + FileErrorText(error) + ")"});
            }
            continue;
        }
        ClearedExport cleared = EndStoppedExport(folder, claimed, flushToDisk);
        // Named as the stopped export left it.
        cleared.scratch = stale;
        if (cleared.outcome == ClearedExport::Outcome::kLeftAlone) cleared.why += " (it is now " + claimed + ")";
        results.push_back(std::move(cleared));
    }
    return results;
}

ExportFiles::~ExportFiles() {
    if (!scratch_.empty() && !keep_) RemoveScratch(scratch_);
}

std::string FolderProblem(const std::string& folder) {
    const FileKind kind = KindOfFile(folder.empty() ? "." : folder);
    if (kind == FileKind::kFolder) return {};
    return kind == FileKind::kMissing ? "its folder " + folder + " does not exist"
                                      : folder + ", where it would go, is " + FileKindText(kind) + ", not a folder";
}

std::string OutputFileProblem(const std::string& output) {
    if (FileNameOf(output).empty() || platform::Inspect(output).folder) return "it is a folder";
    return FolderProblem(FolderOf(output));
}

std::string ExistingOutputRefusal(const std::string& given, const std::string& existing, bool overwrite) {
    // A folder is no file an export replaces: its writer says so.
    if (overwrite || !platform::InspectEntry(existing).exists || platform::Inspect(existing).folder) return {};
    return given + ": exists; give --overwrite to replace it";
}

bool ExportFiles::Begin(const std::string& folder, const std::string& name, bool flushToDisk, std::string& why) {
    folder_ = folder;
    flushToDisk_ = flushToDisk;
    // Said as such, not as a scratch folder that cannot be made.
    why = FolderProblem(folder);
    if (!why.empty()) return false;
    cleared_ = ClearStoppedExports(folder, flushToDisk);
    for (int attempt = 0; attempt < 8; ++attempt) {
        const std::string candidate = JoinPath(folder, ScratchName(name));
        int error = 0;
        if (MakeFolder(candidate, error)) {
            scratch_ = candidate;
            newFolder_ = JoinPath(candidate, kNewFolder);
            if (!MakeFolder(newFolder_, error) || !MakeFolder(JoinPath(candidate, kOldFolder), error)) {
                why = NoScratchText(folder, error);
                return false;
            }
            return true;
        }
        if (error != EEXIST) {
            why = NoScratchText(folder, error);
            return false;
        }
    }
    why = "no fresh name for a scratch folder in " + (folder.empty() ? std::string(".") : folder);
    return false;
}

bool ExportFiles::Commit(const std::vector<std::string>& removals, const std::string& last, std::string& why) {
    const Scratch scratch{folder_, scratch_};
    std::vector<std::string> written;
    for (const std::string& entry : platform::FolderEntries(newFolder_)) {
        if (platform::InspectEntry(JoinPath(newFolder_, entry)).regular) written.push_back(entry);
    }
    if (written.empty()) {
        why = "no file was written";
        return false;
    }
    // Removals first, the last file last: it appears or changes only once
    // all that goes with it is in place.
    std::sort(written.begin(), written.end());
    std::stable_partition(written.begin(), written.end(), [&last](const std::string& file) { return file != last; });
    std::vector<Move> moves;
    for (const std::string& removal : removals) {
        if (std::find(written.begin(), written.end(), removal) == written.end() &&
            platform::Inspect(JoinPath(folder_, removal)).regular) {
            moves.push_back({true, true, removal});
        }
    }
    for (const std::string& file : written) {
        const std::string staged = JoinPath(newFolder_, file);
        if (flushToDisk_) {
            if (const int error = platform::SyncFile(staged); error != 0) {
                why = file + " cannot be flushed to the disk (" + FileErrorText(error) + ")";
                return false;
            }
        }
        const platform::PathInfo there = platform::Inspect(JoinPath(folder_, file));
        if (there.folder) {
            why = JoinPath(folder_, file) + " is a folder";
            return false;
        }
        moves.push_back({false, there.exists, file});
    }
    if (const int error = WriteMoves(scratch, moves, flushToDisk_); error != 0) {
        why = "the list of its moves cannot be written in " + scratch_ + " (" + FileErrorText(error) + ")";
        return false;
    }

    for (size_t done = 0; done < moves.size(); ++done) {
        const Move& move = moves[done];
        const std::string target = scratch.Target(move);
        const int error = move.remove    ? platform::MoveReplacing(target, scratch.Kept(move), flushToDisk_)
                          : move.existed ? platform::ReplaceKeepingOld(scratch.Staged(move), target, scratch.Kept(move))
                                         : platform::MoveReplacing(scratch.Staged(move), target, flushToDisk_);
        if (error == 0) continue;
        why = target + (move.remove ? " cannot be removed (" : " cannot be replaced (") + FileErrorText(error) + ")";
        // From here a stopped export is undone, not finished.
        if (platform::MoveReplacing(scratch.List(kMovesName), scratch.List(kUndoingName), flushToDisk_) != 0) {
            keep_ = true;
            why += "; the export stopped half-way: the next export into " + folder_ + " finishes it";
            return false;
        }
        if (flushToDisk_) platform::SyncFolder(scratch_);
        std::string file;
        const std::vector<Move> made(moves.begin(), moves.begin() + static_cast<std::ptrdiff_t>(done + 1));
        if (const int undo = RollBack(scratch, made, flushToDisk_, file); undo != 0) {
            keep_ = true;
            why += "; " + file + " cannot be put back (" + FileErrorText(undo) +
                   "): the next export into " + folder_ + " puts it back";
        }
        return false;
    }
    if (flushToDisk_) platform::SyncFolder(folder_);
    return true;
}

}  // namespace kestrel::landport
