#include "tools/sample_tool_arguments.h"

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

}  // namespace kestrel
