// Index: options and flags · frame systems · start and stop · the frame · level camera.

#include "platform/client/ClientApp.h"

#include <SDL.h>
#include <epoxy/gl.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>

#include "platform/app/CommandLine.h"
#include "platform/app/Program.h"
#include "platform/assets/Assets.h"
#include "platform/client/ClientHooks.h"
#include "platform/client/ClientWindow.h"
#include "platform/client/SceneRenderer.h"
#include "platform/client/Screenshot.h"
#include "platform/log/Log.h"
#include "platform/render/Camera.h"
#include "platform/render/FreeFlyCamera.h"
#include "platform/scene/World.h"

namespace {

constexpr const char* kChineseFont = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
constexpr float kFontPixels = 32.0f;     // the font's pixels: large enough for titles to stay sharp
constexpr float kGuiFontPixels = 18.0f;  // the immediate GUI's text size

// Accepts a number only if it fills the whole text apart from spaces at either end: " 1.5 " gives
// 1.5, while "1.5m" fails because parsing stops before the end. Empty text fails too, and so do
// "inf" and "nan", which from_chars itself would accept.
bool ParseFloat(std::string_view text, float& out) {
    // from_chars for floats is exact and locale-free.
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && ptr == end && std::isfinite(out);
}

}  // namespace

// ============================================================================
// Options and flags
// ============================================================================

void ClientOptions::AddFlags(CommandLine& flags) {
    // FromFlags reads these flags back by the same names, so a renamed flag must change in both
    // places.
    flags.AddText("level", "NAME", "open the level data/scenes/NAME.json and play it alone");
    flags.AddSwitch("fly", "with --level: fly over the level with a free camera instead of playing");
    flags.AddText("screenshot", "FILE", "write a PNG of the last frame to FILE, then quit");
    flags.AddInteger("frames", "N", "frames to run before quitting (0: until the window closes)", 0, 0, 1000000);
    flags.AddInteger("width", "PIXELS", "window width", 1280, 64, 16384);
    flags.AddInteger("height", "PIXELS", "window height", 720, 64, 16384);
    flags.AddSwitch("fullscreen", "full screen at the desktop's resolution");
    flags.AddSwitch("touch", "show the on-screen touch controls, driven by the mouse");
    flags.AddText("camera", "X,Y,Z[,PITCH,YAW]", "where the level's camera starts (metres, degrees)");
}

bool ClientOptions::FromFlags(const CommandLine& flags, ClientOptions& out, std::string& error) {
    out.level = flags.Text("level");
    out.screenshotPath = flags.Text("screenshot");
    out.frames = static_cast<int>(flags.Integer("frames"));
    out.width = static_cast<int>(flags.Integer("width"));
    out.height = static_cast<int>(flags.Integer("height"));
    out.fullscreen = flags.Switch("fullscreen");
    out.touch = flags.Switch("touch");
    out.fly = flags.Switch("fly");
    // The pose is parsed last, so the other fields of out are already set when a bad one makes
    // this return false.
    if (flags.Has("camera") && !ParseCameraPose(flags.Text("camera"), out)) {
        error = "--camera: \"" + flags.Text("camera") + "\" is not X,Y,Z or X,Y,Z,PITCH,YAW";
        return false;
    }
    return true;
}

// Reads three or five numbers separated by commas. "0,50,-10" sets the position and leaves pitch
// and yaw at 0; "1,2,3,4" is refused, since a pitch needs a yaw. The values are collected first,
// so out stays unchanged when the text is refused.
bool ClientOptions::ParseCameraPose(const std::string& text, ClientOptions& out) {
    std::vector<float> values;
    size_t start = 0;
    // The <= lets an empty field at the end be seen: after "1,2,3," start equals the size, and
    // parsing the empty rest fails. After a last field without a comma, start is size + 1 and the
    // loop ends.
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        if (comma == std::string::npos) comma = text.size();
        float v = 0;
        if (!ParseFloat(std::string_view(text).substr(start, comma - start), v)) return false;
        values.push_back(v);
        start = comma + 1;
        if (values.size() > 5) return false;
    }
    if (values.size() != 3 && values.size() != 5) return false;
    out.hasCameraPose = true;
    out.cameraPosition = Vector3(values[0], values[1], values[2]);
    out.cameraPitch = values.size() == 5 ? values[3] : 0.0f;
    out.cameraYaw = values.size() == 5 ? values[4] : 0.0f;
    return true;
}

int RunClientProgram(World& world, const ClientOptions& options) {
    ClientApp app(world, options);
    return app.Run();
}

// ============================================================================
// Frame systems: the world's frame calls back into the app while it runs
// ============================================================================

struct ClientApp::FrameLink {
    // Becomes null in Stop; the frame systems then find no app and do nothing.
    ClientApp* app = nullptr;
};

