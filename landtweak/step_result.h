// What one step of a Landtweak run asks of the run: an amount to add to the
// error number, or to end the run at once with a code of its own (the
// amounts counted before are then dropped).
#pragma once

#include <cstdint>
#include <optional>

namespace kestrel::landtweak {

struct StepResult {
    int32_t amount = 0;
    std::optional<int32_t> stopWith;

    static StepResult Add(int32_t amount) { return {amount, std::nullopt}; }
    static StepResult Stop(int32_t code) { return {0, code}; }
};

}  // namespace kestrel::landtweak
