// Index: shaders · GPU meshes and textures · gathering draw items (renderers, trees) ·
// per camera: culling, sky, opaque batches, transparent items, lines.

#include "platform/client/SceneRenderer.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>
#include <unordered_map>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "platform/assets/Assets.h"
#include "platform/assets/TerrainData.h"
#include "platform/client/GlProgram.h"
#include "platform/log/Log.h"
#include "platform/render/Camera.h"
#include "platform/render/Light.h"
#include "platform/render/LineRenderer.h"
#include "platform/render/MeshBuilder.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/RenderSettings.h"
#include "platform/render/Terrain.h"
#include "platform/scene/World.h"

namespace {

// ============================================================================
// Shaders
// ============================================================================

const char* kMeshVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in mat4 aModel;  // 3 to 6
layout(location = 7) in vec4 aColour;
layout(location = 8) in vec4 aParams;  // x: unlit, yz: texture scale
uniform mat4 uViewProjection;
out vec3 vWorld;
out vec3 vNormal;
out vec2 vUv;
out vec4 vColour;
flat out float vUnlit;
void main() {
    vec4 world = aModel * vec4(aPosition, 1.0);
    mat3 m = mat3(aModel);
    // The cofactor matrix turns normals correctly under non-uniform scale.
    mat3 cofactor = mat3(cross(m[1], m[2]), cross(m[2], m[0]), cross(m[0], m[1]));
    vWorld = world.xyz;
    vNormal = cofactor * aNormal;
    vUv = aUv * aParams.yz;
    vColour = aColour;
    vUnlit = aParams.x;
    gl_Position = uViewProjection * world;
}
)";

// Shared source without a version line, joined in by WithFog. In linear mode a start of 50 and an
// end of 150 give 0.5 at distance 100. An end at or before the start would divide by zero or run
// backwards, so it becomes a hard edge at the end distance. The mode numbers have to agree with
// SetFog.
const char* kFogFunction = R"(
uniform int uFogMode;     // 0 off, 1 linear, 2 exponential, 3 exponential squared
uniform vec3 uFogParams;  // start, end, density
uniform vec3 uFogColour;
float FogFactor(float distance) {
    if (uFogMode == 1) {
        float span = uFogParams.y - uFogParams.x;
        if (span <= 0.0) return distance >= uFogParams.y ? 1.0 : 0.0;
        return clamp((distance - uFogParams.x) / span, 0.0, 1.0);
    }
    if (uFogMode == 2) return clamp(1.0 - exp(-uFogParams.z * distance), 0.0, 1.0);
    if (uFogMode == 3) {
        float d = uFogParams.z * distance;
        return clamp(1.0 - exp(-d * d), 0.0, 1.0);
    }
    return 0.0;
}
)";

// Ambient light depends on the normal: full when facing up, half when facing down. A point light
// fades with the square of the remaining range, so at half its range a quarter is left. The detail
// map is doubled, so a value of 0.5 leaves the colour as it is. The light arrays hold 4 entries
// and SetLighting uploads Light::kMaxPointLights of them, so the two sizes must be changed
// together. Fog comes last and covers unlit surfaces as well.
const char* kMeshFragment = R"(
in vec3 vWorld;
in vec3 vNormal;
in vec2 vUv;
in vec4 vColour;
flat in float vUnlit;
uniform vec3 uCameraPosition;
uniform vec3 uSunDirection;  // towards the sun
uniform vec3 uSunColour;
uniform vec3 uAmbient;
uniform sampler2D uTexture;
uniform int uHasTexture;
uniform sampler2D uDetail;
uniform float uDetailScale;  // 1 / tile size in metres; 0 for none
uniform int uPointCount;
uniform vec4 uPointPositionRange[4];
uniform vec3 uPointColour[4];
out vec4 fragColour;
void main() {
    vec4 base = vColour;
    if (uHasTexture != 0) base *= texture(uTexture, vUv);
    if (uDetailScale > 0.0) base.rgb *= 2.0 * texture(uDetail, vWorld.xz * uDetailScale).r;
    vec3 colour = base.rgb;
    if (vUnlit < 0.5) {
        vec3 n = normalize(vNormal);
        if (!gl_FrontFacing) n = -n;
        vec3 light = uAmbient * (0.75 + 0.25 * n.y) + uSunColour * max(dot(n, uSunDirection), 0.0);
        for (int i = 0; i < uPointCount; ++i) {
            vec3 toLight = uPointPositionRange[i].xyz - vWorld;
            float distance = length(toLight);
            float fade = clamp(1.0 - distance / uPointPositionRange[i].w, 0.0, 1.0);
            light += uPointColour[i] * max(dot(n, toLight / max(distance, 1e-4)), 0.0) * fade * fade;
        }
        colour *= light;
    }
    colour = mix(colour, uFogColour, FogFactor(distance(vWorld, uCameraPosition)));
    fragColour = vec4(colour, base.a);
}
)";

// Needs no vertex buffer: vertex ids 0, 1 and 2 give (-1, -1), (3, -1) and (-1, 3), a triangle
// whose middle covers the whole -1..1 square.
const char* kSkyVertex = R"(#version 330 core
out vec2 vNdc;
void main() {
    // One triangle covering the viewport.
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2)) * 2.0 - 1.0;
    vNdc = p;
    gl_Position = vec4(p, 1.0, 1.0);
}
)";

