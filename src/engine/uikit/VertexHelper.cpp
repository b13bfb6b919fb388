// The vertex helper.
#include "engine/uikit/VertexHelper.h"

#include <stdexcept>

#include "engine/render/Mesh.h"

namespace engine {

// Collects a mesh as six parallel vertex arrays and one index list. AddVert appends to all six, so
// they keep equal lengths and one index addresses the same vertex in each. Effects can edit single
// vertices in place, or read the mesh as a triangle stream, clear the helper and add the changed
// stream back. FillMesh finally copies the result into a Mesh.
void VertexHelper::Clear() {
    _positions.clear();
    _colors.clear();
    _uv0.clear();
    _uv1.clear();
    _normals.clear();
    _tangents.clear();
    _indices.clear();
}

void VertexHelper::PopulateUIVertex(UIVertex& v, int i) const {
    if (i < 0 || i >= currentVertCount()) {
        throw std::out_of_range("VertexHelper: vertex index out of range");
    }
    v.position = _positions[i];
    v.color = _colors[i];
    v.uv0 = _uv0[i];
    v.uv1 = _uv1[i];
    v.normal = _normals[i];
    v.tangent = _tangents[i];
}

void VertexHelper::SetUIVertex(const UIVertex& v, int i) {
    if (i < 0 || i >= currentVertCount()) {
        throw std::out_of_range("VertexHelper: vertex index out of range");
    }
    _positions[i] = v.position;
    _colors[i] = v.color;
    _uv0[i] = v.uv0;
    _uv1[i] = v.uv1;
    _normals[i] = v.normal;
    _tangents[i] = v.tangent;
}

void VertexHelper::AddVert(const Vector3& position, const Color& color, const Vector2& uv0) {
    UIVertex v;
    v.position = position;
    v.color = color;
    v.uv0 = uv0;
    AddVert(v);
}

void VertexHelper::AddVert(const UIVertex& v) {
    _positions.push_back(v.position);
    _colors.push_back(v.color);
    _uv0.push_back(v.uv0);
    _uv1.push_back(v.uv1);
    _normals.push_back(v.normal);
    _tangents.push_back(v.tangent);
}

// The indices are not checked here; a bad one throws later, when GetUIVertexStream reads it.
void VertexHelper::AddTriangle(int a, int b, int c) {
    _indices.push_back(a);
    _indices.push_back(b);
    _indices.push_back(c);
}

void VertexHelper::AddUIVertexQuad(const UIVertex quad[4]) {
    // Taken before the vertices are added, so the indices are relative to this quad. With 8
    // vertices present, the triangles are 8, 9, 10 and 10, 11, 8, sharing the diagonal.
    int start = currentVertCount();
    for (int i = 0; i < 4; ++i) {
        AddVert(quad[i]);
    }
    AddTriangle(start, start + 1, start + 2);
    AddTriangle(start + 2, start + 3, start);
}

void VertexHelper::AddUIVertexTriangleStream(const std::vector<UIVertex>& stream) {
    int start = currentVertCount();
    for (const UIVertex& v : stream) {
        AddVert(v);
    }
    // One or two vertices left over at the end are added but belong to no triangle: 7 vertices
    // give two triangles.
    for (int i = 0; i + 2 < static_cast<int>(stream.size()); i += 3) {
        AddTriangle(start + i, start + i + 1, start + i + 2);
    }
}

void VertexHelper::GetUIVertexStream(std::vector<UIVertex>& stream) const {
    stream.clear();
    // One vertex per index, so shared corners are duplicated: a quad's 4 vertices become 6.
    stream.reserve(_indices.size());
    for (int index : _indices) {
        UIVertex v;
        PopulateUIVertex(v, index);
        stream.push_back(v);
    }
}

void VertexHelper::FillMesh(Mesh& mesh) const {
    mesh.Clear();
    mesh.SetVertices(_positions);
    mesh.SetColors(_colors);
    mesh.SetUV(0, _uv0);
    mesh.SetUV(1, _uv1);
    mesh.SetNormals(_normals);
    mesh.SetTangents(_tangents);
    mesh.SetTriangles(_indices, 0);
    mesh.RecalculateBounds();
}

}  // namespace engine
