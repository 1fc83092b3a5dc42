#include "tools/sample_tool_arguments.h"

#include <charconv>

namespace kestrel {

SampleToolRequest ReadSampleToolRequest(const std::vector<std::string>& arguments, size_t fewest, size_t most) {
    for (const std::string& argument : arguments) {
        if (argument == "--help" || argument == "-h" || argument == "?") return SampleToolRequest::kHelp;
    }
    if (arguments.size() < fewest || arguments.size() > most) return SampleToolRequest::kWrongCount;
    // The folder comes first; a folder whose name begins with '-' is still
    // written ./-name.
    if (!arguments.empty() && arguments[0].size() > 1 && arguments[0][0] == '-') {
        return SampleToolRequest::kUnknownOption;
    }
    return SampleToolRequest::kRun;
}

bool ReadWholeNumber(const std::string& text, int64_t least, int64_t most, int64_t& value) {
    const char* end = text.data() + text.size();
    int64_t number = 0;
    const auto [rest, error] = std::from_chars(text.data(), end, number);
    if (error != std::errc() || rest != end || number < least || number > most) return false;
    value = number;
    return true;
}

}  // namespace kestrel
