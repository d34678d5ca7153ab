#pragma once
// One playable level, as listed in the menus and hosted by the session.

#include <string>

#include "core/LevelType.h"
#include "platform/assets/PictureRef.h"
#include "platform/scene/FieldCodec.h"

struct LevelPreset {
    std::string LevelName;
    std::string Detail;
    std::string SceneName;
    PictureRef Icon;
    TemplateRef GamePlayObject;  // the match-rules template the session spawns for this level
    PictureRef Minimap;
    float MinimapSize = 1000.0f;  // metres covered by the minimap picture
    LevelType Type = LevelType::BattleRoyale;
};
KORVO_DECLARE_RECORD(LevelPreset);
