/*
 * Builds a tiled Detour navigation mesh from level triangles, stores it in a cache file and
 * answers point and path queries on it. Build sorts triangles into tiles, runs each tile through
 * Recast on worker threads and adds the results on the calling thread; Load restores the same
 * tiles from disk if the hash matches. Both begin by resetting the old mesh and create the query
 * last, so a failure leaves the object invalid. Path and random-point searches write to the node
 * pool of one shared query, so although const they must not run at the same time on one NavMesh.
 */
#include "platform/nav/NavMesh.h"

#include <DetourCommon.h>
#include <DetourNavMeshBuilder.h>
#include <Recast.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "platform/log/Log.h"
#include "platform/nav/NavBuildSettings.h"
#include "platform/nav/NavGeometry.h"
#include "platform/nav/NavMeshData.h"

namespace {

// Set on walkable polygons in BuildTile and required by the filter in the constructor; a polygon
// without it is ignored by the queries.
constexpr unsigned short kWalkFlag = 1;
// Bounds both the polygon corridor and the corner list of FindPath; a longer route comes back cut
// short and is reported as incomplete.
constexpr int kMaxPolys = 512;
// Detour refuses tile data with more than 6 vertices per polygon.
constexpr int kMaxVertsPerPoly = 6;

struct TileBlob {
    int x = 0, y = 0;
    unsigned char* data = nullptr;  // dtAlloc'd, owned by the mesh once added
    int size = 0;
};

// Triangles sorted into the tiles their footprint (widened by the tile border) touches.
struct TileBuckets {
    int tilesX = 0, tilesY = 0;
    // Row by row, z * tilesX + x; Build undoes this with i % tilesX and i / tilesX.
    std::vector<std::vector<int>> lists;
};

TileBuckets Bucket(const NavGeometry& g, const float* bmin, float tileWorld, float border, int tilesX, int tilesY) {
    TileBuckets b;
    b.tilesX = tilesX;
    b.tilesY = tilesY;
    b.lists.resize(static_cast<size_t>(tilesX) * static_cast<size_t>(tilesY));
    const float* v = g.vertices.data();
    for (int t = 0; t < g.TriangleCount(); ++t) {
        float minX = 1e30f, maxX = -1e30f, minZ = 1e30f, maxZ = -1e30f;
        for (int k = 0; k < 3; ++k) {
            const float* p = v + g.triangles[static_cast<size_t>(t) * 3 + k] * 3;
            minX = std::min(minX, p[0]);
            maxX = std::max(maxX, p[0]);
            minZ = std::min(minZ, p[2]);
            maxZ = std::max(maxZ, p[2]);
        }
        // With 38.4 m tiles and a 1.2 m border, a triangle from x = 37.5 to 38 covers 36.3 to 39.2
        // and lands in tiles 0 and 1. The widening reaches past the outer tiles, so the range is
        // clamped to the grid.
        const int x0 = std::max(0, static_cast<int>(std::floor((minX - border - bmin[0]) / tileWorld)));
        const int x1 = std::min(tilesX - 1, static_cast<int>(std::floor((maxX + border - bmin[0]) / tileWorld)));
        const int z0 = std::max(0, static_cast<int>(std::floor((minZ - border - bmin[2]) / tileWorld)));
        const int z1 = std::min(tilesY - 1, static_cast<int>(std::floor((maxZ + border - bmin[2]) / tileWorld)));
        for (int z = z0; z <= z1; ++z)
            for (int x = x0; x <= x1; ++x) b.lists[static_cast<size_t>(z) * tilesX + x].push_back(t);
    }
    return b;
}

struct RecastTile {
    rcHeightfield* solid = nullptr;
    rcCompactHeightfield* chf = nullptr;
    rcContourSet* cset = nullptr;
    rcPolyMesh* pmesh = nullptr;
    rcPolyMeshDetail* dmesh = nullptr;
    // Lets BuildTile return early at each failed step without leaking; the Recast free functions
    // accept null.
    ~RecastTile() {
        rcFreeHeightField(solid);
        rcFreeCompactHeightfield(chf);
        rcFreeContourSet(cset);
        rcFreePolyMesh(pmesh);
        rcFreePolyMeshDetail(dmesh);
    }
};

// One tile through the Recast pipeline into Detour tile data; empty when nothing is walkable.
TileBlob BuildTile(const NavGeometry& g, const std::vector<int>& tris, const rcConfig& base, const NavBuildSettings& s,
                   int tx, int ty, const float* meshMin, float tileWorld) {
    TileBlob blob{tx, ty, nullptr, 0};
    if (tris.empty()) return blob;
    // Logging and timers are off, and each call has its own context, so workers share no mutable
    // Recast state.
    rcContext ctx(false);
    rcConfig cfg = base;
    // The tile's own square comes first, then the border on all sides. With the defaults tile 1
    // spans 38.4 to 76.8 m and is voxelised from 37.2 to 78 m, so that erosion and regions near
    // its edge see the neighbour's geometry and the tiles meet.
    cfg.bmin[0] = meshMin[0] + static_cast<float>(tx) * tileWorld;
    cfg.bmin[2] = meshMin[2] + static_cast<float>(ty) * tileWorld;
    cfg.bmax[0] = cfg.bmin[0] + tileWorld;
    cfg.bmax[2] = cfg.bmin[2] + tileWorld;
    const float pad = static_cast<float>(cfg.borderSize) * cfg.cs;
    cfg.bmin[0] -= pad;
    cfg.bmin[2] -= pad;
    cfg.bmax[0] += pad;
    cfg.bmax[2] += pad;

    RecastTile t;
    t.solid = rcAllocHeightfield();
    if (!t.solid || !rcCreateHeightfield(&ctx, *t.solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch))
        return blob;

    // Gather this tile's triangles into a compact list with their areas.
    std::vector<int> local(tris.size() * 3);
    // Recast wants one contiguous index list; the indices still refer to the full vertex array, so
    // no vertices are copied.
    for (size_t i = 0; i < tris.size(); ++i)
        for (int k = 0; k < 3; ++k) local[i * 3 + k] = g.triangles[static_cast<size_t>(tris[i]) * 3 + k];
    std::vector<unsigned char> areas(tris.size(), 0);
    // Only triangles flatter than the slope limit are marked. The rest keep area 0 but are still
    // rasterised, so walls block.
    rcMarkWalkableTriangles(&ctx, cfg.walkableSlopeAngle, g.vertices.data(), g.VertexCount(), local.data(),
                            static_cast<int>(tris.size()), areas.data());
    for (size_t i = 0; i < tris.size(); ++i) {
        // One corner at or above the limit is enough to keep the triangle, so a beach running into
        // the sea stays walkable. This must follow the marking above, which would otherwise set
        // the area again.
        bool under = true;
        for (int k = 0; k < 3; ++k) under = under && g.vertices[static_cast<size_t>(local[i * 3 + k]) * 3 + 1] < s.minWalkableHeight;
        if (under) areas[i] = RC_NULL_AREA;
    }
    if (!rcRasterizeTriangles(&ctx, g.vertices.data(), g.VertexCount(), local.data(), areas.data(),
                              static_cast<int>(tris.size()), *t.solid, cfg.walkableClimb))
        return blob;
    // The order matters: the first filter makes low kerbs walkable again and would undo the ledge
    // filter if it ran after it.
    rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *t.solid);
    rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *t.solid);
    rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *t.solid);

    t.chf = rcAllocCompactHeightfield();
    if (!t.chf || !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *t.solid, *t.chf)) return blob;
    // Only walkable spans are counted here, so zero means there is nothing to stand on.
    if (t.chf->spanCount == 0) return blob;
    // Pulls the walkable area in by the agent's radius, so that later queries can treat the agent
    // as a point.
    if (!rcErodeWalkableArea(&ctx, cfg.walkableRadius, *t.chf)) return blob;
    // Monotone regions: fast, and tiles keep the long thin polygons it makes short.
    if (!rcBuildRegionsMonotone(&ctx, *t.chf, cfg.borderSize, cfg.minRegionArea, cfg.mergeRegionArea)) return blob;
    t.cset = rcAllocContourSet();
    if (!t.cset || !rcBuildContours(&ctx, *t.chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *t.cset)) return blob;
    if (t.cset->nconts == 0) return blob;
    t.pmesh = rcAllocPolyMesh();
    if (!t.pmesh || !rcBuildPolyMesh(&ctx, *t.cset, cfg.maxVertsPerPoly, *t.pmesh)) return blob;
    t.dmesh = rcAllocPolyMeshDetail();
    if (!t.dmesh || !rcBuildPolyMeshDetail(&ctx, *t.pmesh, *t.chf, cfg.detailSampleDist, cfg.detailSampleMaxError, *t.dmesh))
        return blob;
    // Vertex indices are 16 bits wide and 0xffff marks an unused slot, so a tile may not reach
    // that many vertices.
    if (t.pmesh->npolys == 0 || t.pmesh->nverts >= 0xffff) return blob;
    for (int i = 0; i < t.pmesh->npolys; ++i) {
        if (t.pmesh->areas[i] == RC_WALKABLE_AREA) t.pmesh->flags[i] = kWalkFlag;
    }

    dtNavMeshCreateParams p;
    // Zero also means no off-mesh connections.
    std::memset(&p, 0, sizeof(p));
    // These pointers borrow from t; dtCreateNavMeshData copies the arrays into its own block, so t
    // can be freed on return.
    p.verts = t.pmesh->verts;
    p.vertCount = t.pmesh->nverts;
    p.polys = t.pmesh->polys;
    p.polyAreas = t.pmesh->areas;
    p.polyFlags = t.pmesh->flags;
    p.polyCount = t.pmesh->npolys;
    p.nvp = t.pmesh->nvp;
    p.detailMeshes = t.dmesh->meshes;
    p.detailVerts = t.dmesh->verts;
    p.detailVertsCount = t.dmesh->nverts;
    p.detailTris = t.dmesh->tris;
    p.detailTriCount = t.dmesh->ntris;
    // Metres here, unlike the cell counts in cfg.
    p.walkableHeight = s.agentHeight;
    p.walkableRadius = s.agentRadius;
    p.walkableClimb = s.agentMaxClimb;
    p.tileX = tx;
    p.tileY = ty;
    p.tileLayer = 0;
    // The polygon mesh's bounds no longer include the border, so they are used rather than cfg's
    // widened ones.
    rcVcopy(p.bmin, t.pmesh->bmin);
    rcVcopy(p.bmax, t.pmesh->bmax);
    p.cs = cfg.cs;
    p.ch = cfg.ch;
    p.buildBvTree = true;
    if (!dtCreateNavMeshData(&p, &blob.data, &blob.size)) {
        blob.data = nullptr;
        blob.size = 0;
    }
    return blob;
}

