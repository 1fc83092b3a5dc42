// The console tools' words for the problems the core and the steps report:
// each problem as the lines the tools print for it, one line per print,
// each with its attribute.  Landport words its error lines from the same
// text, without the console marks.
#pragma once

#include <string>
#include <vector>

#include "console/console.h"
#include "core/problem.h"

namespace kestrel {

// The lines printed for problem, in order.  A damaged level takes two (what
// is wrong, and that the level is skipped); the kinds whose words differ
// from tool to tool (a file that cannot be read or has the wrong size, the
// commit's problems, a refusal) show their detail as an error, or nothing
// when they have none.
std::vector<ConsoleLine> ProblemText(const Problem& problem);

}  // namespace kestrel
