/*
 * Owns one Detour mesh with its query and frees both.
 */
#pragma once
// Internal to platform/nav: the Detour objects behind NavMesh.

#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>

struct NavMeshData {
    dtNavMesh* mesh = nullptr;
    dtNavMeshQuery* query = nullptr;
    dtQueryFilter filter;
    float agentHeight = 1.8f, agentRadius = 0.3f, agentMaxClimb = 0.5f;

    ~NavMeshData() { Reset(); }
    void Reset() {
        // The query works on the mesh, so it is freed first; the nulls let Reset run again.
        if (query) dtFreeNavMeshQuery(query);
        if (mesh) dtFreeNavMesh(mesh);
        query = nullptr;
        mesh = nullptr;
    }
};
