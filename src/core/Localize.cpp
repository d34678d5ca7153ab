#include "core/Localize.h"

#include "core/Localization.h"
#include "platform/log/Log.h"
#include "platform/scene/ComponentType.h"
#include "platform/scene/World.h"

namespace {
// The element kinds, by the interface toolkit's type names and the named messages they take.
bool HasComponentOfType(GameObject& object, const char* typeName) {
    const ComponentType* type = ComponentTypes::Find(typeName);
    if (!type) return false;
    for (auto& c : object.components())
        if (c->Type() && c->Type()->IsA(*type) && !c->IsBeingDestroyed()) return true;
    return false;
}
}  // namespace

void Localize::Awake() {
    bool known = false;
    for (auto& ref : Localization::localizeGameObjects) known = known || ref.Get() == &gameObject();
    if (!known) Localization::localizeGameObjects.emplace_back(&gameObject());
    LoadKey();
}

void Localize::LoadKey() {
    GameObject& object = gameObject();
    if (HasComponentOfType(object, "UiText")) {
        const std::string text = Localization::Get(Key);
        Log::Info(text);
        world().SendMessage(object, "SetText", text);
        return;
    }
    if (HasComponentOfType(object, "UiImage") || HasComponentOfType(object, "UiRawImage")) {
        filePath = Localization::Get("FilePath");
        const std::string path = filePath + Localization::Get(Key);
        world().SendMessage(object, "SetPicturePath", path);
    }
}

KORVO_COMPONENT(Localize, Field("Key", &Localize::Key), Message("LoadKey", &Localize::LoadKey))
