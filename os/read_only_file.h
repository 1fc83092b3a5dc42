// A file opened for reading that is known to be a regular file.
//
// Opening never blocks and never reads a byte from anything else: a named
// pipe, a device such as /dev/zero, a socket or a folder is refused before
// any data is read, so that no reader can hang on a pipe or read without end.
// Symbolic links are followed.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kestrel {

class ReadOnlyFile {
public:
    ReadOnlyFile() = default;
    explicit ReadOnlyFile(const std::string& path) { Open(path); }
    ~ReadOnlyFile();
    ReadOnlyFile(ReadOnlyFile&& other) noexcept;
    ReadOnlyFile& operator=(ReadOnlyFile&& other) noexcept;
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    // Opens path (exactly as spelt).  False when it cannot be opened or is
    // not a regular file; Error() then tells why.
    bool Open(const std::string& path);
    void Close();

    bool IsOpen() const { return handle_ != kNoHandle; }
    // The size found when the file was opened.
    int64_t Size() const { return size_; }
    // Reads exactly bytes.size() bytes at offset; false when the file ends
    // first or a read fails (Error() then tells why).
    bool ReadAt(uint64_t offset, std::span<uint8_t> bytes);
    // The same for several threads at once: the reason goes to error
    // instead of Error().
    bool ReadAt(uint64_t offset, std::span<uint8_t> bytes, int& error) const;
    // Why the last operation failed: an errno value or one of the kFile
    // values below; 0 after success.
    int Error() const { return error_; }


private:
    // One read of at most size bytes at offset (the platform's part):
    // the bytes read, 0 at the end of the file, -1 on failure (Error() set).
    int64_t ReadSome(uint64_t offset, uint8_t* data, size_t size, int& error) const;

    static constexpr intptr_t kNoHandle = -1;
    intptr_t handle_ = kNoHandle;  // a file descriptor or a Windows handle
    int64_t size_ = -1;
    int error_ = 0;
};

// Failure reasons of our own, beside the errno values.
inline constexpr int kFileNotRegular = -1;   // a pipe, device, socket or folder
inline constexpr int kFileEndedEarly = -2;   // shorter than the bytes asked for
inline constexpr int kFileTooLarge = -3;     // larger than the reader accepts
inline constexpr int kFileNoMemory = -4;     // its bytes could not be allocated
inline constexpr int kFileInUse = -5;        // another program holds it open

// A failure reason in words: the system's for an errno value ("No space left
// on device"), ours for the values above.
std::string FileErrorText(int error);
// The system's words for an errno value.
std::string SystemErrorText(int error);

// What a path names, links followed.  Told without opening it for reading
// and without waiting on it, so that a named pipe stays untouched.
enum class FileKind { kMissing, kRegular, kFolder, kNamedPipe, kDevice, kSocket, kOther };
FileKind KindOfFile(const std::string& path);
// The kind in words, to follow "is": "a folder", "a named pipe", "a device",
// "a socket"; "not a regular file" for any other kind that is no file.
std::string FileKindText(FileKind kind);

// Reads the whole regular file at path into bytes, refusing files larger than
// maximumBytes.  False (with the reason in *error when given) on any failure.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes, int64_t maximumBytes,
                   int* error = nullptr);

}  // namespace kestrel