namespace {

// Before the GUI pass system (order 1000): the scene is drawn and the ImGui frame opened.
class ClientFrameBegin : public WorldSystem {
public:
    explicit ClientFrameBegin(std::function<ClientApp*()> app) : app_(std::move(app)) {}
    int Order() const override { return 900; }
    void Render(World&) override {
        if (ClientApp* app = app_()) app->RenderScene();
    }
    void BeginGui(World&) override {
        if (ClientApp* app = app_()) app->BeginGuiFrame();
    }

private:
    std::function<ClientApp*()> app_;
};

// After the GUI pass system: the modules draw their interface and the ImGui frame is drawn.
class ClientFrameEnd : public WorldSystem {
public:
    explicit ClientFrameEnd(std::function<ClientApp*()> app) : app_(std::move(app)) {}
    int Order() const override { return 2000; }
    void EndGui(World&) override {
        if (ClientApp* app = app_()) app->EndGuiFrame();
    }

private:
    std::function<ClientApp*()> app_;
};

}  // namespace

// ============================================================================
// Start and stop
// ============================================================================

ClientApp::ClientApp(World& world, ClientOptions options)
    : world_(world),
      options_(std::move(options)),
      window_(std::make_unique<ClientWindow>()),
      renderer_(std::make_unique<SceneRenderer>()),
      context_(std::make_unique<ClientContext>()) {}

// After Run, Stop has already emptied the modules and lowered the flags, so this second call only
// repeats the window's Close. It does the full work for an app that was started but never run to
// its end.
ClientApp::~ClientApp() { Stop(); }

// Brings the parts up in the order they depend on each other: the window with its GL context, the
// renderer, the GUI, the modules, then the level. A false return can leave some of them running,
// and the caller must then call Stop, as Run does.
bool ClientApp::Start() {
    if (started_) return true;
    // With a frame count of 0 no frame would ever count as the last one, and the picture is taken
    // only on the last.
    if (!options_.screenshotPath.empty() && options_.frames <= 0) options_.frames = 1;
    WindowSettings settings;
    settings.width = options_.width;
    settings.height = options_.height;
    settings.fullscreen = options_.fullscreen;
    // A screenshot run must not wait for a display's refresh.
    settings.vsync = options_.vsync && options_.screenshotPath.empty();
    if (!window_->Open(settings)) return false;
    // Set before the renderer's Init so that Stop also shuts the renderer down when that Init or a
    // later step fails.
    started_ = true;
    if (!renderer_->Init()) return false;
    if (!StartGui()) return false;

    // The context must be filled in before the modules are created below, because their Init
    // receives it.
    context_->window = window_->window();
    window_->DrawableSize(context_->drawableWidth, context_->drawableHeight);
    context_->touchControls = options_.touch;
    world_.screen().width = context_->drawableWidth;
    world_.screen().height = context_->drawableHeight;
    // The world keeps the dpi it already has when SDL cannot tell the display's or reports 0.
    float dpi = 0;
    if (SDL_GetDisplayDPI(SDL_GetWindowDisplayIndex(window_->window()), &dpi, nullptr, nullptr) == 0 && dpi > 0)
        world_.screen().dpi = dpi;

    // The systems outlive the app inside the world; the link is cut at Stop.
    link_ = std::make_shared<FrameLink>();
    link_->app = this;
    // The systems hold only a weak pointer, so they do not keep the link alive: once Stop releases
    // it, resolve returns null.
    std::weak_ptr<FrameLink> weak = link_;
    auto resolve = [weak]() -> ClientApp* {
        auto link = weak.lock();
        return link ? link->app : nullptr;
    };
    world_.AddSystem(std::make_unique<ClientFrameBegin>(resolve));
    world_.AddSystem(std::make_unique<ClientFrameEnd>(resolve));

    modules_ = ClientModules::CreateAll();
    // Modules are initialised before the level is loaded below, so whatever they set up in the
    // world is in place by then.
    for (auto& module : modules_) module->Init(world_, *context_);

    if (!options_.level.empty()) {
        // A program may have loaded the level itself already.
        if (world_.ActiveSceneName() != options_.level && !world_.LoadScene(options_.level)) {
            Log::Error("ClientApp: level '" + options_.level + "' cannot be loaded");
            return false;
        }
        if (options_.flyCamera) PrepareLevelCamera();
    }
    // Pacing starts from here, so the time spent on loading does not count as frames that are
    // already late.
    nextFrameTime_ = world_.realtimeSinceStartup();
    return true;
}

