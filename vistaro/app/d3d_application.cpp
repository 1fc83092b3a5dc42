/*
 * Runs an SDL window with an OpenGL device and turns SDL events into the application's own
 * messages and hooks. Create starts SDL, opens the window, makes the device and calls the scene
 * hooks; Run or RunFrames then alternates event handling with Frame, which updates, draws and
 * swaps. A size change or fullscreen toggle calls OnDeviceLost, sets the new back buffer size and
 * calls OnDeviceReset. The default answer to a Close message tears down device and window, so both
 * pointers can become null while an event is handled, and the loops test again afterwards. A
 * device passed to UseDevice is used but not owned.
 */
#include "vistaro/app/d3d_application.h"

#include <algorithm>
#include <cstdio>

#include "vistaro/app/gl_text_renderer.h"
#include "vistaro/app/key_codes.h"
#include "vistaro/app/message_box.h"
#include "vistaro/device/gl_device.h"

namespace kestrel::vistaro {

namespace {

// Call this before any other SDL function can replace the error text. Text beyond 255 characters
// is cut off, and a code of -1 prints as 0xFFFFFFFF.
std::string DescribeFailure(const char* what, int code) {
    char text[256];
    std::snprintf(text, sizeof text, "%s (code 0x%08X). %s", what, static_cast<unsigned>(code), SDL_GetError());
    return text;
}

// True for a driver that draws nowhere (SDL falls back on one when no
// display answers) unless SDL_VIDEODRIVER asked for it by name, as tests and
// snapshots do: a window nobody can see would only spin.
bool FellBackOnHeadlessDriver(const char* driver) {
    if (!driver) return true;
    const std::string name = driver;
    if (name != "offscreen" && name != "dummy" && name != "evdev") return false;
    // SDL_GetHint also sees the environment variable of the same name, so both ways of asking
    // count.
    const char* hint = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    const std::string requested = hint ? hint : "";
    // A comma-separated list of driver names.
    size_t start = 0;
    while (start <= requested.size()) {
        // The last name has no comma after it, and min turns the failed search into the string's
        // length; start then passes the end and the loop stops. "x11,dummy" is compared as "x11"
        // and then as "dummy".
        const size_t end = std::min(requested.find(',', start), requested.size());
        if (SDL_strcasecmp(requested.substr(start, end - start).c_str(), driver) == 0) return false;
        start = end + 1;
    }
    return true;
}

}  // namespace

CD3DApplication::CD3DApplication() = default;

CD3DApplication::~CD3DApplication() {
    // The GL context goes before its window, and SDL itself last. After a handled Close the first
    // two steps find nothing left to do.
    if (device_ && !externalDevice_) Cleanup3DEnvironment();
    DestroyWindow();
    if (sdlStarted_) {
        if (TTF_WasInit()) TTF_Quit();
        SDL_Quit();
    }
}

void CD3DApplication::UseDevice(RenderDevice& device, int width, int height) {
    // The caller keeps ownership and must keep the device alive while frames are drawn. Neither
    // SDL's video system nor a window is needed: RunFrames skips the event queue when Create has
    // not started SDL.
    device_ = &device;
    externalDevice_ = true;
    backBufferWidth_ = width;
    backBufferHeight_ = height;
}

int CD3DApplication::Create() {
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        ShowErrorBox(windowTitle_, DescribeFailure("No display is available: the window cannot be shown", -1));
        exitCode_ = kExitNoDisplay;
        return kDeviceNotAvailable;
    }
    // Set at once, so that the destructor shuts SDL down after a failure in any of the steps
    // below.
    sdlStarted_ = true;
    if (const char* driver = SDL_GetCurrentVideoDriver(); FellBackOnHeadlessDriver(driver)) {
        ShowErrorBox(windowTitle_, std::string("No display is available: the window cannot be shown (SDL video "
                                               "driver \"") + (driver ? driver : "none") +
                                       "\"; set DISPLAY or WAYLAND_DISPLAY).");
        exitCode_ = kExitNoDisplay;
        return kDeviceNotAvailable;
    }
    windowed_ = startWindowed_;

