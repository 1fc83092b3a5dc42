/*
 * Resolves a face name to a font file through fontconfig's current configuration. The lookup tries
 * the face itself, then DejaVu Sans, and last probes one fixed path by opening it, so an empty
 * result means that all three failed.
 */
#include "vistaro/app/font_file.h"

#include <fontconfig/fontconfig.h>

#include <cstdio>

namespace kestrel::vistaro {

namespace {

std::string MatchFont(const std::string& face, bool exactFamily) {
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(face.c_str()));
    if (!pattern) return {};
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    std::string path;
    if (match) {
        FcChar8* family = nullptr;
        FcChar8* file = nullptr;
        // The family comparison ignores case, so "verdana" accepts "Verdana", but a substitute
        // offered for a missing face is turned down when exactFamily is set.
        const bool familyMatches = FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch &&
                                   FcStrCmpIgnoreCase(family, reinterpret_cast<const FcChar8*>(face.c_str())) == 0;
        if ((familyMatches || !exactFamily) && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch)
            path = reinterpret_cast<const char*>(file);
        // The family and file strings belong to the match, so path must hold its own copy before
        // this point.
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return path;
}

}  // namespace

std::string FindFontFile(const std::string& face) {
    // fontconfig always offers some font; only the named family counts.
    std::string path = MatchFont(face, true);
    if (path.empty()) path = MatchFont("DejaVu Sans", true);
    if (path.empty()) {
        const char* fallback = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
        if (FILE* file = std::fopen(fallback, "rb")) {
            std::fclose(file);
            path = fallback;
        }
    }
    return path;
}

}  // namespace kestrel::vistaro
