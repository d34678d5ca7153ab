#pragma once
// The records the character core hands, as named-message arguments, to the managers and
// components of the item, save and score systems. Each names the message that carries it
// and who answers; a receiver fills the mutable answer fields. Without a receiver the
// request goes unanswered and the step that needs it does nothing.

#include <cstdint>
#include <string>

#include "platform/math/Math.h"
#include "platform/scene/FieldCodec.h"

class CharacterSystem;

// "FindFirearm" to the item manager: the firearm values of the first-person template of
// catalogue index ItemIndex.
struct FirearmQuery {
    int ItemIndex = -1;
    mutable bool Found = false;
    mutable std::uint8_t BulletNum = 1;
    mutable std::uint8_t Spread = 0;
    mutable std::uint8_t Damage = 0;
    mutable float Distance = 0.0f;
    mutable std::uint8_t MaxPenetrate = 1;
    mutable std::string ItemID;  // the firearm's catalogue id (kill feeds name the weapon)
};

// "FindItemTemplate" to the item manager: the object template (`Item`) of the placing tool
// (Throwing false) or throwing item (Throwing true) of ItemID; empty when there is none.
struct ItemTemplateQuery {
    std::string ItemID;
    bool Throwing = false;
    mutable TemplateRef Item;
};

// "SetPlacedItem" to an object created by a placing request (its ObjectPlacing).
struct PlacedItemInfo {
    std::string ItemUID;
    std::string ItemID;
    std::string ItemData;
};

// To the save store: "GetPlayerSaveToText" (Character → Result), "GetDataFromServer" and
// "GetDataFromLocal" (Key → Result), "ReceiveDataAndApply" (Text, Character), "DeleteSave"
// (Character: its UserID, CharacterKey and UserName). Writes use "SaveToServer" and
// "SaveToLocal" with the record text as a std::string.
struct SaveRecordQuery {
    CharacterSystem* Character = nullptr;
    std::string Key;
    std::string Text;
    mutable bool Answered = false;
    mutable std::string Result;
};

// "EquipmentOnAction" to the character's inventory: show an attack on the third-person equipment.
struct EquipmentAction {
    Vector3 Direction{0};
    std::uint8_t Num = 1;
    std::uint8_t Spread = 0;
    std::uint8_t Seed = 0;
};

// "ReceiveItem" to the character's inventory: a picked-up item arrived.
struct ReceivedItem {
    std::string ItemID;
    int NumTag = 0;
    int Num = 0;
};

// "ReloadHeldItem" to the character's inventory: reload the first-person item.
struct ReloadRequest {
    mutable bool Reloaded = false;
};

// To the match rules' object: "PlayerKilled" (ID = the victim's connection), "UpdateScore"
// (ID = killer, OtherID = victim, Amount), "AddDead" and "AddScore" (ID, Amount).
// KillerName and VictimName name a killer or victim without a player id (an opponent, id
// -1), so that the score keeper can credit it under its registry entry; "" otherwise.
struct ScoreEvent {
    std::int64_t ID = -1;
    int OtherID = -1;
    int Amount = 0;
    std::string KillerName = {};
    std::string VictimName = {};
};

// "FindASpawnPoint" to the player manager: where a respawning local player goes.
struct SpawnPointQuery {
    int Spawner = -1;
    mutable bool Found = false;
    mutable Vector3 Position{0};
    mutable Quaternion Rotation{1, 0, 0, 0};
};
