/*
 * Ties the names used in scene data to the values of LevelType and to the members of LevelPreset.
 */
#include "core/LevelPreset.h"

#include "platform/scene/ComponentType.h"

// The numbers repeat those in the LevelType enum and have to stay equal to them.
KORVO_ENUM(LevelType, {"BattleRoyale", 0}, {"Sandbox", 1})
KORVO_RECORD(LevelPreset, Field("LevelName", &LevelPreset::LevelName), Field("Detail", &LevelPreset::Detail),
             Field("SceneName", &LevelPreset::SceneName), Field("Icon", &LevelPreset::Icon),
             Field("GamePlayObject", &LevelPreset::GamePlayObject), Field("Minimap", &LevelPreset::Minimap),
             Field("MinimapSize", &LevelPreset::MinimapSize), Field("Type", &LevelPreset::Type))
