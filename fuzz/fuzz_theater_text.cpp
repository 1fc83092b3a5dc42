// libFuzzer target: any bytes as the text of a theater definition file
// (.tdf) and of theater.lst.  Values are cut, trimmed and given backslashes
// as documented; CRLF reads as LF, so the text with its line ends written as
// CRLF reads the same; and reading the text from a file gives the same
// record as parsing it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "landtweak/theater_list.h"
#include "tools/installation_generator.h"

using namespace kestrel;
using namespace kestrel::landtweak;

namespace {

// The text with CRLF read as LF, as the files are documented to be read.
std::string AsLf(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // Only a CR directly before an LF is dropped. A lone CR stays, also at the end of the
        // text, and "a\r\r\n" keeps one of its two as "a\r\n".
        if (text[i] != '\r' || i + 1 == text.size() || text[i + 1] != '\n') out += text[i];
    }
    return out;
}

// Every LF gets a CR, even one that already has it, so "a\r\n" would become "a\r\r\n". Callers
// that need each line end written once as CRLF pass the text through AsLf first.
std::string WithCrLf(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

void WriteSeeds(fuzz::Seeds& seeds) {
    const std::string list = seeds.WorkFolder() + "/theater.lst";
    const std::string definition = seeds.WorkFolder() + "/alpine.tdf";
    // The entries mix slashes, backslashes and upper case. Seeds come from the written file, and
    // are added only if writing it worked.
    if (WriteTheaterListFile(list, {"terrdata/alpine.tdf", "terrdata\\korea\\korea.tdf", "Balkans.TDF"})) {
        seeds.Add("list", fuzz::ReadFile(list));
        const std::vector<uint8_t> bytes = fuzz::ReadFile(list);
        seeds.Add("list_crlf", WithCrLf(std::string(bytes.begin(), bytes.end())));
    }
    const std::vector<std::pair<std::string, std::string>> values = {
        {"name", "Alpine"},
        {"desc", "Sample theater of 4 segments"},
        {"terraindir", "terrdata/alpine"},
        {"campaigndir", "terrdata/alpine/campaign"},
        {"bitmap", "terrdata/alpine/theater.bmp"},
        {"artdir", "art"},
        {"uisounddir", "sounds\\ui"},
        {"moviedir", "movies"},
        {"objectdir", "objects"},
        {"3ddatadir", "3d"},
        {"misctexdir", "misctex"},
        {"sounddir", "sounds"},
        {"mintacan", "70"},
    };
    if (WriteTheaterDefinitionFile(definition, values)) {
        const std::vector<uint8_t> bytes = fuzz::ReadFile(definition);
        seeds.Add("definition", bytes);
        seeds.Add("definition_crlf", WithCrLf(std::string(bytes.begin(), bytes.end())));
    }
    // Edge cases in one text: both comment signs, an empty line and one of blanks only, blanks
    // around a key and its value, a number one below the smallest 32-bit integer, and a key with
    // no value.
    seeds.Add("blanks_and_comments", "# comment\n; other\n\n \t \n  name\tKorea  \nmintacan -2147483649\nname\n");
    seeds.Dictionary({"name ", "desc ", "terraindir ", "campaigndir ", "bitmap ", "artdir ", "uisounddir ",
                      "moviedir ", "objectdir ", "3ddatadir ", "misctexdir ", "mintacan ", "sounddir ", "\r\n", "\n#",
                      "\n;", "\t", ".tdf"});
}

// Only space and tab count as blanks here, so a value that starts with a CR passes.
bool StartsWithBlank(const std::string& text) { return !text.empty() && (text[0] == ' ' || text[0] == '\t'); }

// The length limit is inclusive. Only paths are barred from holding a forward slash, as those are
// turned into backslashes; name and desc may keep theirs.
void CheckText(const std::string& value, bool isPath) {
    KESTREL_FUZZ_CHECK(value.size() <= kRecordTextLength);
    KESTREL_FUZZ_CHECK(value.find('\n') == std::string::npos && !StartsWithBlank(value));
    if (isPath) KESTREL_FUZZ_CHECK(value.find('/') == std::string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::WriteSeedsIfAsked(WriteSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    // Parsing has no failure result: any bytes, even none, give a record, whose text members must
    // then obey the limits below.
    const TheaterRecord record = ParseTheaterDefinition(text);
    CheckText(record.name, false);
    CheckText(record.desc, false);
    for (const std::string* path : {&record.terraindir, &record.campaigndir, &record.bitmap, &record.artdir,
                                    &record.uisounddir, &record.moviedir, &record.objectdir, &record.threeDDataDir,
                                    &record.misctexdir, &record.sounddir}) {
        CheckText(*path, true);
    }
    // AsLf first brings mixed line ends to one form, so the rewritten text differs from the input
    // in its line ends alone.
    KESTREL_FUZZ_CHECK(ParseTheaterDefinition(WithCrLf(AsLf(text))) == record);

    // The file reader gives the record the text gives.
    const std::string& folder = fuzz::ScratchFolder("theater_text");
    KESTREL_FUZZ_CHECK(fuzz::WriteFile(folder + "/input.tdf", std::span<const uint8_t>(data, size)));
    TheaterTable table;
    // The read must succeed whatever the file holds. The table starts empty, so exactly one record
    // may be in it afterwards.
    KESTREL_FUZZ_CHECK(ReadTheaterDefinition(folder, "input.tdf", table));
    KESTREL_FUZZ_CHECK(table.size() == 1 && table[0] == record);

    // The same bytes are now read as a theater list, independently of the definition above.
    const std::vector<std::string> paths = ParseTheaterList(text);
    for (const std::string& path : paths) {
        // Ruling out an empty path first means path[0] below is a real character. A leading CR
        // would mean that the CRLF of a blank line had been taken for an entry.
        KESTREL_FUZZ_CHECK(!path.empty() && path.size() <= kLinePieceLength);
        KESTREL_FUZZ_CHECK(path.find('\n') == std::string::npos);
        KESTREL_FUZZ_CHECK(path[0] != '#' && path[0] != ';' && path[0] != '\r');
    }
    // Comparing the vectors covers the number and order of the paths as well as their text.
    KESTREL_FUZZ_CHECK(ParseTheaterList(WithCrLf(AsLf(text))) == paths);
    return 0;
}
