// The command lines of the sample generators (make_theater, make_textures):
// a few positional arguments, and help asked for the ways newcomers ask for
// it, so that "--help" is never taken for a folder to fill.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestrel {

enum class SampleToolRequest {
    kRun,          // the arguments are the positional ones the tool takes
    kHelp,         // --help, -h or ? anywhere: print the usage, write nothing
    kWrongCount,   // fewer or more arguments than the tool takes
    kUnknownOption,  // the first argument begins with '-' but is no help switch
};

// fewest and most: how many positional arguments the tool takes.
SampleToolRequest ReadSampleToolRequest(const std::vector<std::string>& arguments, size_t fewest, size_t most);

// For a request other than kRun, prints what it asks for (the usage on
// standard output for help, else a refusal and the usage on standard error)
// and gives the status to end with: 0 for help, 2 otherwise.  Nothing for
// kRun.
std::optional<int> AnswerWithoutRunning(const char* program, const char* usage,
                                        const std::vector<std::string>& arguments, size_t fewest, size_t most);

// A whole decimal number from least to most, the whole text and nothing
// else ("16x", "" and "1e3" are none), into value.
bool ReadWholeNumber(const std::string& text, int64_t least, int64_t most, int64_t& value);

}  // namespace kestrel
