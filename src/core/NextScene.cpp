/*
 * Asks the world to load the scene named in SceneName when it starts.
 */
#include "core/NextScene.h"

#include "platform/scene/ComponentType.h"
#include "platform/scene/World.h"

void NextScene::Start() { world().LoadScene(SceneName); }

KORVO_COMPONENT(NextScene, Field("SceneName", &NextScene::SceneName))
