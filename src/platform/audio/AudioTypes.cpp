// Registration of the audio layer's object types.
#include "platform/audio/AudioClip.h"
#include "platform/core/TypeRegistry.h"

namespace engine {

void RegisterAudioTypes() {
    TypeBuilder<AudioClip, Object>("AudioClip");
}

}  // namespace engine
