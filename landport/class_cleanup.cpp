#include "landport/class_cleanup.h"

#include <algorithm>
#include <map>

namespace kestrel::landport {
namespace {

constexpr int32_t kNoPatch = -1;

// Post indices in 32 bits: a 4096 x 4096 grid's bookkeeping stays a few
// times the grid's own size.
using PostIndex = uint32_t;

struct Patches {
    std::vector<int32_t> patchOf;      // per post
    std::vector<PostIndex> posts;      // every labelled post, grouped by patch in scan order
    std::vector<size_t> postsFrom;     // per patch, its first entry in posts; one more at the end
    int64_t Size(size_t id) const { return static_cast<int64_t>(postsFrom[id + 1] - postsFrom[id]); }
    size_t Count() const { return postsFrom.size() - 1; }
};

// Labels the 4-connected patches with an explicit stack (a grid of one
// class is no reason to overflow the call stack).
Patches LabelPatches(const ClassGrid& grid, const std::optional<int32_t>& untouched) {
    Patches p;
    const size_t count = grid.codes.size();
    p.patchOf.assign(count, kNoPatch);
    p.posts.reserve(count);
    const auto w = static_cast<size_t>(grid.width);
    std::vector<PostIndex> stack;
    for (size_t start = 0; start < count; ++start) {
        if (p.patchOf[start] != kNoPatch || grid.codes[start] == untouched) continue;
        const auto id = static_cast<int32_t>(p.postsFrom.size());
        const int32_t code = grid.codes[start];
        p.postsFrom.push_back(p.posts.size());
        p.patchOf[start] = id;
        stack.assign(1, static_cast<PostIndex>(start));
        while (!stack.empty()) {
            const size_t i = stack.back();
            stack.pop_back();
            p.posts.push_back(static_cast<PostIndex>(i));
            const size_t x = i % w;
            const auto visit = [&](size_t n) {
                if (p.patchOf[n] == kNoPatch && grid.codes[n] == code) {
                    p.patchOf[n] = id;
                    stack.push_back(static_cast<PostIndex>(n));
                }
            };
            if (x > 0) visit(i - 1);
            if (x + 1 < w) visit(i + 1);
            if (i >= w) visit(i - w);
            if (i + w < count) visit(i + w);
        }
    }
    p.postsFrom.push_back(p.posts.size());
    return p;
}

}  // namespace

CleanupResult RemoveSmallPatches(const ClassGrid& grid, const CleanupOptions& options) {
    CleanupResult result{grid, 0, 0};
    ClassGrid& out = result.grid;
    const size_t count = out.codes.size();
    if (options.minArea <= 1 || count == 0) return result;
    const auto w = static_cast<size_t>(out.width);
    // Per post: whether this pass changed it, and the patch that last counted
    // it as a neighbour (so that each neighbouring post counts once).
    std::vector<uint8_t> changedInPass;
    std::vector<int32_t> countedFor;
    std::vector<std::pair<int32_t, int64_t>> neighbourCodes;
    while (true) {
        ++result.passes;
        const Patches patches = LabelPatches(out, options.untouchedCode);
        changedInPass.assign(count, 0);
        countedFor.assign(count, kNoPatch);
        bool changed = false;
        for (size_t id = 0; id < patches.Count(); ++id) {
            if (patches.Size(id) >= options.minArea) continue;
            neighbourCodes.clear();
            bool waits = false;
            const auto visit = static_cast<int32_t>(id);
            for (size_t k = patches.postsFrom[id]; k < patches.postsFrom[id + 1] && !waits; ++k) {
                const size_t i = patches.posts[k];
                const size_t x = i % w;
                const auto look = [&](size_t n) {
                    if (patches.patchOf[n] == static_cast<int32_t>(id) || countedFor[n] == visit) return;
                    if (out.codes[n] == options.untouchedCode) return;
                    countedFor[n] = visit;
                    if (changedInPass[n] != 0) waits = true;
                    const int32_t code = out.codes[n];
                    auto at = std::find_if(neighbourCodes.begin(), neighbourCodes.end(),
                                           [code](const auto& entry) { return entry.first == code; });
                    if (at == neighbourCodes.end()) {
                        neighbourCodes.emplace_back(code, 1);
                    } else {
                        ++at->second;
                    }
                };
                if (x > 0) look(i - 1);
                if (x + 1 < w) look(i + 1);
                if (i >= w) look(i - w);
                if (i + w < count) look(i + w);
            }
            if (waits || neighbourCodes.empty()) continue;
            auto best = neighbourCodes.begin();
            for (auto it = neighbourCodes.begin(); it != neighbourCodes.end(); ++it) {
                if (it->second > best->second || (it->second == best->second && it->first < best->first)) best = it;
            }
            for (size_t k = patches.postsFrom[id]; k < patches.postsFrom[id + 1]; ++k) {
                const size_t i = patches.posts[k];
                out.codes[i] = best->first;
                changedInPass[i] = 1;
            }
            changed = true;
        }
        if (!changed) break;
    }
    // A post can change in several passes; what counts is how many differ.
    for (size_t i = 0; i < count; ++i) result.changedPosts += out.codes[i] != grid.codes[i];
    return result;
}

std::vector<CodeCount> CountCodes(std::span<const int32_t> codes) {
    // Class codes are mostly small: those go into a table, others into a map.
    constexpr int32_t kDirect = 1 << 16;
    std::vector<int64_t> direct(kDirect, 0);
    std::map<int32_t, int64_t> others;
    for (const int32_t code : codes) {
        if (code >= 0 && code < kDirect) {
            ++direct[static_cast<size_t>(code)];
        } else {
            ++others[code];
        }
    }
    std::vector<CodeCount> counts;
    for (const auto& [code, posts] : others) {
        if (code < 0) counts.push_back({code, posts});
    }
    for (int32_t code = 0; code < kDirect; ++code) {
        if (direct[static_cast<size_t>(code)] > 0) counts.push_back({code, direct[static_cast<size_t>(code)]});
    }
    for (const auto& [code, posts] : others) {
        if (code >= kDirect) counts.push_back({code, posts});
    }
    return counts;
}

std::vector<CodeCount> UnmappedCodes(std::span<const CodeCount> counts, const ClassTable& table) {
    std::vector<CodeCount> unmapped;
    for (const CodeCount& count : counts) {
        if (table.IndexOfValue(count.code) < 0) unmapped.push_back(count);
    }
    return unmapped;
}

}  // namespace kestrel::landport
