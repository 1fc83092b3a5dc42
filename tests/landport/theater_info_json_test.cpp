// landport info --of json: the document parses back (by a strict reader
// here), with the same keys of the same types whatever the theater holds,
// and the same facts as the text form.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "console/console.h"
#include "core/commit_journal.h"
#include "core/file_system.h"
#include "landport/gdal_library.h"
#include "landport/landport_main.h"
#include "landport/raster_fixtures.h"
#include "landport/theater_info_json.h"
#include "support/test_platform.h"
#include "support/test_support.h"
#include "tools/theater_generator.h"
#include "support/console_capture.h"

namespace kestrel::landport {
namespace {

using kestrel::testing::ReadBytes;
using kestrel::testing::TempFolder;
using kestrel::testing::WriteBytes;

// A JSON value, as read back.
struct Json {
    enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject };
    Kind kind = Kind::kNull;
    bool boolean = false;
    double number = 0;
    std::string text;
    std::vector<Json> items;
    std::vector<std::pair<std::string, Json>> members;  // in the document's order

    const Json& operator[](const std::string& key) const {
        for (const auto& [name, value] : members) {
            if (name == key) return value;
        }
        static const Json missing;
        ADD_FAILURE() << "no key " << key;
        return missing;
    }
    std::vector<std::string> Keys() const {
        std::vector<std::string> keys;
        for (const auto& member : members) keys.push_back(member.first);
        return keys;
    }
};

// RFC 8259, strictly: anything else (a trailing comma, a raw control
// character, a lone surrogate, text after the value) is no document.
class JsonReader {
public:
    explicit JsonReader(std::string text) : text_(std::move(text)) {}

    std::optional<Json> Document() {
        Json value;
        if (!Value(value)) return std::nullopt;
        Space();
        if (at_ != text_.size()) return std::nullopt;
        return value;
    }

private:
    void Space() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\n' || text_[at_] == '\t' || text_[at_] == '\r')) {
            ++at_;
        }
    }
    bool Take(char c) {
        Space();
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }
    bool Literal(const std::string& word) {
        if (text_.compare(at_, word.size(), word) != 0) return false;
        at_ += word.size();
        return true;
    }
    bool Value(Json& value) {
        Space();
        if (at_ >= text_.size()) return false;
        const char c = text_[at_];
        if (c == '{') return Object(value);
        if (c == '[') return Array(value);
        if (c == '"') {
            value.kind = Json::Kind::kString;
            return String(value.text);
        }
        if (Literal("null")) return true;
        for (const bool truth : {true, false}) {
            if (Literal(truth ? "true" : "false")) {
                value.kind = Json::Kind::kBool;
                value.boolean = truth;
                return true;
            }
        }
        return Number(value);
    }
    bool Object(Json& value) {
        value.kind = Json::Kind::kObject;
        ++at_;
        if (Take('}')) return true;
        do {
            std::string key;
            Space();
            if (at_ >= text_.size() || text_[at_] != '"' || !String(key) || !Take(':')) return false;
            Json member;
            if (!Value(member)) return false;
            value.members.emplace_back(std::move(key), std::move(member));
        } while (Take(','));
        return Take('}');
    }
    bool Array(Json& value) {
        value.kind = Json::Kind::kArray;
        ++at_;
        if (Take(']')) return true;
        do {
            Json item;
            if (!Value(item)) return false;
            value.items.push_back(std::move(item));
        } while (Take(','));
        return Take(']');
    }
    bool Hex4(uint32_t& code) {
        if (at_ + 4 > text_.size()) return false;
        code = 0;
        for (int i = 0; i < 4; ++i) {
            const char h = text_[at_++];
            const int digit = h >= '0' && h <= '9' ? h - '0' : h >= 'a' && h <= 'f' ? h - 'a' + 10 : h >= 'A' && h <= 'F' ? h - 'A' + 10 : -1;
            if (digit < 0) return false;
            code = code * 16 + static_cast<uint32_t>(digit);
        }
        return true;
    }
    static void AppendUtf8(uint32_t code, std::string& out) {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    bool String(std::string& out) {
        ++at_;
        while (at_ < text_.size()) {
            const unsigned char c = static_cast<unsigned char>(text_[at_++]);
            if (c == '"') return true;
            if (c < 0x20) return false;
            if (c != '\\') {
                out += static_cast<char>(c);
                continue;
            }
            if (at_ >= text_.size()) return false;
            const char e = text_[at_++];
            const std::string simple = "\"\\/bfnrt", meant = "\"\\/\b\f\n\r\t";
            if (const size_t i = simple.find(e); i != std::string::npos) {
                out += meant[i];
                continue;
            }
            uint32_t code = 0;
            if (e != 'u' || !Hex4(code)) return false;
            if (code >= 0xDC00 && code <= 0xDFFF) return false;
            if (code >= 0xD800 && code <= 0xDBFF) {
                uint32_t low = 0;
                if (!Literal("\\u") || !Hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            }
            AppendUtf8(code, out);
        }
        return false;
    }
    bool Digits() {
        const size_t start = at_;
        while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
        return at_ > start;
    }
    bool Number(Json& value) {
        const size_t start = at_;
        if (text_[at_] == '-') ++at_;
        if (at_ < text_.size() && text_[at_] == '0') {
            ++at_;
        } else if (!Digits()) {
            return false;
        }
        if (at_ < text_.size() && text_[at_] == '.') {
            ++at_;
            if (!Digits()) return false;
        }
        if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
            ++at_;
            if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) ++at_;
            if (!Digits()) return false;
        }
        value.kind = Json::Kind::kNumber;
        value.number = std::strtod(text_.substr(start, at_ - start).c_str(), nullptr);
        return true;
    }

    std::string text_;
    size_t at_ = 0;
};

