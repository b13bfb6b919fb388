// Registration of the audio layer's object types.
#include "engine/audio/AudioTypes.h"
#include "engine/audio/AudioClip.h"

#include "engine/core/TypeRegistry.h"

namespace engine {

void RegisterAudioTypes() {
    TypeBuilder<AudioClip, Object>("AudioClip");
}

}  // namespace engine
