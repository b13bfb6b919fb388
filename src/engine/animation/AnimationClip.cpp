// Animation clips.
#include "engine/animation/AnimationClip.h"

#include <algorithm>

namespace engine {

// Keeps a clip's curves in a flat list, identified by path, type and property and searched
// linearly. SetCurve holds one entry per such triple, so FindCurve can stop at the first match.
// The length is an explicit value or, while _length is negative, is worked out from the keys on
// each call.
float AnimationClip::Length() const {
    if (_length >= 0.0f) {
        return _length;
    }
    float end = 0.0f;
    for (const auto& c : _curves) {
        if (!c.curve.Keys().empty()) {
            // Keys are sorted by time, so the last one is the latest. Starting from 0, a clip
            // without keys has length 0.
            end = std::max(end, c.curve.Keys().back().time);
        }
    }
    return end;
}

void AnimationClip::SetCurve(std::string path, std::string type, std::string propertyName,
                             AnimationCurve curve) {
    auto it = std::find_if(_curves.begin(), _curves.end(), [&](const AnimationClipCurve& c) {
        return c.path == path && c.type == type && c.propertyName == propertyName;
    });
    if (curve.Keys().empty()) {
        if (it != _curves.end()) {
            _curves.erase(it);
        }
        return;
    }
    if (it != _curves.end()) {
        it->curve = std::move(curve);
        return;
    }
    _curves.push_back({std::move(path), std::move(type), std::move(propertyName), std::move(curve)});
}

const AnimationClipCurve* AnimationClip::FindCurve(std::string_view path, std::string_view type,
                                                   std::string_view propertyName) const {
    for (const auto& c : _curves) {
        if (c.path == path && c.type == type && c.propertyName == propertyName) {
            // Points into the vector, so adding, removing or clearing curves can invalidate it.
            return &c;
        }
    }
    return nullptr;
}

std::shared_ptr<Object> AnimationClip::CloneObject() const {
    auto c = std::make_shared<AnimationClip>(Name());
    c->frameRate = frameRate;
    c->wrapMode = wrapMode;
    c->legacy = legacy;
    c->_curves = _curves;
    // Copies the raw field, so a derived length stays derived in the clone.
    c->_length = _length;
    return c;
}

}  // namespace engine