// Each pixel is carried back to the far plane and the direction from the camera to it picks the
// colour. The horizon colour passes into the sky tint up to dir.y = 0.45. With fog on, directions
// at or below the horizon take the pure fog colour, so fogged ground far away runs into the sky
// without a seam. The high power of toSun draws the disc and the low one the glow around it.
const char* kSkyFragment = R"(#version 330 core
in vec2 vNdc;
uniform mat4 uInverseViewProjection;
uniform vec3 uCameraPosition;
uniform vec3 uSkyTint;
uniform vec3 uHorizon;
uniform vec3 uSunDirection;
uniform vec3 uSunColour;
uniform int uFogOn;
uniform vec3 uFogColour;
out vec4 fragColour;
void main() {
    vec4 far = uInverseViewProjection * vec4(vNdc, 1.0, 1.0);
    vec3 dir = normalize(far.xyz / far.w - uCameraPosition);
    vec3 colour = mix(uHorizon, uSkyTint, smoothstep(0.0, 0.45, dir.y));
    if (uFogOn != 0) colour = mix(uFogColour, colour, smoothstep(0.0, 0.12, dir.y));
    float toSun = max(dot(dir, uSunDirection), 0.0);
    colour += uSunColour * (pow(toSun, 900.0) * 1.5 + pow(toSun, 12.0) * 0.12);
    fragColour = vec4(min(colour, vec3(1.0)), 1.0);
}
)";

// DrawLines builds its corners in world space, so there is no model matrix here.
const char* kLineVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec4 aColour;
uniform mat4 uViewProjection;
out vec3 vWorld;
out vec4 vColour;
void main() {
    vWorld = aPosition;
    vColour = aColour;
    gl_Position = uViewProjection * vec4(aPosition, 1.0);
}
)";

// Takes uFogColour and FogFactor from the text WithFog puts before it, and does not compile alone.
const char* kLineFragment = R"(
in vec3 vWorld;
in vec4 vColour;
uniform vec3 uCameraPosition;
out vec4 fragColour;
void main() {
    fragColour = vec4(mix(vColour.rgb, uFogColour, FogFactor(distance(vWorld, uCameraPosition))), vColour.a);
}
)";

// 257 vertices make 256 steps along a side, the most that TerrainMeshOf aims for.
constexpr int kTerrainMeshSide = 257;

// GLSL wants the version directive before other code, so it is written here, followed by the fog
// functions and then the body that calls them.
std::string WithFog(const char* body) { return std::string("#version 330 core\n") + kFogFunction + body; }

// ============================================================================
// GPU meshes, instances and draw items
// ============================================================================

struct GpuMesh {
    // Zero stands for no object, which Free relies on. The names are plain numbers with no owner,
    // so a copy refers to the same GL objects and Free must be called for one of them alone.
    GLuint vao = 0, vbo = 0, ebo = 0;
    GLsizei indexCount = 0;
    Vector3 centre{0};  // bounding sphere in mesh space
    float radius = 0;
};

// Copied to the instance buffer as raw bytes. Members, their order and their types must match the
// attribute pointers in Upload and locations 3 to 8 of the mesh vertex shader.
struct Instance {
    Matrix4 model;
    Vector4 colour;
    Vector4 params;  // x: unlit, yz: texture scale
};
// 16 floats of matrix and twice 4 of vector make 24. Padding would break the stride the shader
// reads with.
static_assert(sizeof(Instance) == 24 * sizeof(float));

// One mesh to draw in one place. The members without a default hold nothing useful until MakeItem
// has returned true. The mesh pointer leads into the renderer's mesh maps and is not owned.
struct DrawItem {
    GpuMesh* mesh;
    GLuint texture;
    GLuint detail = 0;  // terrain grain
    float detailScale = 0;
    Instance instance;
    Vector3 centre;  // world bounding sphere
    float radius;
    int layer;
    bool transparent;
};

// Also uploaded as raw bytes, with the layout that Init sets on the line vertex array.
struct LineVertex {
    Vector3 position;
    Vector4 colour;
};

// The longest of the matrix's three axes. A scale of (1, 2, 3) gives 3, so a bounding sphere grows
// by the largest stretch and still covers the mesh.
float MaxScale(const Matrix4& m) {
    return std::sqrt(std::max({glm::dot(Vector3(m[0]), Vector3(m[0])), glm::dot(Vector3(m[1]), Vector3(m[1])),
                               glm::dot(Vector3(m[2]), Vector3(m[2]))}));
}

Vector3 Rgb(const Color& c) { return Vector3(c.r, c.g, c.b); }

// Six planes (a, b, c, d) with inside a*x + b*y + c*z + d >= 0, from a view-projection matrix.
struct Frustum {
    Vector4 planes[6];
    explicit Frustum(const Matrix4& m) {
        // glm stores columns, and the planes are sums of rows, so the transpose makes the rows
        // readable by index.
        const Matrix4 t = glm::transpose(m);
        const Vector4 rows[4] = {t[0], t[1], t[2], t[3]};
        // A point is inside when -w <= x <= w in clip space, and likewise for y and z. Each
        // inequality gives one plane: left, right, bottom, top, near, far.
        planes[0] = rows[3] + rows[0];
        planes[1] = rows[3] - rows[0];
        planes[2] = rows[3] + rows[1];
        planes[3] = rows[3] - rows[1];
        planes[4] = rows[3] + rows[2];
        planes[5] = rows[3] - rows[2];
        // Scaled to unit normals, so that the plane equation yields a true distance that Sees can
        // compare with a radius. The lower bound avoids a division by zero.
        for (Vector4& p : planes) p /= std::max(glm::length(Vector3(p)), 1e-12f);
    }
    // Rejects a sphere lying wholly outside one plane: with radius 3, a centre 2 outside is kept
    // and one 4 outside is dropped. Near the frustum's corners a sphere may pass without being
    // visible, which costs a draw but never loses a visible mesh.
    bool Sees(const Vector3& centre, float radius) const {
        for (const Vector4& p : planes)
            if (glm::dot(Vector3(p), centre) + p.w < -radius) return false;
        return true;
    }
};

// The instances of one terrain's trees, rebuilt only when the trees or the terrain change.
struct TreeCache {
    // The terrain, version, origin and data the items were built from. GatherTrees compares them
    // with the present ones to decide on a rebuild.
    Ref<Terrain> terrain;
    int version = -1;
    Vector3 origin{0};
    const TerrainData* data = nullptr;
    // Set for terrains met in the current gathering. Entries left unset are dropped at its end.
    bool touched = false;
    std::vector<DrawItem> items;
};

}  // namespace