    // SDL applies these attributes to windows and contexts made afterwards, so they must come
    // before SDL_CreateWindow.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, useDepthBuffer_ ? 24 : 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, useDepthBuffer_ ? 8 : 0);

    window_ = SDL_CreateWindow(windowTitle_.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, initialWidth_,
                               initialHeight_, SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_SHOWN);
    if (!window_) {
        ShowErrorBox(windowTitle_, DescribeFailure("Could not create the window", kDeviceNotAvailable));
        return kDeviceNotAvailable;
    }
    float verticalDpi = 0.0f;
    // Rounds to the nearest whole number, 95.6 to 96. When SDL cannot tell the density, dpi_ keeps
    // its previous value.
    if (SDL_GetDisplayDPI(0, nullptr, nullptr, &verticalDpi) == 0 && verticalDpi >= 1.0f)
        dpi_ = static_cast<int>(verticalDpi + 0.5f);
    // Renderers created before this point were given the previous density.
    for (GlTextRenderer* renderer : textRenderers_) renderer->SetDotsPerInch(dpi_);

    if (const int code = CreateDevice(); code < 0) {
        // An exit code set by now means that a hook has chosen how to end, for example through
        // EndWithExitCode, so the general message is left out.
        if (exitCode_ == 0) ShowErrorBox(windowTitle_, DescribeFailure("Could not create the 3D device", code), window_);
        if (device_) Cleanup3DEnvironment();
        DestroyWindow();
        return code;
    }
    return 0;
}

int CD3DApplication::CreateDevice() {
    context_ = SDL_GL_CreateContext(window_);
    if (!context_) return kDeviceNotAvailable;
    // GL calls act on the current context, so this must precede the device's initialisation.
    SDL_GL_MakeCurrent(window_, context_);
    glDevice_ = std::make_unique<GlDevice>();
    if (const int code = glDevice_->Initialize(); code < 0) return code;
    // Set only once initialisation has succeeded, because a non-null device_ makes the cleanup
    // call the loss and destroy hooks. The hooks below can rely on both the device and the back
    // buffer size.
    device_ = glDevice_.get();
    UpdateBackBufferSize();

    DeviceCaps caps;
    device_->GetDeviceCaps(caps);
    if (const int code = OnCheckDevice(caps); code < 0) return code;
    if (const int code = OnInitScene(); code < 0) return code;
    ApplyPresentInterval();
    if (const int code = OnDeviceCreated(); code < 0) return code;
    if (const int code = OnDeviceReset(); code < 0) return code;
    return 0;
}

void CD3DApplication::ApplyPresentInterval() {
    const int interval = windowed_ ? presentIntervalWindowed_ : presentIntervalFullscreen_;
    // Without retrace synchronisation frames are only not paced.
    if (SDL_GL_SetSwapInterval(interval) != 0)
        std::fprintf(stderr, "vistaro: swap interval %d not available: %s\n", interval, SDL_GetError());
}

void CD3DApplication::UpdateBackBufferSize() {
    // Without a window, the size given to UseDevice stands.
    if (!window_) return;
    int width = initialWidth_, height = initialHeight_;
    SDL_GL_GetDrawableSize(window_, &width, &height);
    // The drawable size is in pixels and can differ from the window size on dense displays. A size
    // of 0 is raised to 1, so the device and the text renderers never receive an empty target.
    backBufferWidth_ = width > 0 ? width : 1;
    backBufferHeight_ = height > 0 ? height : 1;
    if (glDevice_) glDevice_->SetBackBufferSize(backBufferWidth_, backBufferHeight_);
    for (GlTextRenderer* renderer : textRenderers_) renderer->SetTargetSize(backBufferWidth_, backBufferHeight_);
}

