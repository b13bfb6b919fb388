// The click sound of the client's buttons. A button asks for its sound here; the script host, which
// stands above the widgets, installs the player while it lives (it hands the id on to the scripts'
// "SoundPlay"). Without a player nothing is played. Main thread only.
#pragma once

#include <functional>

namespace Brindle::UI::ButtonSound {

// Plays the sound `id` through the installed player, if there is one.
void Play(int id);

// Installs the player (an empty function removes it). The reset of process state removes it too.
void SetPlayer(std::function<void(int)> player);

}  // namespace Brindle::UI::ButtonSound
