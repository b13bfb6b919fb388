// Registration of the audio layer's object types.
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/TypeRegistry.h"

namespace engine {

void RegisterAudioTypes() {
    TypeBuilder<AudioClip, Object>("AudioClip");
    TypeBuilder<AudioSource, Behaviour>("AudioSource")
        .Field("clip", &AudioSource::clip)
        .Field("volume", &AudioSource::volume);
}

}  // namespace engine
