#pragma once
// The views of a player character.
enum class PlayerViewType { FirstVeiw = 0, ThirdView = 1, FreeView = 2, None = 3 };