// ============================================================================
// The renderer
// ============================================================================

struct SceneRenderer::Impl {
    GlProgram meshProgram, skyProgram, lineProgram;
    // Must exist before the first Upload, because each mesh's vertex array records this buffer's
    // name. Render also takes a zero here to mean that Init has not succeeded.
    GLuint instanceBuffer = 0;
    GLuint skyVao = 0;
    GLuint lineVao = 0, lineBuffer = 0;
    // A std::map keeps its nodes in place as it grows, so the GpuMesh pointers in draw items and
    // cached trees stay valid until Shutdown.
    std::map<std::uint64_t, GpuMesh> meshes;  // built-in kinds and capsule sizes
    struct TerrainMesh {
        std::shared_ptr<const TerrainData> data;
        Vector3 size;
        GpuMesh mesh;
    };
    std::map<const TerrainData*, TerrainMesh> terrainMeshes;
    std::map<std::string, GLuint, std::less<>> textures;  // 0: not loadable (asked once)
    std::unordered_map<std::int64_t, TreeCache> trees;
    // Reset at the start of Render and then summed over the cameras, so an item culled by two
    // cameras counts twice.
    Stats stats;

    // Reused each frame.
    std::vector<DrawItem> items;
    // Everything that must be equal for items to share one draw call. Colour, texture scale and
    // the unlit flag travel per instance and do not split a batch.
    struct BatchKey {
        GpuMesh* mesh;
        GLuint texture, detail;
        float detailScale;
        bool operator<(const BatchKey& o) const {
            return std::tie(mesh, texture, detail, detailScale) < std::tie(o.mesh, o.texture, o.detail, o.detailScale);
        }
    };
    // Lists are emptied, not removed, so their memory serves again. A key can remain after its
    // terrain mesh is freed, but its mesh is not used while its list is empty.
    std::map<BatchKey, std::vector<Instance>> batches;
    // Points into items, so items must not grow between the culling and the drawing of a camera.
    std::vector<const DrawItem*> transparent;
    std::vector<LineVertex> lineVertices;

    // Init fills these structs by position, so a new member has to be added at the same place in
    // both lists.
    struct Uniforms {
        int viewProjection, cameraPosition, sunDirection, sunColour, ambient, texture, hasTexture, pointCount,
            pointPositionRange, pointColour, fogMode, fogParams, fogColour, detail, detailScale;
    } mesh{};
    struct SkyUniforms {
        int inverseViewProjection, cameraPosition, skyTint, horizon, sunDirection, sunColour, fogOn, fogColour;
    } sky{};
    struct LineUniforms {
        int viewProjection, cameraPosition, fogMode, fogParams, fogColour;
    } line{};

