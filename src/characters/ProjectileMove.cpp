/*
 * Moves its object forward by Speed times the frame's duration, which keeps the distance per
 * second independent of the frame rate.
 */
#include "characters/ProjectileMove.h"

#include "platform/scene/ComponentType.h"
#include "platform/scene/World.h"

void ProjectileMove::Start() { world().Destroy(&gameObject(), lifeTime); }

void ProjectileMove::Update() { transform().Translate(transform().forward() * (Speed * Time::deltaTime())); }

KORVO_COMPONENT(ProjectileMove, Base<Component>(), Field("Speed", &ProjectileMove::Speed),
                Field("lifeTime", &ProjectileMove::lifeTime))
