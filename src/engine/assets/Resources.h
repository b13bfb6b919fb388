// The built-in resources: the resource tree of the application package, a directory of source files
// (docs/formats/asset-sources.md) read through the source importer. Resources are named by their path
// from the root without extension ("CSWindow/Prefabs/HotFixView"), compared without regard to case;
// one can be loaded, or all under a path, also asynchronously. Loaded resources are kept, so a second
// load gives the same object. The tree's scenes (".kestrel" files) are registered with the scene manager
// when the root is set.
//
// The root is set by the client's command line or by a test; without one nothing is found.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/AssetRequests.h"
#include "engine/core/Object.h"
#include "engine/core/TypeRegistry.h"

namespace engine {

class Resources {
public:
    // Sets (and indexes) the resource tree; "" clears it. Objects loaded from an earlier tree are dropped
    // from the cache (holders keep them).
    static void SetRoot(std::string directory);
    static const std::string& Root();

    // The resource at `path` (of that type), or null.
    static std::shared_ptr<Object> Load(std::string_view path, const TypeInfo* type = nullptr);
    template <class T>
    static std::shared_ptr<T> Load(std::string_view path) {
        return std::dynamic_pointer_cast<T>(Load(path, TypeRegistry::Find(typeid(T))));
    }
    // Every resource at `path` or below it (of that type), in path order; "" is the whole tree.
    static std::vector<std::shared_ptr<Object>> LoadAll(std::string_view path,
                                                        const TypeInfo* type = nullptr);
    template <class T>
    static std::vector<std::shared_ptr<T>> LoadAll(std::string_view path) {
        std::vector<std::shared_ptr<T>> out;
        for (auto& o : LoadAll(path, TypeRegistry::Find(typeid(T)))) {
            if (auto t = std::dynamic_pointer_cast<T>(o)) {
                out.push_back(std::move(t));
            }
        }
        return out;
    }
    static std::shared_ptr<ResourceRequest> LoadAsync(std::string_view path, const TypeInfo* type = nullptr);

    // The resource in the file at `relativePath` (with its extension); what references in resource files
    // resolve to.
    static std::shared_ptr<Object> LoadFile(const std::string& relativePath);
};

}  // namespace engine
