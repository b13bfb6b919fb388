// The two launcher pictures of the package: the background ("Loading1.png") and the logo
// ("HotFixLogo.png"). The launch sequence fetches them into these slots (it names them
// `LaunchMono::DynamicTexture` and `LaunchMono::DynamicLogo`); the launcher window draws them and
// destroys them when it is torn down. They live here, below both, so that the window can reach them.
#pragma once

#include <memory>

namespace engine {
class Texture2D;
}

namespace LaunchPictures {

// The background picture, or null.
std::shared_ptr<engine::Texture2D>& Background();
// The logo picture, or null.
std::shared_ptr<engine::Texture2D>& Logo();

}  // namespace LaunchPictures