std::optional<Json> Read(const std::string& text) { return JsonReader(text).Document(); }

TEST(JsonReaderSelfCheck, RefusesWhatIsNoJson) {
    for (const char* bad : {"", "{", "{\"a\":1,}", "[1 2]", "\"a\nb\"", "\"\\ud800\"", "01", "1.", "{} x", "nul"}) {
        EXPECT_FALSE(Read(bad)) << bad;
    }
    const std::optional<Json> good = Read(" {\"a\": [1, -2.5e3, true, null], \"b\": \"\\u00e9\\ud83d\\ude00\"} ");
    ASSERT_TRUE(good);
    EXPECT_EQ((*good)["a"].items[1].number, -2500);
    EXPECT_TRUE((*good)["a"].items[2].boolean);
    EXPECT_EQ((*good)["b"].text, "\xC3\xA9\xF0\x9F\x98\x80");
}

TEST(TheaterInfoJson, StringsAreEscapedAndReadBackAsGiven) {
    struct Case {
        std::string text;
        std::string quoted;
        std::string readBack;  // what a reader gets: the text, but U+FFFD for bytes that are no UTF-8
    };
    const Case cases[] = {
        {"plain/path", "\"plain/path\"", "plain/path"},
        {"say \"x\"", "\"say \\\"x\\\"\"", "say \"x\""},
        {"C:\\Theaters\\Demo", "\"C:\\\\Theaters\\\\Demo\"", "C:\\Theaters\\Demo"},
        {"tab\tnew\nline\rback\bform\f", "\"tab\\tnew\\nline\\rback\\bform\\f\"", "tab\tnew\nline\rback\bform\f"},
        {std::string("nul\0bell\a\x1f", 10), "\"nul\\u0000bell\\u0007\\u001f\"", std::string("nul\0bell\a\x1f", 10)},
        {"del\x7f", "\"del\x7f\"", "del\x7f"},
        {"Th\xC3\xA9\xC3\xA2tre \xE6\x97\xA5 \xF0\x9F\x97\xBA", "\"Th\xC3\xA9\xC3\xA2tre \xE6\x97\xA5 \xF0\x9F\x97\xBA\"",
         "Th\xC3\xA9\xC3\xA2tre \xE6\x97\xA5 \xF0\x9F\x97\xBA"},
        // Latin-1, a cut sequence, an overlong '/', a surrogate, beyond U+10FFFF.
        {"caf\xE9", "\"caf\\ufffd\"", "caf\xEF\xBF\xBD"},
        {"cut\xE6\x97", "\"cut\\ufffd\\ufffd\"", "cut\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xC0\xAF", "\"\\ufffd\\ufffd\"", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xED\xA0\x80", "\"\\ufffd\\ufffd\\ufffd\"", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xF4\x90\x80\x80", "\"\\ufffd\\ufffd\\ufffd\\ufffd\"",
         "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.quoted);
        EXPECT_EQ(JsonQuoted(c.text), c.quoted);
        const std::optional<Json> value = Read(JsonQuoted(c.text));
        ASSERT_TRUE(value);
        EXPECT_EQ(value->text, c.readBack);
    }
}

class InfoJson : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(kestrel::testing::FsPath(Terrain()));
        ConsoleCapture quiet;
        ASSERT_EQ(GenerateSampleTheater(Terrain(), {testing::kSegments, 5}), 0);
        StartGdal();
    }
    std::string Theater() const { return folder.File("theater"); }
    std::string Terrain() const { return JoinPath(Theater(), "terrain"); }

    // landport info with its status, standard output and error.
    struct Run {
        int status;
        std::string out, errors;
    };
    static Run Info(const std::vector<std::string>& options) {
        std::vector<std::string> arguments = {"info"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        const int status = RunLandport(arguments);
        std::string out = ::testing::internal::GetCapturedStdout();
        return {status, out, ::testing::internal::GetCapturedStderr()};
    }

    TempFolder folder;
};

