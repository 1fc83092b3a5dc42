#include "core/file_system.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "core/commit_journal.h"
#include "os/platform_files.h"
#include "os/read_only_file.h"

namespace kestrel {
namespace {

constexpr size_t kWriteBufferBytes = 1 << 20;
// A file that will be flushed is sent on to the disk in pieces of this size
// while it is written, so that the disk writes beside the writer instead of
// all at the flush.
constexpr int64_t kWritebackBytes = int64_t{8} << 20;

bool Exists(const std::string& path) { return platform::Inspect(path).exists; }

// The entry of folder whose name equals name without regard to case, or ""
// when there is none.  The alphabetically first one wins, so the choice does
// not depend on directory order.
std::string FindEntryIgnoringCase(const std::string& folder, const std::string& name) {
    std::string best;
    for (const std::string& entry : platform::FolderEntries(folder)) {
        if (EqualIgnoringCase(entry, name) && (best.empty() || best > entry)) best = entry;
    }
    return best;
}

size_t LastSeparator(const std::string& path) {
    for (size_t i = path.size(); i > 0; --i) {
        if (platform::IsSeparator(path[i - 1])) return i - 1;
    }
    return std::string::npos;
}

}  // namespace

bool FileExists(const std::string& path) { return ReadOnlyFile(ResolvePath(path)).IsOpen(); }

std::string FolderOf(const std::string& path) {
    const size_t slash = LastSeparator(path);
    if (slash == std::string::npos) return ".";
    return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

bool NameExists(const std::string& path) { return Exists(ResolvePath(path)); }

int64_t GetFileSize(const std::string& path) {
    const ReadOnlyFile file(ResolvePath(path));
    return file.IsOpen() ? file.Size() : -1;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    if (platform::IsSeparator(folder.back())) return folder + name;
    return folder + platform::kPreferredSeparator + name;
}

std::string RemoveTrailingSeparator(std::string path) {
    if (path.size() > 1 && platform::IsSeparator(path.back())) path.pop_back();
    return path;
}

std::string ResolvePath(const std::string& path) {
    // A file system that ignores case finds the names itself.
    if (path.empty() || !platform::kNamesAreCaseSensitive || Exists(path)) return path;

    // Walk the components, keeping the longest prefix that exists.
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = start;
        while (end < path.size() && !platform::IsSeparator(path[end])) ++end;
        if (end == path.size()) end = std::string::npos;
        parts.push_back(path.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    std::string resolved;
    bool matching = true;
    for (size_t i = 0; i < parts.size(); ++i) {
        const std::string& part = parts[i];
        std::string next;
        if (i == 0) {
            next = part;  // "" for an absolute path, a relative first component otherwise
        } else {
            next = resolved + platform::kPreferredSeparator + part;
        }
        if (matching && !part.empty() && part != "." && part != ".." && !Exists(next)) {
            const std::string folder = (i == 0) ? std::string(".") : (resolved.empty() ? std::string("/") : resolved);
            const std::string found = FindEntryIgnoringCase(folder, part);
            if (found.empty()) {
                matching = false;
            } else {
                next = (i == 0) ? found : resolved + platform::kPreferredSeparator + found;
            }
        }
        resolved = std::move(next);
    }
    return resolved;
}

bool ReadFileRange(const std::string& path, uint64_t offset, std::span<uint8_t> bytes) {
    ReadOnlyFile file(ResolvePath(path));
    return file.IsOpen() && file.ReadAt(offset, bytes);
}

ReplacingFileWriter::~ReplacingFileWriter() { Abandon(); }

std::optional<std::string> RealPath(const std::string& path) {
    if (platform::Inspect(path).exists) return platform::CanonicalPath(path);
    const size_t slash = LastSeparator(path);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::optional<std::string> folder = platform::CanonicalPath(FolderOf(path));
    if (!folder) return std::nullopt;
    return JoinPath(*folder, name);
}

std::string CommonFolder(const std::string& a, const std::string& b) {
    const std::optional<std::string> first = platform::CanonicalPath(a);
    const std::optional<std::string> second = platform::CanonicalPath(b);
    if (!first || !second) return {};
    // The longest common start that ends at a separator (or at the end of
    // either path).
    size_t common = 0;
    size_t lastBoundary = std::string::npos;
    const size_t shorter = std::min(first->size(), second->size());
    while (common < shorter && (*first)[common] == (*second)[common]) {
        if (platform::IsSeparator((*first)[common])) lastBoundary = common;
        ++common;
    }
    const auto boundary = [](const std::string& path, size_t at) {
        return at == path.size() || platform::IsSeparator(path[at]);
    };
    if (boundary(*first, common) && boundary(*second, common)) return first->substr(0, common);
    if (lastBoundary == std::string::npos) return {};
    // The root itself keeps its separator ("/", "C:\\").
    const size_t length = lastBoundary == 0 || (*first)[lastBoundary - 1] == ':' ? lastBoundary + 1 : lastBoundary;
    return first->substr(0, length);
}

bool ReplacingFileWriter::Open(const std::string& target, const RunContext& run) {
    Abandon();
    error_ = 0;
    commit_ = nullptr;
    // The file that will be replaced, by an absolute path so that the
    // commit can tell whether it is one of the run's: a symbolic link's
    // target is replaced and the link stays.
    const std::string resolved = ResolvePath(target);
    const platform::PathInfo info = platform::Inspect(resolved);
    errno = 0;
    const std::optional<std::string> real = RealPath(resolved);
    const int lookupError = errno != 0 ? errno : ENOENT;
    if (run.staging != nullptr && real && run.staging->Covers(*real)) commit_ = run.staging;
    const auto fail = [this](int error) {
        error_ = error;
        // One of the run's files that cannot be written: the run replaces
        // none of them.
        if (commit_ != nullptr) commit_->WriteFailed(error);
        commit_ = nullptr;
        target_.clear();
        return false;
    };

    if (info.exists) {
        if (info.folder) return fail(EISDIR);
        // A file its owner made read-only is not ours to replace, even
        // where the folder would allow it.
        if (info.readOnly) return fail(EACCES);
        if (info.inUse) return fail(kFileInUse);
    }
    if (!real) return fail(lookupError);
    target_ = *real;

    buffer_.clear();
    try {
        buffer_.reserve(kWriteBufferBytes);
    } catch (const std::bad_alloc&) {
        return fail(kFileNoMemory);
    }

    if (commit_ != nullptr) {
        // Recorded before it exists, so that an interrupted run never
        // leaves it behind unnamed.
        if (!commit_->RecordNewFile(target_, info.exists, temporary_)) {
            temporary_.clear();
            return fail(commit_->Error());
        }
    } else {
        static std::atomic<unsigned> counter{0};
        const size_t slash = LastSeparator(target_);
        temporary_ = target_.substr(0, slash + 1) + "." + target_.substr(slash + 1) + kPartialMarker +
                     std::to_string(platform::ProcessId()) + "-" + std::to_string(counter++);
    }
    // Keep the permissions of the file being replaced; a new file gets the
    // usual ones.
    if (!file_.Create(temporary_, info.exists ? info.permissions : platform::DefaultFilePermissions())) {
        temporary_.clear();
        return fail(file_.Error());
    }
    hash_.Reset();
    failed_ = false;
    flushing_ = run.flushToDisk;
    written_ = 0;
    writebackFrom_ = 0;
    return true;
}

void ReplacingFileWriter::Fail(int error) {
    if (!failed_) error_ = error;
    failed_ = true;
    if (commit_ != nullptr) commit_->WriteFailed(error_);
}

bool ReplacingFileWriter::WriteToFile(const char* data, size_t size) {
    if (!file_.Write(data, size)) {
        Fail(file_.Error());
        return false;
    }
    written_ += static_cast<int64_t>(size);
    if (commit_ != nullptr) hash_.Update({reinterpret_cast<const uint8_t*>(data), size});
    if (flushing_ && written_ - writebackFrom_ >= kWritebackBytes) {
        file_.StartWriteback(writebackFrom_, written_ - writebackFrom_);
        writebackFrom_ = written_;
    }
    return true;
}

bool ReplacingFileWriter::Flush() {
    if (!buffer_.empty() && !failed_) WriteToFile(buffer_.data(), buffer_.size());
    buffer_.clear();
    return !failed_;
}

bool ReplacingFileWriter::Write(std::span<const uint8_t> bytes) {
    if (!file_.IsOpen() || failed_) return false;
    if (buffer_.size() + bytes.size() > kWriteBufferBytes) {
        if (!Flush()) return false;
        if (bytes.size() >= kWriteBufferBytes) {
            return WriteToFile(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        }
    }
    buffer_.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return true;
}

bool ReplacingFileWriter::Finish() {
    if (finished_) return true;
    if (!file_.IsOpen()) return false;
    // On disk before it can replace anything: a rename that outlives the
    // data would leave an empty file after a power cut.  Within a run's
    // commit the commit flushes every new file at its end, just before any
    // replaces its target; until then the disk writes this one while the
    // run goes on.
    Flush();
    syncLeft_ = false;
    if (!failed_ && flushing_) {
        if (commit_ != nullptr) {
            file_.StartWriteback();
            syncLeft_ = true;
        } else if (!file_.Sync()) {
            Fail(file_.Error());
        }
    }
    if (!file_.Close() && !failed_) Fail(file_.Error());
    if (failed_) {
        Abandon();
        return false;
    }
    finished_ = true;
    return true;
}

bool ReplacingFileWriter::Commit() {
    if (!Finish()) return false;
    finished_ = false;
    if (commit_ != nullptr) {
        commit_->Stage(temporary_, hash_.Size(), hash_.Digest());
        temporary_.clear();
        return true;
    }
    int error = syncLeft_ ? platform::SyncFile(temporary_) : 0;
    if (error == 0) error = platform::MoveReplacing(temporary_, target_, flushing_);
    if (error != 0) {
        error_ = error;
        Abandon();
        return false;
    }
    if (flushing_) platform::SyncFolder(FolderOf(target_));
    temporary_.clear();
    return true;
}

void ReplacingFileWriter::Abandon() {
    finished_ = false;
    file_.Close();
    if (!temporary_.empty()) {
        platform::RemoveFile(temporary_);
        temporary_.clear();
    }
    buffer_.clear();
}

bool EqualIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

std::string FileNameOf(const std::string& path) {
    size_t start = path.size();
    while (start > 0 && !platform::IsSeparator(path[start - 1])) --start;
    return path.substr(start);
}

}  // namespace kestrel
