#pragma once
// Extension points of the windowed client. ClientApp (the program loop) owns the window, the GL
// context, the renderer and the ImGui context; other client parts (input translation, audio
// device, interface drawing, GUI back end) plug in as modules registered from static
// initialisers in their .cpp files (korvo_client is linked whole-archive, so they are kept).

#include <functional>
#include <memory>
#include <vector>

struct SDL_Window;
union SDL_Event;
class World;

// What a module may use of the window. drawableWidth/Height are the GL drawable size in pixels;
// ClientApp updates them before every frame (the window is resizable).
struct ClientContext {
    SDL_Window* window = nullptr;
    int drawableWidth = 0;
    int drawableHeight = 0;
    bool touchControls = false;  // --touch: show the on-screen controls on a desktop too
};

// Hooks called by ClientApp each frame, in this order: HandleEvent for every pending SDL event,
// BeforeFrame, then World::Step, rendering, the ImGui frame (OnGUI passes, then DrawUi), swap.
// Init runs once after the window, GL and ImGui contexts exist; Shutdown runs before they go.
class ClientModule {
public:
    virtual ~ClientModule() = default;
    virtual void Init(World&, ClientContext&) {}
    // Returns true when the event is consumed: later modules and ClientApp do not see it.
    virtual bool HandleEvent(World&, const SDL_Event&) { return false; }
    virtual void BeforeFrame(World&) {}   // after events, before World::Step
    virtual void DrawUi(World&) {}        // inside the ImGui frame, after the OnGUI passes
    virtual void Shutdown(World&) {}
};

// The registry of module factories. Modules are instantiated in registration order (static
// initialisation order across files is unspecified, so modules must not depend on each other's
// order).
class ClientModules {
public:
    using Factory = std::function<std::unique_ptr<ClientModule>()>;
    static void Register(Factory factory);
    // One fresh instance of every registered module.
    static std::vector<std::unique_ptr<ClientModule>> CreateAll();
    static size_t Count();
};

// Registers a module type from a static initialiser:  KORVO_CLIENT_MODULE(InputModule);
#define KORVO_CLIENT_MODULE_CAT2(a, b) a##b
#define KORVO_CLIENT_MODULE_CAT(a, b) KORVO_CLIENT_MODULE_CAT2(a, b)
#define KORVO_CLIENT_MODULE(Type)                                                          \
    static const bool KORVO_CLIENT_MODULE_CAT(korvoClientModule_, __LINE__) = [] {        \
        ClientModules::Register([] { return std::unique_ptr<ClientModule>(new Type()); }); \
        return true;                                                                       \
    }()
