#pragma once
// Draws the interface in every frame's ImGui frame: every active canvas in drawing order
// (UiDrawOrder) through ImGui's background draw list, so immediate-mode GUI windows stay on
// top of it: pictures as textures, plain rectangles, styled texts in the interface font,
// input fields with their caret, drop-downs and their open list over everything else, and
// the device's toasts in front of all. It also installs the ImGui GUI back end for the
// OnGUI passes.

#include <map>
#include <vector>

#include "platform/client/ClientHooks.h"
#include "platform/client/UiTextureCache.h"
#include "platform/math/Math.h"
#include "platform/ui/UiDrawOrder.h"

struct ImDrawList;
class UiDropdown;
class UiGraphic;
class UiImage;
class UiInputField;
class UiText;

class UiClientModule : public ClientModule {
public:
    void Init(World& world, ClientContext& context) override;
    void DrawUi(World& world) override;
    void Shutdown(World& world) override;

private:
    void DrawEntry(ImDrawList* list, const UiDrawEntry& entry, double time);
    void DrawImage(ImDrawList* list, UiImage& image, const UiDrawEntry& entry);
    void DrawText(ImDrawList* list, UiText& text, const UiDrawEntry& entry);
    void DrawField(ImDrawList* list, UiInputField& field, const UiDrawEntry& entry, double time);
    void DrawDropdown(ImDrawList* list, UiDropdown& dropdown, const UiDrawEntry& entry);
    void DrawOpenDropdown(ImDrawList* list, World& world);
    void DrawToast(World& world);
    Color TintOf(const UiGraphic* graphic) const;

    UiTextureCache textures_;
    std::vector<UiDrawEntry> entries_;
    std::map<const UiGraphic*, Color> tints_;
};
