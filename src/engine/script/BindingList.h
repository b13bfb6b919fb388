// Every registration that scripts see, in one call.
//
// Each layer of the engine and each subsystem of the system that has script-visible members keeps them in
// its folder's Bindings.cpp, which defines one function named after the folder's path below src/ with "/"
// turned into "_":
//
//   src/engine/core/Bindings.cpp     void engine::script::bindings::engine_core(engine::script::LuaEnv&)
//   src/launch/paths/Bindings.cpp    void engine::script::bindings::launch_paths(engine::script::LuaEnv&)
//
// The build finds those files and generates InstallAllBindings, which calls every such function in the
// order of the layers (src/layers.txt), so a base class is registered before the classes derived from it. The
// generated file references each function, so none is dropped by the linker. Programs that want the full
// bridge link the target `kestrel_bindings`.
#pragma once

namespace engine::script {

class LuaEnv;

// Registers every class, static class, enumeration and built-in module of every layer and subsystem.
void InstallAllBindings(LuaEnv& env);

// The engine layers' registrations, for programs and tests that install part of the bridge: a layer's
// registrations after those of the layers below it, linked from the layer's `engine_<layer>_bindings`.
namespace bindings {
void engine_core(LuaEnv& env);
void engine_script(LuaEnv& env);
void engine_script_modules(LuaEnv& env);
void engine_render(LuaEnv& env);
void engine_web(LuaEnv& env);
void engine_audio(LuaEnv& env);
void engine_animation(LuaEnv& env);
void engine_assets(LuaEnv& env);
void engine_uikit(LuaEnv& env);
void engine_tween(LuaEnv& env);
}  // namespace bindings

}  // namespace engine::script
