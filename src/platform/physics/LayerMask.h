#pragma once
// Physics layer masks: bit i selects the layer i (0-31) of GameObject::layer().

#include <initializer_list>

class LayerMask {
public:
    static constexpr int Everything = -1;
    static constexpr int Nothing = 0;

    // The mask of one layer; 0 for an index outside 0-31.
    static constexpr int GetMask(int layer) { return layer >= 0 && layer < 32 ? static_cast<int>(1u << layer) : 0; }
    static constexpr int GetMask(std::initializer_list<int> layers) {
        unsigned mask = 0;
        for (int layer : layers) mask |= static_cast<unsigned>(GetMask(layer));
        return static_cast<int>(mask);
    }
    static constexpr bool Contains(int mask, int layer) { return (mask & GetMask(layer)) != 0; }
};
