// The client's drop-down list: the toolkit's drop-down that also tells its listeners when the open list
// has been destroyed.
#pragma once

#include "engine/uikit/Dropdown.h"
#include "engine/uikit/UIEvent.h"

namespace Brindle::UI {

class BrindleDropDown : public engine::Dropdown {
public:
    // Raised with 0 after the open list was destroyed.
    engine::UIEvent<int> onDestroyList;

protected:
    void DestroyDropdownList(const std::shared_ptr<engine::SceneObject>& list) override;
};

}  // namespace Brindle::UI
