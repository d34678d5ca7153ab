#pragma once
// Camera views a match allows.
enum class GameView { FPS = 0, TPS = 1, Both = 2 };
