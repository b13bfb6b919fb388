// Simple shapes.
#include "engine/render/PrimitiveMeshes.h"

#include <algorithm>
#include <cmath>

#include "engine/render/Mesh.h"

namespace engine::PrimitiveMeshes {
namespace {

// Collects parallel vertex arrays, one entry in each per vertex, with indices into them. Build
// moves the arrays out, so a builder serves for one mesh.
struct Builder {
    std::vector<Vector3> positions;
    std::vector<Vector3> normals;
    std::vector<Vector4> tangents;
    std::vector<Vector2> uvs;
    std::vector<int> indices;

    // A grid of cells × cells quads centred on `centre` with outward normal `n`, `half` wide each way.
    void Face(const Vector3& centre, const Vector3& n, const Vector3& up, float half, int cells) {
        // Seen from outside (looking along −n) with `up` up, right is up × forward in the left-handed world.
        const Vector3 right = glm::cross(up, -n);
        // Indices count from the vertices already present, so several faces can share one builder:
        // the second face of a cube starts at 4.
        const int base = static_cast<int>(positions.size());
        // Runs to cells inclusive, as a row of quads needs one more point than quads: 2 cells give
        // 3 × 3 = 9 vertices. cells must be at least 1 because u and v divide by it.
        for (int y = 0; y <= cells; ++y) {
            for (int x = 0; x <= cells; ++x) {
                const float u = static_cast<float>(x) / cells, v = static_cast<float>(y) / cells;
                // Maps 0..1 to -half..half, so u = 0.5 lies on the centre.
                positions.push_back(centre + right * ((u * 2.0f - 1.0f) * half) +
                                    up * ((v * 2.0f - 1.0f) * half));
                normals.push_back(n);
                tangents.emplace_back(right, 1.0f);
                uvs.emplace_back(u, v);
            }
        }
        const int row = cells + 1;
        for (int y = 0; y < cells; ++y) {
            for (int x = 0; x < cells; ++x) {
                // With cells = 2 and base 0, the quad at x = 0, y = 1 has bl = 3, br = 4, tl = 6
                // and tr = 7.
                const int bl = base + y * row + x, br = bl + 1, tl = bl + row, tr = tl + 1;
                // bottom-left, top-left, top-right runs clockwise for the viewer.
                indices.insert(indices.end(), {bl, tl, tr, bl, tr, br});
            }
        }
    }

    std::shared_ptr<Mesh> Build(const char* name) {
        auto mesh = std::make_shared<Mesh>(name);
        mesh->SetVertices(std::move(positions));
        mesh->SetNormals(std::move(normals));
        mesh->SetTangents(std::move(tangents));
        mesh->SetUV(0, std::move(uvs));
        mesh->SetTriangles(std::move(indices));
        return mesh;
    }
};

}  // namespace

std::shared_ptr<Mesh> Cube(float size) {
    Builder b;
    const float h = size * 0.5f;
    // The faces share no vertices, 24 in all, so each corner keeps the flat normal of its own
    // face. The up vector must be perpendicular to the normal, so the top and bottom faces take
    // one along z.
    b.Face({0, 0, -h}, {0, 0, -1}, {0, 1, 0}, h, 1);
    b.Face({0, 0, h}, {0, 0, 1}, {0, 1, 0}, h, 1);
    b.Face({-h, 0, 0}, {-1, 0, 0}, {0, 1, 0}, h, 1);
    b.Face({h, 0, 0}, {1, 0, 0}, {0, 1, 0}, h, 1);
    b.Face({0, h, 0}, {0, 1, 0}, {0, 0, 1}, h, 1);
    b.Face({0, -h, 0}, {0, -1, 0}, {0, 0, -1}, h, 1);
    return b.Build("Cube");
}

std::shared_ptr<Mesh> Plane(float size, int cells) {
    Builder b;
    // The clamp keeps Face from dividing by zero cells and bounds the grid at 257 × 257 vertices.
    b.Face({0, 0, 0}, {0, 1, 0}, {0, 0, 1}, size * 0.5f, std::clamp(cells, 1, 256));
    return b.Build("Plane");
}

std::shared_ptr<Mesh> Quad() {
    Builder b;
    b.Face({0, 0, 0}, {0, 0, -1}, {0, 1, 0}, 0.5f, 1);
    return b.Build("Quad");
}

std::shared_ptr<Mesh> Sphere(float radius, int segments, int rings) {
    // Fewer than 3 segments or 2 rings would enclose no volume.
    segments = std::clamp(segments, 3, 512);
    rings = std::clamp(rings, 2, 512);
    Builder b;
    const float pi = 3.14159265358979f;
    for (int r = 0; r <= rings; ++r) {
        const float theta = pi * r / rings;  // from the top
        // The last column repeats the positions of the first with u = 1, so the texture does not
        // run backwards across the seam; 24 segments make 25 vertices per ring.
        for (int s = 0; s <= segments; ++s) {
            const float phi = 2.0f * pi * s / segments;
            const Vector3 n(std::sin(theta) * std::cos(phi), std::cos(theta),
                            std::sin(theta) * std::sin(phi));
            b.positions.push_back(n * radius);
            b.normals.push_back(n);
            // Points the way u grows. It does not depend on theta, so it keeps unit length even at
            // the poles, where the ring shrinks to a point.
            b.tangents.emplace_back(-std::sin(phi), 0.0f, std::cos(phi), 1.0f);
            b.uvs.emplace_back(static_cast<float>(s) / segments, 1.0f - static_cast<float>(r) / rings);
        }
    }
    const int row = segments + 1;
    auto tri = [&](int a, int c, int d) {
        // Keep the winding clockwise from outside: the face normal must point away from the centre.
        const Vector3 fn = glm::cross(b.positions[c] - b.positions[a], b.positions[d] - b.positions[a]);
        // The sum of the corners, not their average, is enough, since only the sign of the dot
        // product counts. It points outward because the sphere is centred on the origin.
        const Vector3 mid = b.positions[a] + b.positions[c] + b.positions[d];
        // In the top row a and c both lie on the pole, so the first triangle of each quad has no
        // area and no usable normal.
        if (glm::dot(fn, fn) < 1e-20f) {
            return;  // degenerate at a pole
        }
        if (glm::dot(fn, mid) >= 0.0f) {
            b.indices.insert(b.indices.end(), {a, c, d});
        } else {
            b.indices.insert(b.indices.end(), {a, d, c});
        }
    };
    for (int r = 0; r < rings; ++r) {
        for (int s = 0; s < segments; ++s) {
            // a and c lie on ring r, d and e below them on the next. With 24 segments, r = 1 and s
            // = 2 give a = 27, c = 28, d = 52 and e = 53.
            const int a = r * row + s, c = a + 1, d = a + row, e = d + 1;
            tri(a, c, e);
            tri(a, e, d);
        }
    }
    return b.Build("Sphere");
}

}  // namespace engine::PrimitiveMeshes
