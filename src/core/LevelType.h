#pragma once
// The kind of match a level hosts.
enum class LevelType { BattleRoyale = 0, Sandbox = 1 };
