// The component that game scenes carry to tell the scripts that the scene has started: before its first
// frame it calls "SceneStart" of the script host's environment (creating the host when there is none)
// and removes itself from its scene object.
#pragma once

#include "engine/core/Behaviour.h"

class SceneBehaviour final : public engine::Behaviour {
public:
    void Start() override;
};
