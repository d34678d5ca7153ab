#pragma once
// Whether a ray cast, sweep or overlap reports trigger volumes. Every query defaults to
// Ignore: a touch zone must never stop a shot; interaction rays that want them pass Collide.
enum class QueryTriggerInteraction { Ignore = 0, Collide = 1 };
