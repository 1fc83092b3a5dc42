#include "os/read_only_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <type_traits>

namespace kestrel {

bool ReadOnlyFile::Open(const std::string& path) {
    Close();
    // O_NONBLOCK: opening a named pipe for reading would otherwise wait for
    // a writer.  It is cleared again once the file is known to be regular.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        error_ = errno;
        return false;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        error_ = errno;
        ::close(fd);
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        error_ = S_ISDIR(info.st_mode) ? EISDIR : kFileNotRegular;
        ::close(fd);
        return false;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    handle_ = fd;
    size_ = static_cast<int64_t>(info.st_size);
    error_ = 0;
    return true;
}

FileKind KindOfFile(const std::string& path) {
    struct stat info {};
    // stat follows links and opens nothing, so a pipe is not touched.
    if (::stat(path.c_str(), &info) != 0) return FileKind::kMissing;
    if (S_ISREG(info.st_mode)) return FileKind::kRegular;
    if (S_ISDIR(info.st_mode)) return FileKind::kFolder;
    if (S_ISFIFO(info.st_mode)) return FileKind::kNamedPipe;
    if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) return FileKind::kDevice;
    if (S_ISSOCK(info.st_mode)) return FileKind::kSocket;
    return FileKind::kOther;
}

void ReadOnlyFile::Close() {
    if (handle_ != kNoHandle) ::close(static_cast<int>(handle_));
    handle_ = kNoHandle;
    size_ = -1;
}

int64_t ReadOnlyFile::ReadSome(uint64_t offset, uint8_t* data, size_t size, int& error) const {
    while (true) {
        const ssize_t got = ::pread(static_cast<int>(handle_), data, size, static_cast<off_t>(offset));
        if (got >= 0) return got;
        if (errno != EINTR) {
            error = errno;
            return -1;
        }
    }
}

std::string SystemErrorText(int error) {
    char buffer[256] = {};
    // The GNU strerror_r may return a static string instead of filling buffer.
    auto result = ::strerror_r(error, buffer, sizeof buffer);
    if constexpr (std::is_pointer_v<decltype(result)>) {
        return result;
    } else {
        return result == 0 ? buffer : "error " + std::to_string(error);
    }
}

}  // namespace kestrel
