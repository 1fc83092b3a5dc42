#include "core/paths.h"

#include <algorithm>
#include <vector>

#include "os/platform_files.h"

namespace kestrel {
namespace {

bool Exists(const std::string& path) { return platform::Inspect(path).exists; }

// The entry of folder whose name equals name without regard to case, or ""
// when there is none.  The alphabetically first one wins, so the choice does
// not depend on directory order.
std::string FindEntryIgnoringCase(const std::string& folder, const std::string& name) {
    std::string best;
    for (const std::string& entry : platform::FolderEntries(folder)) {
        if (EqualIgnoringCase(entry, name) && (best.empty() || best > entry)) best = entry;
    }
    return best;
}

size_t LastSeparator(const std::string& path) {
    for (size_t i = path.size(); i > 0; --i) {
        if (platform::IsSeparator(path[i - 1])) return i - 1;
    }
    return std::string::npos;
}

}  // namespace

std::string FolderOf(const std::string& path) {
    const size_t slash = LastSeparator(path);
    if (slash == std::string::npos) return ".";
    return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    if (platform::IsSeparator(folder.back())) return folder + name;
    return folder + platform::kPreferredSeparator + name;
}

std::string RemoveTrailingSeparator(std::string path) {
    if (path.size() > 1 && platform::IsSeparator(path.back())) path.pop_back();
    return path;
}

std::string ResolvePath(const std::string& path) {
    // A file system that ignores case finds the names itself.
    if (path.empty() || !platform::kNamesAreCaseSensitive || Exists(path)) return path;

    // Walk the components, keeping the longest prefix that exists.
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = start;
        while (end < path.size() && !platform::IsSeparator(path[end])) ++end;
        if (end == path.size()) end = std::string::npos;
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
            next = resolved + platform::kPreferredSeparator + part;
        }
        if (matching && !part.empty() && part != "." && part != ".." && !Exists(next)) {
            const std::string folder = (i == 0) ? std::string(".") : (resolved.empty() ? std::string("/") : resolved);
            const std::string found = FindEntryIgnoringCase(folder, part);
            if (found.empty()) {
                matching = false;
            } else {
                next = (i == 0) ? found : resolved + platform::kPreferredSeparator + found;
            }
        }
        resolved = std::move(next);
    }
    return resolved;
}

std::optional<std::string> RealPath(const std::string& path) {
    if (platform::Inspect(path).exists) return platform::CanonicalPath(path);
    const size_t slash = LastSeparator(path);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::optional<std::string> folder = platform::CanonicalPath(FolderOf(path));
    if (!folder) return std::nullopt;
    return JoinPath(*folder, name);
}

std::string CommonFolder(const std::string& a, const std::string& b) {
    const std::optional<std::string> first = platform::CanonicalPath(a);
    const std::optional<std::string> second = platform::CanonicalPath(b);
    if (!first || !second) return {};
    // The longest common start that ends at a separator (or at the end of
    // either path).
    size_t common = 0;
    size_t lastBoundary = std::string::npos;
    const size_t shorter = std::min(first->size(), second->size());
    while (common < shorter && (*first)[common] == (*second)[common]) {
        if (platform::IsSeparator((*first)[common])) lastBoundary = common;
        ++common;
    }
    const auto boundary = [](const std::string& path, size_t at) {
        return at == path.size() || platform::IsSeparator(path[at]);
    };
    if (boundary(*first, common) && boundary(*second, common)) return first->substr(0, common);
    if (lastBoundary == std::string::npos) return {};
    // The root itself keeps its separator ("/", "C:\\").
    const size_t length = lastBoundary == 0 || (*first)[lastBoundary - 1] == ':' ? lastBoundary + 1 : lastBoundary;
    return first->substr(0, length);
}

bool EqualIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

std::string FileNameOf(const std::string& path) {
    size_t start = path.size();
    while (start > 0 && !platform::IsSeparator(path[start - 1])) --start;
    return path.substr(start);
}

}  // namespace kestrel
