#include "core/result.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace kestrel {
namespace {

// A step that stops hands back the problem it reported; one that works,
// its value.
TEST(Result, HoldsTheValueOrTheProblemThatStoppedTheStep) {
    const Result<int> width = 64;
    ASSERT_TRUE(width.Ok());
    EXPECT_EQ(width.Value(), 64);
    const Problem noMemory{.kind = ProblemKind::kNoMemory, .lod = 0, .amount = 48, .endsRun = true};
    const Result<int> stopped = noMemory;
    ASSERT_FALSE(stopped.Ok());
    EXPECT_EQ(stopped.Failure(), noMemory);
    EXPECT_TRUE(Success().Ok());
    const Done refused = Problem{.kind = ProblemKind::kRefused, .detail = "*ERROR: no.\n"};
    EXPECT_FALSE(refused.Ok());
    EXPECT_EQ(refused.Failure().detail, "*ERROR: no.\n");
    Result<std::string> owned = std::string("posts");
    const std::string taken = std::move(owned).Value();
    EXPECT_EQ(taken, "posts");
}

}  // namespace
}  // namespace kestrel
