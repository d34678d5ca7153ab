#pragma once
// A navigation mesh: the walkable surface of a level as polygons, in tiles, with path and
// point queries. Built from NavGeometry, saved to and loaded from a cache file.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/math/Math.h"

class NavGeometry;
struct NavBuildSettings;
struct NavMeshData;

class NavMesh {
public:
    NavMesh();
    ~NavMesh();
    NavMesh(const NavMesh&) = delete;
    NavMesh& operator=(const NavMesh&) = delete;

    // Replaces the mesh with one built from `geometry`; false (and an empty mesh) when
    // nothing walkable came out. Tiles are built on up to `threads` threads.
    bool Build(const NavGeometry& geometry, const NavBuildSettings& settings, int threads = 4);
    // The cache file: the tiles with the hash they were built for. Load checks the file's
    // form and sizes and refuses a file of another hash, keeping the mesh empty.
    bool Save(const std::string& path, std::uint64_t hash) const;
    bool Load(const std::string& path, std::uint64_t hash);

    bool Valid() const;
    int TileCount() const;
    int PolygonCount() const;

    // The nearest point on the mesh within `extents` (half sizes) of `point`.
    bool NearestPoint(const Vector3& point, const Vector3& extents, Vector3& nearest) const;
    // The straight path (corners, start and end included) from `from` to `to`; false when
    // either end is off the mesh or no full path joins them (the partial path is still given).
    bool FindPath(const Vector3& from, const Vector3& to, std::vector<Vector3>& corners) const;
    // A random point on the mesh reachable from `center` and within about `radius` of it;
    // `random01` draws numbers in [0, 1).
    bool RandomPointAround(const Vector3& center, float radius, const std::function<float()>& random01,
                           Vector3& point) const;

    // Internal to platform/nav (the crowd) and benchmarks against the bare library.
    NavMeshData& data() const { return *data_; }

private:
    std::unique_ptr<NavMeshData> data_;
};
