// Registration of the audio layer's object types.
#include "engine/audio/AudioTypes.h"

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/TypeRegistry.h"

namespace engine {

// AudioClip gets no declared members, AudioSource gets clip and volume through member pointers.
// The name, pointer and help text given here also serve the script classes, which take these
// fields as properties.
void RegisterAudioTypes() {
    TypeBuilder<AudioClip, Object>("AudioClip");
    TypeBuilder<AudioSource, Behaviour>("AudioSource")
        .Field("clip", &AudioSource::clip, "The clip `Play` starts.")
        .Field("volume", &AudioSource::volume,
               "0 to 1: the volume of what `Play` starts and the factor of a one-shot's own volume.");
}

}  // namespace engine
