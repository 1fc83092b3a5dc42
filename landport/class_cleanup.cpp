#include "landport/class_cleanup.h"

#include <algorithm>
#include <map>

namespace kestrel::landport {
namespace {

// Post indices in 32 bits: the bookkeeping of a 4096 x 4096 grid stays a
// few times the grid's own size.
using PostIndex = uint32_t;

constexpr int32_t kLargePatch = -1;
constexpr int32_t kBeingFilled = -2;

// One pass's view of the patches that may merge.  Each is found by a fill
// from a seed post that stops as soon as the patch proves large (minArea
// posts, or a post already known to lie in a large patch), so that a pass
// touches every post it looks at once, and later passes look only near
// what changed.
class PassPatches {
public:
    explicit PassPatches(size_t posts) : stamp_(posts, 0), label_(posts, kLargePatch) {}

    void Begin(int32_t pass) {
        pass_ = pass;
        posts_.clear();
        from_.assign(1, 0);
        first_.clear();
    }

    // Finds the patch of seed unless a fill of this pass has seen it.
    void FillFrom(const ClassGrid& grid, size_t seed, int64_t minArea, const std::optional<int32_t>& untouched) {
        if (stamp_[seed] == pass_ || grid.codes[seed] == untouched) return;
        const int32_t code = grid.codes[seed];
        const size_t count = grid.codes.size();
        const auto w = static_cast<size_t>(grid.width);
        const size_t begin = posts_.size();
        bool large = false;
        stamp_[seed] = pass_;
        label_[seed] = kBeingFilled;
        posts_.push_back(static_cast<PostIndex>(seed));
        for (size_t next = begin; next < posts_.size() && !large; ++next) {
            const size_t i = posts_[next];
            const size_t x = static_cast<PostIndex>(i) % static_cast<PostIndex>(w);
            const auto visit = [&](size_t n) {
                if (large || grid.codes[n] != code) return;
                if (stamp_[n] == pass_) {
                    large = label_[n] == kLargePatch;
                    return;
                }
                stamp_[n] = pass_;
                label_[n] = kBeingFilled;
                posts_.push_back(static_cast<PostIndex>(n));
                large = static_cast<int64_t>(posts_.size() - begin) >= minArea;
            };
            if (x > 0) visit(i - 1);
            if (x + 1 < w) visit(i + 1);
            if (i >= w) visit(i - w);
            if (i + w < count) visit(i + w);
        }
        if (large) {
            for (size_t k = begin; k < posts_.size(); ++k) label_[posts_[k]] = kLargePatch;
            posts_.resize(begin);
            return;
        }
        const auto id = static_cast<int32_t>(first_.size());
        PostIndex first = posts_[begin];
        for (size_t k = begin; k < posts_.size(); ++k) {
            label_[posts_[k]] = id;
            first = std::min(first, posts_[k]);
        }
        from_.push_back(posts_.size());
        first_.push_back(first);
    }

    size_t Count() const { return first_.size(); }
    PostIndex FirstPost(size_t id) const { return first_[id]; }
    std::span<const PostIndex> Posts(size_t id) const {
        return std::span<const PostIndex>(posts_).subspan(from_[id], from_[id + 1] - from_[id]);
    }

private:
    int32_t pass_ = 0;
    std::vector<int32_t> stamp_;  // per post: the last pass whose fills saw it
    std::vector<int32_t> label_;  // per post: its small patch in that pass, kLargePatch or kBeingFilled
    std::vector<PostIndex> posts_;
    std::vector<size_t> from_;      // per small patch, its first entry in posts_; one more at the end
    std::vector<PostIndex> first_;  // per small patch, its first post in scan order
};

}  // namespace

CleanupResult RemoveSmallPatches(const ClassGrid& grid, const CleanupOptions& options) {
    CleanupResult result{grid, 0, 0};
    ClassGrid& out = result.grid;
    const size_t count = out.codes.size();
    if (options.minArea <= 1 || count == 0) return result;
    const auto w = static_cast<size_t>(out.width);
    PassPatches patches(count);
    // Per post: the pass that changed it, and the patch that last counted it
    // as a neighbour (so that each neighbouring post counts once).
    std::vector<int32_t> changedInPass(count, 0);
    std::vector<uint32_t> countedFor(count, 0);
    uint32_t patchesCounted = 0;
    std::vector<std::pair<int32_t, int64_t>> neighbourCodes;
    std::vector<size_t> order;
    // The first pass looks at every post, later ones at the posts that
    // changed or waited in the pass before: any other patch is large, or
    // small with no neighbour, as it was.
    std::vector<PostIndex> seeds;
    std::vector<PostIndex> nextSeeds;
    while (true) {
        const int32_t pass = ++result.passes;
        patches.Begin(pass);
        if (pass == 1) {
            for (size_t i = 0; i < count; ++i) patches.FillFrom(out, i, options.minArea, options.untouchedCode);
        } else {
            for (const PostIndex i : seeds) patches.FillFrom(out, i, options.minArea, options.untouchedCode);
        }
        order.resize(patches.Count());
        for (size_t id = 0; id < order.size(); ++id) order[id] = id;
        std::sort(order.begin(), order.end(),
                  [&](size_t a, size_t b) { return patches.FirstPost(a) < patches.FirstPost(b); });
        nextSeeds.clear();
        for (const size_t id : order) {
            neighbourCodes.clear();
            bool waits = false;
            ++patchesCounted;
            for (const PostIndex post : patches.Posts(id)) {
                const size_t i = post;
                const size_t x = static_cast<PostIndex>(i) % static_cast<PostIndex>(w);
                const auto look = [&](size_t n) {
                    // A post changed in this pass may have taken this
                    // patch's code: it is no longer as the fills saw it.
                    if (changedInPass[n] == pass) waits = true;
                    const int32_t code = out.codes[n];
                    if (code == out.codes[i] || countedFor[n] == patchesCounted || code == options.untouchedCode)
                        return;
                    countedFor[n] = patchesCounted;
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
            if (neighbourCodes.empty()) continue;
            if (waits) {
                nextSeeds.insert(nextSeeds.end(), patches.Posts(id).begin(), patches.Posts(id).end());
                continue;
            }
            auto best = neighbourCodes.begin();
            for (auto it = neighbourCodes.begin(); it != neighbourCodes.end(); ++it) {
                if (it->second > best->second || (it->second == best->second && it->first < best->first)) best = it;
            }
            for (const PostIndex post : patches.Posts(id)) {
                out.codes[post] = best->first;
                changedInPass[post] = pass;
            }
            nextSeeds.insert(nextSeeds.end(), patches.Posts(id).begin(), patches.Posts(id).end());
        }
        if (nextSeeds.empty()) break;
        seeds.swap(nextSeeds);
    }
    --result.passes;  // the last pass found nothing to do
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
