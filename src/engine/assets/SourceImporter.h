// Reads the source files of game content (docs/formats/asset-sources.md) into asset records: pictures,
// WAV sounds, JSON descriptions of sprites, shaders, materials, meshes, animation clips, prefabs and
// scenes, and any other file as a text asset. The bundle tool imports through it before writing bundles;
// the built-in resource tree imports through it at run time.
//
// References in source files name other source files by their path from the root of the source tree
// ("Materials/Red.mat"); the caller decides what reference the record stores for each.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/assets/AssetData.h"

namespace engine {

class SourceImportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ImportContext {
    // The reference to store for a source path that the file refers to (root-relative, "/" separators,
    // already checked by CheckSourcePath). Throws SourceImportError to refuse it.
    std::function<AssetRef(const std::string& sourcePath)> mapReference;
    // The source path of the shader asset with this shader name, or "" (the material then finds its
    // shader by name when it loads). May be empty.
    std::function<std::string(const std::string& shaderName)> findShader;
};

// The kind of asset a source file becomes, by its extension.
AssetKind SourceKindOf(std::string_view sourcePath);

// The record of one source file. Throws SourceImportError ("<path>: <reason>") when the file is not a
// valid source of its kind.
AssetData ImportSource(const std::string& sourcePath, std::string_view bytes, const ImportContext& context);

// Throws SourceImportError unless `path` is a relative path inside the tree: "/" separators, no empty,
// "." or ".." parts, no backslash or drive letter.
void CheckSourcePath(const std::string& path);

// The PCM or float samples of a WAV file, as an audio record; throws SourceImportError otherwise.
AudioData ReadWav(std::string_view bytes, const std::string& what);

}  // namespace engine