bool ClientApp::StartGui() {
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    // Set as soon as the context exists, so that Stop destroys it even when a back end below fails
    // to start.
    guiStarted_ = true;
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // no imgui.ini beside the program
    ImGui::StyleColorsDark();
    std::error_code ec;
    if (std::filesystem::exists(kChineseFont, ec)) {
        ImFontConfig config;
        // One sample per pixel keeps the font atlas smaller, which counts with thousands of glyphs
        // at 32 pixels.
        config.OversampleH = 1;
        config.OversampleV = 1;
        config.PixelSnapH = true;
        // The common set, plus every character the game's texts use (some are not common).
        static ImVector<ImWchar> ranges;
        // ImGui keeps a pointer to the ranges until it builds the atlas, after this function has
        // returned, hence the static storage. BuildRanges appends, so ranges left by an earlier
        // start must be cleared first.
        ranges.clear();
        ImFontGlyphRangesBuilder glyphs;
        glyphs.AddRanges(io.Fonts->GetGlyphRangesChineseSimplifiedCommon());
        const std::filesystem::path texts = std::filesystem::path(Assets::DataDirectory()) / "Localization";
        // If the folder is missing, the error code makes this an empty loop and only the common
        // set is loaded.
        for (const auto& entry : std::filesystem::directory_iterator(texts, ec)) {
            std::string text;
            if (entry.is_regular_file(ec) && Assets::LoadText("Localization/" + entry.path().filename().string(), text))
                glyphs.AddText(text.c_str());
        }
        glyphs.BuildRanges(&ranges);
        // A null result means the font file could not be used, and the default font takes its
        // place unscaled. Otherwise the scale is 18 / 32 = 0.5625, which draws the 32-pixel glyphs
        // at 18 pixels.
        if (!io.Fonts->AddFontFromFileTTF(kChineseFont, kFontPixels, &config, ranges.Data))
            io.Fonts->AddFontDefault();
        else io.FontGlobalScale = kGuiFontPixels / kFontPixels;  // the immediate GUI's own size
    } else {
        Log::Warning(std::string("ClientApp: font '") + kChineseFont + "' is missing; Chinese text will not show");
        io.Fonts->AddFontDefault();
    }
    if (!ImGui_ImplSDL2_InitForOpenGL(window_->window(), window_->glContext())) {
        Log::Error("ClientApp: the ImGui SDL back end does not start");
        return false;
    }
    if (!ImGui_ImplOpenGL3_Init("#version 330 core")) {
        Log::Error("ClientApp: the ImGui OpenGL back end does not start");
        // This clears the platform back end's data pointer, by which Stop knows not to shut that
        // back end down a second time.
        ImGui_ImplSDL2_Shutdown();
        return false;
    }
    return true;
}

// Takes everything down in the reverse of Start's order, and also works after a Start that failed
// halfway. The GUI back ends go before the ImGui context they are stored in, and the renderer goes
// before the window, while the GL context it drew with still exists.
void ClientApp::Stop() {
    if (link_) link_->app = nullptr;
    link_.reset();
    // In reverse order, a module can still rely on those initialised before it while it shuts
    // down.
    for (auto it = modules_.rbegin(); it != modules_.rend(); ++it) (*it)->Shutdown(world_);
    modules_.clear();
    if (guiStarted_) {
        // A back end that never started has a null data pointer, and shutting it down would be an
        // error in ImGui.
        if (ImGui::GetIO().BackendRendererUserData) ImGui_ImplOpenGL3_Shutdown();
        if (ImGui::GetIO().BackendPlatformUserData) ImGui_ImplSDL2_Shutdown();
        ImGui::DestroyContext();
        guiStarted_ = false;
        guiFrameOpen_ = false;
    }
    if (started_) renderer_->Shutdown();
    started_ = false;
    window_->Close();
}

// Returns the exit code: 1 when starting failed or the screenshot could not be written, otherwise
// 0.
int ClientApp::Run() {
    if (!Start()) {
        Stop();
        return 1;
    }
    while (RunFrame()) {
    }
    Stop();
    return screenshotFailed_ ? 1 : 0;
}

// ============================================================================
// The frame
// ============================================================================

void ClientApp::PumpEvents() {
    // ImGui sees each event first, then the modules in order until one returns true. That break
    // leaves only the module loop, so quitting, closing the window and F11 work even when a module
    // has taken the event.
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        ImGui_ImplSDL2_ProcessEvent(&event);
        for (auto& module : modules_)
            if (module->HandleEvent(world_, event)) break;
        switch (event.type) {
            case SDL_QUIT: quit_ = true; break;
            case SDL_WINDOWEVENT:
                // The window's id is compared so that closing some other SDL window does not end
                // the program.
                if (event.window.event == SDL_WINDOWEVENT_CLOSE && event.window.windowID == SDL_GetWindowID(window_->window()))
                    quit_ = true;
                break;
            case SDL_KEYDOWN:
                // Key repeats are skipped, or holding F11 down would keep switching between full
                // screen and window.
                if (event.key.keysym.scancode == SDL_SCANCODE_F11 && !event.key.repeat) {
                    options_.fullscreen = !options_.fullscreen;
                    window_->SetFullscreen(options_.fullscreen);
                }
                break;
            default: break;
        }
    }
}

