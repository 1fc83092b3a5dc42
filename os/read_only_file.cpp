/*
 * Holds the part of ReadOnlyFile that is the same on each platform: ownership of the handle, exact
 * reads built on ReadSome, and the wording of failures. ReadWholeFile uses it in a fixed order:
 * Open, a size check, an allocation of that size, then one ReadAt from offset 0. Reasons travel as
 * ints, with 0 for success.
 */
#include "os/read_only_file.h"

#include <cerrno>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>

namespace kestrel {

ReadOnlyFile::~ReadOnlyFile() { Close(); }

// The source is left closed, so its destructor does not close the handle a second time.
ReadOnlyFile::ReadOnlyFile(ReadOnlyFile&& other) noexcept
    : handle_(std::exchange(other.handle_, kNoHandle)), size_(std::exchange(other.size_, -1)), error_(other.error_) {}

ReadOnlyFile& ReadOnlyFile::operator=(ReadOnlyFile&& other) noexcept {
    if (this != &other) {
        // The handle held so far would leak if it were overwritten unclosed.
        Close();
        handle_ = std::exchange(other.handle_, kNoHandle);
        size_ = std::exchange(other.size_, -1);
        error_ = other.error_;
    }
    return *this;
}

bool ReadOnlyFile::ReadAt(uint64_t offset, std::span<uint8_t> bytes) { return ReadAt(offset, bytes, error_); }

bool ReadOnlyFile::ReadAt(uint64_t offset, std::span<uint8_t> bytes, int& error) const {
    if (handle_ == kNoHandle) {
        error = EBADF;
        return false;
    }
    size_t done = 0;
    while (done < bytes.size()) {
        // ReadSome may return less than asked, so each pass goes on at offset + done: 10 bytes
        // wanted and 4 read leaves 6 to read at offset + 4.
        const int64_t got = ReadSome(offset + done, bytes.data() + done, bytes.size() - done, error);
        if (got < 0) return false;
        if (got == 0) {
            error = kFileEndedEarly;
            return false;
        }
        done += static_cast<size_t>(got);
    }
    error = 0;
    return true;
}

std::string FileErrorText(int error) {
    switch (error) {
        case kFileNotRegular: return "not a regular file";
        case kFileEndedEarly: return "the file is shorter than expected";
        case kFileTooLarge: return "the file is too large";
        case kFileNoMemory: return "not enough memory";
        case kFileInUse: return "the file is in use by another program";
        default: return SystemErrorText(error);
    }
}

std::string FileKindText(FileKind kind) {
    switch (kind) {
        case FileKind::kMissing: return "missing";
        case FileKind::kRegular: return "a regular file";
        case FileKind::kFolder: return "a folder";
        case FileKind::kNamedPipe: return "a named pipe";
        case FileKind::kDevice: return "a device";
        case FileKind::kSocket: return "a socket";
        case FileKind::kOther: break;
    }
    return "not a regular file";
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
        if (reason == 0 && !file.ReadAt(0, bytes)) reason = file.Error();
    }
    if (error != nullptr) *error = reason;
    // No partly read data is left behind; a failed Open also empties what the caller had in bytes.
    if (reason != 0) bytes.clear();
    return reason == 0;
}

}  // namespace kestrel
