#include "core/commit_journal.h"

#include <charconv>
#include <string_view>

#include "core/platform_files.h"

namespace kestrel {
namespace {

constexpr std::string_view kHeader = "kestrel-journal 1";
// No run writes more files than this; a larger count is damage.
constexpr size_t kMostEntries = 1 << 16;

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
        // No path holds a zero byte: the system would read the path only up
        // to it, and act on another file than the one named.
        if (text[i] == '\0') return false;
        if (text[i] != '%') {
            path += text[i];
            continue;
        }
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

std::string EntryText(char kind, const JournalEntry& entry) {
    return std::string(1, kind) + ' ' + Escape(entry.temporary) + '\t' + Escape(entry.target) + '\n';
}

// "K TEMPORARY<TAB>TARGET" of the given kind.
bool ParseEntry(std::string_view line, char kind, JournalEntry& entry) {
    if (line.size() < 2 || line[0] != kind || line[1] != ' ') return false;
    line.remove_prefix(2);
    const size_t tab = line.find('\t');
    if (tab == std::string_view::npos) return false;
    return Unescape(line.substr(0, tab), entry.temporary) && Unescape(line.substr(tab + 1), entry.target) &&
           !entry.temporary.empty() && !entry.target.empty();
}

// "K COUNT" of the given kind.
bool ParseCount(std::string_view line, char kind, size_t& count) {
    if (line.size() < 3 || line[0] != kind || line[1] != ' ') return false;
    const char* first = line.data() + 2;
    const char* last = line.data() + line.size();
    const auto [end, error] = std::from_chars(first, last, count);
    return error == std::errc() && end == last && count <= kMostEntries;
}

size_t LastSeparator(std::string_view path) {
    for (size_t i = path.size(); i > 0; --i) {
        if (platform::IsSeparator(path[i - 1])) return i - 1;
    }
    return std::string_view::npos;
}

std::string_view FolderOf(std::string_view path) {
    const size_t slash = LastSeparator(path);
    return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
}

std::string_view NameOf(std::string_view path) {
    const size_t slash = LastSeparator(path);
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string EncodeJournalHeader() { return std::string(kHeader) + '\n'; }

std::string EncodeJournalWritten(const JournalEntry& entry) { return EntryText('w', entry); }

std::string EncodeJournalCommit(std::span<const JournalEntry> entries) {
    std::string text = "c " + std::to_string(entries.size()) + '\n';
    for (const JournalEntry& entry : entries) text += EntryText('m', entry);
    text += "e " + std::to_string(entries.size()) + '\n';
    return text;
}

bool ParseCommitJournal(std::span<const uint8_t> bytes, CommitJournal& journal) {
    journal = {};
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // Only whole lines count: a line without its end was being written.
    std::vector<std::string_view> lines;
    for (size_t start = 0; start < text.size();) {
        const size_t end = text.find('\n', start);
        if (end == std::string_view::npos) break;
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    if (lines.empty() || lines[0] != kHeader) return false;

    size_t i = 1;
    JournalEntry entry;
    for (; i < lines.size() && journal.written.size() < kMostEntries && ParseEntry(lines[i], 'w', entry); ++i) {
        journal.written.push_back(entry);
    }
    size_t count = 0;
    if (i >= lines.size() || !ParseCount(lines[i], 'c', count)) return true;
    std::vector<JournalEntry> committed;
    for (++i; i < lines.size() && committed.size() < count && ParseEntry(lines[i], 'm', entry); ++i) {
        committed.push_back(entry);
    }
    size_t endCount = 0;
    if (committed.size() != count || i >= lines.size() || !ParseCount(lines[i], 'e', endCount) || endCount != count) {
        return true;
    }
    journal.committed = std::move(committed);
    journal.complete = true;
    return true;
}

bool IsPartialFileOf(const std::string& temporary, const std::string& target) {
    if (temporary.find('\0') != std::string::npos || target.find('\0') != std::string::npos) return false;
    if (FolderOf(temporary) != FolderOf(target)) return false;
    const std::string_view name = NameOf(target);
    const std::string prefix = "." + std::string(name) + kPartialMarker;
    const std::string_view temporaryName = NameOf(temporary);
    return !name.empty() && name != "." && name != ".." && temporaryName.size() > prefix.size() && temporaryName.substr(0, prefix.size()) == prefix &&
           LastSeparator(temporaryName) == std::string_view::npos;
}

std::string PartialFileFor(const std::string& target, const std::string& unique) {
    return std::string(FolderOf(target)) + "." + std::string(NameOf(target)) + kPartialMarker + unique;
}

}  // namespace kestrel