// Smallest b with 2^b >= n: 1 gives 0, 5 gives 3, 16 gives 4.
int Bits(int n) {
    int b = 0;
    while ((1 << b) < n) ++b;
    return b;
}

}  // namespace

NavMesh::NavMesh() : data_(std::make_unique<NavMeshData>()) {
    data_->filter.setIncludeFlags(kWalkFlag);
    data_->filter.setExcludeFlags(0);
}

NavMesh::~NavMesh() = default;

// Build and Load create the mesh well before the query, so both are needed.
bool NavMesh::Valid() const { return data_->mesh && data_->query; }

bool NavMesh::Build(const NavGeometry& geometry, const NavBuildSettings& s, int threads) {
    data_->Reset();
    if (geometry.Empty()) return false;
    // The negated comparisons also catch NaN, and the lower limits keep the divisions below from
    // exploding into huge grids.
    if (!(s.cellSize > 0.01f) || !(s.cellHeight > 0.01f) || s.tileSize < 16 || s.tileSize > 1024) {
        Log::Error("nav: bad build settings (cell size " + std::to_string(s.cellSize) + ", cell height " +
                   std::to_string(s.cellHeight) + ", tile size " + std::to_string(s.tileSize) + ")");
        return false;
    }
    Vector3 lo, hi;
    geometry.Bounds(lo, hi);
    rcConfig cfg;
    std::memset(&cfg, 0, sizeof(cfg));
    cfg.cs = s.cellSize;
    cfg.ch = s.cellHeight;
    cfg.walkableSlopeAngle = s.agentMaxSlope;
    // Rounding goes against the agent: headroom and radius up, climb down. With the defaults 1.8 m
    // becomes 9 cells, 0.5 m of climb becomes 2 cells (0.4 m) and the 0.3 m radius becomes 1 cell.
    cfg.walkableHeight = static_cast<int>(std::ceil(s.agentHeight / cfg.ch));
    cfg.walkableClimb = static_cast<int>(std::floor(s.agentMaxClimb / cfg.ch));
    cfg.walkableRadius = static_cast<int>(std::ceil(s.agentRadius / cfg.cs));
    cfg.maxEdgeLen = static_cast<int>(12.0f / cfg.cs);
    cfg.maxSimplificationError = 1.3f;
    // Areas count cells: at 0.3 m, an isolated patch under 64 cells (5.76 m²) is dropped, unless
    // it touches the tile border and may continue next door.
    cfg.minRegionArea = 8 * 8;
    cfg.mergeRegionArea = 20 * 20;
    cfg.maxVertsPerPoly = kMaxVertsPerPoly;
    cfg.tileSize = s.tileSize;
    // The border must exceed the erosion radius. The defaults give 1 + 3 = 4 cells, and so a grid
    // of 128 + 2 * 4 = 136 cells per side.
    cfg.borderSize = cfg.walkableRadius + 3;
    cfg.width = cfg.tileSize + cfg.borderSize * 2;
    cfg.height = cfg.tileSize + cfg.borderSize * 2;
    cfg.detailSampleDist = cfg.cs * 6.0f;
    cfg.detailSampleMaxError = cfg.ch * 1.0f;
    const float meshMin[3] = {lo.x, lo.y, lo.z};
    // All tiles share this height range; the top leaves room for an agent standing on the highest
    // point.
    cfg.bmin[1] = lo.y - 1.0f;
    cfg.bmax[1] = hi.y + s.agentHeight + 1.0f;

    const float tileWorld = static_cast<float>(cfg.tileSize) * cfg.cs;
    // At least one tile, even for geometry with no extent on an axis. A 100 m side with 38.4 m
    // tiles needs 3.
    const int tilesX = std::max(1, static_cast<int>(std::ceil((hi.x - lo.x) / tileWorld)));
    const int tilesY = std::max(1, static_cast<int>(std::ceil((hi.z - lo.z) / tileWorld)));
    // Tile and polygon numbers share 22 bits of a 32-bit polygon reference, leaving Detour the 10
    // salt bits it demands. Nine tiles take 4 bits (16 slots) and leave 18 for polygons; more
    // tiles mean fewer polygons in each.
    const int tileBits = std::min(Bits(tilesX * tilesY), 14);
    const int polyBits = 22 - tileBits;
    if (tilesX * tilesY > (1 << tileBits)) {
        Log::Error("nav: " + std::to_string(tilesX) + " x " + std::to_string(tilesY) +
                   " tiles are too many for one mesh; raise the tile size");
        return false;
    }

    dtNavMeshParams params;
    std::memset(&params, 0, sizeof(params));
    // The origin has to be the corner BuildTile measures from, or tile coordinates would not match
    // positions.
    rcVcopy(params.orig, meshMin);
    params.tileWidth = tileWorld;
    params.tileHeight = tileWorld;
    params.maxTiles = 1 << tileBits;
    params.maxPolys = 1 << polyBits;
    data_->mesh = dtAllocNavMesh();
    if (!data_->mesh || dtStatusFailed(data_->mesh->init(&params))) {
        data_->Reset();
        return false;
    }

    const float border = static_cast<float>(cfg.borderSize) * cfg.cs;
    const TileBuckets buckets = Bucket(geometry, meshMin, tileWorld, border, tilesX, tilesY);
    // One slot per tile, fixed in size before the threads start, so each worker writes to its own
    // element without a lock.
    std::vector<TileBlob> blobs(static_cast<size_t>(tilesX) * tilesY);
    std::atomic<int> next{0};
    auto work = [&] {
        // The shared counter hands out the next tile to whichever thread is free, which evens out
        // full and empty tiles.
        for (int i = next++; i < tilesX * tilesY; i = next++)
            blobs[static_cast<size_t>(i)] = BuildTile(geometry, buckets.lists[static_cast<size_t>(i)], cfg, s, i % tilesX,
                                                      i / tilesX, meshMin, tileWorld);
    };
    const int n = std::clamp(threads, 1, 16);
    std::vector<std::thread> pool;
    // Starts at 1 because the calling thread works too: 4 threads means 3 spawned ones.
    for (int i = 1; i < n; ++i) pool.emplace_back(work);
    work();
    for (auto& t : pool) t.join();

    int added = 0;
    // Tiles are added after the join, on one thread and in index order, so the order does not
    // depend on which worker finished first.
    for (auto& b : blobs) {
        if (!b.data) continue;
        // DT_TILE_FREE_DATA hands the block to the mesh only when addTile succeeds; after a
        // failure it still has to be freed here.
        if (dtStatusFailed(data_->mesh->addTile(b.data, b.size, DT_TILE_FREE_DATA, 0, nullptr))) dtFree(b.data);
        else ++added;
    }
    if (added == 0) {
        data_->Reset();
        return false;
    }
    data_->agentHeight = s.agentHeight;
    data_->agentRadius = s.agentRadius;
    data_->agentMaxClimb = s.agentMaxClimb;
    data_->query = dtAllocNavMeshQuery();
    // The 4096 search nodes limit how far a path search can spread before it settles for a partial
    // result.
    if (!data_->query || dtStatusFailed(data_->query->init(data_->mesh, 4096))) {
        data_->Reset();
        return false;
    }
    return true;
}

