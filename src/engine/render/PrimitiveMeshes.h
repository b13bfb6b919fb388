// Meshes of simple shapes with normals, tangents and texture coordinates, for scenes built in code
// (the showcase scene, tests, benchmarks). Their triangles run clockwise seen from outside, as the
// renderer's front faces do.
#pragma once

#include <memory>

namespace engine {

class Mesh;

namespace PrimitiveMeshes {

// A cube of edge `size` around the origin, one quad per face.
std::shared_ptr<Mesh> Cube(float size = 1.0f);
// A square of edge `size` in the x-z plane facing up (+y), split into `cells` × `cells` quads.
std::shared_ptr<Mesh> Plane(float size = 10.0f, int cells = 1);
// A sphere of `radius` from `rings` rings of `segments` quads.
std::shared_ptr<Mesh> Sphere(float radius = 0.5f, int segments = 24, int rings = 16);
// A square of edge 1 in the x-y plane facing −z (towards a camera looking along +z).
std::shared_ptr<Mesh> Quad();

}  // namespace PrimitiveMeshes

}  // namespace engine
