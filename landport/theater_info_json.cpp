#include "landport/theater_info_json.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace kestrel::landport {
namespace {

// The length of the UTF-8 sequence at text[at], 0 when none starts there
// (a stray continuation byte, an overlong form, a surrogate, beyond
// U+10FFFF, or cut short).
size_t Utf8SequenceLength(std::string_view text, size_t at) {
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
    const uint8_t lead = byte(at);
    size_t length = 0;
    uint8_t low = 0x80, high = 0xBF;  // the second byte's range
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // overlong
        if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;   // overlong
        if (lead == 0xF4) high = 0x8F;  // beyond U+10FFFF
    } else {
        return 0;
    }
    if (at + length > text.size()) return 0;
    if (byte(at + 1) < low || byte(at + 1) > high) return 0;
    for (size_t i = 2; i < length; ++i) {
        if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
    }
    return length;
}

std::string JsonNumber(double value) {
    if (!std::isfinite(value)) return "null";
    char text[32];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value);
    return error == std::errc() ? std::string(text, end) : "null";
}

std::string JsonNumber(int64_t value) { return std::to_string(value); }

const char* StateName(InfoState state) {
    switch (state) {
        case InfoState::kNone: return "none";
        case InfoState::kPresent: return "present";
        case InfoState::kDamaged: return "damaged";
    }
    return "none";
}

// A key and its value, in the order written.
class JsonObject {
public:
    explicit JsonObject(std::string indent) : indent_(std::move(indent)) {}
    JsonObject& Raw(const char* key, const std::string& value) {
        text_ += (text_.empty() ? "{\n" : ",\n") + indent_ + "  " + JsonQuoted(key) + ": " + value;
        return *this;
    }
    JsonObject& String(const char* key, const std::string& value) { return Raw(key, JsonQuoted(value)); }
    JsonObject& StringOrNull(const char* key, bool given, const std::string& value) {
        return Raw(key, given ? JsonQuoted(value) : "null");
    }
    JsonObject& NumberOrNull(const char* key, bool given, double value) {
        return Raw(key, given ? JsonNumber(value) : "null");
    }
    JsonObject& IntegerOrNull(const char* key, bool given, int64_t value) {
        return Raw(key, given ? JsonNumber(value) : "null");
    }
    std::string Text() const { return text_ + "\n" + indent_ + "}"; }

private:
    std::string indent_;
    std::string text_;
};

std::string LevelJson(int lod, const LevelInfo& level, const std::string& indent) {
    const bool present = level.state == InfoState::kPresent;
    return JsonObject(indent)
        .Raw("level", JsonNumber(int64_t{lod}))
        .String("state", StateName(level.state))
        .IntegerOrNull("width", present, level.width)
        .IntegerOrNull("lowestFeet", present, level.lowestFeet)
        .IntegerOrNull("highestFeet", present, level.highestFeet)
        .StringOrNull("problem", level.state == InfoState::kDamaged, level.problem)
        .Text();
}

std::string PaletteJson(const PaletteInfo& palette, const std::string& indent) {
    return JsonObject(indent)
        .String("state", StateName(palette.state))
        .IntegerOrNull("entries", palette.state == InfoState::kPresent, palette.entries)
        .IntegerOrNull("bytes", palette.state != InfoState::kNone && palette.bytes >= 0, palette.bytes)
        .StringOrNull("problem", palette.state == InfoState::kDamaged, palette.problem)
        .Text();
}

std::string GeoreferenceJson(const GeoreferenceInfo& georeference, const std::string& indent) {
    const bool present = georeference.state == InfoState::kPresent;
    const bool crs = present && !georeference.crsWkt.empty();
    return JsonObject(indent)
        .String("state", StateName(georeference.state))
        .StringOrNull("crs", crs, georeference.crsName)
        .StringOrNull("crsWkt", crs, georeference.crsWkt)
        .NumberOrNull("originX", present, georeference.originX)
        .NumberOrNull("originY", present, georeference.originY)
        .NumberOrNull("spacing", present, georeference.spacing)
        .StringOrNull("units", present, georeference.units)
        .IntegerOrNull("posts", present, georeference.posts)
        .StringOrNull("problem", georeference.state == InfoState::kDamaged, georeference.problem)
        .Text();
}

}  // namespace

std::string JsonQuoted(std::string_view text) {
    std::string quoted = "\"";
    for (size_t at = 0; at < text.size();) {
        const char c = text[at];
        const size_t length = Utf8SequenceLength(text, at);
        if (length == 0) {
            quoted += "\\ufffd";
            ++at;
            continue;
        }
        if (length > 1) {
            quoted.append(text.substr(at, length));
            at += length;
            continue;
        }
        switch (c) {
            case '"': quoted += "\\\""; break;
            case '\\': quoted += "\\\\"; break;
            case '\b': quoted += "\\b"; break;
            case '\f': quoted += "\\f"; break;
            case '\n': quoted += "\\n"; break;
            case '\r': quoted += "\\r"; break;
            case '\t': quoted += "\\t"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char escape[8];
                    std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
                    quoted += escape;
                } else {
                    quoted += c;
                }
        }
        ++at;
    }
    return quoted + "\"";
}

std::string TheaterInfoJson(const TheaterInfo& info) {
    std::string levels = "[";
    for (int lod = 0; lod < kLevelCount; ++lod) {
        levels += (lod == 0 ? "\n    " : ",\n    ") + LevelJson(lod, info.levels[lod], "    ");
    }
    levels += "\n  ]";
    const bool wholeSegments =
        info.levelZeroWidth > 0 && info.levelZeroWidth % kLevelZeroPostsPerSegment == 0;
    return JsonObject("")
        .String("theater", info.theaterFolder)
        .String("terrain", info.terrainFolder)
        .IntegerOrNull("segments", wholeSegments, info.levelZeroWidth / kLevelZeroPostsPerSegment)
        .Raw("levels", levels)
        .Raw("palette", PaletteJson(info.palette, "  "))
        .Raw("georeference", GeoreferenceJson(info.georeference, "  "))
        .Raw("journalWaits", info.journalWaits ? "true" : "false")
        .Text();
}

}  // namespace kestrel::landport
