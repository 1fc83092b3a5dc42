#include "landport/class_rows.h"

#include "landport/elevation_classes.h"
#include "landport/tile_choice.h"

namespace kestrel::landport {

ClassRows RowsOfValues(const ClassGrid& grid, const ClassTable& table, std::optional<int32_t> untouchedCode,
                       std::optional<int32_t> defaultValue) {
    ClassRows result;
    int defaultRow = -1;
    if (defaultValue) {
        defaultRow = table.IndexOfValue(*defaultValue);
        if (defaultRow < 0) {
            result.defaultMissing = true;
            return result;
        }
    }
    // One look-up per distinct code, not per post.
    const std::vector<CodeCount> counts = CountCodes(grid.codes);
    std::vector<std::pair<int32_t, int32_t>> rowOfCode;  // by code ascending, as counted
    rowOfCode.reserve(counts.size());
    for (const CodeCount& count : counts) {
        int row = count.code == untouchedCode ? kKeepTile : table.IndexOfValue(count.code);
        if (row < 0 && count.code != untouchedCode) {
            if (defaultRow < 0) {
                result.unmapped.push_back(count);
                continue;
            }
            row = defaultRow;
        }
        rowOfCode.emplace_back(count.code, row);
    }
    if (!result.unmapped.empty()) return result;
    result.rows.resize(grid.codes.size());
    int32_t lastCode = 0, lastRow = kKeepTile;
    bool haveLast = false;
    for (size_t i = 0; i < grid.codes.size(); ++i) {
        const int32_t code = grid.codes[i];
        if (!haveLast || code != lastCode) {
            size_t low = 0, high = rowOfCode.size();
            while (low + 1 < high) {
                const size_t middle = (low + high) / 2;
                (rowOfCode[middle].first <= code ? low : high) = middle;
            }
            lastCode = code;
            lastRow = rowOfCode[low].second;
            haveLast = true;
        }
        result.rows[i] = lastRow;
    }
    return result;
}

ClassRows RowsOfElevationClasses(const ClassGrid& grid, const ClassTable& table) {
    ClassRows result;
    int32_t rowOf[kElevationClassCount];
    for (int32_t c = 0; c < kElevationClassCount; ++c) {
        rowOf[c] = table.IndexOfName(ElevationClassName(static_cast<ElevationClass>(c)));
    }
    for (const CodeCount& count : CountCodes(grid.codes)) {
        if (count.code < 0 || count.code >= kElevationClassCount || rowOf[count.code] < 0)
            result.unmapped.push_back(count);
    }
    if (!result.unmapped.empty()) return result;
    result.rows.resize(grid.codes.size());
    for (size_t i = 0; i < grid.codes.size(); ++i) result.rows[i] = rowOf[grid.codes[i]];
    return result;
}

}  // namespace kestrel::landport
