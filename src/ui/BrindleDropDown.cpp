// The client's drop-down list.
#include "ui/BrindleDropDown.h"

namespace Brindle::UI {

void BrindleDropDown::DestroyDropdownList(const std::shared_ptr<engine::SceneObject>& list) {
    engine::Dropdown::DestroyDropdownList(list);
    onDestroyList.Invoke(0);
}

}  // namespace Brindle::UI