    // Creates a vertex array that remembers both the mesh's own buffers and the layout of the
    // shared instance buffer, so drawing later needs no more than binding it.
    GpuMesh Upload(const MeshData& data) {
        GpuMesh m;
        glGenVertexArrays(1, &m.vao);
        glGenBuffers(1, &m.vbo);
        glGenBuffers(1, &m.ebo);
        glBindVertexArray(m.vao);
        glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.vertices.size() * sizeof(MeshVertex)),
                     data.vertices.data(), GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), reinterpret_cast<void*>(offsetof(MeshVertex, position)));
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), reinterpret_cast<void*>(offsetof(MeshVertex, normal)));
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), reinterpret_cast<void*>(offsetof(MeshVertex, uv)));
        // The index buffer's binding is part of the vertex array, so it has to be bound while the
        // array is.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.ebo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.indices.size() * sizeof(std::uint32_t)),
                     data.indices.data(), GL_STATIC_DRAW);
        // Per-instance attributes all come from the one stream buffer, refilled per batch.
        glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer);
        // A mat4 attribute takes four locations, one per column, here 3 to 6 at byte offsets 0,
        // 16, 32 and 48.
        for (int column = 0; column < 4; ++column) {
            glEnableVertexAttribArray(3 + column);
            glVertexAttribPointer(3 + column, 4, GL_FLOAT, GL_FALSE, sizeof(Instance),
                                  reinterpret_cast<void*>(offsetof(Instance, model) + sizeof(Vector4) * column));
            // A divisor of 1 moves the attribute on once per instance instead of once per vertex.
            glVertexAttribDivisor(3 + column, 1);
        }
        glEnableVertexAttribArray(7);
        glVertexAttribPointer(7, 4, GL_FLOAT, GL_FALSE, sizeof(Instance), reinterpret_cast<void*>(offsetof(Instance, colour)));
        glVertexAttribDivisor(7, 1);
        glEnableVertexAttribArray(8);
        glVertexAttribPointer(8, 4, GL_FLOAT, GL_FALSE, sizeof(Instance), reinterpret_cast<void*>(offsetof(Instance, params)));
        glVertexAttribDivisor(8, 1);
        glBindVertexArray(0);
        m.indexCount = static_cast<GLsizei>(data.indices.size());
        // The sphere surrounds the bounding box. A box from -0.5 to 0.5 on each axis gives a
        // radius of about 0.87.
        m.centre = 0.5f * (data.boundsMin + data.boundsMax);
        m.radius = 0.5f * glm::length(data.boundsMax - data.boundsMin);
        return m;
    }

    static void Free(GpuMesh& m) {
        if (m.vao) glDeleteVertexArrays(1, &m.vao);
        if (m.vbo) glDeleteBuffers(1, &m.vbo);
        if (m.ebo) glDeleteBuffers(1, &m.ebo);
        // Back to zero names, so freeing the same struct twice deletes nothing the second time.
        m = GpuMesh{};
    }

    // Finds or builds the mesh of a kind. Size matters for capsules alone: other kinds have one
    // shared mesh that MakeItem scales, but scaling a capsule unevenly would squash its round
    // ends.
    GpuMesh* BuiltIn(MeshKind kind, const Vector3& size) {
        std::uint64_t key = static_cast<std::uint64_t>(kind);
        if (kind == MeshKind::Capsule) {
            // Capsules are built at their size, to the millimetre.
            const auto mm = [](float v) { return static_cast<std::uint64_t>(std::clamp(std::lround(std::fabs(v) * 1000.0f), 1L, 1L << 24)); };
            // The kind sits in the low 8 bits, x from bit 8 and y from bit 32. A capsule of 0.5 by
            // 2 metres gives 500 and 2000 there, and sizes that round to the same millimetres
            // share a mesh.
            key |= (mm(size.x) << 8) | (mm(size.y) << 32);
        }
        auto it = meshes.find(key);
        if (it != meshes.end()) return &it->second;
        MeshData data;
        switch (kind) {
            case MeshKind::Box: data = MeshBuilder::Box(); break;
            case MeshKind::Sphere: data = MeshBuilder::Sphere(); break;
            case MeshKind::Capsule: data = MeshBuilder::Capsule(std::fabs(size.x), std::fabs(size.y)); break;
            case MeshKind::Cylinder: data = MeshBuilder::Cylinder(); break;
            case MeshKind::Cone: data = MeshBuilder::Cone(); break;
            case MeshKind::Plane: data = MeshBuilder::Plane(); break;
            case MeshKind::Wedge: data = MeshBuilder::Wedge(); break;
            // Terrain has no built-in form and comes from TerrainMeshOf. Returning here keeps an
            // empty mesh out of the cache.
            case MeshKind::Terrain: return nullptr;
        }
        return &meshes.emplace(key, Upload(data)).first->second;
    }

    // Finds or builds the mesh for a terrain's data at its present size, or gives null while it
    // has no data. A changed size frees the old mesh and builds anew, since the size goes into the
    // vertices.
    GpuMesh* TerrainMeshOf(const Terrain& terrain) {
        std::shared_ptr<const TerrainData> data = terrain.SharedData();
        if (!data) return nullptr;
        auto it = terrainMeshes.find(data.get());
        if (it != terrainMeshes.end() && it->second.size == terrain.Size) return &it->second.mesh;
        if (it != terrainMeshes.end()) {
            Free(it->second.mesh);
            terrainMeshes.erase(it);
        }
        TerrainMesh entry;
        // At most kTerrainMeshSide vertices a side: the colour map carries the finer detail,
        // and software GL would spend most of a frame on a full-resolution mesh.
        const int longest = std::max(data->SamplesX(), data->SamplesZ()) - 1;
        // Rounds the division up, so the limit holds. 1025 samples give (1024 + 255) / 256 = 4,
        // hence 257 vertices; 200 samples give 1, full resolution.
        const int step = std::max(1, (longest + kTerrainMeshSide - 2) / (kTerrainMeshSide - 1));
        entry.mesh = Upload(MeshBuilder::Terrain(*data, terrain.Size, step));
        entry.size = terrain.Size;
        entry.data = data;  // held while cached, so the key's address cannot be reused
        return &terrainMeshes.emplace(data.get(), std::move(entry)).first->second.mesh;
    }

    // Zero means no texture, for an empty path as well as for a picture that did not load.
    // DrawInstances then switches texturing off.
    GLuint TextureOf(const std::string& path) {
        if (path.empty()) return 0;
        auto it = textures.find(path);
        if (it != textures.end()) return it->second;
        GLuint id = 0;
        if (auto picture = Assets::LoadPicture(path)) {
            glGenTextures(1, &id);
            glBindTexture(GL_TEXTURE_2D, id);
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, picture->width, picture->height, 0,
                         GL_RGBA, GL_UNSIGNED_BYTE, picture->pixels.data());
            // The minifying filter below reads mipmaps, and a texture without them would count as
            // incomplete and sample as black.
            glGenerateMipmap(GL_TEXTURE_2D);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            // Texture scales above 1 and the terrain's detail map run past the 0..1 range and rely
            // on repetition.
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
        }
        // Failures are stored too, or a missing file would be looked for again each frame.
        textures.emplace(path, id);
        return id;
    }

    // ---- Gathering ----

    bool MakeItem(const MeshRenderer& renderer, const Matrix4& model, DrawItem& item) {
        // Turns a renderer and a pose into a draw item, for scene objects and tree parts alike.
        // The caller passes a fresh item, as the detail members are written for terrain alone.
        if (renderer.Mesh == MeshKind::Terrain) {
            const Terrain* terrain = renderer.GetComponent<Terrain>();
            item.mesh = terrain ? TerrainMeshOf(*terrain) : nullptr;
            // The renderer's own texture wins, and the terrain's colour map fills in when none is
            // set.
            item.texture = TextureOf(renderer.Texture.empty() && terrain ? terrain->ColourMap : renderer.Texture);
            if (terrain && !terrain->DetailMap.empty() && terrain->DetailSize > 0) {
                item.detail = TextureOf(terrain->DetailMap);
                // A detail size of 4 metres gives 0.25 repeats per metre. A map that failed to
                // load gets scale 0, so the shader leaves the detail out.
                item.detailScale = item.detail ? 1.0f / terrain->DetailSize : 0.0f;
            }
            // Terrain lies in world axes from its object's position.
            item.instance.model = glm::translate(Matrix4(1.0f), Vector3(model[3]));
        } else {
            item.mesh = BuiltIn(renderer.Mesh, renderer.Size);
            item.texture = TextureOf(renderer.Texture);
            // A capsule's mesh already has its size, and scaling it as well would apply the size
            // twice.
            item.instance.model =
                renderer.Mesh == MeshKind::Capsule ? model : glm::scale(model, renderer.Size);
        }
        // No mesh, for instance a terrain still without data, means nothing to draw, and the
        // callers skip the item.
        if (!item.mesh) return false;
        const Color& c = renderer.Colour;
        item.instance.colour = Vector4(c.r, c.g, c.b, c.a);
        item.instance.params = Vector4(renderer.Unlit ? 1.0f : 0.0f, renderer.TextureScale.x, renderer.TextureScale.y, 0);
        // Uses the instance's own matrix, not the model passed in, because the two differ for
        // terrain and for scaled meshes.
        item.centre = Vector3(item.instance.model * Vector4(item.mesh->centre, 1.0f));
        item.radius = item.mesh->radius * MaxScale(item.instance.model);
        item.layer = renderer.gameObject().layer();
        // Decided by the renderer's colour alone. The margin keeps an alpha just short of 1
        // through rounding in the batched, opaque path.
        item.transparent = c.a < 0.999f;
        return true;
    }

    // Adds the cached tree items of enabled terrains, then drops the caches of terrains not met
    // this time, whether they are gone, disabled or without trees.
    void GatherTrees(World& world) {
        for (auto& [id, cache] : trees) cache.touched = false;
        for (Terrain* terrain : world.FindObjectsOfType<Terrain>()) {
            if (!terrain->enabled() || terrain->Trees.empty()) continue;
            TreeCache& cache = trees[terrain->GetInstanceID()];
            cache.touched = true;
            const Vector3 origin = terrain->transform().position();
            // These four are what is compared. An edit to a prototype object itself, such as its
            // colour, shows up only after one of them changes.
            if (cache.terrain != terrain || cache.version != terrain->TreesVersion() || cache.origin != origin ||
                cache.data != terrain->Data())
                BuildTrees(*terrain, cache);
            // Trees join the common list one part at a time, so culling, layers and batching treat
            // them like other items.
            items.insert(items.end(), cache.items.begin(), cache.items.end());
        }
        std::erase_if(trees, [](const auto& entry) { return !entry.second.touched; });
    }

    void BuildTrees(Terrain& terrain, TreeCache& cache) {
        cache.terrain.Reset(&terrain);
        cache.version = terrain.TreesVersion();
        cache.origin = terrain.transform().position();
        cache.data = terrain.Data();
        cache.items.clear();
        // Each prototype's parts, relative to the prototype's root.
        struct Part {
            const MeshRenderer* renderer;
            Matrix4 local;
        };
        // Indexed like the terrain's prototypes. A prototype without an object keeps an empty
        // list, so the numbers of the others do not shift.
        std::vector<std::vector<Part>> prototypes(terrain.TreePrototypes.size());
        for (size_t p = 0; p < prototypes.size(); ++p) {
            GameObject* root = terrain.PrototypeObject(static_cast<int>(p));
            if (!root) continue;
            // Undoing the root's own pose leaves where a part sits within the prototype, and each
            // tree's pose is then put in its place.
            const Matrix4 toRoot = root->transform().worldToLocalMatrix();
            for (MeshRenderer* part : root->GetComponentsInChildren<MeshRenderer>(true))
                if (part->enabled() && part->Mesh != MeshKind::Terrain)
                    prototypes[p].push_back({part, toRoot * part->transform().localToWorldMatrix()});
        }
        const int layer = terrain.gameObject().layer();
        for (int i = 0; i < static_cast<int>(terrain.Trees.size()); ++i) {
            const TerrainTree& tree = terrain.Trees[static_cast<size_t>(i)];
            // A tree naming a prototype that does not exist is left out.
            if (tree.Prototype < 0 || tree.Prototype >= static_cast<int>(prototypes.size())) continue;
            // Read from right to left: scale, then turn, then move. Another order would scale or
            // turn the tree's position too. A negative scale becomes 0 instead of mirroring the
            // tree.
            const Matrix4 pose = glm::translate(Matrix4(1.0f), terrain.TreeWorldPosition(i)) *
                                 glm::mat4_cast(terrain.TreeWorldRotation(i)) *
                                 glm::scale(Matrix4(1.0f), Vector3(std::max(tree.Scale, 0.0f)));
            // Each instance a little lighter or darker, so a forest is not one flat colour.
            std::uint32_t hash = static_cast<std::uint32_t>(i) * 2654435761u;
            hash ^= hash >> 15;
            // Ranges from 0.88 to 1.12 and depends on the tree's index alone, so it stays the same
            // across rebuilds: tree 0 gets 0.88 and tree 1 about 0.945.
            const float tint = 0.88f + 0.24f * static_cast<float>(hash & 0xffffu) / 65535.0f;
            for (const Part& part : prototypes[static_cast<size_t>(tree.Prototype)]) {
                DrawItem item;
                if (!MakeItem(*part.renderer, pose * part.local, item)) continue;
                // The terrain's layer replaces the prototype's, so a camera shows or hides trees
                // together with their ground.
                item.layer = layer;
                // The tint leaves alpha alone, so the choice between opaque and transparent made
                // in MakeItem still fits.
                item.instance.colour = Vector4(Vector3(item.instance.colour) * tint, item.instance.colour.w);
                cache.items.push_back(item);
            }
        }
    }

    // Runs once per frame, before the cameras, which then share the list and cull it for
    // themselves.
    void Gather(World& world) {
        items.clear();
        for (MeshRenderer* renderer : world.FindObjectsOfType<MeshRenderer>()) {
            if (!renderer->enabled()) continue;
            DrawItem item;
            if (MakeItem(*renderer, renderer->transform().localToWorldMatrix(), item)) items.push_back(item);
        }
        GatherTrees(world);
    }

    // ---- Drawing ----

    void SetLighting(World& world, const Camera& camera, const RenderSettings* settings) {
        // Sets the uniforms of all three programs for one camera. A glUniform call writes to the
        // program in use, so each group must follow its own Use. The sky program is left in use at
        // the end, and without settings the defaults of RenderSettings apply.
        const RenderSettings defaults;
        const RenderSettings& s = settings ? *settings : defaults;
        // Without a sun the black colour makes its light vanish, and the upward direction merely
        // keeps the vector valid.
        Vector3 sunDirection(0, 1, 0), sunColour(0);
        if (Light* sun = Light::Sun(world)) {
            // The light's forward is the way it shines, but the shaders want the way back to the
            // sun.
            sunDirection = -Math::Normalized(sun->transform().forward());
            sunColour = Rgb(sun->Colour) * std::max(sun->Intensity, 0.0f);
        }
        meshProgram.Use();
        glUniform3fv(mesh.sunDirection, 1, glm::value_ptr(sunDirection));
        glUniform3fv(mesh.sunColour, 1, glm::value_ptr(sunColour));
        const Vector3 ambient = Rgb(s.AmbientLight);
        glUniform3fv(mesh.ambient, 1, glm::value_ptr(ambient));
        const Vector3 cameraPosition = camera.transform().position();
        glUniform3fv(mesh.cameraPosition, 1, glm::value_ptr(cameraPosition));
        // The lights nearest this camera are taken, so two cameras may light the same object
        // differently.
        const auto points = Light::NearestPointLights(world, cameraPosition, Light::kMaxPointLights);
        Vector4 positionRange[Light::kMaxPointLights];
        Vector3 colours[Light::kMaxPointLights];
        for (size_t i = 0; i < points.size(); ++i) {
            positionRange[i] = Vector4(points[i]->transform().position(), points[i]->Range);
            colours[i] = Rgb(points[i]->Colour) * points[i]->Intensity;
        }
        // Whole arrays are uploaded, but the shader reads no further than this count.
        glUniform1i(mesh.pointCount, static_cast<int>(points.size()));
        glUniform4fv(mesh.pointPositionRange, Light::kMaxPointLights, glm::value_ptr(positionRange[0]));
        glUniform3fv(mesh.pointColour, Light::kMaxPointLights, glm::value_ptr(colours[0]));
        SetFog(mesh.fogMode, mesh.fogParams, mesh.fogColour, s);
        lineProgram.Use();
        glUniform3fv(line.cameraPosition, 1, glm::value_ptr(cameraPosition));
        SetFog(line.fogMode, line.fogParams, line.fogColour, s);
        // The sky shares the sun.
        skyProgram.Use();
        glUniform3fv(sky.sunDirection, 1, glm::value_ptr(sunDirection));
        glUniform3fv(sky.sunColour, 1, glm::value_ptr(sunColour));
    }

    static void SetFog(int modeAt, int paramsAt, int colourAt, const RenderSettings& s) {
        // Zero is off, and the enum's values are shifted up by one. Their order must therefore
        // remain linear, exponential, exponential squared, as FogFactor numbers them.
        const int mode = !s.Fog ? 0 : 1 + static_cast<int>(s.Mode);
        glUniform1i(modeAt, mode);
        glUniform3f(paramsAt, s.FogStartDistance, s.FogEndDistance, std::max(s.FogDensity, 0.0f));
        const Vector3 colour = Rgb(s.FogColour);
        glUniform3fv(colourAt, 1, glm::value_ptr(colour));
    }

    void DrawSky(const Camera& camera, const Matrix4& viewProjection, const RenderSettings* settings) {
        const RenderSettings defaults;
        const RenderSettings& s = settings ? *settings : defaults;
        skyProgram.Use();
        // The sky shader goes from screen to world, hence the inverse.
        const Matrix4 inverse = glm::inverse(viewProjection);
        glUniformMatrix4fv(sky.inverseViewProjection, 1, GL_FALSE, glm::value_ptr(inverse));
        const Vector3 cameraPosition = camera.transform().position();
        glUniform3fv(sky.cameraPosition, 1, glm::value_ptr(cameraPosition));
        glUniform3f(sky.skyTint, s.SkyTint.r, s.SkyTint.g, s.SkyTint.b);
        glUniform3f(sky.horizon, s.HorizonColour.r, s.HorizonColour.g, s.HorizonColour.b);
        glUniform1i(sky.fogOn, s.Fog ? 1 : 0);
        glUniform3f(sky.fogColour, s.FogColour.r, s.FogColour.g, s.FogColour.b);
        // The sky neither tests nor writes depth, so the cleared depth stays and whatever is drawn
        // next lands in front of it.
        glDisable(GL_DEPTH_TEST);
        glDepthMask(GL_FALSE);
        // The core profile refuses to draw without a vertex array, even when the shader reads no
        // attributes.
        glBindVertexArray(skyVao);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        ++stats.drawCalls;
        glDepthMask(GL_TRUE);
        glEnable(GL_DEPTH_TEST);
    }

    // Draws count copies of one mesh. The mesh program must be in use, with its view and lighting
    // already set.
    void DrawInstances(const BatchKey& key, const Instance* data, size_t count) {
        GpuMesh* m = key.mesh;
        glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer);
        // Replaces the buffer's whole contents. The vertex arrays refer to the buffer by name, so
        // they need no new pointers.
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(count * sizeof(Instance)), data, GL_STREAM_DRAW);
        glUniform1i(mesh.hasTexture, key.texture ? 1 : 0);
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, key.detail);
        glUniform1f(mesh.detailScale, key.detail ? key.detailScale : 0.0f);
        // Unit 0 is made active last, so the colour texture goes there and the detail map stays on
        // unit 1, matching the sampler numbers set in DrawMeshes.
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, key.texture);
        glBindVertexArray(m->vao);
        glDrawElementsInstanced(GL_TRIANGLES, m->indexCount, GL_UNSIGNED_INT, nullptr, static_cast<GLsizei>(count));
        ++stats.drawCalls;
        stats.instances += static_cast<int>(count);
    }

    // Sorts the gathered items into opaque batches and a transparent list for one camera, then
    // draws the opaque ones first, so that transparent ones blend over finished surfaces.
    void DrawMeshes(const Camera& camera, const Matrix4& viewProjection) {
        const Frustum frustum(viewProjection);
        for (auto& [key, list] : batches) list.clear();
        transparent.clear();
        for (const DrawItem& item : items) {
            // Items on hidden layers are passed over before the frustum test and do not count as
            // culled.
            if (!camera.SeesLayer(item.layer)) continue;
            if (!frustum.Sees(item.centre, item.radius)) {
                ++stats.culled;
                continue;
            }
            if (item.transparent) transparent.push_back(&item);
            else batches[{item.mesh, item.texture, item.detail, item.detailScale}].push_back(item.instance);
        }
        // Needed again although SetLighting used it, because the sky or line program has been in
        // use since.
        meshProgram.Use();
        glUniformMatrix4fv(mesh.viewProjection, 1, GL_FALSE, glm::value_ptr(viewProjection));
        glActiveTexture(GL_TEXTURE0);
        glUniform1i(mesh.texture, 0);
        glUniform1i(mesh.detail, 1);
        glDisable(GL_BLEND);
        for (auto& [key, list] : batches)
            if (!list.empty()) DrawInstances(key, list.data(), list.size());

        if (transparent.empty()) return;
        // Far to near, one by one, so blending composes correctly.
        const Vector3 eye = camera.transform().position();
        // Compares distances to the centres of the bounding spheres. Squares give the same order
        // without square roots.
        std::sort(transparent.begin(), transparent.end(), [&eye](const DrawItem* a, const DrawItem* b) {
            return Math::SqrMagnitude(a->centre - eye) > Math::SqrMagnitude(b->centre - eye);
        });
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        // Depth is still tested, so opaque surfaces hide what lies behind them, but it is not
        // written, so one transparent item cannot cut out another.
        glDepthMask(GL_FALSE);
        for (const DrawItem* item : transparent)
            DrawInstances({item->mesh, item->texture, item->detail, item->detailScale}, &item->instance, 1);
        // Must be on again before the next camera, as glClear leaves the depth buffer untouched
        // while the mask is off.
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
    }

    // Collects the visible lines of the world as triangles in one buffer and draws them in one
    // call, after the meshes and against their depth.
    void DrawLines(World& world, const Camera& camera, const Matrix4& viewProjection) {
        lineVertices.clear();
        const Vector3 eye = camera.transform().position();
        for (LineRenderer* renderer : world.FindObjectsOfType<LineRenderer>()) {
            if (!renderer->enabled() || renderer->Points.size() < 2 || renderer->Width <= 0) continue;
            if (!camera.SeesLayer(renderer->gameObject().layer())) continue;
            std::vector<Vector3> points = renderer->WorldPoints();
            // Repeating the first point closes the loop: 3 points become 4 and so 3 segments.
            if (renderer->Loop) points.push_back(points.front());
            const Color& c = renderer->Colour;
            const Vector4 colour(c.r, c.g, c.b, c.a);
            const float half = renderer->Width * 0.5f;
            // Each segment is a quad turned towards the camera.
            for (size_t i = 0; i + 1 < points.size(); ++i) {
                const Vector3 a = points[i], b = points[i + 1];
                const Vector3 along = b - a;
                // At right angles both to the segment and to the view of its middle, so the strip
                // shows its full width to the camera.
                Vector3 side = Math::Cross(along, eye - 0.5f * (a + b));
                // A segment of no length, or one pointing straight at the eye, has no sideways
                // direction, and normalising it would divide by almost zero.
                if (Math::SqrMagnitude(side) < 1e-12f) continue;
                side = Math::Normalized(side) * half;
                // Two triangles sharing the diagonal from a - side to b + side, the strip reaching
                // half the width to either side.
                const LineVertex quad[6] = {{a - side, colour}, {b - side, colour}, {b + side, colour},
                                            {a - side, colour}, {b + side, colour}, {a + side, colour}};
                lineVertices.insert(lineVertices.end(), std::begin(quad), std::end(quad));
            }
        }
        if (lineVertices.empty()) return;
        lineProgram.Use();
        glUniformMatrix4fv(line.viewProjection, 1, GL_FALSE, glm::value_ptr(viewProjection));
        glBindVertexArray(lineVao);
        glBindBuffer(GL_ARRAY_BUFFER, lineBuffer);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(lineVertices.size() * sizeof(LineVertex)),
                     lineVertices.data(), GL_STREAM_DRAW);
        // Lines show from both sides, whichever way their triangles wind. Culling is switched on
        // again afterwards because Render enables it once for the whole run of cameras.
        glDisable(GL_CULL_FACE);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(lineVertices.size()));
        ++stats.drawCalls;
        glDisable(GL_BLEND);
        glEnable(GL_CULL_FACE);
    }

    void RenderCamera(World& world, const Camera& camera, int width, int height, const RenderSettings* settings) {
        const Vector4 rect = camera.PixelRect(width, height);
        // Skips a view smaller than a pixel, which also keeps the aspect ratio below from dividing
        // by zero.
        if (rect.z < 1 || rect.w < 1) return;
        const GLint x = static_cast<GLint>(rect.x), y = static_cast<GLint>(rect.y);
        const GLsizei w = static_cast<GLsizei>(rect.z), h = static_cast<GLsizei>(rect.w);
        glViewport(x, y, w, h);
        // The viewport does not limit glClear, but the scissor does. Without it one camera's clear
        // would wipe the pictures of those drawn before it.
        glScissor(x, y, w, h);
        glEnable(GL_SCISSOR_TEST);
        const Matrix4 viewProjection = camera.ProjectionMatrix(rect.z / rect.w) * camera.ViewMatrix();
        SetLighting(world, camera, settings);
        // The sky covers the whole view, so clearing depth is enough for it. DepthOnly keeps the
        // colours of earlier cameras and draws over them, while Nothing also lets their depth hide
        // new items.
        switch (camera.ClearFlags) {
            case CameraClearFlags::Skybox:
                glClear(GL_DEPTH_BUFFER_BIT);
                DrawSky(camera, viewProjection, settings);
                break;
            case CameraClearFlags::SolidColour: {
                const Color& c = camera.BackgroundColour;
                glClearColor(c.r, c.g, c.b, c.a);
                glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
                break;
            }
            case CameraClearFlags::DepthOnly: glClear(GL_DEPTH_BUFFER_BIT); break;
            case CameraClearFlags::Nothing: break;
        }
        DrawMeshes(camera, viewProjection);
        DrawLines(world, camera, viewProjection);
        glDisable(GL_SCISSOR_TEST);
        ++stats.cameras;
    }
};

