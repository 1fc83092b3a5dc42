// The application framework: window, graphics context and device, message
// loop with the accelerator keys, pause, fullscreen toggle, frame statistics,
// fatal error report, keyboard and mouse state, and the text renderer.  An
// application derives from it and overrides the callbacks; the framework
// calls them at fixed points: OnCheckDevice, OnInitScene, OnDeviceCreated and
// OnDeviceReset at creation; OnUpdate and OnDraw every frame; OnDeviceLost
// and OnDeviceReset around a reset; OnDeviceLost and OnDeviceDestroyed at the
// end.  Callbacks return 0 or a negative code; a failure closes the window.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vistaro/app/text_renderer.h"
#include "vistaro/core/input_mapping.h"
#include "vistaro/device/render_device.h"

namespace kestrel::vistaro {

class GlDevice;
class GlTextRenderer;

// Exit code when no display can show the window: SDL cannot start its video
// or has fallen back on drawing off screen without being asked to.
inline constexpr int kExitNoDisplay = 13;

inline constexpr int kCommandToggleFullscreen = 40003;
inline constexpr int kCommandExit = 40006;

enum class MessageType { KeyDown, SysCommand, Command, Close };

struct WindowMessage {
    MessageType type = MessageType::KeyDown;
    int key = 0;      // virtual-key code of KeyDown
    int command = 0;  // command identifier of Command
};

class CD3DApplication {
public:
    CD3DApplication();
    virtual ~CD3DApplication();
    CD3DApplication(const CD3DApplication&) = delete;
    CD3DApplication& operator=(const CD3DApplication&) = delete;

    // Window, device and the creation callbacks.  Negative on failure, after
    // the framework's own message unless the application asked to end with
    // an exit code.  Without a display ExitCode() is then kExitNoDisplay.
    int Create();
    // The message loop; returns the quit code.
    int Run();
    // Handles what is pending and draws count frames, without waiting;
    // negative once the window has closed.
    int RunFrames(int count);
    // The client size the window is created with (400 x 300 unless set).
    // Offscreen drawing surfaces keep the size they were created with.
    void SetInitialClientSize(int width, int height) {
        initialWidth_ = width;
        initialHeight_ = height;
    }
    // Runs the callbacks on a device the caller owns, without a window.
    void UseDevice(RenderDevice& device, int width, int height);
    // Hands a message to OnMessage as the loop would.
    int SendMessage(const WindowMessage& message) { return OnMessage(message); }

    // The exit code an application asked for with EndWithExitCode, else 0.
    int ExitCode() const { return exitCode_; }
    bool WindowOpen() const { return window_ != nullptr || externalDevice_; }
    BgraImage ReadBackBuffer() const;

    RenderDevice* Device() const { return device_; }
    SDL_Window* Window() const { return window_; }
    bool IsWindowed() const { return windowed_; }
    int BackBufferWidth() const { return backBufferWidth_; }
    int BackBufferHeight() const { return backBufferHeight_; }
    // Frames presented during the last interval of more than a second,
    // divided by its length; 0 until the first such interval has ended.
    float FrameRate() const { return frameRate_; }

protected:
    virtual int OnCheckDevice(const DeviceCaps&) { return 0; }
    virtual int OnInitScene() { return 0; }
    virtual int OnDeviceCreated() { return 0; }
    virtual int OnDeviceReset() { return 0; }
    virtual int OnUpdate() { return 0; }
    virtual int OnDraw() { return 0; }
    virtual int OnDeviceLost() { return 0; }
    virtual int OnDeviceDestroyed() { return 0; }
    virtual int OnShutdown() { return 0; }
    virtual int OnMessage(const WindowMessage& message) { return DefaultMessageProc(message); }

    int DefaultMessageProc(const WindowMessage& message);
    void Pause(bool pause);
    int ToggleFullscreen();
    // Shows the report captioned with the window title and closes the window.
    void FatalError(int code);
    // OnDeviceLost, OnDeviceDestroyed, then the device is released.
    void Cleanup3DEnvironment();
    void DestroyWindow();
    void PostQuit(int code);
    // Makes the program end with code once control is back in the framework.
    void EndWithExitCode(int code);

    std::unique_ptr<CTextRenderer> CreateTextRenderer(const std::string& face, int points);

    // Input devices.  A device that is not acquired reads as no key, no
    // motion and no button.
    void AcquireKeyboard() { keyboardAcquired_ = true; }
    void UnacquireKeyboard() { keyboardAcquired_ = false; }
    void AcquireMouse();
    void UnacquireMouse();
    KeyboardState ReadKeyboardState() const;
    MouseState ReadMouseState();

    std::string windowTitle_ = "Application";
    bool startWindowed_ = true;
    bool useDepthBuffer_ = false;
    int presentIntervalWindowed_ = 0;
    int presentIntervalFullscreen_ = 0;

private:
    int CreateDevice();
    int ResetDevice();
    void HandleEvent(const SDL_Event& event);
    int Frame();
    void UpdateStats();
    void UpdateBackBufferSize();
    void ApplyPresentInterval();

    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
    std::unique_ptr<GlDevice> glDevice_;
    RenderDevice* device_ = nullptr;
    bool externalDevice_ = false;
    bool sdlStarted_ = false;
    bool windowed_ = true;
    bool active_ = true;
    int pauseCount_ = 0;
    bool quit_ = false;
    int quitCode_ = 0;
    int exitCode_ = 0;
    int initialWidth_ = 400;
    int initialHeight_ = 300;
    int backBufferWidth_ = 400;
    int backBufferHeight_ = 300;
    int dpi_ = 96;

    uint64_t lastFrameCounter_ = 0;
    uint64_t statsStart_ = 0;
    int framesSinceStats_ = 0;
    float frameRate_ = 0.0f;

    KeyboardState keys_;
    bool keyboardAcquired_ = false;
    bool mouseAcquired_ = false;
    int32_t mouseDx_ = 0, mouseDy_ = 0, mouseDz_ = 0;
    std::vector<GlTextRenderer*> textRenderers_;
};

}  // namespace kestrel::vistaro
