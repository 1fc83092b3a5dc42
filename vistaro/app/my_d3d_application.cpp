#include "vistaro/app/my_d3d_application.h"

#include <algorithm>
#include <cstdio>

#include "os/read_only_file.h"
#include "vistaro/app/message_box.h"
#include "vistaro/app/texture_file.h"
#include "vistaro/core/hud_layout.h"
#include "vistaro/core/scene_lighting.h"
#include "vistaro/device/sphere_mesh.h"

namespace kestrel::vistaro {

namespace {

constexpr float kNearPlane = 1.0f;
constexpr float kFarPlanePerPost = 6000.0f;
constexpr float kFieldOfView = kPi / 4.0f;
// How far beyond a theater's edges the eye may go, in grid extents.
constexpr float kTheaterMarginGrids = 2.0f;
// Pixels between the hint line's band and a framed theater's far edge.
constexpr int kHintClearance = 2;

}  // namespace

std::string TextureFileNotValidMessage(const std::string& path) {
    return "The Texture file (" + path + ") is not valid.";
}

CMyD3DApplication::CMyD3DApplication(TerrainMesh& mesh, std::string texturePath,
                                     std::unique_ptr<CTextRenderer> hudFont)
    : mesh_(mesh), texturePath_(std::move(texturePath)), hudFont_(std::move(hudFont)) {
    windowTitle_ = "Vistaro";
    startWindowed_ = true;
    useDepthBuffer_ = true;
    if (!hudFont_) {
        hudFont_ = CreateTextRenderer("Verdana", 10);
        compactHudFont_ = CreateTextRenderer("Verdana", kHudCompactFontPoints);
    }
    camera_ = CTerrainCamera(Vector3{0.0f, 500.0f, 0.0f});
    camera_.minAltitude = GroundHeightAt(mesh_, camera_.position.x, camera_.position.z) + kWalkingEyeHeight;
}

CMyD3DApplication::~CMyD3DApplication() = default;

// Picks the filters that OnDraw sets, anisotropic before Gaussian and none as the last resort.
// Magnification and minification are judged apart, so a device may end up with two different ones.
// No device is turned down here.
int CMyD3DApplication::OnCheckDevice(const DeviceCaps& caps) {
    const uint32_t bits = caps.textureFilterCaps;
    magFilter_ = (bits & kCapsMagAnisotropic)    ? kFilterAnisotropic
                 : (bits & kCapsMagGaussianQuad) ? kFilterGaussianQuad
                                                 : kFilterNone;
    minFilter_ = (bits & kCapsMinAnisotropic)    ? kFilterAnisotropic
                 : (bits & kCapsMinGaussianQuad) ? kFilterGaussianQuad
                                                 : kFilterNone;
    return 0;
}

void CMyD3DApplication::ShowTheater(TheaterView view) {
    theater_ = true;
    theaterTexture_ = std::move(view.texture);
    windowTitle_ = std::move(view.title);
    framePending_ = true;
    // Bright land and sea would swallow the HUD's coloured text.
    SetHudBands(true);
}

int CMyD3DApplication::OnInitScene() {
    presentIntervalWindowed_ = 1;
    presentIntervalFullscreen_ = 1;
    gridSide_ = mesh_.gridSide;
    camera_.maxX = GridExtent(mesh_);
    camera_.maxZ = GridExtent(mesh_);
    box_.extent = GridExtent(mesh_);
    if (!mesh_.vertices.empty()) {
        box_.lowest = box_.highest = mesh_.vertices.front().y;
        for (const TerrainVertex& vertex : mesh_.vertices) {
            box_.lowest = std::min(box_.lowest, vertex.y);
            box_.highest = std::max(box_.highest, vertex.y);
        }
    }
    if (theater_) {
        // Room to stand off the grid and see the whole of it.
        const float margin = kTheaterMarginGrids * box_.extent;
        camera_.minX = camera_.minZ = -margin;
        camera_.maxX = camera_.maxZ = box_.extent + margin;
    }
    return 0;
}

void CMyD3DApplication::FrameWholeTerrain(float yaw) {
    const float aspect = static_cast<float>(BackBufferWidth()) / static_cast<float>(BackBufferHeight());
    yaw = WrapAngle(yaw);
    // A theater fills the picture, its far edge below the hint line's band;
    // the two-file form's eye stays over the grid.
    CameraPlacement placement;
    bool placed = false;
    if (theater_ && box_.extent > 0.0f) {
        const float topClear =
            static_cast<float>(kHudLinePitch + kHintClearance) / static_cast<float>(BackBufferHeight());
        placement = FrameGridFilling(mesh_.vertices, yaw, aspect, kFieldOfView, topClear);
        placed = WithinCameraBounds(placement.position, camera_);
    }
    if (!placed) placement = FrameGrid(box_, yaw, aspect, kFieldOfView, camera_);
    camera_.walkMode = false;
    camera_.position = placement.position;
    camera_.yaw = placement.yaw;
    camera_.pitch = placement.pitch;
    camera_.roll = 0.0f;
    // The vectors the next moves go along, as the view now has them.
    camera_.BuildViewMatrix();
    if (theater_) UpdateDepthRange();
}

void CMyD3DApplication::UpdateDepthRange() {
    if (!Device()) return;
    const Vector3 sun = SunMarkerCentre(mesh_.ShownGridSide(), mesh_.ShownPostSpacing(), viewer_.lightAngle);
    const DepthRange range = DepthRangeFor(box_, camera_.position, sun, kSunRadius,
                                           static_cast<float>(mesh_.ShownGridSide()) * kFarPlanePerPost);
    const float aspect = static_cast<float>(BackBufferWidth()) / static_cast<float>(BackBufferHeight());
    Device()->SetTransform(TransformState::Projection,
                           Matrix4::PerspectiveFov(kFieldOfView, aspect, range.nearPlane, range.farPlane));
}

int CMyD3DApplication::OnDeviceCreated() {
    camera_.AddPitch(0.0f);
    camera_.AddYaw(kPi / 4.0f);
    hudFont_->InitDeviceObjects();
    if (compactHudFont_) compactHudFont_->InitDeviceObjects();

    if (theater_) return Device()->CreateTexture(theaterTexture_, 0, MemoryPool::Managed, texture_);

    // Only a regular file opens: a pipe or device in the texture's place is
    // refused here, before anything can wait on it or read it without end.
    if (const ReadOnlyFile file(texturePath_); !file.IsOpen()) {
        std::fprintf(stderr, "vistaro: %s: %s\n", texturePath_.c_str(), FileErrorText(file.Error()).c_str());
        ShowErrorBox("Error", TextureFileNotValidMessage(texturePath_));
        EndWithExitCode(kExitBadTextureFile);
        return kInvalidImageData;
    }
    BgraImage image;
    int code = LoadTextureImage(texturePath_, image);
    if (code == 0) code = Device()->CreateTexture(image, 0, MemoryPool::Managed, texture_);
    if (code < 0) {
        // A file that is there but cannot be decoded is as unusable as a
        // missing one.
        ShowErrorBox("Error", TextureFileNotValidMessage(texturePath_));
        EndWithExitCode(kExitBadTextureFile);
        return code;
    }
    return 0;
}

int CMyD3DApplication::OnDeviceReset() {
    hudFont_->RestoreDeviceObjects();
    if (compactHudFont_) compactHudFont_->RestoreDeviceObjects();
    AcquireKeyboard();
    keyboard_ = true;
    if (!IsWindowed()) {
        AcquireMouse();
        mouse_ = true;
    }
    RenderDevice& device = *Device();
    if (const int code = CreateFilledVertexBuffer(device, mesh_.VertexBytes(), kUsageNone, kTerrainVertexFormat,
                                                  MemoryPool::Default, vertexBuffer_);
        code < 0)
        return code;
    const IndexFormat format = mesh_.UsesWideIndices() ? IndexFormat::Index32 : IndexFormat::Index16;
    if (const int code = CreateFilledIndexBuffer(device, mesh_.IndexBytes(), kUsageWriteOnly, format,
                                                 MemoryPool::Managed, indexBuffer_);
        code < 0)
        return code;
    const float aspect = static_cast<float>(BackBufferWidth()) / static_cast<float>(BackBufferHeight());
    device.SetTransform(TransformState::Projection,
                        Matrix4::PerspectiveFov(kFieldOfView, aspect, kNearPlane,
                                                static_cast<float>(mesh_.ShownGridSide()) * kFarPlanePerPost));
    if (framePending_) {
        // The theater's start view: the whole of it, from the south.
        framePending_ = false;
        FrameWholeTerrain(0.0f);
    }
    if (theater_) UpdateDepthRange();
    return 0;
}

int CMyD3DApplication::OnDeviceLost() {
    hudFont_->InvalidateDeviceObjects();
    if (compactHudFont_) compactHudFont_->InvalidateDeviceObjects();
    vertexBuffer_.reset();
    indexBuffer_.reset();
    if (keyboard_) UnacquireKeyboard();
    keyboard_ = false;
    if (mouse_) UnacquireMouse();
    mouse_ = false;
    return 0;
}

int CMyD3DApplication::OnDeviceDestroyed() {
    hudFont_->DeleteDeviceObjects();
    if (compactHudFont_) compactHudFont_->DeleteDeviceObjects();
    vertexBuffer_.reset();
    indexBuffer_.reset();
    texture_.reset();
    if (keyboard_) UnacquireKeyboard();
    keyboard_ = false;
    return 0;
}

// Swapping with an empty temporary gives the memory back, which clear() would not do. The buffers
// cannot be refilled afterwards, so this belongs after the last device reset.
int CMyD3DApplication::OnShutdown() {
    std::vector<TerrainVertex>().swap(mesh_.vertices);
    std::vector<uint16_t>().swap(mesh_.indices16);
    std::vector<uint32_t>().swap(mesh_.indices32);
    return 0;
}

void CMyD3DApplication::ReadKeyboard(FrameInput& input) { input.keyboard = ReadKeyboardState(); }

void CMyD3DApplication::ReadMouse(FrameInput& input) { input.mouse = ReadMouseState(); }

int CMyD3DApplication::OnUpdate() {
    FrameInput input;
    input.frameRate = FrameRate();
    input.fullscreen = !IsWindowed();
    ReadKeyboard(input);
    if (input.fullscreen) ReadMouse(input);
    const Matrix4 view = UpdateCameraForFrame(mesh_, input, viewer_, camera_);
    Device()->SetTransform(TransformState::View, view);
    Device()->SetTransform(TransformState::World, Matrix4::Identity());
    if (theater_) UpdateDepthRange();
    return 0;
}

int CMyD3DApplication::OnDraw() {
    RenderDevice& device = *Device();
    const uint32_t sky = SkyColour(viewer_.lightsOn, viewer_.lightAngle);
    device.Clear(kClearTarget, sky, 1.0f, 0);
    device.Clear(kClearZBuffer, sky, 1.0f, 0);
    // A scene that cannot begin costs this frame only; returning 0 keeps it from counting as an
    // error.
    if (device.BeginScene() < 0) return 0;

    device.SetTextureStageState(0, TextureStageState::ColorArg1, kTaDiffuse);
    device.SetTextureStageState(0, TextureStageState::ColorArg2, kTaTexture);
    // Modulate multiplies the vertex colour by the texture. With textures off, argument 1 alone is
    // used, which is why the diffuse colour has to be argument 1.
    device.SetTextureStageState(0, TextureStageState::ColorOp, viewer_.texturesOn ? kTopModulate : kTopSelectArg1);
    device.SetSamplerState(0, SamplerState::MagFilter, magFilter_);
    device.SetSamplerState(0, SamplerState::MinFilter, minFilter_);
    // Clamping keeps filtering at the terrain's border from blending in texels of the opposite
    // edge.
    device.SetSamplerState(0, SamplerState::AddressU, kAddressClamp);
    device.SetSamplerState(0, SamplerState::AddressV, kAddressClamp);
    device.SetTexture(0, texture_.get());

    if (viewer_.lightsOn) {
        light_ = SunLight(viewer_.lightAngle);
        device.SetLight(0, light_);
        device.LightEnable(0, true);
        device.SetMaterial(kTerrainMaterial);
    }

    // The vertex range is the whole grid: a side of 3 gives 9 vertices.
    const auto n = static_cast<uint32_t>(gridSide_);
    device.SetFVF(kTerrainVertexFormat);
    device.SetStreamSource(0, vertexBuffer_.get(), 0, kTerrainVertexSize);
    device.SetIndices(indexBuffer_.get());
    device.DrawIndexedPrimitive(PrimitiveType::TriangleList, 0, 0, n * n, 0,
                                static_cast<uint32_t>(mesh_.TriangleCount()));
    device.SetStreamSource(0, nullptr, 0, 0);

    // Set after the terrain: they hold for the sun marker of this frame and
    // the terrain of the next.
    device.SetRenderState(RenderState::FillMode, viewer_.wireframe ? kFillWireframe : kFillSolid);
    device.SetRenderState(RenderState::ShadeMode, kShadeGouraud);
    device.SetRenderState(RenderState::CullMode, kCullCounterClockwise);
    device.SetRenderState(RenderState::Lighting, viewer_.lightsOn ? 1 : 0);
    device.SetRenderState(RenderState::ZEnable, 1);

    // Unbinds the terrain image so that it is not laid over the sun marker.
    device.SetTexture(0, nullptr);
    device.SetMaterial(kSunMaterial);
    if (viewer_.lightsOn) DrawSunMarker(device);

    DrawHud();
    device.EndScene();
    return 0;
}

void CMyD3DApplication::DrawSunMarker(RenderDevice& device) {
    const Vector3 centre = SunMarkerCentre(mesh_.ShownGridSide(), mesh_.ShownPostSpacing(), viewer_.lightAngle);
    device.SetTransform(TransformState::World, Matrix4::Translation(centre.x, centre.y, centre.z));
    const SphereMesh sphere = BuildSphereMesh(kSunRadius, kSunSlices, kSunStacks);
    std::unique_ptr<DeviceVertexBuffer> vertices;
    std::unique_ptr<DeviceIndexBuffer> indices;
    if (CreateFilledVertexBuffer(device, sphere.VertexBytes(), kUsageWriteOnly, kSphereVertexFormat,
                                 MemoryPool::Managed, vertices) < 0 ||
        CreateFilledIndexBuffer(device, sphere.IndexBytes(), kUsageWriteOnly, IndexFormat::Index16,
                                MemoryPool::Managed, indices) < 0)
        return;
    device.SetFVF(kSphereVertexFormat);
    device.SetStreamSource(0, vertices.get(), 0, sizeof(SphereVertex));
    device.SetIndices(indices.get());
    device.DrawIndexedPrimitive(PrimitiveType::TriangleList, 0, 0, static_cast<uint32_t>(sphere.vertices.size()), 0,
                                sphere.TriangleCount());
    device.SetStreamSource(0, nullptr, 0, 0);
    device.SetIndices(nullptr);
}

void CMyD3DApplication::DrawHud() {
    HudFrame frame;
    frame.frameRate = FrameRate();
    frame.groundHeight = mesh_.groundHeight;
    frame.postSpacing = mesh_.ShownPostSpacing();
    frame.backBufferWidth = BackBufferWidth();
    frame.backBufferHeight = BackBufferHeight();
    if (camera_.walkMode) {
        int height = 0;
        hudFont_->GetTextExtent(kHudWalking, frame.walkingTextWidth, height);
    }
    CTextRenderer& compactFont = compactHudFont_ ? *compactHudFont_ : *hudFont_;
    if (viewer_.showHelp) {
        // The fonts do not change once open, nor do the widths.
        if (helpWidth_ == 0) helpWidth_ = WidestTextWidth(*hudFont_, HudHelpLines());
        if (compactHelpWidth_ == 0) compactHelpWidth_ = WidestTextWidth(compactFont, HudHelpLines());
        frame.helpWidth = helpWidth_;
        frame.compactHelpWidth = compactHelpWidth_;
    }
    const std::vector<HudLine> lines = BuildHudLines(viewer_, camera_, frame);
    const auto fontFor = [&](const HudLine& line) -> CTextRenderer& {
        return line.font == HudFont::Compact ? compactFont : *hudFont_;
    };
    if (hudBands_) {
        // Every band before any text: a band must not cover the descenders
        // of the line above it.
        for (const HudLine& line : lines) {
            int width = 0, height = 0;
            if (fontFor(line).GetTextExtent(line.text, width, height) != 0) continue;
            fontFor(line).FillRect(line.x - kHudBandOverhang, line.y, width + 2 * kHudBandOverhang,
                                   HudLinePitch(line.font), kHudBandColour);
        }
    }
    for (const HudLine& line : lines) fontFor(line).DrawText(line.x, line.y, line.colour, line.text);
}

int CMyD3DApplication::OnMessage(const WindowMessage& message) {
    switch (message.type) {
        case MessageType::KeyDown:
            switch (message.key) {
                case 'Q': viewer_.wireframe = !viewer_.wireframe; break;
                case 'L': viewer_.lightsOn = !viewer_.lightsOn; break;
                case 'T': viewer_.texturesOn = !viewer_.texturesOn; break;
                case 0x70: viewer_.showHelp = !viewer_.showHelp; break;
                case 'C': viewer_.showStats = !viewer_.showStats; break;
                case 'F': camera_.walkMode = !camera_.walkMode; break;
                case kFrameTerrainKey: FrameWholeTerrain(camera_.yaw); break;
                default: break;
            }
            return DefaultMessageProc(message);
        case MessageType::SysCommand:
            if (!IsWindowed()) return 1;
            return DefaultMessageProc(message);
        case MessageType::Command:
            if (message.command == kCommandToggleFullscreen) {
                Pause(true);
                if (ToggleFullscreen() < 0) FatalError(kDeviceResetFailed);
                Pause(false);
                return 0;
            }
            if (message.command == kCommandExit) return OnMessage({MessageType::Close});
            return DefaultMessageProc(message);
        case MessageType::Close:
            Cleanup3DEnvironment();
            OnShutdown();
            DestroyWindow();
            PostQuit(0);
            return 0;
    }
    return DefaultMessageProc(message);
}

}  // namespace kestrel::vistaro
