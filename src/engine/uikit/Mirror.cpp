// The mirroring mesh effect.
#include "engine/uikit/Mirror.h"

#include <vector>

#include "engine/uikit/Graphic.h"
#include "engine/uikit/Image.h"
#include "engine/uikit/RectTransform.h"
#include "engine/uikit/VertexHelper.h"

namespace engine {

// Folds a graphic's finished mesh into half or a quarter of its rectangle and adds flipped copies
// for the rest. The setters store a changed value and mark the graphic for rebuilding. ModifyMesh
// then takes the mesh as a flat list of triangles, squeezes it first, copies it for the mirrored
// axes and writes everything back.
void Mirror::SetMirrorType(MirrorType type) {
    if (type != _mirrorType) {
        _mirrorType = type;
        RebuildGraphic();
    }
}

void Mirror::SetIsReversed(bool reversed) {
    if (reversed != _isReversed) {
        _isReversed = reversed;
        RebuildGraphic();
    }
}

void Mirror::SetNativeSize() {
    auto* image = dynamic_cast<Image*>(GetGraphic());
    RectTransform* rt = image ? image->GetRectTransform() : nullptr;
    if (rt == nullptr || !image->GetSprite()) {
        return;
    }
    // A 64x32 sprite at 100 pixels per unit becomes 128x64 for Quarter, which passes both tests
    // below.
    Vector2 size = image->GetSprite()->TextureRect().Size() * (100.0f / image->GetSprite()->PixelsPerUnit());
    if (_mirrorType != MirrorType::Vertical) {
        size.x *= 2.0f;
    }
    if (_mirrorType != MirrorType::Horizontal) {
        size.y *= 2.0f;
    }
    rt->SetSize(size);
}

void Mirror::ModifyMesh(VertexHelper& vh) {
    if (!IsActiveAndEnabled() || vh.currentVertCount() == 0) {
        return;
    }
    Graphic* graphic = GetGraphic();
    RectTransform* rt = graphic ? graphic->GetRectTransform() : nullptr;
    if (rt == nullptr) {
        return;
    }
    Rect r = rt->GetRect();
    bool mirrorX = _mirrorType != MirrorType::Vertical;
    bool mirrorY = _mirrorType != MirrorType::Horizontal;

    std::vector<UIVertex> stream;
    vh.GetUIVertexStream(stream);
    // Squeeze the picture into its part of the rectangle.
    for (UIVertex& v : stream) {
        if (mirrorX) {
            // In a rectangle from 0 to 200, x = 150 moves to 75, or to 175 when reversed; its
            // mirror image then lands at 125 or 25.
            float t = (v.position.x - r.xMin()) * 0.5f;
            v.position.x = _isReversed ? r.xMax() - r.width * 0.5f + t : r.xMin() + t;
        }
        if (mirrorY) {
            float t = (v.position.y - r.yMin()) * 0.5f;
            v.position.y = _isReversed ? r.yMax() - r.height * 0.5f + t : r.yMin() + t;
        }
    }
    Vector2 centre = r.Center();
    auto mirrored = [&](bool flipX, bool flipY) {
        std::vector<UIVertex> copy = stream;
        for (UIVertex& v : copy) {
            if (flipX) {
                v.position.x = 2.0f * centre.x - v.position.x;
            }
            if (flipY) {
                v.position.y = 2.0f * centre.y - v.position.y;
            }
        }
        // A mirror image turns the triangles over; keep them facing the same way.
        if (flipX != flipY) {
            // Swapping two corners reverses a triangle's winding. Flipping both axes amounts to a
            // half turn, which keeps the winding, so that copy is left alone.
            for (std::size_t i = 0; i + 2 < copy.size(); i += 3) {
                std::swap(copy[i + 1], copy[i + 2]);
            }
        }
        return copy;
    };
    std::vector<UIVertex> out = stream;
    auto append = [&](const std::vector<UIVertex>& part) { out.insert(out.end(), part.begin(), part.end()); };
    if (mirrorX) {
        append(mirrored(true, false));
    }
    if (mirrorY) {
        append(mirrored(false, true));
    }
    // Only Quarter needs the diagonal copy, giving four parts in all; the other types end with
    // two.
    if (mirrorX && mirrorY) {
        append(mirrored(true, true));
    }
    vh.Clear();
    vh.AddUIVertexTriangleStream(out);
}

}  // namespace engine
