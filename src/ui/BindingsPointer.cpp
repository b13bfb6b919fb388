// What scripts see of the pointer components: the listener `UIEventListener` (script functions for every
// pointer and selection event, and passing events on to what lies underneath), the rich link text
// `LinkImageText` (links and inline pictures, with the colour rule and sprite loader that scripts
// install) and `SpinWithMouse` (turning a character preview by dragging). docs/script-api/ui.md lists
// every member.
#include <memory>
#include <string>

#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/render/Sprite.h"
#include "engine/script/Binder.h"
#include "engine/uikit/BindingHelpers.h"
#include "engine/uikit/EventRecord.h"
#include "engine/uikit/EventTrigger.h"
#include "engine/uikit/Image.h"
#include "engine/uikit/Text.h"
#include "ui/LinkImageText.h"
#include "ui/SpinWithMouse.h"
#include "ui/UIEventListener.h"

namespace engine::script::bindings {

void RegisterPointerComponents(LuaEnv& env) {
    // Every field is a function or nil; functions of the first kind receive the listener's object, those
    // of the second kind the object and a copy of the pointer record.
    Class<UIEventListener, EventTrigger>(env, "UIEventListener")
        // UIEventListener.Get(object): the object's listener, added when it has none.
        .Function("Get", &UIEventListener::Get)
        .Field("onClick", &UIEventListener::onClick)
        // A click whose click count is 2, after onClick.
        .Field("onDoubleClick", &UIEventListener::onDoubleClick)
        // (object, record)
        .Field("onDown", &UIEventListener::onDown)
        .Field("onEnter", &UIEventListener::onEnter)
        .Field("onExit", &UIEventListener::onExit)
        // (object, record)
        .Field("onUp", &UIEventListener::onUp)
        .Field("onSelect", &UIEventListener::onSelect)
        // Each frame while the object is selected.
        .Field("onUpdateSelect", &UIEventListener::onUpdateSelect)
        .Field("onDeSelect", &UIEventListener::onDeSelect)
        // (object, record)
        .Field("onDragStart", &UIEventListener::onDragStart)
        // (object, record)
        .Field("onDrag", &UIEventListener::onDrag)
        // (object, record)
        .Field("onDragEnd", &UIEventListener::onDragEnd)
        .Field("onDrop", &UIEventListener::onDrop)
        // (object, record)
        .Field("onScroll", &UIEventListener::onScroll)
        // A navigation move while selected.
        .Field("onMove", &UIEventListener::onMove)
        // Clicks (as a submit, which presses a button), presses and releases also go to the nearest object
        // under the pointer that does not pass them on itself.
        .Field("IsPassEvent", &UIEventListener::IsPassEvent)
        // Drag begins and drag movements also go to the nearest object under the pointer that does not pass
        // them on itself (never back to this listener's object).
        .Field("IsPassDragEvent", &UIEventListener::IsPassDragEvent)
        // The handlers the toolkit calls; scripts may call them with a record to fake an event.
        .Method("OnPointerClick", &UIEventListener::OnPointerClick)
        .Method("OnPointerDown", &UIEventListener::OnPointerDown)
        .Method("OnPointerEnter", &UIEventListener::OnPointerEnter)
        .Method("OnPointerExit", &UIEventListener::OnPointerExit)
        .Method("OnPointerUp", &UIEventListener::OnPointerUp)
        .Method("OnSelect", &UIEventListener::OnSelect)
        .Method("OnUpdateSelected", &UIEventListener::OnUpdateSelected)
        .Method("OnDeselect", &UIEventListener::OnDeselect)
        .Method("OnBeginDrag", &UIEventListener::OnBeginDrag)
        .Method("OnDrag", &UIEventListener::OnDrag)
        .Method("OnEndDrag", &UIEventListener::OnEndDrag)
        .Method("OnDrop", &UIEventListener::OnDrop)
        .Method("OnScroll", &UIEventListener::OnScroll)
        .Method("OnMove", &UIEventListener::OnMove);

    Class<LinkImageText, Text>(env, "LinkImageText")
        // Setting it processes the link and picture tags; reading it gives the processed text (links as
        // colour tags, no-break spaces). A malformed number in a picture tag raises an error after the
        // text is set.
        .Property(
            "text", [](const LinkImageText& t) { return t.GetText(); },
            [](LinkImageText& t, const std::string& value) { t.SetText(value); })
        // Raised with the link's target when a link is tapped; read (the text's own event) and replaced.
        .Property(
            "onHrefClick", [](LinkImageText& t) { return EventRef(t, t.onHrefClick()); },
            [](LinkImageText& t, const HrefClickEvent& e) { t.SetOnHrefClick(e); })
        // Raises onHrefClick for the link under the record's position, if any.
        .Method("OnPointerClick", &LinkImageText::OnPointerClick)
        // Does nothing.
        .Method("RemoveListener", &LinkImageText::RemoveListener)
        // function(target) -> colour name or #RRGGBB[AA] of a link; the default gives "blue".
        .StaticField("LinkTexthEvent", &LinkImageText::LinkTexthEvent)
        // function(image, name): puts the sprite of a name into the image; the default does nothing.
        .StaticField("ImageTexthEvent", &LinkImageText::ImageTexthEvent)
        // function(name) -> sprite, kept for the scripts.
        .StaticField("funLoadSprite", &LinkImageText::funLoadSprite);
    // After its class: the event class lives in the class table.
    BindUIEvent<HrefClickEvent>(env, "LinkImageText.HrefClickEvent");

    Class<SpinWithMouse, Behaviour>(env, "SpinWithMouse")
        // Degrees per pixel of horizontal drag, halved (0.7 by default).
        .Field("Speed", &SpinWithMouse::Speed)
        // false: drags turn nothing.
        .Field("Active", &SpinWithMouse::Active)
        // The transform to turn (nil: none).
        .Method("SetTarget", &SpinWithMouse::SetTarget)
        .Method("OnDrag", &SpinWithMouse::OnDrag);
}

}  // namespace engine::script::bindings
