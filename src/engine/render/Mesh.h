// A mesh: vertex attributes and triangle lists per sub-mesh, with its bounds.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Object.h"

namespace engine {

class Mesh final : public Object {
public:
    explicit Mesh(std::string name = {}) : Object(std::move(name)) {}

    const std::vector<Vector3>& Vertices() const { return _vertices; }
    void SetVertices(std::vector<Vector3> v) {
        _vertices = std::move(v);
        ++_revision;
    }
    const std::vector<Vector3>& Normals() const { return _normals; }
    void SetNormals(std::vector<Vector3> v) {
        _normals = std::move(v);
        ++_revision;
    }
    const std::vector<Vector4>& Tangents() const { return _tangents; }
    void SetTangents(std::vector<Vector4> v) {
        _tangents = std::move(v);
        ++_revision;
    }
    const std::vector<Color>& Colors() const { return _colors; }
    void SetColors(std::vector<Color> v) {
        _colors = std::move(v);
        ++_revision;
    }
    // Texture coordinate channel 0 to 3.
    const std::vector<Vector2>& UV(int channel = 0) const { return _uv[Channel(channel)]; }
    void SetUV(int channel, std::vector<Vector2> v) {
        _uv[Channel(channel)] = std::move(v);
        ++_revision;
    }

    int SubMeshCount() const { return static_cast<int>(_subMeshes.size()); }
    void SetSubMeshCount(int count) {
        _subMeshes.resize(count < 1 ? 1 : count);
        ++_revision;
    }
    const std::vector<int>& Triangles(int subMesh) const { return _subMeshes.at(subMesh); }
    void SetTriangles(std::vector<int> indices, int subMesh = 0);
    // Every sub-mesh's indices, in order.
    std::vector<int> AllTriangles() const;
    int VertexCount() const { return static_cast<int>(_vertices.size()); }

    const Bounds& GetBounds() const { return _bounds; }
    void SetBounds(const Bounds& b) { _bounds = b; }
    void RecalculateBounds();
    void RecalculateNormals();
    void Clear();
    // The readable copy is kept (static batching and grass combining read it).
    bool IsReadable() const { return _readable; }
    void SetReadable(bool readable) { _readable = readable; }

    // Counts every change of the vertices or indices: a device uploads the mesh again when it differs.
    uint64_t Revision() const { return _revision; }
    // A dynamic mesh changes often (every frame, say); a device keeps buffers it can rewrite in place.
    bool IsDynamic() const { return _dynamic; }
    void MarkDynamic() { _dynamic = true; }

    std::shared_ptr<Object> CloneObject() const override;

private:
    static int Channel(int c) { return c < 0 ? 0 : (c > 3 ? 3 : c); }

    std::vector<Vector3> _vertices;
    std::vector<Vector3> _normals;
    std::vector<Vector4> _tangents;
    std::vector<Color> _colors;
    std::vector<Vector2> _uv[4];
    std::vector<std::vector<int>> _subMeshes{std::vector<int>{}};
    Bounds _bounds;
    bool _readable = true;
    bool _dynamic = false;
    uint64_t _revision = 1;
};

}  // namespace engine