int CD3DApplication::ResetDevice() {
    // The GL context survives a reset; the hooks bracket the change of size so that whatever
    // depends on it can be released before and rebuilt after.
    OnDeviceLost();
    UpdateBackBufferSize();
    return OnDeviceReset();
}

void CD3DApplication::Cleanup3DEnvironment() {
    if (device_) {
        OnDeviceLost();
        OnDeviceDestroyed();
    }
    // The device goes before its context, since GL objects can be freed only while the context
    // exists. Clearing device_ makes a second call skip the hooks; an external device stays set.
    if (!externalDevice_) {
        glDevice_.reset();
        device_ = nullptr;
        if (context_) {
            SDL_GL_DeleteContext(context_);
            context_ = nullptr;
        }
    }
}

void CD3DApplication::DestroyWindow() {
    // Relative mode is left first, so that closing the window gives the pointer back to the user.
    if (mouseAcquired_) UnacquireMouse();
    if (window_) {
        SDL_DestroyWindow(window_);
        window_ = nullptr;
    }
}

void CD3DApplication::PostQuit(int code) {
    // Only leaves a mark: the current handler runs to its end, and the loops stop at their next
    // test.
    quit_ = true;
    quitCode_ = code;
}

void CD3DApplication::EndWithExitCode(int code) {
    // Unlike PostQuit alone, this also records the code in exitCode_, which keeps Create from
    // adding its general error box.
    exitCode_ = code;
    PostQuit(code);
}

std::unique_ptr<CTextRenderer> CD3DApplication::CreateTextRenderer(const std::string& face, int points) {
    auto renderer = std::make_unique<GlTextRenderer>(face, points);
    renderer->SetDotsPerInch(dpi_);
    // The list holds a plain pointer so that later changes of size and density reach the renderer,
    // while the caller owns it. The renderer must still exist whenever the list is walked.
    textRenderers_.push_back(renderer.get());
    return renderer;
}

void CD3DApplication::AcquireMouse() {
    mouseAcquired_ = true;
    // Movement gathered earlier is dropped, so the first read after acquiring starts from zero.
    mouseDx_ = mouseDy_ = mouseDz_ = 0;
    if (SDL_SetRelativeMouseMode(SDL_TRUE) != 0)
        std::fprintf(stderr, "vistaro: relative mouse mode not available: %s\n", SDL_GetError());
}

void CD3DApplication::UnacquireMouse() {
    mouseAcquired_ = false;
    SDL_SetRelativeMouseMode(SDL_FALSE);
}

KeyboardState CD3DApplication::ReadKeyboardState() const {
    if (!keyboardAcquired_) return {};
    // Key events update keys_ even while the keyboard is not acquired, so a key already held shows
    // up in the first read after acquiring.
    KeyboardState state = keys_;
    state.readable = true;
    return state;
}

MouseState CD3DApplication::ReadMouseState() {
    MouseState state;
    if (!mouseAcquired_) return state;
    state.readable = true;
    state.dx = mouseDx_;
    state.dy = mouseDy_;
    state.dz = mouseDz_;
    // Movement is handed out once: events of 3 and 4 give a read of 7, and the next read gives 0
    // unless the mouse has moved again. The buttons, by contrast, are SDL's present state.
    mouseDx_ = mouseDy_ = mouseDz_ = 0;
    const uint32_t buttons = SDL_GetMouseState(nullptr, nullptr);
    state.buttons[0] = (buttons & SDL_BUTTON_LMASK) ? 0x80 : 0;
    state.buttons[1] = (buttons & SDL_BUTTON_RMASK) ? 0x80 : 0;
    state.buttons[2] = (buttons & SDL_BUTTON_MMASK) ? 0x80 : 0;
    state.buttons[3] = (buttons & SDL_BUTTON_X1MASK) ? 0x80 : 0;
    return state;
}

