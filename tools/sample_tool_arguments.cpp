#include "tools/sample_tool_arguments.h"

#include <charconv>
#include <cstdio>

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

std::optional<int> AnswerWithoutRunning(const char* program, const char* usage,
                                        const std::vector<std::string>& arguments, size_t fewest, size_t most) {
    switch (ReadSampleToolRequest(arguments, fewest, most)) {
        case SampleToolRequest::kHelp: std::fputs(usage, stdout); return 0;
        case SampleToolRequest::kWrongCount: std::fputs(usage, stderr); return 2;
        case SampleToolRequest::kUnknownOption:
            std::fprintf(stderr, "%s: unknown option %s\n%s", program, arguments[0].c_str(), usage);
            return 2;
        case SampleToolRequest::kRun: break;
    }
    return std::nullopt;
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
