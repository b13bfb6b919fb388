// A ray caster: finds what lies under a screen point for the event system. Enabled ray casters are
// listed; the event system asks each of them and sorts their results nearest first.
#pragma once

#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/uikit/EventRecord.h"

namespace engine {

class Camera;

class HitTester : public Behaviour {
public:
    ~HitTester() override;

    virtual void Raycast(const PointerEventRecord& eventData, std::vector<HitResult>& results) = 0;
    // The camera screen points go through (null for a screen-space overlay).
    virtual Camera* EventCamera() const = 0;
    // Results of casters with a higher priority come first (screen-space overlays by sorting order).
    virtual int SortOrderPriority() const;
    virtual int RenderOrderPriority() const;

    // Enabled ray casters, in the order they were enabled.
    static const std::vector<HitTester*>& All();
    // True while `hitTester` is listed (results may outlive the caster that made them).
    static bool IsLive(const HitTester* hitTester);

    void OnComponentEnable() override;
    void OnComponentDisable() override;

private:
    bool _listed = false;
};

// The ray caster of a canvas: hits the graphics of its canvas whose rectangle contains the point and
// that accept ray casts, nearest (drawn last) first.
class GraphicHitTester final : public HitTester {
public:
    // Skip graphics that face away from the camera.
    bool ignoreReversedGraphics = true;

    void Raycast(const PointerEventRecord& eventData, std::vector<HitResult>& results) override;
    Camera* EventCamera() const override;
    int SortOrderPriority() const override;
    int RenderOrderPriority() const override;
};

}  // namespace engine