void CD3DApplication::Pause(bool pause) {
    // Pauses nest, so two calls with true need two with false before drawing resumes; a surplus
    // release is held at 0 and cannot cancel a later pause.
    pauseCount_ += pause ? 1 : -1;
    if (pauseCount_ < 0) pauseCount_ = 0;
    if (!pause && pauseCount_ == 0) lastFrameCounter_ = SDL_GetPerformanceCounter();
}

int CD3DApplication::ToggleFullscreen() {
    if (!window_ || !device_) return kDeviceInvalidCall;
    const bool toWindowed = !windowed_;
    OnDeviceLost();
    if (SDL_SetWindowFullscreen(window_, toWindowed ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
        std::fprintf(stderr, "vistaro: fullscreen not available: %s\n", SDL_GetError());
        // OnDeviceLost has already run, so this path must reset the device too before it reports
        // the failure. It settles on windowed mode whichever mode was asked for.
        SDL_SetWindowFullscreen(window_, 0);
        windowed_ = true;
        UpdateBackBufferSize();
        OnDeviceReset();
        return kDeviceResetFailed;
    }
    // Must be set before ApplyPresentInterval, which picks the interval by it.
    windowed_ = toWindowed;
    ApplyPresentInterval();
    // Taking the new size here means that a size event arriving later with the same size finds no
    // difference and causes no second reset.
    UpdateBackBufferSize();
    if (const int code = OnDeviceReset(); code < 0) {
        SDL_SetWindowFullscreen(window_, 0);
        windowed_ = true;
        return code;
    }
    return 0;
}

void CD3DApplication::FatalError(int code) {
    // The box is shown while its parent window still exists; the Close message then takes the same
    // route as a user closing the window.
    ShowErrorBox(windowTitle_, DescribeFailure("The 3D device could not be reset", code), window_);
    OnMessage({MessageType::Close});
}

int CD3DApplication::DefaultMessageProc(const WindowMessage& message) {
    if (message.type == MessageType::Close) {
        // The device goes first, because its hooks may still need the context that belongs to the
        // window.
        Cleanup3DEnvironment();
        DestroyWindow();
        PostQuit(0);
    }
    return 0;
}

void CD3DApplication::HandleEvent(const SDL_Event& event) {
    switch (event.type) {
        case SDL_QUIT:
            // SDL follows the closing of its last window with SDL_QUIT; once the window is gone,
            // no second Close is sent.
            if (window_) OnMessage({MessageType::Close});
            break;
        case SDL_WINDOWEVENT:
            if (!window_ || event.window.windowID != SDL_GetWindowID(window_)) break;
            switch (event.window.event) {
                case SDL_WINDOWEVENT_CLOSE: OnMessage({MessageType::Close}); break;
                // Run then stops drawing and waits for events, while RunFrames draws regardless of
                // this flag.
                case SDL_WINDOWEVENT_MINIMIZED: active_ = false; break;
                case SDL_WINDOWEVENT_RESTORED:
                case SDL_WINDOWEVENT_SHOWN: active_ = true; break;
                case SDL_WINDOWEVENT_SIZE_CHANGED: {
                    int width = 0, height = 0;
                    SDL_GL_GetDrawableSize(window_, &width, &height);
                    if (device_ && (width != backBufferWidth_ || height != backBufferHeight_) &&
                        ResetDevice() < 0)
                        FatalError(kDeviceResetFailed);
                    break;
                }
                default: break;
            }
            break;
        case SDL_KEYDOWN: {
            // The key state goes by scancode, the position on the keyboard, while the message goes
            // by the symbol of the current layout. Auto-repeat brings further SDL_KEYDOWN events,
            // so a held key sends repeated messages but leaves its state unchanged.
            if (const uint8_t code = KeyStateCode(event.key.keysym.scancode)) keys_.keys[code] = kKeyHeld;
            const int key = VirtualKeyCode(event.key.keysym.sym);
            const bool alt = (event.key.keysym.mod & KMOD_ALT) != 0;
            // The accelerator keys become commands instead of key messages.
            if (key == kVkEscape || (alt && key == 'X')) {
                OnMessage({MessageType::Command, 0, kCommandExit});
            } else if (key == kVkF11 || (alt && key == kVkReturn)) {
                OnMessage({MessageType::Command, 0, kCommandToggleFullscreen});
            } else if (key != 0) {
                OnMessage({MessageType::KeyDown, key, 0});
            }
            break;
        }
        case SDL_KEYUP:
            if (const uint8_t code = KeyStateCode(event.key.keysym.scancode)) keys_.keys[code] = 0;
            break;
        case SDL_MOUSEMOTION:
            if (mouseAcquired_) {
                mouseDx_ += event.motion.xrel;
                mouseDy_ += event.motion.yrel;
            }
            break;
        case SDL_MOUSEWHEEL:
            // A flipped wheel reports the opposite sign, so negating it gives both settings the
            // same direction.
            if (mouseAcquired_) mouseDz_ += event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
            break;
        default: break;
    }
}

void CD3DApplication::UpdateStats() {
    const uint64_t now = SDL_GetPerformanceCounter();
    ++framesSinceStats_;
    const double seconds = static_cast<double>(now - statsStart_) / static_cast<double>(SDL_GetPerformanceFrequency());
    // The rate is an average over slightly more than a second: 90 frames in 1.5 seconds give 60.
    // Until the next interval is complete, frameRate_ keeps its last value.
    if (seconds > 1.0) {
        frameRate_ = static_cast<float>(framesSinceStats_ / seconds);
        framesSinceStats_ = 0;
        statsStart_ = now;
    }
}

int CD3DApplication::Frame() {
    if (!device_) return kDeviceInvalidCall;
    const uint64_t now = SDL_GetPerformanceCounter();
    // Without this the first interval would be measured from counter value 0 and give a
    // meaningless rate.
    if (statsStart_ == 0) statsStart_ = now;
    const bool timePassed = now != lastFrameCounter_;
    lastFrameCounter_ = now;
    // If the counter has not moved since the last frame there is no time to advance by, so the
    // scene is drawn again without an update.
    if (timePassed) {
        if (const int code = OnUpdate(); code < 0) return code;
    }
    if (const int code = OnDraw(); code < 0) return code;
    UpdateStats();
    if (window_) SDL_GL_SwapWindow(window_);
    return 0;
}

int CD3DApplication::RunFrames(int count) {
    SDL_Event event;
    for (int k = 0; k < count; ++k) {
        if (sdlStarted_) {
            while (!quit_ && SDL_PollEvent(&event)) HandleEvent(event);
        }
        // The events just handled may have closed the window and cleared device_. The result is
        // then -1, and the remaining frames are not drawn.
        if (quit_ || !device_) return -1;
        if (const int code = Frame(); code < 0) {
            OnMessage({MessageType::Close});
            return code;
        }
    }
    return 0;
}

BgraImage CD3DApplication::ReadBackBuffer() const {
    // An external device has no GlDevice here, so the result is a default image.
    if (!glDevice_) return {};
    return glDevice_->ReadBackBuffer();
}

int CD3DApplication::Run() {
    SDL_Event event;
    while (!quit_) {
        const bool drawing = active_ && pauseCount_ == 0 && device_;
        if (drawing) {
            while (!quit_ && SDL_PollEvent(&event)) HandleEvent(event);
        } else if (SDL_WaitEventTimeout(&event, 100)) {
            HandleEvent(event);
        }
        if (quit_) break;
        // Tested afresh rather than through drawing, because the events handled above may have
        // paused, minimised, restored or closed the application.
        if (active_ && pauseCount_ == 0 && device_ && Frame() < 0) OnMessage({MessageType::Close});
    }
    return quitCode_;
}

}  // namespace kestrel::vistaro
