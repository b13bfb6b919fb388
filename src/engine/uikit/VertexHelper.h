// The mesh of a graphic while it is being built: vertex streams and a triangle list. Graphics fill it,
// mesh effects change it, and the result goes into the graphic's mesh.
//
// Quads are added as four vertices in the order top-left, top-right, bottom-right, bottom-left, the
// order every graphic of the toolkit uses, so that effects can rely on a vertex's place in its quad.
#pragma once

#include <vector>

#include "engine/core/Math.h"

namespace engine {

class Mesh;

struct UIVertex {
    Vector3 position{0.0f};
    Color color = Color::White();
    Vector2 uv0{0.0f};
    Vector2 uv1{0.0f};
    Vector3 normal{0.0f, 0.0f, -1.0f};
    Vector4 tangent{1.0f, 0.0f, 0.0f, -1.0f};
};

class VertexHelper {
public:
    void Clear();
    int currentVertCount() const { return static_cast<int>(_positions.size()); }
    int currentIndexCount() const { return static_cast<int>(_indices.size()); }

    void PopulateUIVertex(UIVertex& vertex, int i) const;
    void SetUIVertex(const UIVertex& vertex, int i);

    void AddVert(const Vector3& position, const Color& color, const Vector2& uv0);
    void AddVert(const UIVertex& vertex);
    void AddTriangle(int a, int b, int c);
    // Four vertices (top-left, top-right, bottom-right, bottom-left) and their two triangles.
    void AddUIVertexQuad(const UIVertex quad[4]);
    // A triangle list: every three vertices make one triangle.
    void AddUIVertexTriangleStream(const std::vector<UIVertex>& stream);
    // The mesh as a triangle list (three vertices per triangle).
    void GetUIVertexStream(std::vector<UIVertex>& stream) const;
    const std::vector<int>& Indices() const { return _indices; }

    void FillMesh(Mesh& mesh) const;

private:
    std::vector<Vector3> _positions;
    std::vector<Color> _colors;
    std::vector<Vector2> _uv0;
    std::vector<Vector2> _uv1;
    std::vector<Vector3> _normals;
    std::vector<Vector4> _tangents;
    std::vector<int> _indices;
};

}  // namespace engine