const std::vector<std::string> kTopKeys = {"theater", "terrain",      "segments",    "levels",
                                           "palette", "georeference", "journalWaits"};
const std::vector<std::string> kLevelKeys = {"level", "state", "width", "lowestFeet", "highestFeet", "problem"};
const std::vector<std::string> kPaletteKeys = {"state", "entries", "bytes", "problem"};
const std::vector<std::string> kGeoreferenceKeys = {"state", "originX", "originY", "spacing", "units",
                                                    "posts", "problem"};

void ExpectKind(const Json& value, Json::Kind kind, const std::string& key) {
    EXPECT_EQ(static_cast<int>(value.kind), static_cast<int>(kind)) << key;
}

TEST_F(InfoJson, AWholeTheaterHasEveryKeyWithNumbersAsNumbers) {
    testing::WriteUtmRecord(Terrain());
    const Run run = Info({Theater(), "--of", "json"});
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    const std::optional<Json> document = Read(run.out);
    ASSERT_TRUE(document) << run.out;
    const Json& info = *document;
    EXPECT_EQ(info.Keys(), kTopKeys);
    EXPECT_EQ(info["theater"].text, Theater());
    EXPECT_EQ(info["terrain"].text, Terrain());
    ExpectKind(info["segments"], Json::Kind::kNumber, "segments");
    EXPECT_EQ(info["segments"].number, testing::kSegments);
    ASSERT_EQ(info["levels"].items.size(), 6u);
    for (int lod = 0; lod < 6; ++lod) {
        SCOPED_TRACE(lod);
        const Json& level = info["levels"].items[static_cast<size_t>(lod)];
        EXPECT_EQ(level.Keys(), kLevelKeys);
        EXPECT_EQ(level["level"].number, lod);
        EXPECT_EQ(level["state"].text, "present");
        EXPECT_EQ(level["width"].number, testing::kPosts >> lod);
        ExpectKind(level["lowestFeet"], Json::Kind::kNumber, "lowestFeet");
        ExpectKind(level["highestFeet"], Json::Kind::kNumber, "highestFeet");
        EXPECT_LE(level["lowestFeet"].number, level["highestFeet"].number);
        ExpectKind(level["problem"], Json::Kind::kNull, "problem");
    }
    const Json& palette = info["palette"];
    EXPECT_EQ(palette.Keys(), kPaletteKeys);
    EXPECT_EQ(palette["state"].text, "present");
    EXPECT_EQ(palette["entries"].number, 256);
    ExpectKind(palette["bytes"], Json::Kind::kNumber, "bytes");
    const Json& georeference = info["georeference"];
    std::vector<std::string> keys = {"state", "crs", "crsWkt"};
    keys.insert(keys.end(), kGeoreferenceKeys.begin() + 1, kGeoreferenceKeys.end());
    EXPECT_EQ(georeference.Keys(), keys);
    EXPECT_EQ(georeference["state"].text, "present");
    EXPECT_EQ(georeference["crs"].text, "WGS 84 / UTM zone 10N");
    EXPECT_NE(georeference["crsWkt"].text.find("UTM zone 10N"), std::string::npos);
    EXPECT_EQ(georeference["originX"].number, testing::kOriginX);
    EXPECT_EQ(georeference["originY"].number, testing::kOriginY);
    // Every digit of the record, where the text rounds it.
    EXPECT_EQ(georeference["spacing"].number, testing::kSpacing);
    EXPECT_EQ(georeference["units"].text, "metre");
    EXPECT_EQ(georeference["posts"].number, testing::kPosts);
    ExpectKind(info["journalWaits"], Json::Kind::kBool, "journalWaits");
    EXPECT_FALSE(info["journalWaits"].boolean);

    // The text tells the same facts.
    const Run text = Info({Theater()});
    EXPECT_EQ(text.status, 0);
    EXPECT_NE(text.out.find("Level 5: 16 x 16 posts, " + std::to_string(static_cast<int>(
                                                              info["levels"].items[5]["lowestFeet"].number)) +
                            " to " + std::to_string(static_cast<int>(info["levels"].items[5]["highestFeet"].number)) +
                            " ft\n"),
              std::string::npos)
        << text.out;
}

