// Registers the audio layer's object types with the type registry (idempotent).
#pragma once

namespace engine {

void RegisterAudioTypes();

}  // namespace engine
