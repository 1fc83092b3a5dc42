#include "core/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/console.h"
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

// Replaces target by source in one step.  An existing target is exchanged
// with the new file and then removed: a plain rename over an existing file
// makes ext4 start writing the whole new file back at once (its guard for
// programs that skip fsync), which costs a level save several times the
// time of writing it to the page cache.
bool MoveIntoPlace(const std::string& source, const std::string& target) {
    struct stat info {};
    if (::lstat(target.c_str(), &info) == 0) {
        // Only a file is replaced; a folder in the way is a failure.
        if (S_ISDIR(info.st_mode)) {
            errno = EISDIR;
            return false;
        }
        if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
            ::unlink(source.c_str());  // now the old file
            return true;
        }
    }
    // No target yet, or a file system without exchange.
    return ::rename(source.c_str(), target.c_str()) == 0;
}

}  // namespace

int LastWriteError() { return t_lastWriteError; }
void SetLastWriteError(int error) { t_lastWriteError = error; }

void PrintWriteFailure(const std::string& path) {
    if (t_lastWriteError == 0) {
        PrintColored(kAttrWarning, "*Could not write to \"%s\"\n", path.c_str());
    } else {
        PrintColored(kAttrWarning, "*Could not write to \"%s\": %s\n", path.c_str(),
                     FileErrorText(t_lastWriteError).c_str());
    }
}

bool FileExists(const std::string& path) { return ReadOnlyFile(ResolvePath(path)).IsOpen(); }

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

ReplacingFileWriter::~ReplacingFileWriter() { Abandon(); }

bool ReplacingFileWriter::Open(const std::string& target) {
    Abandon();
    target_ = ResolvePath(target);
    const size_t slash = target_.rfind(kPathSeparator);
    const std::string folder = slash == std::string::npos ? std::string() : target_.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target_ : target_.substr(slash + 1);
    std::string pattern = folder + "." + name + ".partial-XXXXXX";
    error_ = 0;
    t_lastWriteError = 0;
    fd_ = ::mkstemp(pattern.data());
    if (fd_ < 0) {
        error_ = errno;
        t_lastWriteError = error_;
        return false;
    }
    temporary_ = pattern;

    // Keep the permissions of the file being replaced; a new file gets the
    // usual ones.
    struct stat info {};
    mode_t mode = 0666;
    if (::stat(target_.c_str(), &info) == 0) {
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

bool ReplacingFileWriter::Commit() {
    if (fd_ < 0) return false;
    const bool flushed = Flush();
    const bool closed = ::close(fd_) == 0;
    if (!closed && error_ == 0) error_ = errno;
    fd_ = -1;
    const bool moved = flushed && closed && MoveIntoPlace(temporary_, target_);
    if (!moved && error_ == 0) error_ = errno;
    if (!moved) {
        t_lastWriteError = error_;
        ::unlink(temporary_.c_str());
        temporary_.clear();
        return false;
    }
    temporary_.clear();
    return true;
}

void ReplacingFileWriter::Abandon() {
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
