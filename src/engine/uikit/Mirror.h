// The mirroring mesh effect: the graphic draws its picture into one half (or one quarter) of its
// rectangle and a mirrored copy into the rest, so a symmetric frame needs only half its artwork.
//
// Horizontal: the picture in the left half, mirrored into the right half. Vertical: the picture in the
// lower half, mirrored into the upper half. Quarter: the picture in the lower-left quarter, mirrored into
// the other three. `isReversed` puts the picture on the other side (right, upper, upper-right).
#pragma once

#include "engine/uikit/MeshEffect.h"

namespace engine {

class Mirror final : public MeshEffect {
public:
    enum class MirrorType { Horizontal, Vertical, Quarter };

    MirrorType GetMirrorType() const { return _mirrorType; }
    void SetMirrorType(MirrorType type);
    bool IsReversed() const { return _isReversed; }
    void SetIsReversed(bool reversed);

    // Sizes an image's rectangle to its sprite doubled along the mirrored axes.
    void SetNativeSize();

    void ModifyMesh(VertexHelper& vh) override;

private:
    MirrorType _mirrorType = MirrorType::Horizontal;
    bool _isReversed = false;
};

}  // namespace engine
