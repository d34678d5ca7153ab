#pragma once
// How Rigidbody::AddForce interprets its vector.
//   Force          newtons, applied over the next physics step (mass matters)
//   Acceleration   m/s², applied over the next physics step (mass ignored)
//   Impulse        N·s, an instant velocity change of impulse / mass
//   VelocityChange m/s, an instant velocity change (mass ignored)
enum class ForceMode { Force = 0, Acceleration = 5, Impulse = 1, VelocityChange = 2 };
