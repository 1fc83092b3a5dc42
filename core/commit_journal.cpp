#include "core/commit_journal.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <set>
#include <string_view>

#include "core/content_hash.h"

namespace kestrel {
namespace {

constexpr std::string_view kMagic = "kestrel-journal 2 ";
constexpr std::string_view kSealedMagic = "kestrel-journal 3 ";
constexpr size_t kCheckDigits = 16;
// Longer than any header: a first line without its end that is longer was
// not cut short while being written.
constexpr size_t kLongestHeader = 256;

// Zero-padded to a fixed width, which lets the reader find a checksum by counting back from the
// line's end.
std::string Hex(uint64_t value) {
    char text[kCheckDigits + 1];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

bool ParseHex(std::string_view text, uint64_t& value) {
    if (text.size() != kCheckDigits) return false;
    for (const char c : text) {
        // std::from_chars would accept upper-case digits as well; refusing them leaves one
        // spelling per value.
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    return error == std::errc() && end == text.data() + text.size();
}

// A decimal number without sign or leading zeros.
template <typename Number>
bool ParseDecimal(std::string_view text, Number& value) {
    // "0" passes, "007" and empty text do not; a number too large for the type fails in
    // from_chars.
    if (text.empty() || (text.size() > 1 && text[0] == '0')) return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

// The seed of a line's checksum: its number and the journal's nonce, so
// that a line moved, doubled or taken from another journal fails.
uint64_t LineSeed(uint64_t nonce, int line) { return nonce ^ (0x9e3779b97f4a7c15ull * static_cast<uint64_t>(line + 1)); }

// The checksum covers text without the space before it. text must hold no line break, since the
// reader splits at '\n' before it checks anything.
std::string Line(uint64_t nonce, int line, const std::string& text) {
    return text + ' ' + Hex(HashText(text, LineSeed(nonce, line))) + '\n';
}

// Keeps a path on one line. '%' is escaped too, so that a name containing "%0A" comes back
// unchanged; spaces stay, because the path is the last field of its record.
std::string Escape(const std::string& path) {
    std::string text;
    text.reserve(path.size());
    for (const char c : path) {
        switch (c) {
            case '%': text += "%25"; break;
            case '\t': text += "%09"; break;
            case '\r': text += "%0D"; break;
            case '\n': text += "%0A"; break;
            default: text += c; break;
        }
    }
    return text;
}

bool Unescape(std::string_view text, std::string& path) {
    path.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            path += text[i];
            continue;
        }
        // With fewer than two characters left, code is short, matches nothing and the text is
        // refused. Lower-case "%0a" is refused as well.
        const std::string_view code = text.substr(i + 1, 2);
        if (code == "25") {
            path += '%';
        } else if (code == "09") {
            path += '\t';
        } else if (code == "0D") {
            path += '\r';
        } else if (code == "0A") {
            path += '\n';
        } else {
            return false;
        }
        i += 2;
    }
    return true;
}

// Splits off the first field (up to a space) of text.
std::string_view TakeField(std::string_view& text) {
    const size_t space = text.find(' ');
    const std::string_view field = text.substr(0, space);
    // After the last field text is empty, so taking a further field yields an empty one, which the
    // callers' checks refuse.
    text = space == std::string_view::npos ? std::string_view() : text.substr(space + 1);
    return field;
}

std::string_view NameOf(std::string_view path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view FolderPartOf(std::string_view path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
}

// Stays in the target's folder: "t/a.bin" with index 3 becomes "t/.a.bin", the marker, 16 hex
// digits and "-3".
std::string BesideTarget(const std::string& target, const char* marker, uint64_t nonce, uint32_t index) {
    return std::string(FolderPartOf(target)) + "." + std::string(NameOf(target)) + marker + Hex(nonce) + "-" +
           std::to_string(index);
}

}  // namespace

bool IsJournalPath(const std::string& path) {
    if (path.empty()) return false;
    std::vector<std::string_view> parts;
    for (size_t start = 0;;) {
        const size_t slash = path.find('/', start);
        parts.push_back(std::string_view(path).substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    for (size_t i = 0; i < parts.size(); ++i) {
        const std::string_view part = parts[i];
        // An empty part comes from a leading, doubled or trailing slash, so absolute paths such as
        // "/a" are refused here.
        if (part.empty() || part == ".") return false;
        // One step up, and then down again into a folder beside this one.
        if (part == "..") {
            // "../b/c" passes; "../c" has too few parts, and "a/../b" has its step up in the wrong
            // place.
            if (i != 0 || parts.size() < 3) return false;
            continue;
        }
        // Characters that are separators, drives or streams on some system.
        for (const char c : part) {
            if (c == '\0' || c == '\\' || c == ':') return false;
        }
    }
    return true;
}

std::string EncodeJournalHeader(uint64_t nonce, const std::string& folderIdentity) {
    // "-" stands for an empty identity, because the reader refuses an empty field. The identity is
    // not escaped, so it must contain neither space nor line break.
    const std::string identity = folderIdentity.empty() ? std::string("-") : folderIdentity;
    return Line(0, 0, std::string(kMagic) + Hex(nonce) + " " + identity);
}

std::string EncodeJournalWritten(uint64_t nonce, int line, const JournalFile& file) {
    return Line(nonce, line,
                "w " + std::to_string(file.index) + (file.existed ? " 1 " : " 0 ") + Escape(file.path));
}

std::string EncodeJournalScratch(uint64_t nonce, int line, const std::string& path) {
    return Line(nonce, line, "s " + Escape(path));
}

std::string EncodeJournalCommitStart(uint64_t nonce, int line, size_t count) {
    return Line(nonce, line, "c " + std::to_string(count));
}

std::string EncodeJournalCommitted(uint64_t nonce, int line, const JournalCommitted& entry) {
    return Line(nonce, line, "m " + std::to_string(entry.index) + " " + std::to_string(entry.size) + " " + Hex(entry.hash));
}

std::string EncodeJournalCommitEnd(uint64_t nonce, int line, size_t count) {
    return Line(nonce, line, "e " + std::to_string(count));
}

std::string EncodeJournalCommit(uint64_t nonce, int line, std::span<const JournalCommitted> entries) {
    std::string text = EncodeJournalCommitStart(nonce, line++, entries.size());
    for (const JournalCommitted& entry : entries) text += EncodeJournalCommitted(nonce, line++, entry);
    text += EncodeJournalCommitEnd(nonce, line, entries.size());
    return text;
}

std::string EncodeSealedJournalHeader(uint64_t nonce, const std::string& folderIdentity, uint64_t lines) {
    const std::string identity = folderIdentity.empty() ? std::string("-") : folderIdentity;
    return Line(0, 0, std::string(kSealedMagic) + Hex(nonce) + " " + identity + " " + std::to_string(lines));
}

std::string EncodeJournalGivenUp(uint64_t nonce, int line) { return Line(nonce, line, "x"); }

std::string EncodeSealedJournal(const CommitJournal& journal) {
    const uint64_t nonce = journal.nonce;
    const uint64_t lines = journal.written.size() + journal.scratch.size() + journal.committed.size() + 2;
    std::string text = EncodeSealedJournalHeader(nonce, journal.folderIdentity, lines);
    int line = 1;
    for (const JournalFile& file : journal.written) text += EncodeJournalWritten(nonce, line++, file);
    for (const std::string& path : journal.scratch) text += EncodeJournalScratch(nonce, line++, path);
    text += EncodeJournalCommit(nonce, line, journal.committed);
    line += static_cast<int>(journal.committed.size()) + 2;
    if (journal.givenUp) text += EncodeJournalGivenUp(nonce, line);
    return text;
}

JournalReading ReadCommitJournal(std::span<const uint8_t> bytes, CommitJournal& journal, int* damagedLine) {
    journal = {};
    const std::string_view all(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // Only whole lines count: a line without its end was being written.
    std::vector<std::string_view> lines;
    for (size_t start = 0; start < all.size();) {
        const size_t end = all.find('\n', start);
        if (end == std::string_view::npos) break;
        lines.push_back(all.substr(start, end - start));
        start = end + 1;
    }
    const bool partLeft = !all.empty() && all.back() != '\n';
    if (lines.empty()) {
        // The header is the first thing a run writes, in one piece: what
        // there is of it was written before any file was.
        const std::string_view start = all.substr(0, std::min(all.size(), kMagic.size() - 2));
        const bool headerStart = all.size() < kLongestHeader && kMagic.substr(0, start.size()) == start;
        return headerStart ? JournalReading::kNoHeader : JournalReading::kNotAJournal;
    }
    const bool sealed = lines[0].substr(0, kSealedMagic.size()) == kSealedMagic;
    if (!sealed && lines[0].substr(0, kMagic.size()) != kMagic) return JournalReading::kNotAJournal;

    int lineNumber = 0;
    const auto damaged = [&](JournalReading reading = JournalReading::kDamaged) {
        if (damagedLine != nullptr) *damagedLine = lineNumber + 1;
        journal.complete = false;
        journal.givenUp = false;
        return reading;
    };
    // The text of line i before its checksum, once the checksum holds.
    const auto checked = [&](size_t i, uint64_t nonce, std::string_view& text) {
        const std::string_view line = lines[i];
        uint64_t check = 0;
        if (line.size() < kCheckDigits + 1 || line[line.size() - kCheckDigits - 1] != ' ' ||
            !ParseHex(line.substr(line.size() - kCheckDigits), check)) {
            return false;
        }
        text = line.substr(0, line.size() - kCheckDigits - 1);
        return HashText(text, LineSeed(nonce, static_cast<int>(i))) == check;
    };

    std::string_view text;
    if (!checked(0, 0, text) || text.size() < kMagic.size()) return damaged();
    text.remove_prefix(kMagic.size());
    if (!ParseHex(TakeField(text), journal.nonce)) return damaged();
    const std::string_view identity = TakeField(text);
    if (identity.empty()) return damaged();
    journal.folderIdentity = identity == "-" ? std::string() : std::string(identity);
    // A sealed journal counts its lines: one cut anywhere is told from one
    // that ends where it should.
    uint64_t sealedLines = 0;
    if (sealed && (!ParseDecimal(TakeField(text), sealedLines) || sealedLines < 3 ||
                   sealedLines > 3 * uint64_t{kMostJournalFiles} + 2)) {
        return damaged();
    }
    if (!text.empty()) return damaged();
    journal.sealed = sealed;
    journal.sealedLines = sealedLines;
    const auto cutShort = [&]() {
        if (damagedLine != nullptr) *damagedLine = static_cast<int>(lines.size());
        journal.complete = false;
        return JournalReading::kCutShort;
    };

    // The "w" and "s" records, then perhaps a commit record.
    size_t i = 1;
    for (; i < lines.size(); ++i) {
        lineNumber = static_cast<int>(i);
        if (!checked(i, journal.nonce, text)) return damaged();
        const std::string_view kind = TakeField(text);
        if (kind == "c") break;
        std::string path;
        if (kind == "w") {
            JournalFile file;
            const std::string_view index = TakeField(text);
            const std::string_view existed = TakeField(text);
            if (!ParseDecimal(index, file.index) || file.index != journal.written.size() + 1 ||
                file.index > kMostJournalFiles || (existed != "0" && existed != "1") || !Unescape(text, path)) {
                return damaged();
            }
            if (!IsJournalPath(path)) return damaged(JournalReading::kOutside);
            file.existed = existed == "1";
            file.path = std::move(path);
            journal.written.push_back(std::move(file));
        } else if (kind == "s") {
            if (!Unescape(text, path)) return damaged();
            if (!IsJournalPath(path)) return damaged(JournalReading::kOutside);
            journal.scratch.push_back(std::move(path));
        } else {
            return damaged();
        }
    }
    if (i >= lines.size()) return sealed ? cutShort() : JournalReading::kRead;

    uint32_t count = 0;
    if (!ParseDecimal(text, count) || count == 0 || count > journal.written.size()) return damaged();
    std::set<std::string> targets;
    std::vector<JournalCommitted> committed;
    for (++i; i < lines.size(); ++i) {
        lineNumber = static_cast<int>(i);
        if (!checked(i, journal.nonce, text)) return damaged();
        const std::string_view kind = TakeField(text);
        if (kind == "e") {
            uint32_t endCount = 0;
            if (!ParseDecimal(text, endCount) || endCount != count || committed.size() != count) return damaged();
            if (sealed && i != sealedLines) return damaged();
            journal.committed = std::move(committed);
            journal.complete = true;
            break;
        }
        JournalCommitted entry;
        if (kind != "m" || committed.size() == count || !ParseDecimal(TakeField(text), entry.index) ||
            !ParseDecimal(TakeField(text), entry.size) || !ParseHex(text, entry.hash) || entry.index == 0 ||
            entry.index > journal.written.size() || (!committed.empty() && entry.index <= committed.back().index) ||
            !targets.insert(journal.written[entry.index - 1].path).second) {
            return damaged();
        }
        committed.push_back(entry);
    }
    // The commit record was being written when the run stopped (form 2).
    if (!journal.complete) return sealed ? cutShort() : JournalReading::kRead;
    // After the end of the commit record: nothing, or in a sealed journal
    // the record that the run gave it up (perhaps still being written).
    ++i;
    if (sealed && i < lines.size()) {
        lineNumber = static_cast<int>(i);
        if (!checked(i, journal.nonce, text) || text != "x") return damaged();
        journal.givenUp = true;
        ++i;
        if (i == lines.size() && partLeft) {
            lineNumber = static_cast<int>(i);
            return damaged();
        }
    }
    if (i != lines.size()) {
        lineNumber = static_cast<int>(i);
        return damaged();
    }
    // All a run writes after a sealed journal's end is its record that it
    // gave the commit up: the start of that record tells it as well, for
    // the run had put its files back before it began to write it.
    if (sealed && !journal.givenUp && partLeft) {
        lineNumber = static_cast<int>(i);
        const std::string_view part = all.substr(all.rfind('\n') + 1);
        if (EncodeJournalGivenUp(journal.nonce, static_cast<int>(i)).compare(0, part.size(), part) != 0) return damaged();
        journal.givenUp = true;
    }
    return JournalReading::kRead;
}

std::string StagedFileFor(const std::string& target, uint64_t nonce, uint32_t index) {
    return BesideTarget(target, kPartialMarker, nonce, index);
}

std::string PreviousFileFor(const std::string& target, uint64_t nonce, uint32_t index) {
    return BesideTarget(target, kPreviousMarker, nonce, index);
}

std::string SealedJournalFileFor(const std::string& journalPath, uint64_t nonce) {
    return StagedFileFor(journalPath, nonce, 0);
}

namespace {

bool HasMarker(const std::string& name, const char* marker, uint64_t nonce) {
    const size_t at = name.find(std::string(marker) + Hex(nonce) + "-");
    return name.size() > 1 && name[0] == '.' && at != std::string::npos && at > 1;
}

}  // namespace

bool IsFileOfJournal(const std::string& name, uint64_t nonce) {
    return HasMarker(name, kPartialMarker, nonce) || HasMarker(name, kPreviousMarker, nonce);
}

bool IsPreviousFileOfJournal(const std::string& name, uint64_t nonce) {
    return HasMarker(name, kPreviousMarker, nonce);
}

bool IsStagedFileOfJournal(const std::string& name, uint64_t nonce) { return HasMarker(name, kPartialMarker, nonce); }

bool IsStagedFileName(const std::string& name, std::string& target) {
    if (name.size() < 2 || name[0] != '.') return false;
    // Searches from the end, so a target whose own name contains the marker is recovered whole.
    const size_t marker = name.rfind(kPartialMarker);
    if (marker == std::string::npos || marker < 2 || marker + sizeof kPartialMarker - 1 >= name.size()) return false;
    target = name.substr(1, marker - 1);
    // target is already set when this refuses "." and "..", so its value counts just when the
    // result is true.
    return target != "." && target != "..";
}

}  // namespace kestrel
