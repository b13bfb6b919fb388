// Meshes.
#include "engine/render/Mesh.h"

#include <stdexcept>

namespace engine {

// Holds the indices to the current vertices and keeps the derived data in step. Vertices must be
// set before triangles, because indices are checked against them, and setting triangles also
// refreshes the bounds. Changes to geometry raise the revision that tells a device to upload
// again.
void Mesh::SetTriangles(std::vector<int> indices, int subMesh) {
    if (subMesh < 0) {
        throw std::out_of_range("Mesh.SetTriangles: negative sub-mesh");
    }
    // Everything is checked before anything is stored, so a throw leaves the mesh as it was.
    for (int i : indices) {
        if (i < 0 || i >= VertexCount()) {
            throw std::out_of_range("Mesh.SetTriangles: index " + std::to_string(i) + " outside the " +
                                    std::to_string(VertexCount()) + " vertices");
        }
    }
    if (subMesh >= static_cast<int>(_subMeshes.size())) {
        // Skipped sub-meshes become empty lists: setting number 2 on a new mesh leaves 1 empty.
        _subMeshes.resize(subMesh + 1);
    }
    _subMeshes[subMesh] = std::move(indices);
    ++_revision;
    RecalculateBounds();
}

std::vector<int> Mesh::AllTriangles() const {
    std::vector<int> out;
    for (const auto& s : _subMeshes) {
        // Indices need no offset, as all sub-meshes share one vertex array.
        out.insert(out.end(), s.begin(), s.end());
    }
    return out;
}

void Mesh::RecalculateBounds() {
    if (_vertices.empty()) {
        _bounds = Bounds();
        return;
    }
    Vector3 mn = _vertices[0], mx = _vertices[0];
    for (const auto& v : _vertices) {
        mn = glm::min(mn, v);
        mx = glm::max(mx, v);
    }
    _bounds = Bounds::FromMinMax(mn, mx);
}

void Mesh::RecalculateNormals() {
    _normals.assign(_vertices.size(), Vector3(0.0f));
    for (const auto& s : _subMeshes) {
        // An incomplete triangle at the end is skipped.
        for (std::size_t i = 0; i + 2 < s.size(); i += 3) {
            const Vector3& a = _vertices[s[i]];
            const Vector3& b = _vertices[s[i + 1]];
            const Vector3& c = _vertices[s[i + 2]];
            // Clockwise triangles face the viewer in the left-handed world.
            Vector3 n = glm::cross(b - a, c - a);
            // The cross product's length is twice the triangle's area, so larger triangles weigh
            // more in a shared vertex's normal until the final normalisation.
            _normals[s[i]] += n;
            _normals[s[i + 1]] += n;
            _normals[s[i + 2]] += n;
        }
    }
    for (auto& n : _normals) {
        n = Vec::Normalize(n);
    }
    ++_revision;
}

void Mesh::Clear() {
    _vertices.clear();
    _normals.clear();
    _tangents.clear();
    _colors.clear();
    for (auto& uv : _uv) {
        uv.clear();
    }
    // One empty sub-mesh remains, as in a new mesh.
    _subMeshes.assign(1, {});
    _bounds = Bounds();
    ++_revision;
}

std::shared_ptr<Object> Mesh::CloneObject() const {
    // The copy's revision starts at 1 again, independent of the source's.
    auto m = std::make_shared<Mesh>(Name());
    m->_vertices = _vertices;
    m->_normals = _normals;
    m->_tangents = _tangents;
    m->_colors = _colors;
    for (int i = 0; i < 4; ++i) {
        m->_uv[i] = _uv[i];
    }
    m->_subMeshes = _subMeshes;
    m->_bounds = _bounds;
    m->_readable = _readable;
    m->_dynamic = _dynamic;
    return m;
}

}  // namespace engine
