// The application's toggles, sun angle, speed factors and step sizes, with
// their start values: everything the frame update changes besides the camera
// and everything the scene and the HUD read.
#pragma once

namespace kestrel::vistaro {

struct ViewerState {
    bool showHelp = false;
    bool showStats = false;
    bool wireframe = false;
    bool lightsOn = true;
    bool texturesOn = true;
    float lightAngle = 45.0f;  // sun elevation, degrees, 0..180
    float afterburnerFactor = 1.0f;
    float brakeFactor = 1.0f;
    float moveStep = 0.0f;  // feet this frame
    float turnStep = 0.0f;  // radians this frame
};

}  // namespace kestrel::vistaro