int NavMesh::TileCount() const {
    if (!data_->mesh) return 0;
    int n = 0;
    const dtNavMesh& m = *data_->mesh;
    // getMaxTiles() counts slots; an unused one has no header.
    for (int i = 0; i < m.getMaxTiles(); ++i) {
        const dtMeshTile* t = m.getTile(i);
        if (t && t->header) ++n;
    }
    return n;
}

int NavMesh::PolygonCount() const {
    if (!data_->mesh) return 0;
    int n = 0;
    const dtNavMesh& m = *data_->mesh;
    for (int i = 0; i < m.getMaxTiles(); ++i) {
        const dtMeshTile* t = m.getTile(i);
        if (t && t->header) n += t->header->polyCount;
    }
    return n;
}

// ---- cache file ----
// "KNAV", version, hash, agent sizes, mesh params, tile count, then per tile its size and data.

namespace {
constexpr char kMagic[4] = {'K', 'N', 'A', 'V'};
// Values are written as raw memory, so raise this when the layout or a stored type changes; Load
// refuses other versions.
constexpr std::uint32_t kVersion = 1;
// Keeps a damaged size field from causing an enormous allocation.
constexpr int kMaxCachedTileBytes = 64 << 20;

struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f) std::fclose(f);
    }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

template <class T>
bool Put(std::FILE* f, const T& v) {
    return std::fwrite(&v, sizeof(T), 1, f) == 1;
}
template <class T>
bool Get(std::FILE* f, T& v) {
    return std::fread(&v, sizeof(T), 1, f) == 1;
}
}  // namespace

