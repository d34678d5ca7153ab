/*
 * Registers the interface base component and answers its rectangle queries through the
 * RectTransform of the object that carries it.
 */
#include "platform/ui/UiBehaviour.h"

#include "platform/scene/World.h"
#include "platform/ui/RectTransform.h"

KORVO_COMPONENT(UiBehaviour, Base<Component>())

UiBehaviour::~UiBehaviour() = default;

RectTransform* UiBehaviour::rectTransform() const { return GetComponent<RectTransform>(); }

UiRect UiBehaviour::ScreenRect() const { return RectTransform::ScreenRectOf(gameObject()); }
