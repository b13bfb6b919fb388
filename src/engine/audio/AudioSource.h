// An audio source: a component that plays clips through the engine's mixer, either its own clip (Play)
// or any clip once over what it is already playing (PlayOneShot). Destroying or disabling the source
// stops its sounds.
#pragma once

#include <memory>

#include "engine/core/Behaviour.h"

namespace engine {

class AudioClip;

class AudioSource final : public Behaviour {
public:
    ~AudioSource() override;

    // The clip Play starts.
    std::shared_ptr<AudioClip> clip;
    // 0 to 1; the volume of what Play starts and the factor of a one-shot's own volume.
    float volume = 1.0f;

    // Plays `clip` from its start, stopping what this source played before.
    void Play();
    // Plays `shot` once at `volumeScale` times the source's volume, over what is playing.
    void PlayOneShot(const AudioClip& shot, float volumeScale = 1.0f);
    void Stop();
    bool IsPlaying() const;

    void Update() override;
    void OnDisable() override;
};

}  // namespace engine
