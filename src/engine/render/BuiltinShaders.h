// The built-in shaders, found by name after the registered shader assets, so that scenes look right
// before a game's own shaders are loaded:
//   "Kestrel/Unlit/Color"     _Color
//   "Kestrel/Unlit/Texture"   _MainTex tinted by _Color
//   "UI/Default"              the canvases' shader: vertex colours times _MainTex times _Color, blended
//   "Kestrel/Standard"        _MainTex times _Color lit by one directional light (_LightDirection,
//                             _LightColor) and _AmbientColor, with a shadow pass ("ShadowCaster") and,
//                             under the keyword SHADOWS_ON, the shadow map _ShadowMap read by comparison
//                             through _WorldToShadow and _ShadowParams (strength, bias, texel size)
//   "Kestrel/Internal/Blit", "Kestrel/Internal/ShadowCaster", "Kestrel/Internal/Error"
//                             a plain copy, the depth of any mesh, and the magenta of a draw whose shader
//                             failed to build
//
// Also here: the preludes every program is compiled after (its vertex inputs and built-in uniforms).
#pragma once

#include <memory>
#include <string_view>
#include <vector>

namespace engine {

class Shader;

namespace BuiltinShaders {

inline constexpr const char* kUnlitColor = "Kestrel/Unlit/Color";
inline constexpr const char* kUnlitTexture = "Kestrel/Unlit/Texture";
inline constexpr const char* kUI = "UI/Default";
inline constexpr const char* kStandard = "Kestrel/Standard";
inline constexpr const char* kBlit = "Kestrel/Internal/Blit";
inline constexpr const char* kShadowCaster = "Kestrel/Internal/ShadowCaster";
inline constexpr const char* kError = "Kestrel/Internal/Error";

// A built-in shader by name, or null. The same object for the process.
std::shared_ptr<Shader> Find(std::string_view name);
std::vector<std::shared_ptr<Shader>> All();

// What each stage sees before a program's first line. Vertex inputs: in_Position (location 0),
// in_Normal (1), in_Tangent (2), in_Color (3), in_UV0 (4), in_UV1 (5), and in instanced variants
// (INSTANCING_ON) in_InstanceMatrix (6 to 9). OBJECT_TO_WORLD is the draw's or the instance's matrix;
// the uniforms _MatrixV, _MatrixP, _MatrixVP, _WorldSpaceCameraPos and _Time (t/20, t, 2t, 3t) are
// set by the device. The fragment stage writes out_Color.
std::string_view VertexPrelude();
std::string_view FragmentPrelude();

}  // namespace BuiltinShaders

}  // namespace engine
