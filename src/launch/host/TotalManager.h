// The script host: the single host component on the surviving scene object "TotalManager" and its sound
// slot, through which the client's buttons ask the scripts to play a click sound (the slot holds the
// scripts' global function "SoundPlay").
//
// Ownership: the scene object owns the component; `GetInstance()` creates both on first use and keeps a
// reference for the process (the reset of process state drops it). Main thread only.
#pragma once

#include <functional>
#include <memory>

#include "engine/core/Behaviour.h"
#include "engine/core/Statics.h"

class TotalManager final : public engine::Behaviour {
public:
    // The host, created on first use: the scene object "TotalManager", marked to survive scene changes,
    // with this component on it.
    static std::shared_ptr<TotalManager> GetInstance();

    // Throws std::logic_error("单件实例错误") while another host lives.
    TotalManager();
    ~TotalManager() override;

    // Calls the scripts' "SoundPlay" with the sound id when the host exists and the function was found;
    // otherwise nothing happens.
    static void PlaySound(int id);

    // The scripts' global function "SoundPlay" (empty until the script host finds it; tests fill it).
    std::function<void(int)> _soundPlay;

    void Awake() override;
    void OnDestroy() override;

private:
    static std::shared_ptr<TotalManager> _instance;
    static engine::StaticReset _reset;
};
