#include "os/platform_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace kestrel::platform {

const bool kNamesAreCaseSensitive = true;
const char kPreferredSeparator = '/';

bool IsSeparator(char c) { return c == '/'; }

namespace {

PathInfo FromStatus(const struct stat& status) {
    PathInfo info;
    info.exists = true;
    info.folder = S_ISDIR(status.st_mode);
    info.regular = S_ISREG(status.st_mode);
    info.permissions = status.st_mode & 07777;
    info.readOnly = (status.st_mode & 0222) == 0;
    return info;
}

}  // namespace

PathInfo Inspect(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return {};
    return FromStatus(status);
}

PathInfo InspectEntry(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) return {};
    if (!S_ISLNK(status.st_mode)) return FromStatus(status);
    PathInfo info;
    info.exists = true;
    info.link = true;
    return info;
}

std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr) return names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    return names;
}

std::optional<std::string> CanonicalPath(const std::string& path) {
    char* real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr) return std::nullopt;
    std::string result = real;
    std::free(real);
    return result;
}

NewFile::~NewFile() { Close(); }

bool NewFile::Create(const std::string& path, uint32_t permissions) {
    Close();
    // O_EXCL makes an existing name fail with EEXIST instead of being overwritten. The file starts
    // private with 0600; fchmod then sets the wanted bits, which the umask would have cut down
    // here.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        error_ = errno;
        return false;
    }
    ::fchmod(fd, static_cast<mode_t>(permissions));
    handle_ = fd;
    error_ = 0;
    return true;
}

bool NewFile::Write(const char* data, size_t size) {
    const int fd = static_cast<int>(handle_);
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        // A signal before any byte was written is retried. A short write moves data forward and
        // the loop sends the rest.
        if (written < 0) {
            if (errno == EINTR) continue;
            error_ = errno;
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

bool NewFile::Sync() {
    if (::fsync(static_cast<int>(handle_)) == 0) return true;
    error_ = errno;
    return false;
}

void NewFile::StartWriteback([[maybe_unused]] int64_t offset, [[maybe_unused]] int64_t length) {
#if defined(__linux__)
    ::sync_file_range(static_cast<int>(handle_), offset, length, SYNC_FILE_RANGE_WRITE);
#endif
}

bool NewFile::Close() {
    if (handle_ == kNoHandle) return true;
    const bool closed = ::close(static_cast<int>(handle_)) == 0;
    if (!closed) error_ = errno;
    // Forgotten even when close fails, so that the destructor cannot close a number the system has
    // since given to another file.
    handle_ = kNoHandle;
    return closed;
}

int MoveReplacing(const std::string& from, const std::string& to, bool) {
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int MoveIfAbsent(const std::string& from, const std::string& to, bool) {
#if defined(__linux__)
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    // A file system that cannot refuse to replace in the same step: looked
    // at first instead.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
#endif
    if (Inspect(to).exists) return EEXIST;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int ReplaceKeepingOld(const std::string& staged, const std::string& target, const std::string& previous) {
    // A second link keeps the old file without the target ever missing.
    if (::link(target.c_str(), previous.c_str()) != 0) {
        const int error = errno;
        // A file system without links (FAT, some network shares): the old
        // file is moved aside instead, and the target is missing for a
        // moment.
        if (error != EPERM && error != ENOTSUP && error != EOPNOTSUPP && error != EXDEV && error != EMLINK &&
            error != ENOSYS) {
            // Reasons outside the list, such as EEXIST when previous is already there, end here
            // before any name has changed.
            return error;
        }
        if (::rename(target.c_str(), previous.c_str()) != 0) return errno;
    }
    // After a link, this rename swaps target in one step while previous still names the old file's
    // data.
    return ::rename(staged.c_str(), target.c_str()) == 0 ? 0 : errno;
}

int RemoveFile(const std::string& path) { return ::unlink(path.c_str()) == 0 ? 0 : errno; }

bool SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

int SyncFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    // The reason is read before close, which could overwrite errno.
    const int error = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return error;
}

FileSystemFlush::~FileSystemFlush() {
    if (handle_ != -1) ::close(static_cast<int>(handle_));
}

int FileSystemFlush::Open([[maybe_unused]] const std::string& folder) {
#if defined(__linux__)
    if (handle_ != -1) ::close(static_cast<int>(handle_));
    handle_ = -1;
    // Opened before the run writes anything: syncfs reports the failed
    // writes to the file system since this descriptor was opened.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        const int error = errno;
        ::close(fd);
        return error;
    }
    handle_ = fd;
    device_ = static_cast<uint64_t>(status.st_dev);
    return 0;
#else
    return ENOTSUP;
#endif
}

bool FileSystemFlush::Holds(const std::string& path) const {
    if (handle_ == -1) return false;
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && static_cast<uint64_t>(status.st_dev) == device_;
}

int FileSystemFlush::Flush() {
#if defined(__linux__)
    if (handle_ == -1) return EBADF;
    return ::syncfs(static_cast<int>(handle_)) == 0 ? 0 : errno;
#else
    return ENOTSUP;
#endif
}

bool IsOutOfSpace(int error) { return error == ENOSPC || error == EDQUOT; }

uint32_t DefaultFilePermissions() {
    // The umask can only be read by setting it, so it is put back at once. A mask of 022 gives
    // 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666u & ~static_cast<uint32_t>(mask);
}

int ProcessId() { return static_cast<int>(::getpid()); }

std::string FolderIdentity(const std::string& folder) {
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0) return {};
    char text[32];
    // The inode number in hexadecimal: 255 becomes "iff". Sixteen digits at most, with the letter
    // and terminator, fit in text.
    std::snprintf(text, sizeof text, "i%llx", static_cast<unsigned long long>(status.st_ino));
    return text;
}

std::optional<std::string> CurrentFolder() {
    char* folder = ::getcwd(nullptr, 0);
    if (folder == nullptr) return std::nullopt;
    std::string result = folder;
    std::free(folder);
    return result;
}

FolderLock::~FolderLock() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));  // also lets go of the lock
}

int FolderLock::Lock(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    // LOCK_NB returns at once instead of waiting. The lock belongs to this opening of the folder,
    // so a second FolderLock in the same process is refused too.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        return error;
    }
    handle_ = fd;
    return 0;
}

}  // namespace kestrel::platform
