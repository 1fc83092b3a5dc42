// The options of the viewer's and the snapshot program's theater form:
//   vistaro THEATER_DIR [--level N]
//   vistaro_snapshot THEATER_DIR OUT.png [--level N]
//       [--frame | --eye X,Y,Z [--yaw DEG] [--pitch DEG]] [--size WxH]
// --eye is in feet as the HUD shows the eye: X east from the west edge, Y
// north from the south edge, Z the altitude; --yaw is the heading as the
// HUD shows it (0 or 360 north, 90 east) and --pitch the view's angle as it
// shows it (negative looks down).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "vistaro/core/viewer_math.h"

namespace kestrel::vistaro {

struct TheaterArguments {
    std::optional<int> level;
    // The snapshot's own.
    bool frame = true;  // the framing view, unless an eye is given
    Vector3 eye;        // the viewer's axes: x east, y up, z north
    float yawDegrees = 0.0f;
    float pitchDegrees = 0.0f;
    int width = 400;
    int height = 300;
};

// True for an argument that starts an option ("--level"): after a folder it
// tells the theater form from the two-file form.
bool IsTheaterOption(const std::string& argument);

// Reads the options after the folder (and, for the snapshot, the output);
// false with why for an unknown option, a value that is missing or out of
// range, or options that do not go together.  snapshot: the snapshot's own
// options are known.
bool ParseTheaterArguments(const std::vector<std::string>& options, bool snapshot, TheaterArguments& parsed,
                           std::string& why);

// The camera's yaw and pitch (radians, 0..2 pi, positive pitch lowering the
// view) for a heading and a view angle as the HUD shows them.
float YawFromDisplay(float degrees);
float PitchFromDisplay(float degrees);

}  // namespace kestrel::vistaro
