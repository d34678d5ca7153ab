#pragma once
// Initializes ENet once for the process (idempotent, main thread).

class EnetLibrary {
public:
    static void Initialize();
};
