// A component that carries a list of asset references for the scripts: authored on a scene or template
// object, read or replaced by scripts.
#pragma once

#include <memory>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/Object.h"

class AssetsList final : public engine::Behaviour {
public:
    // The references (authored; empty at creation).
    std::vector<std::shared_ptr<engine::Object>> Assets;
};
