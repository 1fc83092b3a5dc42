// Little-endian fields read and written in order: a reader over the bytes of
// a header, a writer that appends to a buffer.
//
// The reader never reads past its span.  A read or skip that would go past
// the end fails, reads nothing (the value becomes 0) and leaves the reader
// failed: every later read fails too, so a parser reads all its fields and
// asks Ok() once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "formats/byte_order.h"

namespace kestrel {

class LittleEndianReader {
public:
    explicit LittleEndianReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    bool Read(uint8_t& value) { return ReadAs(value, 1, [](const uint8_t* p) { return *p; }); }
    bool Read(uint16_t& value) { return ReadAs(value, 2, LoadLE16); }
    bool Read(uint32_t& value) { return ReadAs(value, 4, LoadLE32); }
    bool Read(int16_t& value) {
        return ReadAs(value, 2, [](const uint8_t* p) { return static_cast<int16_t>(LoadLE16(p)); });
    }
    bool Read(int32_t& value) {
        return ReadAs(value, 4, [](const uint8_t* p) { return static_cast<int32_t>(LoadLE32(p)); });
    }
    // Copies the next out.size() bytes (zeros on failure).
    bool Bytes(std::span<uint8_t> out) {
        if (!Take(out.size())) {
            std::memset(out.data(), 0, out.size());
            return false;
        }
        std::memcpy(out.data(), bytes_.data() + offset_ - out.size(), out.size());
        return true;
    }
    bool Skip(size_t count) { return Take(count); }
    // Moves forward to offset; one behind the reader fails.
    bool SkipTo(size_t offset) {
        if (offset < offset_) {
            failed_ = true;
            return false;
        }
        return Take(offset - offset_);
    }

    bool Ok() const { return !failed_; }
    // Where the next read starts; a failed read leaves it where it was.
    size_t Offset() const { return offset_; }
    size_t Left() const { return failed_ ? 0 : bytes_.size() - offset_; }

private:
    bool Take(size_t count) {
        if (failed_ || count > bytes_.size() - offset_) {
            failed_ = true;
            return false;
        }
        offset_ += count;
        return true;
    }
    template <class T, class Load>
    bool ReadAs(T& value, size_t size, Load load) {
        if (!Take(size)) {
            value = 0;
            return false;
        }
        value = load(bytes_.data() + offset_ - size);
        return true;
    }

    std::span<const uint8_t> bytes_;
    size_t offset_ = 0;
    bool failed_ = false;
};

// Appends to out, which it does not own; out must outlive the writer.  Only
// the on-disk field types are taken, so that a field's width is always the
// one its type says (an int or size_t argument does not compile).
class LittleEndianWriter {
public:
    explicit LittleEndianWriter(std::vector<uint8_t>& out) : out_(out), start_(out.size()) {}

    template <class T>
    void Write(T) = delete;
    void Write(uint8_t value) { out_.push_back(value); }
    void Write(uint16_t value) { AppendLE16(out_, value); }
    void Write(uint32_t value) { AppendLE32(out_, value); }
    void Write(int16_t value) { AppendLE16(out_, static_cast<uint16_t>(value)); }
    void Write(int32_t value) { AppendLE32(out_, static_cast<uint32_t>(value)); }
    void Bytes(std::span<const uint8_t> bytes) { out_.insert(out_.end(), bytes.begin(), bytes.end()); }
    void Zeros(size_t count) { out_.insert(out_.end(), count, 0); }
    // Zeros up to offset (counted from where the writer started); nothing
    // when it is there or beyond already.
    void ZerosTo(size_t offset) {
        if (offset > Offset()) Zeros(offset - Offset());
    }

    // The bytes written so far.
    size_t Offset() const { return out_.size() - start_; }

private:
    std::vector<uint8_t>& out_;
    size_t start_;
};

}  // namespace kestrel
