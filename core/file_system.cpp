#include "core/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/commit_journal.h"
#include "core/file_commit.h"
#include "core/report.h"
#include "formats/read_only_file.h"

namespace kestrel {
namespace {

constexpr size_t kWriteBufferBytes = 1 << 20;

thread_local int t_lastWriteError = 0;

bool Exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

// The entry of folder whose name equals name without regard to case, or ""
// when there is none.  The alphabetically first one wins, so the choice does
// not depend on directory order.
std::string FindEntryIgnoringCase(const std::string& folder, const std::string& name) {
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr) return {};
    std::string best;
    while (const dirent* entry = ::readdir(dir)) {
        if (::strcasecmp(entry->d_name, name.c_str()) == 0 && (best.empty() || best > entry->d_name)) {
            best = entry->d_name;
        }
    }
    ::closedir(dir);
    return best;
}

}  // namespace

int LastWriteError() { return t_lastWriteError; }
void SetLastWriteError(int error) { t_lastWriteError = error; }

void ReportWriteFailure(const std::string& path) {
    if (t_lastWriteError == 0) {
        Report(ReportRole::kWarning, "*Could not write to \"%s\"\n", path.c_str());
    } else {
        Report(ReportRole::kWarning, "*Could not write to \"%s\": %s\n", path.c_str(),
                     FileErrorText(t_lastWriteError).c_str());
    }
}

bool FileExists(const std::string& path) { return ReadOnlyFile(ResolvePath(path)).IsOpen(); }

bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind(kPathSeparator);
    if (slash == std::string::npos) return ".";
    return slash == 0 ? std::string(1, kPathSeparator) : path.substr(0, slash);
}

bool NameExists(const std::string& path) { return Exists(ResolvePath(path)); }

int64_t GetFileSize(const std::string& path) {
    const ReadOnlyFile file(ResolvePath(path));
    return file.IsOpen() ? file.Size() : -1;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    if (folder.back() == kPathSeparator) return folder + name;
    return folder + kPathSeparator + name;
}

std::string RemoveTrailingSeparator(std::string path) {
    if (path.size() > 1 && path.back() == kPathSeparator) path.pop_back();
    return path;
}

std::string ResolvePath(const std::string& path) {
    if (path.empty() || Exists(path)) return path;

    // Walk the components, keeping the longest prefix that exists.
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        const size_t end = path.find(kPathSeparator, start);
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
            next = resolved + kPathSeparator + part;
        }
        if (matching && !part.empty() && part != "." && part != ".." && !Exists(next)) {
            const std::string folder = (i == 0) ? std::string(".") : (resolved.empty() ? std::string("/") : resolved);
            const std::string found = FindEntryIgnoringCase(folder, part);
            if (found.empty()) {
                matching = false;
            } else {
                next = (i == 0) ? found : resolved + kPathSeparator + found;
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

bool SyncFolder(const std::string& folder) {
    if (!FlushingEnabled()) return true;
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

ReplacingFileWriter::~ReplacingFileWriter() { Abandon(); }

bool ReplacingFileWriter::Open(const std::string& target) {
    Abandon();
    error_ = 0;
    t_lastWriteError = 0;
    const auto fail = [this](int error) {
        error_ = error;
        t_lastWriteError = error;
        target_.clear();
        return false;
    };

    // The file that will be replaced, by an absolute path so that a journal
    // can name it: a symbolic link's target is replaced and the link stays.
    const std::string resolved = ResolvePath(target);
    struct stat info {};
    const bool exists = ::stat(resolved.c_str(), &info) == 0;
    if (exists) {
        if (S_ISDIR(info.st_mode)) return fail(EISDIR);
        // A file its owner made read-only is not ours to replace, even
        // where the folder would allow it.
        if ((info.st_mode & 0222) == 0) return fail(EACCES);
        std::vector<char> real(PATH_MAX + 1);
        if (::realpath(resolved.c_str(), real.data()) == nullptr) return fail(errno);
        target_ = real.data();
    } else {
        const size_t slash = resolved.rfind(kPathSeparator);
        const std::string folder = slash == std::string::npos ? std::string(".") : resolved.substr(0, slash + 1);
        std::vector<char> real(PATH_MAX + 1);
        if (::realpath(folder.c_str(), real.data()) == nullptr) return fail(errno);
        target_ = JoinPath(real.data(), slash == std::string::npos ? resolved : resolved.substr(slash + 1));
    }

    static std::atomic<unsigned> counter{0};
    temporary_ = PartialFileFor(target_, std::to_string(::getpid()) + "-" + std::to_string(counter++));
    // Recorded before it exists, so that an interrupted run never leaves it
    // behind unnamed.
    if (FileCommit* commit = FileCommit::Active(); commit != nullptr && !commit->RecordNewFile({temporary_, target_})) {
        temporary_.clear();
        return fail(commit->Error());
    }
    fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd_ < 0) {
        temporary_.clear();
        return fail(errno);
    }

    // Keep the permissions of the file being replaced; a new file gets the
    // usual ones.
    mode_t mode = 0666;
    if (exists) {
        mode = info.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode &= ~mask;
    }
    ::fchmod(fd_, mode);
    failed_ = false;
    buffer_.clear();
    buffer_.reserve(kWriteBufferBytes);
    return true;
}

void ReplacingFileWriter::Fail(bool failed) {
    if (!failed) return;
    if (!failed_) error_ = errno;
    t_lastWriteError = error_;
    failed_ = true;
    if (FileCommit* commit = FileCommit::Active()) commit->WriteFailed(error_);
}

bool ReplacingFileWriter::Flush() {
    if (!buffer_.empty() && !failed_) Fail(!WriteAll(fd_, buffer_.data(), buffer_.size()));
    buffer_.clear();
    return !failed_;
}

bool ReplacingFileWriter::Write(std::span<const uint8_t> bytes) {
    if (fd_ < 0 || failed_) return false;
    if (buffer_.size() + bytes.size() > kWriteBufferBytes) {
        if (!Flush()) return false;
        if (bytes.size() >= kWriteBufferBytes) {
            Fail(!WriteAll(fd_, reinterpret_cast<const char*>(bytes.data()), bytes.size()));
            return !failed_;
        }
    }
    buffer_.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return true;
}

bool ReplacingFileWriter::Finish() {
    if (finished_) return true;
    if (fd_ < 0) return false;
    // On disk before it can replace anything: a rename that outlives the
    // data would leave an empty file after a power cut.
    Flush();
    Fail(FlushingEnabled() && !failed_ && ::fsync(fd_) != 0);
    Fail(::close(fd_) != 0 && !failed_);
    fd_ = -1;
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
    if (FileCommit* commit = FileCommit::Active()) {
        commit->Stage({temporary_, target_});
    } else if (::rename(temporary_.c_str(), target_.c_str()) == 0) {
        SyncFolder(FolderOf(target_));
    } else {
        error_ = errno;
        t_lastWriteError = error_;
        Abandon();
        return false;
    }
    temporary_.clear();
    return true;
}

void ReplacingFileWriter::Abandon() {
    finished_ = false;
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
        temporary_.clear();
    }
    buffer_.clear();
}

}  // namespace kestrel
