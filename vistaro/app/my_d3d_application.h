// The viewer on the application framework: loads the texture, puts the
// terrain on the device, maps keys and mouse onto the camera, draws the
// terrain, the sun marker and the HUD, and handles the toggles and commands.
#pragma once

#include <memory>
#include <string>

#include "vistaro/app/d3d_application.h"
#include "vistaro/core/terrain_camera.h"
#include "vistaro/core/terrain_framing.h"
#include "vistaro/core/terrain_mesh.h"
#include "vistaro/core/viewer_state.h"

namespace kestrel::vistaro {

inline constexpr int kExitBadTextureFile = 11;

// "The Texture file (%s) is not valid." with the path as typed.
std::string TextureFileNotValidMessage(const std::string& path);

// The key that frames the whole terrain.
inline constexpr int kFrameTerrainKey = 'V';

// A theater shown in place of a height-grid file and a texture file: the
// texture made in memory and the window's title.  The eye may then stand
// off the grid (to see the whole of it), starts framing it from the south,
// and the depth range follows the eye.
struct TheaterView {
    BgraImage texture;
    std::string title;
};

class CMyD3DApplication : public CD3DApplication {
public:
    // The mesh is the process's terrain, loaded before the application;
    // hudFont null takes the framework's text renderers, one for each HUD
    // size; a given hudFont serves both sizes.
    CMyD3DApplication(TerrainMesh& mesh, std::string texturePath, std::unique_ptr<CTextRenderer> hudFont = nullptr);
    ~CMyD3DApplication() override;

    CTerrainCamera& Camera() { return camera_; }
    ViewerState& Viewer() { return viewer_; }
    uint32_t MagFilter() const { return magFilter_; }
    uint32_t MinFilter() const { return minFilter_; }
    // A dark band behind every HUD line, for text over bright terrain.
    void SetHudBands(bool on) { hudBands_ = on; }

    // Shows a theater (before Create).
    void ShowTheater(TheaterView view);
    // Puts the eye where it sees the whole grid, looking along yaw (radians),
    // flying: a theater filling the picture, a height grid's from over the
    // grid at a moderate angle down.
    void FrameWholeTerrain(float yaw);

    int OnCheckDevice(const DeviceCaps& caps) override;
    int OnInitScene() override;
    int OnDeviceCreated() override;
    int OnDeviceReset() override;
    int OnUpdate() override;
    int OnDraw() override;
    int OnDeviceLost() override;
    int OnDeviceDestroyed() override;
    int OnShutdown() override;
    int OnMessage(const WindowMessage& message) override;

private:
    void ReadKeyboard(FrameInput& input);
    void ReadMouse(FrameInput& input);
    void DrawSunMarker(RenderDevice& device);
    void DrawHud();

    TerrainMesh& mesh_;
    std::string texturePath_;
    std::unique_ptr<CTextRenderer> hudFont_;
    std::unique_ptr<CTextRenderer> compactHudFont_;  // null: hudFont_ draws the compact lines too
    // The widest help line in each font, measured once the fonts are open.
    int helpWidth_ = 0;
    int compactHelpWidth_ = 0;
    bool hudBands_ = false;
    int32_t gridSide_ = 0;
    std::unique_ptr<DeviceVertexBuffer> vertexBuffer_;
    std::unique_ptr<DeviceIndexBuffer> indexBuffer_;
    std::unique_ptr<DeviceTexture> texture_;
    DirectionalLight light_;
    bool keyboard_ = false;
    bool mouse_ = false;
    ViewerState viewer_;
    uint32_t magFilter_ = 0;
    uint32_t minFilter_ = 0;
    CTerrainCamera camera_;

    // The theater form.
    bool theater_ = false;
    BgraImage theaterTexture_;  // kept for a device made again
    bool framePending_ = false;  // the start view waits for the picture's size
    GridBox box_;
    void UpdateDepthRange();
};

}  // namespace kestrel::vistaro
