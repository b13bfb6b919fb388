// The invisible hit area.
#include "ui/BrindleEmptyImage.h"

#include "engine/uikit/VertexHelper.h"

namespace Brindle::UI {

void BrindleEmptyImage::OnPopulateMesh(engine::VertexHelper& vh) {
    vh.Clear();
}

}  // namespace Brindle::UI
