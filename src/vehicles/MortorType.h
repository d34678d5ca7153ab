#pragma once
// Which wheels a car's engine drives.

enum class MortorType { Rear = 0, Front = 1, FourWheel = 2 };
