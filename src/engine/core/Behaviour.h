// A behaviour: a component that can be switched on and off and receives the frame callbacks.
//
// Every callback is virtual and empty by default. The player calls them in the documented frame order
// (docs/frame-order.md); an exception thrown by one is logged and does not stop the others. Routines
// and delayed calls are bound to their behaviour: disabling or destroying it stops its routines;
// destroying it cancels its delayed calls.
#pragma once

#include <functional>
#include <string>

#include "engine/core/BehaviourCallbacks.h"
#include "engine/core/Component.h"
#include "engine/core/Routine.h"

namespace engine {

class Collider;
class FrameCallRunner;
class RenderTexture;

class Behaviour : public Component {
public:
    Behaviour();
    ~Behaviour() override;

    bool Enabled() const { return _enabled; }
    void SetEnabled(bool enabled);
    // Enabled and on an object that is active in the hierarchy.
    bool IsActiveAndEnabled() const;
    bool IsComponentEnabled() const override { return _enabled; }
    bool HasStarted() const { return _started; }

    // Routines.
    RoutineHandle StartCoroutine(Routine routine);
    void StopCoroutine(const RoutineHandle& handle);
    void StopAllCoroutines();

    // Delayed calls, in scaled time. `name` identifies the call for CancelInvoke and IsInvoking.
    void Invoke(std::string name, double delaySeconds, std::function<void()> call);
    // Calls after `delaySeconds`, then every `repeatSeconds` (every frame when not positive).
    void InvokeRepeating(std::string name, double delaySeconds, double repeatSeconds,
                         std::function<void()> call);
    void CancelInvoke();
    void CancelInvoke(const std::string& name);
    bool IsInvoking() const;
    bool IsInvoking(const std::string& name) const;

    // The callbacks.
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void FixedUpdate() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnApplicationPause(bool /*paused*/) {}
    virtual void OnApplicationQuit() {}
    virtual void OnGUI() {}
    virtual void OnPreCull() {}
    virtual void OnPreRender() {}
    virtual void OnPostRender() {}
    // The camera image chain: read `source`, write `destination` (null means the screen).
    virtual void OnRenderImage(RenderTexture* source, RenderTexture* destination);
    // Called once per camera that sees a renderer of this behaviour's object, during that camera's culling.
    virtual void OnWillRenderObject() {}
    virtual void OnTriggerEnter(Collider* /*other*/) {}
    virtual void OnTriggerExit(Collider* /*other*/) {}
    // True when this behaviour overrides OnRenderImage (the render layer builds the image chain from these).
    virtual bool HasRenderImage() const { return false; }

    // Engine-internal.
    void OnComponentAwake() override;
    void OnComponentEnable() override;
    void OnComponentDisable() override;
    void OnComponentDestroyed() override;
    void Internal_Start();

protected:
    // Leaves this behaviour's frame callbacks to `runner`, which calls whole runs of such behaviours at
    // once (see FrameCallRunner); null gives them back to the player. The runner must outlive the
    // behaviour or be taken back before it goes.
    void SetFrameCallRunner(FrameCallRunner* runner) { _frameCallRunner = runner; }
    // This behaviour's position in the player's list for `pass` (kCallbackUpdate, ...), -1 when it is in
    // none; positions change only when the player renumbers its lists (FrameCallRunner's `layout`).
    int PassSlot(std::uint8_t pass) const;

private:
    friend class Player;
    friend void detail::SetBehaviourCallbacks(Component* behaviour, uint8_t mask);

    bool _enabled = true;
    bool _started = false;
    uint8_t _callbacks = kCallbackAll;
    // Positions in the player's lists: all behaviours, then one list per frame pass.
    int _playerSlot = -1;
    int _passSlots[4] = {-1, -1, -1, -1};
    FrameCallRunner* _frameCallRunner = nullptr;
};

}  // namespace engine
