// The ticker of lines.
#include "ui/TextAnimation.h"

#include <algorithm>

#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/tween/Tweens.h"

// Moves the child lines up in turn, driven by tween completions instead of a per-frame update.
// Awake collects the direct children and takes both heights from the first one, so all lines share
// the same start and end. OnEnable resets everything through Stop and then calls Play, and the
// completion of each rise calls Play again for the next line. Running tweens are kept in tweenList
// so that Stop can kill them.
void TextAnimation::Awake() {
    engine::Transform* t = GetTransform();
    if (t == nullptr || t->ChildCount() == 0) {
        return;
    }
    childs.clear();
    for (int i = 0; i < t->ChildCount(); ++i) {
        childs.push_back(t->GetChild(i)->SharedAs<engine::Transform>());
    }
    startYPos = childs[0]->LocalPosition().y;
    endYPos = startYPos + doLocalMoveY;
}

void TextAnimation::OnEnable() {
    Stop();
    isStart = true;
    playing = true;
    if (!childs.empty()) {
        Play();
    }
}

void TextAnimation::OnDisable() {
    Stop();
}

void TextAnimation::Track(const std::shared_ptr<engine::Tween>& tween) {
    tweenList.push_back(tween);
    // The raw pointer is only compared, never followed, so the callback does not keep its own
    // tween alive.
    engine::Tween* raw = tween.get();
    std::weak_ptr<TextAnimation> self = SharedAs<TextAnimation>();
    tween->OnComplete([self, raw] {
        if (auto me = self.lock()) {
            std::erase_if(me->tweenList, [raw](const auto& t) { return t.get() == raw; });
        }
    });
}

void TextAnimation::Play() {
    if (!playing || childs.empty()) {
        return;
    }
    // Starting from -1, three children give 0, 1, 2, 0 and so on.
    playIndex = (playIndex + 1) % static_cast<int>(childs.size());
    // The first line after enabling has no predecessor to bring down.
    if (isStart) {
        isStart = false;
    } else if (lastIndex >= 0 && !engine::IsNull(childs[lastIndex])) {
        Track(engine::Tweens::LocalMoveY(*childs[lastIndex], startYPos, duration));
    }
    if (!engine::IsNull(childs[playIndex])) {
        auto rise = engine::Tweens::LocalMoveY(*childs[playIndex], endYPos, duration);
        Track(rise);
        engine::Tween* raw = rise.get();
        std::weak_ptr<TextAnimation> self = SharedAs<TextAnimation>();
        // When the rise completes the tween leaves the list and the next line starts.
        rise->OnComplete([self, raw] {
            if (auto me = self.lock()) {
                // Erasing by pointer does no harm if the callback set in Track has already removed
                // this tween.
                std::erase_if(me->tweenList, [raw](const auto& t) { return t.get() == raw; });
                me->Play();
            }
        });
    }
    lastIndex = playIndex;
}

// Clearing `playing` first makes a late Play return at once; the index of -1 makes the next run
// begin with the first child.
void TextAnimation::Stop() {
    playing = false;
    playIndex = -1;
    lastIndex = -1;
    for (const auto& child : childs) {
        if (!engine::IsNull(child)) {
            engine::Vector3 p = child->LocalPosition();
            child->SetLocalPosition({p.x, startYPos, p.z});
        }
    }
    // Loops over a copy, because a completion callback that ran during the loop would erase from
    // tweenList and invalidate the iteration.
    for (const auto& tween : std::vector<std::shared_ptr<engine::Tween>>(tweenList)) {
        tween->Kill(false);
    }
    tweenList.clear();
}
