/*
 * Opens regular files read-only through POSIX descriptors, reads byte ranges at given offsets and
 * turns failures into codes and text. A successful Open stores the descriptor and the size it
 * found; ReadAt works from that descriptor until Close or the destructor gives it up. A failed
 * Open or ReadAt leaves its reason in error_, which ReadWholeFile passes on to its caller.
 */
#include "formats/read_only_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <string>
#include <type_traits>
#include <stdexcept>
#include <utility>

namespace kestrel {

ReadOnlyFile::~ReadOnlyFile() { Close(); }

// The source keeps -1 as descriptor and size, so its destructor closes nothing and the descriptor
// has one owner.
ReadOnlyFile::ReadOnlyFile(ReadOnlyFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(std::exchange(other.size_, -1)), error_(other.error_) {}

ReadOnlyFile& ReadOnlyFile::operator=(ReadOnlyFile&& other) noexcept {
    // Without this test a self-move would close the descriptor and end up holding -1.
    if (this != &other) {
        Close();
        fd_ = std::exchange(other.fd_, -1);
        size_ = std::exchange(other.size_, -1);
        error_ = other.error_;
    }
    return *this;
}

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
    // Asks the open descriptor, not the path, so the answer holds for the file that will be read
    // even if the name is reused meanwhile.
    if (::fstat(fd, &info) != 0) {
        // Saved before close, which may overwrite errno.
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
    // Set only after the checks have passed, so a failed Open leaves the object closed.
    fd_ = fd;
    size_ = static_cast<int64_t>(info.st_size);
    error_ = 0;
    return true;
}

void ReadOnlyFile::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    size_ = -1;
}

bool ReadOnlyFile::ReadAt(uint64_t offset, std::span<uint8_t> bytes) {
    if (fd_ < 0) {
        error_ = EBADF;
        return false;
    }
    // pread may deliver less than asked. With 100 bytes wanted at offset 50 and 60 delivered, the
    // next turn asks for 40 at offset 110. An empty span succeeds without a read.
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::pread(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
        if (got < 0) {
            if (errno == EINTR) continue;
            error_ = errno;
            return false;
        }
        if (got == 0) {
            error_ = kFileEndedEarly;
            return false;
        }
        done += static_cast<size_t>(got);
    }
    error_ = 0;
    return true;
}

std::string FileErrorText(int error) {
    switch (error) {
        case kFileNotRegular: return "not a regular file";
        case kFileEndedEarly: return "the file is shorter than expected";
        case kFileTooLarge: return "the file is too large";
        case kFileNoMemory: return "not enough memory";
        default: break;
    }
    char buffer[256] = {};
    // The GNU strerror_r may return a static string instead of filling buffer.
    auto result = ::strerror_r(error, buffer, sizeof buffer);
    if constexpr (std::is_pointer_v<decltype(result)>) {
        return result;
    } else {
        return result == 0 ? buffer : "error " + std::to_string(error);
    }
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes, int64_t maximumBytes, int* error) {
    int reason = 0;
    ReadOnlyFile file;
    if (!file.Open(path)) {
        reason = file.Error();
    } else if (file.Size() > maximumBytes) {
        reason = kFileTooLarge;
    } else {
        try {
            bytes.resize(static_cast<size_t>(file.Size()));
        } catch (const std::bad_alloc&) {
            reason = kFileNoMemory;
        } catch (const std::length_error&) {
            reason = kFileNoMemory;
        }
        // Reads the size found by Open: bytes appended since are left out, and a file that has
        // shrunk fails with kFileEndedEarly.
        if (reason == 0 && !file.ReadAt(0, bytes)) reason = file.Error();
    }
    if (error != nullptr) *error = reason;
    // A read that failed midway leaves partial data in the vector, which the caller must not see.
    if (reason != 0) bytes.clear();
    return reason == 0;
}

}  // namespace kestrel
