/*
 * Finds the networked objects near a point by hashing ground positions into square cells. where_
 * remembers the cell of each id, and cells_ holds the residents with their coordinates. Place and
 * Remove must change both tables together, and they drop a cell once it is empty, because Query
 * compares its disc with the number of occupied cells.
 */
#include "platform/net/InterestGrid.h"

#include <algorithm>
#include <cmath>

InterestGrid::InterestGrid(float cellSize) { Reset(cellSize); }

void InterestGrid::Reset(float cellSize) {
    cellSize_ = std::isfinite(cellSize) ? std::max(1.0f, cellSize) : 64.0f;
    cells_.clear();
    where_.clear();
}

// The casts through uint32 keep a negative z from sign-extending over x: (1, -1) packs to
// 0x00000001FFFFFFFF.
InterestGrid::CellKey InterestGrid::Key(std::int32_t cx, std::int32_t cz) {
    return (static_cast<CellKey>(static_cast<std::uint32_t>(cx)) << 32) | static_cast<std::uint32_t>(cz);
}

InterestGrid::CellKey InterestGrid::KeyOf(float x, float z) const {
    // Far-off or broken positions land in the outermost cells instead of overflowing.
    auto cell = [this](float v) {
        const float c = std::floor(v / cellSize_);
        // Converting an infinity or NaN to an integer is undefined, so it goes to cell 0.
        if (!std::isfinite(c)) return 0;
        return static_cast<std::int32_t>(std::clamp(c, -1.0e9f, 1.0e9f));
    };
    return Key(cell(x), cell(z));
}

void InterestGrid::Place(NetworkId id, const Vector3& position) {
    const float x = std::isfinite(position.x) ? position.x : 0.0f;
    const float z = std::isfinite(position.z) ? position.z : 0.0f;
    const CellKey cell = KeyOf(x, z);
    auto [it, inserted] = where_.try_emplace(id, cell);
    if (!inserted) {
        auto& old = cells_[it->second];
        auto r = std::find_if(old.begin(), old.end(), [id](const Resident& e) { return e.id == id; });
        if (it->second == cell && r != old.end()) {
            r->x = x;
            r->z = z;
            return;
        }
        // The last resident fills the gap, so removal shifts nothing but the order within a cell
        // is not kept.
        if (r != old.end()) {
            *r = old.back();
            old.pop_back();
        }
        if (old.empty()) cells_.erase(it->second);
        it->second = cell;
    }
    cells_[cell].push_back(Resident{id, x, z});
}

void InterestGrid::Remove(NetworkId id) {
    auto it = where_.find(id);
    if (it == where_.end()) return;
    auto cell = cells_.find(it->second);
    if (cell != cells_.end()) {
        std::erase_if(cell->second, [id](const Resident& e) { return e.id == id; });
        if (cell->second.empty()) cells_.erase(cell);
    }
    where_.erase(it);
}

void InterestGrid::Query(const Vector3& centre, float radius, std::vector<Hit>& out) const {
    // Written as a negation so that a NaN radius is refused along with zero and negative ones.
    if (!(radius > 0.0f) || !std::isfinite(centre.x) || !std::isfinite(centre.z)) return;
    const float r2 = radius * radius;
    const auto lo = [this](float v) {
        return static_cast<std::int32_t>(std::clamp(std::floor(v / cellSize_), -1.0e9f, 1.0e9f));
    };
    const std::int32_t x0 = lo(centre.x - radius), x1 = lo(centre.x + radius);
    const std::int32_t z0 = lo(centre.z - radius), z1 = lo(centre.z + radius);
    auto visit = [&](const std::vector<Resident>& residents) {
        for (const Resident& e : residents) {
            const float dx = e.x - centre.x, dz = e.z - centre.z;
            const float d2 = dx * dx + dz * dz;
            if (d2 <= r2) out.push_back(Hit{e.id, d2});
        }
    };
    // A disc wider than the occupied cells: visit those instead of every cell it covers.
    const double span = (static_cast<double>(x1) - x0 + 1) * (static_cast<double>(z1) - z0 + 1);
    // With 64-unit cells, a radius of 100 around the origin spans indices -2 to 1 on both axes, 16
    // cells; with fewer than 16 occupied, walking the table is cheaper.
    if (span > static_cast<double>(cells_.size())) {
        for (const auto& [key, residents] : cells_) visit(residents);
        return;
    }
    for (std::int32_t cx = x0; cx <= x1; ++cx)
        for (std::int32_t cz = z0; cz <= z1; ++cz) {
            auto cell = cells_.find(Key(cx, cz));
            if (cell != cells_.end()) visit(cell->second);
        }
}
