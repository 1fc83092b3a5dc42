#include "vistaro/core/theater_arguments.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "vistaro/core/terrain_camera.h"

namespace kestrel::vistaro {
namespace {

constexpr int kSmallestPicture = 16;
constexpr int kLargestPicture = 8192;
constexpr int kLevels = 6;

bool ParseFloat(const std::string& text, float& value) {
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    const double parsed = std::strtod(text.c_str(), &end);
    if (errno != 0 || end != text.c_str() + text.size() || !std::isfinite(parsed)) return false;
    value = static_cast<float>(parsed);
    return std::isfinite(value);
}

bool ParseInt(const std::string& text, int& value) {
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    const long parsed = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || end != text.c_str() + text.size() || parsed < -1000000 || parsed > 1000000) return false;
    value = static_cast<int>(parsed);
    return true;
}

// "X,Y,Z" in the HUD's terms: east, north, altitude.
bool ParseEye(const std::string& text, Vector3& eye) {
    const size_t first = text.find(',');
    const size_t second = first == std::string::npos ? first : text.find(',', first + 1);
    if (second == std::string::npos || text.find(',', second + 1) != std::string::npos) return false;
    float east = 0, north = 0, altitude = 0;
    if (!ParseFloat(text.substr(0, first), east) || !ParseFloat(text.substr(first + 1, second - first - 1), north) ||
        !ParseFloat(text.substr(second + 1), altitude))
        return false;
    eye = {east, altitude, north};
    return true;
}

bool ParseSize(const std::string& text, int& width, int& height) {
    const size_t x = text.find_first_of("xX");
    if (x == std::string::npos) return false;
    return ParseInt(text.substr(0, x), width) && ParseInt(text.substr(x + 1), height) && width >= kSmallestPicture &&
           height >= kSmallestPicture && width <= kLargestPicture && height <= kLargestPicture;
}

}  // namespace

bool ParseTheaterArguments(const std::vector<std::string>& options, bool snapshot, TheaterArguments& parsed,
                           std::string& why) {
    bool eyeGiven = false, frameGiven = false, angleGiven = false;
    for (size_t i = 0; i < options.size(); ++i) {
        const std::string& option = options[i];
        const bool known = option == "--level" ||
                           (snapshot && (option == "--frame" || option == "--eye" || option == "--yaw" ||
                                         option == "--pitch" || option == "--size"));
        if (!known) {
            why = "unknown option \"" + option + "\"";
            return false;
        }
        if (option == "--frame") {
            frameGiven = true;
            continue;
        }
        if (i + 1 == options.size()) {
            why = option + " needs a value";
            return false;
        }
        const std::string& value = options[++i];
        if (option == "--level") {
            int level = 0;
            if (!ParseInt(value, level) || level < 0 || level >= kLevels) {
                why = "--level takes a level from 0 to 5, not \"" + value + "\"";
                return false;
            }
            parsed.level = level;
        } else if (option == "--eye") {
            if (!ParseEye(value, parsed.eye)) {
                why = "--eye takes X,Y,Z in feet (east, north, altitude), not \"" + value + "\"";
                return false;
            }
            eyeGiven = true;
        } else if (option == "--yaw" || option == "--pitch") {
            float degrees = 0;
            if (!ParseFloat(value, degrees) || (option == "--pitch" && std::fabs(degrees) > 90.0f)) {
                why = option + (option == "--yaw" ? " takes a heading in degrees" : " takes degrees from -90 to 90") +
                      ", not \"" + value + "\"";
                return false;
            }
            (option == "--yaw" ? parsed.yawDegrees : parsed.pitchDegrees) = degrees;
            angleGiven = true;
        } else if (!ParseSize(value, parsed.width, parsed.height)) {
            why = "--size takes WIDTHxHEIGHT from " + std::to_string(kSmallestPicture) + " to " +
                  std::to_string(kLargestPicture) + " pixels, not \"" + value + "\"";
            return false;
        }
    }
    if (frameGiven && (eyeGiven || angleGiven)) {
        why = "--frame and --eye, --yaw or --pitch do not go together";
        return false;
    }
    if (angleGiven && !eyeGiven) {
        why = "--yaw and --pitch go with --eye";
        return false;
    }
    parsed.frame = !eyeGiven;
    return true;
}

bool IsTheaterOption(const std::string& argument) { return argument.rfind("--", 0) == 0; }

float YawFromDisplay(float degrees) { return WrapAngle(degrees * kPi / 180.0f); }

float PitchFromDisplay(float degrees) { return WrapAngle(-degrees * kPi / 180.0f); }

}  // namespace kestrel::vistaro
