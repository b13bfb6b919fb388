// The audio source over the mixer.
#include "engine/audio/AudioSource.h"

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioMixer.h"
#include "engine/core/Time.h"

namespace engine {

AudioSource::~AudioSource() {
    AudioMixer::Stop(this);
}

void AudioSource::Play() {
    AudioMixer::Stop(this);
    if (clip && IsActiveAndEnabled()) {
        AudioMixer::Play(this, *clip, volume);
    }
}

void AudioSource::PlayOneShot(const AudioClip& shot, float volumeScale) {
    if (IsActiveAndEnabled()) {
        AudioMixer::Play(this, shot, volume * volumeScale);
    }
}

void AudioSource::Stop() {
    AudioMixer::Stop(this);
}

bool AudioSource::IsPlaying() const {
    return AudioMixer::IsPlaying(this);
}

void AudioSource::Update() {
    // Without a sound device the sounds take as long as they would on one.
    if (!AudioMixer::HasOutput()) {
        AudioMixer::Advance(this, Time::UnscaledDeltaTime());
    }
}

void AudioSource::OnDisable() {
    AudioMixer::Stop(this);
}

}  // namespace engine