// Runs one frame and returns whether another should follow. The drawing happens inside the world's
// own step, where the two frame systems call RenderScene, BeginGuiFrame and EndGuiFrame; when the
// step returns, the finished picture is in the back buffer.
bool ClientApp::RunFrame() {
    if (!started_ || quit_) return false;
    PumpEvents();
    if (quit_ || Program::StopRequested() || world_.QuitRequested()) return false;

    // Read again each frame because the window may have been resized or switched to full screen by
    // the events just handled.
    window_->DrawableSize(context_->drawableWidth, context_->drawableHeight);
    world_.screen().width = context_->drawableWidth;
    world_.screen().height = context_->drawableHeight;
    for (auto& module : modules_) module->BeforeFrame(world_);

    // A manual clock moves by a fixed step whatever the real time: a target of 30 gives 1/30 s per
    // frame, and no target gives 1/60 s.
    if (world_.HasManualClock()) {
        const int fps = world_.targetFrameRate() > 0 ? world_.targetFrameRate() : 60;
        world_.Advance(1.0f / static_cast<float>(fps));
    } else {
        world_.Step();
    }
    ++framesRun_;

    // The counter has already been raised, so with 3 frames asked for, the third call is the last;
    // 0 never matches.
    const bool last = options_.frames > 0 && framesRun_ >= options_.frames;
    // The picture must be read before the swap, after which the back buffer's contents are
    // undefined.
    if (last && !options_.screenshotPath.empty()) {
        if (!Screenshot::WritePng(options_.screenshotPath, context_->drawableWidth, context_->drawableHeight))
            screenshotFailed_ = true;
    }
    window_->Swap();
    if (last) return false;
    Pace();
    return !world_.QuitRequested();
}

// Sleeps until the next frame is due. The due time advances by whole periods, not from the
// present, so small delays even out. At 60 frames per second, a frame due at 10.000 that ends at
// 10.005 makes the next due at 10.0167 and sleeps 11.7 ms; one that ends at 10.020 does not sleep,
// and the following is still due at 10.0333.
void ClientApp::Pace() {
    const int fps = world_.targetFrameRate();
    // Manual clocks and screenshot runs do not follow real time, so waiting would only slow them
    // down.
    if (fps <= 0 || world_.HasManualClock() || !options_.screenshotPath.empty()) return;
    const double period = 1.0 / fps;
    const double now = world_.realtimeSinceStartup();
    nextFrameTime_ += period;
    if (nextFrameTime_ < now - 0.25) nextFrameTime_ = now;  // fell far behind: do not race to catch up
    if (nextFrameTime_ > now) std::this_thread::sleep_for(std::chrono::duration<double>(nextFrameTime_ - now));
}

void ClientApp::RenderScene() {
    renderer_->Render(world_, context_->drawableWidth, context_->drawableHeight);
}

// Opens the ImGui frame at most once until EndGuiFrame closes it. The back ends go first because
// ImGui::NewFrame uses the display size and frame time that the SDL one sets.
void ClientApp::BeginGuiFrame() {
    if (!guiStarted_ || guiFrameOpen_) return;
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
    guiFrameOpen_ = true;
}

void ClientApp::EndGuiFrame() {
    if (!guiFrameOpen_) return;
    // Modules must draw before ImGui::Render, which ends the frame; widgets added after it would
    // have no open frame to go to.
    for (auto& module : modules_) module->DrawUi(world_);
    ImGui::Render();
    glViewport(0, 0, context_->drawableWidth, context_->drawableHeight);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    guiFrameOpen_ = false;
}

// ============================================================================
// The level's camera
// ============================================================================

void ClientApp::PrepareLevelCamera() {
    Camera* camera = Camera::Main(world_);
    if (!camera) {
        const auto cameras = Camera::AllInDepthOrder(world_);
        camera = cameras.empty() ? nullptr : cameras.back();
    }
    if (!camera) {
        GameObject* object = world_.CreateObject("LevelCamera");
        object->SetTag("MainCamera");
        object->transform().SetPosition(Vector3(0, 50, 0));
        camera = object->AddComponent<Camera>();
    }
    // A given pose replaces the position and the whole rotation, with roll at 0; without one the
    // camera stays where the level put it.
    if (options_.hasCameraPose) {
        camera->transform().SetPosition(options_.cameraPosition);
        camera->transform().SetRotation(Math::Euler(options_.cameraPitch, options_.cameraYaw, 0));
    }
    // Added only when absent, so a level whose camera already has the component does not get a
    // second one moving it.
    if (!camera->GetComponent<FreeFlyCamera>()) camera->gameObject().AddComponent<FreeFlyCamera>();
}
