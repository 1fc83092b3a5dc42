// The one way an operation inside the tools says whether it worked: a value,
// or the Problem that stopped it.  The problem has been reported already
// (RunContext::ReportProblem) when it comes back, so the caller only stops
// and passes it up; problems that do not stop the operation are reported
// and counted where they happen and never come back here.
#pragma once

#include <cassert>
#include <type_traits>
#include <utility>
#include <variant>

#include "core/problem.h"

namespace kestrel {

template <class T>
class [[nodiscard]] Result {
    static_assert(!std::is_same_v<T, Problem>, "a Result holds a value or a Problem, not a Problem as its value");

public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(Problem problem) : state_(std::in_place_index<1>, std::move(problem)) {}

    bool Ok() const { return state_.index() == 0; }

    // The value; only when Ok().
    T& Value() & {
        assert(Ok());
        return *std::get_if<0>(&state_);
    }
    const T& Value() const& {
        assert(Ok());
        return *std::get_if<0>(&state_);
    }
    T&& Value() && {
        assert(Ok());
        return std::move(*std::get_if<0>(&state_));
    }

    // What stopped the operation; only when !Ok().
    const Problem& Failure() const {
        assert(!Ok());
        return *std::get_if<1>(&state_);
    }

private:
    std::variant<T, Problem> state_;
};

// An operation that has nothing to hand back but whether it worked.
using Done = Result<std::monostate>;

inline Done Success() { return Done(std::monostate{}); }

}  // namespace kestrel
