#pragma once
// The windowed client's program loop. It opens the window, the renderer and the ImGui
// context, starts every registered ClientModule, and then runs frames until the window is
// closed, the world asks to quit, a stop is requested (SIGINT) or the frame budget of
// --frames is spent:
//   SDL events -> ImGui and each module's HandleEvent -> BeforeFrame -> World::Step (its
//   Render hook draws the scene; its GUI hooks bracket the ImGui frame, in which the
//   OnGUI passes run and then each module's DrawUi) -> screenshot -> swap -> pacing to
//   World::targetFrameRate().
// A world on a manual clock advances 1/targetFrameRate (or 1/60) per frame, so tests
// render deterministic frames.
//
// Program entry: main parses the flags (AddFlags/FromFlags), builds the world, calls
// RunClientProgram, then shuts the world down (quit callbacks) itself.

#include <memory>
#include <string>
#include <vector>

#include "platform/math/Math.h"

class CommandLine;
class World;
class ClientModule;
class ClientWindow;
class SceneRenderer;
struct ClientContext;

struct ClientOptions {
    // --level NAME: data/scenes/NAME.json (loaded unless it is already the active scene) is
    // viewed through a free-flying camera, unless the program puts the player into a
    // character there (flyCamera false; --fly asks for the free camera).
    std::string level;
    bool fly = false;         // --fly
    bool flyCamera = true;    // the level's camera flies (set by the program)
    std::string screenshotPath;  // --screenshot FILE: PNG of the last frame, then quit
    int frames = 0;              // --frames N: frames to run (0: until closed; 1 with --screenshot)
    int width = 1280;            // --width, --height: window size in pixels
    int height = 720;
    bool fullscreen = false;     // --fullscreen
    bool touch = false;          // --touch: on-screen controls on a desktop too
    bool vsync = true;
    // --camera X,Y,Z[,PITCH,YAW]: where the level's camera starts (degrees; pitch down positive).
    bool hasCameraPose = false;
    Vector3 cameraPosition{0, 0, 0};
    float cameraPitch = 0.0f;
    float cameraYaw = 0.0f;

    // Declares the flags above on a program's command line.
    static void AddFlags(CommandLine& flags);
    // Reads them after a successful parse; false with `error` set for a malformed --camera.
    static bool FromFlags(const CommandLine& flags, ClientOptions& out, std::string& error);
    // "X,Y,Z" or "X,Y,Z,PITCH,YAW" (finite numbers); false when malformed.
    static bool ParseCameraPose(const std::string& text, ClientOptions& out);
};

// Runs the windowed client on `world` until it ends. Returns the exit code: 0, or 1 when the
// window or GL cannot start, the level does not load, or the screenshot cannot be written.
int RunClientProgram(World& world, const ClientOptions& options);

class ClientApp {
public:
    ClientApp(World& world, ClientOptions options);
    ~ClientApp();
    ClientApp(const ClientApp&) = delete;
    ClientApp& operator=(const ClientApp&) = delete;

    // Window, GL, ImGui, renderer, modules, then the level and its camera. False (logged)
    // when any of them fails; Stop() is safe to call afterwards.
    bool Start();
    // One frame; false once the program should end.
    bool RunFrame();
    // Shuts the modules, ImGui, the renderer and the window down (idempotent).
    void Stop();
    // Start, frames until the end, Stop; the exit code.
    int Run();

    World& world() { return world_; }
    SceneRenderer& renderer() { return *renderer_; }
    ClientWindow& window() { return *window_; }
    int framesRun() const { return framesRun_; }
    bool screenshotFailed() const { return screenshotFailed_; }

    // Called by the frame systems from inside World::Step.
    void RenderScene();
    void BeginGuiFrame();
    void EndGuiFrame();

private:
    bool StartGui();
    void PumpEvents();
    void PrepareLevelCamera();
    void Pace();

    World& world_;
    ClientOptions options_;
    std::unique_ptr<ClientWindow> window_;
    std::unique_ptr<SceneRenderer> renderer_;
    std::unique_ptr<ClientContext> context_;
    std::vector<std::unique_ptr<ClientModule>> modules_;
    struct FrameLink;  // shared with the world's frame systems, cut at Stop
    std::shared_ptr<FrameLink> link_;
    bool started_ = false;
    bool guiStarted_ = false;
    bool guiFrameOpen_ = false;
    bool quit_ = false;
    bool screenshotFailed_ = false;
    int framesRun_ = 0;
    double nextFrameTime_ = 0.0;
};
