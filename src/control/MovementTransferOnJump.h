#pragma once
// How much of a moving platform's motion a character keeps when it jumps or falls off.
//   None           none
//   InitTransfer   the platform's velocity at the moment of leaving
//   PermaTransfer  that velocity, and keeps steering it in the air
//   PermaLocked    stays locked to the platform's motion even in the air
enum class MovementTransferOnJump { None = 0, InitTransfer = 1, PermaTransfer = 2, PermaLocked = 3 };