TEST_F(InfoJson, WhatIsMissingOrDamagedKeepsTheKeysAndIsNull) {
    // Level 3 cut short, level 5 gone, Theater.map too short, a record that
    // cannot be read, and a journal waiting.
    const std::string level3 = JoinPath(Terrain(), "Theater.L3");
    std::vector<uint8_t> bytes = ReadBytes(level3);
    bytes.resize(bytes.size() / 2);
    WriteBytes(level3, bytes);
    std::filesystem::remove(kestrel::testing::FsPath(JoinPath(Terrain(), "Theater.L5")));
    std::filesystem::remove(kestrel::testing::FsPath(JoinPath(Terrain(), "Theater.O5")));
    WriteBytes(JoinPath(Terrain(), "Theater.map"), std::vector<uint8_t>(100, 1));
    WriteBytes(JoinPath(Terrain(), "Theater.geo"), {'x', '\n'});
    WriteBytes(JoinPath(Terrain(), kJournalName), {'x'});

    const Run run = Info({Theater(), "--format=JSON"});
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.errors, "landport: " + Terrain() + ": the theater is damaged (see the levels above)\n");
    const std::optional<Json> document = Read(run.out);
    ASSERT_TRUE(document) << run.out;
    const Json& info = *document;
    EXPECT_EQ(info.Keys(), kTopKeys);
    const Json& damaged = info["levels"].items.at(3);
    EXPECT_EQ(damaged.Keys(), kLevelKeys);
    EXPECT_EQ(damaged["state"].text, "damaged");
    ExpectKind(damaged["width"], Json::Kind::kNull, "width");
    ExpectKind(damaged["problem"], Json::Kind::kString, "problem");
    EXPECT_FALSE(damaged["problem"].text.empty());
    const Json& none = info["levels"].items.at(5);
    EXPECT_EQ(none.Keys(), kLevelKeys);
    EXPECT_EQ(none["state"].text, "none");
    ExpectKind(none["problem"], Json::Kind::kNull, "problem");
    const Json& palette = info["palette"];
    EXPECT_EQ(palette.Keys(), kPaletteKeys);
    EXPECT_EQ(palette["state"].text, "damaged");
    ExpectKind(palette["entries"], Json::Kind::kNull, "entries");
    EXPECT_EQ(palette["bytes"].number, 100);
    EXPECT_EQ(palette["problem"].text, "Theater.map holds 100 bytes, fewer than the 1052 of a palette");
    const Json& georeference = info["georeference"];
    EXPECT_EQ(georeference["state"].text, "damaged");
    ExpectKind(georeference["crs"], Json::Kind::kNull, "crs");
    ExpectKind(georeference["originX"], Json::Kind::kNull, "originX");
    ExpectKind(georeference["posts"], Json::Kind::kNull, "posts");
    EXPECT_EQ(georeference["problem"].text.rfind(JoinPath(Terrain(), "Theater.geo") + ": ", 0), 0u);
    EXPECT_TRUE(info["journalWaits"].boolean);

    // The text of the same theater: the same damage, word for word.
    const Run text = Info({Theater()});
    EXPECT_EQ(text.status, 3);
    EXPECT_NE(text.out.find("Level 3: damaged: " + damaged["problem"].text + "\n"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("Level 5: none\n"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("Georeference: damaged (" + georeference["problem"].text + ")\n"), std::string::npos);
}

}  // namespace
}  // namespace kestrel::landport