// Writes to a .part file and renames it only when complete, so an interrupted write does not leave
// half a mesh under the real name.
bool NavMesh::Save(const std::string& path, std::uint64_t hash) const {
    if (!Valid()) return false;
    const std::string temp = path + ".part";
    {
        // The inner scope closes the file before the rename.
        File f(std::fopen(temp.c_str(), "wb"));
        if (!f) {
            Log::Warning("nav: cannot write the mesh cache " + temp);
            return false;
        }
        const dtNavMesh& m = *data_->mesh;
        bool ok = std::fwrite(kMagic, 1, 4, f.get()) == 4 && Put(f.get(), kVersion) && Put(f.get(), hash) &&
                  Put(f.get(), data_->agentHeight) && Put(f.get(), data_->agentRadius) &&
                  Put(f.get(), data_->agentMaxClimb) && Put(f.get(), *m.getParams());
        const std::int32_t count = TileCount();
        ok = ok && Put(f.get(), count);
        for (int i = 0; ok && i < m.getMaxTiles(); ++i) {
            const dtMeshTile* t = m.getTile(i);
            if (!t || !t->header || t->dataSize <= 0) continue;
            const std::int32_t size = t->dataSize;
            ok = Put(f.get(), size) && std::fwrite(t->data, 1, static_cast<size_t>(size), f.get()) == static_cast<size_t>(size);
        }
        // Flushing brings out errors, such as a full disk, that buffered writes have not reported
        // yet.
        if (!ok || std::fflush(f.get()) != 0) {
            Log::Warning("nav: writing the mesh cache " + temp + " failed");
            std::remove(temp.c_str());
            return false;
        }
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

bool NavMesh::Load(const std::string& path, std::uint64_t hash) {
    data_->Reset();
    File f(std::fopen(path.c_str(), "rb"));
    if (!f) return false;
    char magic[4];
    std::uint32_t version = 0;
    std::uint64_t fileHash = 0;
    float height = 0, radius = 0, climb = 0;
    dtNavMeshParams params;
    std::int32_t count = 0;
    if (std::fread(magic, 1, 4, f.get()) != 4 || std::memcmp(magic, kMagic, 4) != 0 || !Get(f.get(), version) ||
        version != kVersion || !Get(f.get(), fileHash)) {
        Log::Warning("nav: " + path + " is not a mesh cache of this version; it is rebuilt");
        return false;
    }
    // A different hash is an ordinary miss, so it is not logged.
    if (fileHash != hash) return false;  // the level changed since
    if (!Get(f.get(), height) || !Get(f.get(), radius) || !Get(f.get(), climb) || !Get(f.get(), params) ||
        !Get(f.get(), count) || count <= 0 || count > params.maxTiles || params.maxTiles <= 0 ||
        params.maxTiles > (1 << 14) || !(params.tileWidth > 0)) {
        Log::Error("nav: the mesh cache " + path + " is damaged (header); it is rebuilt");
        return false;
    }
    data_->mesh = dtAllocNavMesh();
    if (!data_->mesh || dtStatusFailed(data_->mesh->init(&params))) {
        data_->Reset();
        return false;
    }
    for (int i = 0; i < count; ++i) {
        std::int32_t size = 0;
        if (!Get(f.get(), size) || size <= static_cast<std::int32_t>(sizeof(dtMeshHeader)) || size > kMaxCachedTileBytes) {
            Log::Error("nav: the mesh cache " + path + " is damaged (tile " + std::to_string(i) + "); it is rebuilt");
            data_->Reset();
            return false;
        }
        // Must come from dtAlloc, because the mesh will release it with Detour's own free.
        auto* bytes = static_cast<unsigned char*>(dtAlloc(static_cast<size_t>(size), DT_ALLOC_PERM));
        if (!bytes || std::fread(bytes, 1, static_cast<size_t>(size), f.get()) != static_cast<size_t>(size) ||
            dtStatusFailed(data_->mesh->addTile(bytes, size, DT_TILE_FREE_DATA, 0, nullptr))) {
            // A failed addTile leaves the block with us, and dtFree accepts null. The Reset below
            // also drops the tiles already added.
            dtFree(bytes);
            Log::Error("nav: the mesh cache " + path + " is damaged (tile " + std::to_string(i) + "); it is rebuilt");
            data_->Reset();
            return false;
        }
    }
    data_->agentHeight = height;
    data_->agentRadius = radius;
    data_->agentMaxClimb = climb;
    data_->query = dtAllocNavMeshQuery();
    if (!data_->query || dtStatusFailed(data_->query->init(data_->mesh, 4096))) {
        data_->Reset();
        return false;
    }
    return true;
}

// ---- queries ----

bool NavMesh::NearestPoint(const Vector3& point, const Vector3& extents, Vector3& nearest) const {
    if (!Valid()) return false;
    dtPolyRef ref = 0;
    float out[3];
    // An empty search box is a success with ref 0, so both are tested; nearest is left untouched
    // on failure.
    if (dtStatusFailed(data_->query->findNearestPoly(&point.x, &extents.x, &data_->filter, &ref, out)) || !ref)
        return false;
    nearest = {out[0], out[1], out[2]};
    return true;
}

// False with corners filled means a partial route that leads as near to the goal as the search
// got; false with none means no route at all. Callers that accept partial routes must look at
// corners, not just the result.
bool NavMesh::FindPath(const Vector3& from, const Vector3& to, std::vector<Vector3>& corners) const {
    corners.clear();
    if (!Valid()) return false;
    const float ext[3] = {2.0f, 4.0f, 2.0f};
    dtPolyRef a = 0, b = 0;
    float pa[3], pb[3];
    dtNavMeshQuery& q = *data_->query;
    if (dtStatusFailed(q.findNearestPoly(&from.x, ext, &data_->filter, &a, pa)) || !a) return false;
    if (dtStatusFailed(q.findNearestPoly(&to.x, ext, &data_->filter, &b, pb)) || !b) return false;
    dtPolyRef polys[kMaxPolys];
    int npolys = 0;
    const dtStatus st = q.findPath(a, b, pa, pb, &data_->filter, polys, &npolys, kMaxPolys);
    if (dtStatusFailed(st) || npolys == 0) return false;
    float end[3];
    dtVcopy(end, pb);
    const bool complete = polys[npolys - 1] == b && !dtStatusDetail(st, DT_PARTIAL_RESULT);
    // The goal lies outside the last polygon reached, so the path ends at that polygon's closest
    // point to it.
    if (polys[npolys - 1] != b) q.closestPointOnPoly(polys[npolys - 1], pb, end, nullptr);
    float straight[kMaxPolys * 3];
    int n = 0;
    // Pulls the corridor tight into corners, with the start and the end included.
    q.findStraightPath(pa, end, polys, npolys, straight, nullptr, nullptr, &n, kMaxPolys);
    for (int i = 0; i < n; ++i) corners.emplace_back(straight[i * 3], straight[i * 3 + 1], straight[i * 3 + 2]);
    return complete;
}

bool NavMesh::RandomPointAround(const Vector3& center, float radius, const std::function<float()>& random01,
                                Vector3& point) const {
    if (!Valid() || !random01) return false;
    const float ext[3] = {2.0f, 4.0f, 2.0f};
    dtPolyRef start = 0, found = 0;
    float nearest[3], out[3];
    if (dtStatusFailed(data_->query->findNearestPoly(&center.x, ext, &data_->filter, &start, nearest)) || !start)
        return false;
    // Detour wants a plain function pointer; the draw goes through a thread-local hook.
    static thread_local const std::function<float()>* draw = nullptr;
    // Set only for the duration of the search, since it points at the caller's function. Being per
    // thread, it does not mix up generators used by different threads.
    draw = &random01;
    const dtStatus st = data_->query->findRandomPointAroundCircle(start, nearest, radius, &data_->filter,
                                                                   [] { return (*draw)(); }, &found, out);
    draw = nullptr;
    // The radius limits which polygons are considered, not the exact point, so the result can lie
    // somewhat outside the circle.
    if (dtStatusFailed(st) || !found) return false;
    point = {out[0], out[1], out[2]};
    return true;
}