SceneRenderer::SceneRenderer() : impl_(std::make_unique<Impl>()) {}

// Defined here because destroying the unique_ptr needs the full Impl. The meshes, buffers and
// textures are not deleted by it: Shutdown does that, and needs the GL context.
SceneRenderer::~SceneRenderer() = default;

// Needs a current GL context. If a program does not build it returns false before any buffer is
// made, and Render then draws nothing.
bool SceneRenderer::Init() {
    Impl& r = *impl_;
    if (!r.meshProgram.Build("mesh", kMeshVertex, WithFog(kMeshFragment)) ||
        !r.skyProgram.Build("sky", kSkyVertex, kSkyFragment) ||
        !r.lineProgram.Build("line", kLineVertex, WithFog(kLineFragment)))
        return false;
    const GlProgram& m = r.meshProgram;
    // Filled by position: the names must stand in the order of the members of Uniforms, and the
    // same goes for the two lists below.
    r.mesh = {m.Uniform("uViewProjection"), m.Uniform("uCameraPosition"), m.Uniform("uSunDirection"),
              m.Uniform("uSunColour"),      m.Uniform("uAmbient"),        m.Uniform("uTexture"),
              m.Uniform("uHasTexture"),     m.Uniform("uPointCount"),     m.Uniform("uPointPositionRange"),
              m.Uniform("uPointColour"),    m.Uniform("uFogMode"),        m.Uniform("uFogParams"),
              m.Uniform("uFogColour"),      m.Uniform("uDetail"),         m.Uniform("uDetailScale")};
    const GlProgram& s = r.skyProgram;
    r.sky = {s.Uniform("uInverseViewProjection"), s.Uniform("uCameraPosition"), s.Uniform("uSkyTint"),
             s.Uniform("uHorizon"),               s.Uniform("uSunDirection"),   s.Uniform("uSunColour"),
             s.Uniform("uFogOn"),                 s.Uniform("uFogColour")};
    const GlProgram& l = r.lineProgram;
    r.line = {l.Uniform("uViewProjection"), l.Uniform("uCameraPosition"), l.Uniform("uFogMode"),
              l.Uniform("uFogParams"), l.Uniform("uFogColour")};

    glGenBuffers(1, &r.instanceBuffer);
    glGenVertexArrays(1, &r.skyVao);
    glGenVertexArrays(1, &r.lineVao);
    glGenBuffers(1, &r.lineBuffer);
    // The layout is recorded once, together with the buffer's name, so DrawLines has only to
    // refill the buffer.
    glBindVertexArray(r.lineVao);
    glBindBuffer(GL_ARRAY_BUFFER, r.lineBuffer);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(LineVertex), reinterpret_cast<void*>(offsetof(LineVertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, sizeof(LineVertex), reinterpret_cast<void*>(offsetof(LineVertex, colour)));
    glBindVertexArray(0);
    return true;
}

// Must run while the GL context is still current.
void SceneRenderer::Shutdown() {
    Impl& r = *impl_;
    for (auto& [key, m] : r.meshes) Impl::Free(m);
    r.meshes.clear();
    for (auto& [key, t] : r.terrainMeshes) Impl::Free(t.mesh);
    r.terrainMeshes.clear();
    for (auto& [path, id] : r.textures)
        if (id) glDeleteTextures(1, &id);
    r.textures.clear();
    // The cached items hold pointers to the meshes and names of the textures just deleted, so they
    // have to go too.
    r.trees.clear();
    if (r.instanceBuffer) glDeleteBuffers(1, &r.instanceBuffer);
    if (r.lineBuffer) glDeleteBuffers(1, &r.lineBuffer);
    if (r.skyVao) glDeleteVertexArrays(1, &r.skyVao);
    if (r.lineVao) glDeleteVertexArrays(1, &r.lineVao);
    // Zero names make a later Render return early and a second Shutdown delete nothing.
    r.instanceBuffer = r.lineBuffer = r.skyVao = r.lineVao = 0;
    r.meshProgram.Release();
    r.skyProgram.Release();
    r.lineProgram.Release();
}

// Draws one frame into the bound framebuffer: clears it, gathers the items once, then runs the
// cameras in depth order, so later ones paint over earlier ones.
void SceneRenderer::Render(World& world, int width, int height) {
    Impl& r = *impl_;
    // Reset before the early returns, so a frame that draws nothing reports zeros and not the last
    // frame's counts.
    r.stats = Stats{};
    if (width <= 0 || height <= 0 || !r.instanceBuffer) return;
    const RenderSettings* settings = RenderSettings::Find(world);
    // A scissor or depth mask left by other drawing code would limit the clear below, so both are
    // put right before it.
    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, width, height);
    const Color horizon = settings ? settings->HorizonColour : RenderSettings().HorizonColour;
    glClearColor(horizon.r, horizon.g, horizon.b, 1.0f);
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    const std::vector<Camera*> cameras = Camera::AllInDepthOrder(world);
    // A world without cameras still shows the plain horizon colour from the clear above.
    if (cameras.empty()) return;
    r.Gather(world);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CCW);
    for (Camera* camera : cameras) r.RenderCamera(world, *camera, width, height, settings);
    // Unbinding keeps GL calls made elsewhere from changing the last vertex array used here.
    glBindVertexArray(0);
    glUseProgram(0);
}

// The reference stays valid for the renderer's lifetime, but its numbers change with the next
// Render.
const SceneRenderer::Stats& SceneRenderer::stats() const { return impl_->stats; }
