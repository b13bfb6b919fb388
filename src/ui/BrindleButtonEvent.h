// The event of the client's buttons: its listeners receive the button.
#pragma once

#include <memory>

#include "engine/uikit/UIEvent.h"

namespace Brindle::UI {

class BrindleButton;

class BrindleButtonEvent : public engine::UIEvent<const std::shared_ptr<BrindleButton>&> {};

}  // namespace Brindle::UI
