// The invisible hit area.
#include "ui/BrindleEmptyImage.h"

#include "platform/ui/VertexHelper.h"

namespace Brindle::UI {

void BrindleEmptyImage::OnPopulateMesh(engine::VertexHelper& vh) {
    vh.Clear();
}

}  // namespace Brindle::UI
