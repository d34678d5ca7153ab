#pragma once
// How a navigation mesh is voxelised: the agent it is made for and the grid it is cut into.
// Every field takes part in the mesh's hash, so a changed setting rebuilds the cached mesh.

struct NavBuildSettings {
    float cellSize = 0.3f;      // horizontal voxel size, metres
    float cellHeight = 0.2f;    // vertical voxel size, metres
    float agentHeight = 1.8f;
    float agentRadius = 0.3f;   // walls are kept this far away; doors need twice this plus a cell
    float agentMaxClimb = 0.5f; // steps up to this height are walkable
    float agentMaxSlope = 45.0f;  // degrees
    int tileSize = 128;         // cells per tile side
    float minWalkableHeight = -1.0e9f;  // triangles entirely below this height are not walkable (sea)
};
