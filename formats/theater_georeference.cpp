#include "formats/theater_georeference.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <vector>

namespace kestrel {
namespace {

std::string Trim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    const size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

bool ParseNumber(const std::string& text, double& value) {
    const char* end = text.data() + text.size();
    const auto [rest, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && rest == end && std::isfinite(value);
}

// Shortest decimal that reads back as the same double.
std::string Exact(double value) {
    char text[64];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value);
    return error == std::errc() ? std::string(text, end) : "0";
}

}  // namespace

std::string FormatGeoreference(const GeoreferenceRecord& record) {
    std::string text = "# Kestrel theater georeference (written by landport): level 0's post grid.\n";
    text += "# origin is its south-west corner and spacing its post spacing, in the CRS's units.\n";
    text += "crs: " + (record.crsWkt.empty() ? std::string("none") : record.crsWkt) + "\n";
    text += "origin: " + Exact(record.originX) + " " + Exact(record.originY) + "\n";
    text += "spacing: " + Exact(record.spacing) + "\n";
    text += "posts: " + std::to_string(record.posts) + "\n";
    return text;
}

bool ParseGeoreference(const std::string& text, GeoreferenceRecord& record, std::string& why) {
    GeoreferenceRecord parsed;
    bool haveCrs = false, haveOrigin = false, haveSpacing = false, havePosts = false;
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        line = Trim(line);
        if (line.empty() || line[0] == '#') continue;
        const size_t colon = line.find(':');
        const std::string where = "line " + std::to_string(number) + ": ";
        if (colon == std::string::npos) {
            why = where + "no \"key: value\"";
            return false;
        }
        const std::string key = Trim(line.substr(0, colon));
        const std::string value = Trim(line.substr(colon + 1));
        if (key == "crs") {
            parsed.crsWkt = value == "none" ? "" : value;
            haveCrs = true;
        } else if (key == "origin") {
            const size_t space = value.find_first_of(" \t");
            if (space == std::string::npos || !ParseNumber(Trim(value.substr(0, space)), parsed.originX) ||
                !ParseNumber(Trim(value.substr(space + 1)), parsed.originY)) {
                why = where + "the origin is not two numbers";
                return false;
            }
            haveOrigin = true;
        } else if (key == "spacing") {
            if (!ParseNumber(value, parsed.spacing) || parsed.spacing <= 0) {
                why = where + "the spacing is not a positive number";
                return false;
            }
            haveSpacing = true;
        } else if (key == "posts") {
            double posts = 0;
            if (!ParseNumber(value, posts) || posts < 1 || posts > (1 << 20) || posts != std::floor(posts)) {
                why = where + "posts is not a grid width";
                return false;
            }
            parsed.posts = static_cast<int32_t>(posts);
            havePosts = true;
        }
    }
    if (!haveCrs || !haveOrigin || !haveSpacing || !havePosts) {
        why = std::string("it lacks the ") + (!haveCrs ? "crs" : !haveOrigin ? "origin" : !haveSpacing ? "spacing" : "posts") +
              " line";
        return false;
    }
    record = parsed;
    return true;
}

}  // namespace kestrel
