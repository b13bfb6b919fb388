// An animation clip: named curves that animate properties of objects below the animated root, with the
// clip's frame rate, length and wrap mode. Clips are data here; bundles carry them and the clip player
// samples them.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/animation/AnimationCurve.h"
#include "engine/core/Object.h"

namespace engine {

// One animated property: the object's path below the root ("" for the root itself, "Arm/Hand" for a
// descendant), the registered type name of the component that holds the property, and its name.
struct AnimationClipCurve {
    std::string path;
    std::string type;
    std::string propertyName;
    AnimationCurve curve;

    friend bool operator==(const AnimationClipCurve& a, const AnimationClipCurve& b) {
        return a.path == b.path && a.type == b.type && a.propertyName == b.propertyName && a.curve == b.curve;
    }
};

class AnimationClip final : public Object {
public:
    explicit AnimationClip(std::string name = {}) : Object(std::move(name)) {}

    float frameRate = 30.0f;
    WrapMode wrapMode = WrapMode::Default;
    bool legacy = true;

    // Seconds: the time of the latest key over all curves, unless set explicitly.
    float Length() const;
    void SetLength(float seconds) { _length = seconds; }

    // Adds the curve, or replaces the curve of the same path, type and property; an empty curve removes it.
    void SetCurve(std::string path, std::string type, std::string propertyName, AnimationCurve curve);
    const AnimationClipCurve* FindCurve(std::string_view path, std::string_view type,
                                        std::string_view propertyName) const;
    const std::vector<AnimationClipCurve>& Curves() const { return _curves; }
    void ClearCurves() { _curves.clear(); }

    std::shared_ptr<Object> CloneObject() const override;

private:
    std::vector<AnimationClipCurve> _curves;
    float _length = -1.0f;  // negative: derived from the keys
};

}  // namespace engine
