#include "core/Localize.h"

#include "core/Localization.h"
#include "platform/scene/ComponentType.h"
#include "platform/scene/World.h"
#include "platform/ui/UiImage.h"
#include "platform/ui/UiText.h"

void Localize::Awake() {
    bool known = false;
    for (auto& ref : Localization::localizeGameObjects) known = known || ref.Get() == &gameObject();
    if (!known) Localization::localizeGameObjects.emplace_back(&gameObject());
    LoadKey();
}

void Localize::LoadKey() {
    // First match wins: a text label, else a picture element.
    if (auto* label = GetComponent<UiText>()) {
        const std::string text = Localization::Get(Key);
        label->SetText(text);
        return;
    }
    if (auto* image = GetComponent<UiImage>()) {
        filePath = Localization::Get("FilePath");
        // A missing picture clears the element (UiImage draws nothing for a failed load).
        image->SetSprite(filePath + Localization::Get(Key));
    }
}

KORVO_COMPONENT(Localize, Field("Key", &Localize::Key), Message("LoadKey", &Localize::LoadKey))
