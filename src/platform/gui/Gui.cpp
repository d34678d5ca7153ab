/*
 * Forwards immediate-mode GUI calls to the back end stored in the current world's statics.
 * BackendOf creates a recording back end when there is none, and SetBackend puts another in its
 * place. Both make sure the world has the system that opens and closes the pass around the
 * components' calls.
 */
#include "platform/gui/Gui.h"

#include "platform/gui/RecordingGuiBackend.h"
#include "platform/scene/World.h"

namespace {

// Per-world GUI state; the world's GUI system brackets each pass.
struct GuiState {
    std::unique_ptr<GuiBackend> backend;
};

class GuiPassSystem : public WorldSystem {
public:
    int Order() const override { return 1000; }  // after renderers: the GUI is drawn on top
    // The back end is looked up at each call, so one installed later is picked up without touching
    // this system.
    void BeginGui(World& world) override { Gui::BackendOf(world).BeginPass(world.frameCount()); }
    void EndGui(World& world) override { Gui::BackendOf(world).EndPass(); }
};

GuiBackend& Current() { return Gui::BackendOf(World::Current()); }

}  // namespace

GuiBackend& Gui::BackendOf(World& world) {
    auto& state = world.Statics<GuiState>();
    if (!state.backend) {
        state.backend = std::make_unique<RecordingGuiBackend>();
        // The system may be there already, for instance after SetBackend was given null. A second
        // one would begin each pass twice.
        if (!world.GetSystem<GuiPassSystem>()) world.AddSystem(std::make_unique<GuiPassSystem>());
    }
    return *state.backend;
}

void Gui::SetBackend(World& world, std::unique_ptr<GuiBackend> backend) {
    auto& state = world.Statics<GuiState>();
    // Destroys the former back end, so references from BackendOf end here. After null, the next
    // BackendOf call creates a recording one.
    state.backend = std::move(backend);
    if (!world.GetSystem<GuiPassSystem>()) world.AddSystem(std::make_unique<GuiPassSystem>());
}

void Gui::Label(std::string_view text) { Current().Label(nullptr, text); }
void Gui::Label(const GuiRect& rect, std::string_view text) { Current().Label(&rect, text); }
void Gui::Box(const GuiRect& rect, std::string_view text) { Current().Box(rect, text); }
bool Gui::Button(std::string_view text) { return Current().Button(nullptr, text); }
bool Gui::Button(const GuiRect& rect, std::string_view text) { return Current().Button(&rect, text); }
std::string Gui::TextField(const GuiRect& rect, std::string_view text, int maxLength) {
    return Current().TextField(rect, text, maxLength);
}
void Gui::FocusNextControl() { Current().FocusNextControl(); }
bool Gui::Toggle(const GuiRect& rect, bool value, std::string_view text) { return Current().Toggle(rect, value, text); }
