#include "core/replacing_file_writer.h"

#include <atomic>
#include <cerrno>
#include <new>

#include "core/commit_journal.h"
#include "core/paths.h"
#include "os/read_only_file.h"

namespace kestrel {
namespace {

constexpr size_t kWriteBufferBytes = 1 << 20;
// A file that will be flushed is sent on to the disk in pieces of this size
// while it is written, so that the disk writes beside the writer instead of
// all at the flush.
constexpr int64_t kWritebackBytes = int64_t{8} << 20;

}  // namespace

ReplacingFileWriter::~ReplacingFileWriter() { Abandon(); }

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
        const std::string name = FileNameOf(target_);
        temporary_ = target_.substr(0, target_.size() - name.size()) + "." + name + kPartialMarker +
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

}  // namespace kestrel
