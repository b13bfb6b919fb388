// What scripts see of the pointer components: the listener `UIEventListener` (script functions for every
// pointer and selection event, and passing events on to what lies underneath), the rich link text
// `LinkImageText` (links and inline pictures, with the colour rule and sprite loader that scripts
// install) and `SpinWithMouse` (turning a character preview by dragging). The script API reference is
// generated from these registrations.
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

// Binds three components in one pass, each in its own style. The listener exposes its callbacks as
// fields that scripts assign, and its handlers as methods, so a script's faked event takes the
// toolkit's path. The link text works through a property that processes what is written to it and
// through static hooks that scripts install. The spinner needs only a target and a drag handler.
// Lua names are case-sensitive, so the field `onDeSelect` and the handler `OnDeselect` are two
// separate members. The order matters for the link text, whose event type is bound after its
// class.
void RegisterPointerComponents(LuaEnv& env) {
    // Every field is a function or nil; functions of the first kind receive the listener's object, those
    // of the second kind the object and a copy of the pointer record.
    Class<UIEventListener, EventTrigger>(
        env, "UIEventListener",
        R"md(Script functions for every pointer and selection event of one object. `UIEventListener.Get(obj)` returns
the object's listener, adding one when it has none (an error for nil or a destroyed object); scripts then
assign functions to its fields. A field left nil is skipped.

```lua
local listener = UIEventListener.Get(icon)
listener.onClick = function(go) OpenBag(go.name) end
listener.onDrag = function(go, e) MoveBy(e.delta) end
listener.IsPassEvent = true   -- the button under the icon still gets the click
```

The record is a copy of the pointer record (`position`, `delta`, `pressPosition`, `clickCount`, ...).

The functions are dropped when the listener is destroyed.)md")
        .Function("Get", &UIEventListener::Get,
                  "UIEventListener.Get(object): the object's listener, added when it has none.")
        .Field("onClick", &UIEventListener::onClick, "Every click.")
        .Field("onDoubleClick", &UIEventListener::onDoubleClick,
               "A click whose click count is 2, after `onClick`")
        .Field("onDown", &UIEventListener::onDown, "Pointer pressed, released.")
        .Field("onEnter", &UIEventListener::onEnter, "The pointer enters, leaves the object.")
        .Field("onExit", &UIEventListener::onExit, "The pointer enters, leaves the object.")
        .Field("onUp", &UIEventListener::onUp, "Pointer pressed, released.")
        .Field("onSelect", &UIEventListener::onSelect, "Selected; each frame while selected; deselected.")
        .Field("onUpdateSelect", &UIEventListener::onUpdateSelect,
               "Selected; each frame while selected; deselected.")
        .Field("onDeSelect", &UIEventListener::onDeSelect, "Selected; each frame while selected; deselected.")
        .Field("onDragStart", &UIEventListener::onDragStart, "A drag begins, moves, ends.")
        .Field("onDrag", &UIEventListener::onDrag, "A drag begins, moves, ends.")
        .Field("onDragEnd", &UIEventListener::onDragEnd, "A drag begins, moves, ends.")
        .Field("onDrop", &UIEventListener::onDrop, "A drag from elsewhere ends on the object.")
        .Field("onScroll", &UIEventListener::onScroll, "Scroll wheel or gesture.")
        .Field("onMove", &UIEventListener::onMove, "A navigation move while selected.")
        .Method("OnPointerClick", &UIEventListener::OnPointerClick,
                "(e) The handlers the toolkit calls; scripts may call them with a `PointerEventRecord` (an "
                "`AxisEventRecord` for `OnMove`) to fake an event.")
        .Method("OnPointerDown", &UIEventListener::OnPointerDown,
                "(e) The handlers the toolkit calls; scripts may call them with a `PointerEventRecord` (an "
                "`AxisEventRecord` for `OnMove`) to fake an event.")
        .Method("OnPointerEnter", &UIEventListener::OnPointerEnter,
                "(e) The handlers the toolkit calls; scripts may call them with a `PointerEventRecord` (an "
                "`AxisEventRecord` for `OnMove`) to fake an event.")
        .Method("OnPointerExit", &UIEventListener::OnPointerExit,
                "(e) The handlers the toolkit calls; scripts may call them with a `PointerEventRecord` (an "
                "`AxisEventRecord` for `OnMove`) to fake an event.")
        .Method("OnPointerUp", &UIEventListener::OnPointerUp,
                "(e) The handlers the toolkit calls; scripts may call them with a `PointerEventRecord` (an "
                "`AxisEventRecord` for `OnMove`) to fake an event.")
        .Method("OnSelect", &UIEventListener::OnSelect,
                "(e) The handlers the toolkit calls; scripts may call them with a `PointerEventRecord` (an "
                "`AxisEventRecord` for `OnMove`) to fake an event.")
        .Method("OnUpdateSelected", &UIEventListener::OnUpdateSelected,
                "(e) The handlers the toolkit calls; scripts may call them with a `PointerEventRecord` (an "
                "`AxisEventRecord` for `OnMove`) to fake an event.")
        .Method("OnDeselect", &UIEventListener::OnDeselect,
                "(e) The handlers the toolkit calls; scripts may call them with a `PointerEventRecord` (an "
                "`AxisEventRecord` for `OnMove`) to fake an event.")
        .Method("OnBeginDrag", &UIEventListener::OnBeginDrag,
                "(e) The handlers the toolkit calls; scripts may call them with a `PointerEventRecord` (an "
                "`AxisEventRecord` for `OnMove`) to fake an event.")
        .Method("OnDrag", &UIEventListener::OnDrag,
                "(e) The handlers the toolkit calls; scripts may call them with a `PointerEventRecord` (an "
                "`AxisEventRecord` for `OnMove`) to fake an event.")
        .Method("OnEndDrag", &UIEventListener::OnEndDrag,
                "(e) The handlers the toolkit calls; scripts may call them with a `PointerEventRecord` (an "
                "`AxisEventRecord` for `OnMove`) to fake an event.")
        .Method("OnDrop", &UIEventListener::OnDrop,
                "(e) The handlers the toolkit calls; scripts may call them with a `PointerEventRecord` (an "
                "`AxisEventRecord` for `OnMove`) to fake an event.")
        .Method("OnScroll", &UIEventListener::OnScroll,
                "(e) The handlers the toolkit calls; scripts may call them with a `PointerEventRecord` (an "
                "`AxisEventRecord` for `OnMove`) to fake an event.")
        .Method("OnMove", &UIEventListener::OnMove,
                "(e) The handlers the toolkit calls; scripts may call them with a `PointerEventRecord` (an "
                "`AxisEventRecord` for `OnMove`) to fake an event.");

    // Reading `text` does not give back what was written, since links have become colour tags by
    // then; a script that needs the source must keep it. For pictures, `<quad name=7 size=20
    // width=1.5 frame=3,0.1/>` is 30 wide and 20 high and shows sprites 7, 8 and 9 for 0.1 s each.
    // With `frame=3,0.1,0.2` one time is lacking, so 0.1 s again holds for all three frames. The
    // hooks are static fields: one colour rule and one sprite loader serve every text, and
    // assigning a new one replaces it for all of them.
    Class<LinkImageText, Text>(env, "LinkImageText",
                               R"md(A text for chat lines and notices with links and inline pictures.

| Tag | Shows |
|---|---|
| `<a href=TARGET>link text</a>` | the link text in the colour that `LinkImageText.LinkTexthEvent(TARGET)` returns (a colour name or `#RRGGBB[AA]`; "blue" by default); a tap on it raises `onHrefClick` with TARGET. The target holds neither `>` nor a line break. |
| `<quad name=NAME size=S width=W frame=N,T1,...,TN/>` | a picture S × W wide and S high with the sprite NAME, which `LinkImageText.ImageTexthEvent(image, NAME)` loads. With N > 1 it animates over the sprites NAME, NAME + 1, ... NAME + N - 1 (NAME an integer): each frame lasts its own time T1 ... TN when all N are given, otherwise every frame lasts T1 seconds. At most 64 frames are loaded. Pictures with the same NAME in one text animate in step. |

Ordinary spaces outside the tag openings become no-break spaces, so a line breaks where it overflows
rather than between words. Digits in `size` and `width` are ASCII digits.

The pictures are image elements made as children of the text (or image elements already among its
children), kept and reused for every new text.)md")
        .Property(
            "text", [](const LinkImageText& t) { return t.GetText(); },
            [](LinkImageText& t, const std::string& value) { t.SetText(value); },
            "Setting it processes the tags; reading it gives the processed text (links as colour tags, "
            "no-break spaces). A `size`, `width`, frame count or frame time that is not a number, or an "
            "animated picture whose name is not an integer, raises an error naming the value, after the text "
            "is set (its pictures are then incomplete)")
        .Property(
            "onHrefClick", [](LinkImageText& t) { return EventRef(t, t.onHrefClick()); },
            [](LinkImageText& t, const HrefClickEvent& e) { t.SetOnHrefClick(e); },
            "Raised with the target of the link tapped.")
        .Method("OnPointerClick", &LinkImageText::OnPointerClick,
                "(e) Raises `onHrefClick` for the link under the record's position, if any.")
        .Method("RemoveListener", &LinkImageText::RemoveListener, "Does nothing.")
        .StaticField("LinkTexthEvent", &LinkImageText::LinkTexthEvent, "The colour rule of links.")
        .StaticField("ImageTexthEvent", &LinkImageText::ImageTexthEvent,
                     "The sprite loader: puts the sprite of a name into the image (a name it cannot find "
                     "leaves the image's sprite as it was)")
        .StaticField("funLoadSprite", &LinkImageText::funLoadSprite,
                     "Kept for the scripts; the text never calls it.");
    // After its class: the event class lives in the class table.
    BindUIEvent<HrefClickEvent>(env, "LinkImageText.HrefClickEvent");

    // The angle is proportional to the drag, so its sign follows the direction: with `Speed` 1,
    // 100 pixels to the right give -50 degrees and 100 to the left give +50. With `Speed` 2, 30
    // pixels to the right give -30. Small steps add up to the same turn as one long drag, so 10
    // and then 20 pixels equal a single 30. `SetTarget` chooses what turns, which need not be the
    // object that receives the drag. `OnDrag` is bound so that scripts can call it with a record
    // too.
    Class<SpinWithMouse, Behaviour>(
        env, "SpinWithMouse",
        R"md(Turns a target about its vertical axis while the pointer drags over the object (character previews): a
drag of dx pixels to the right turns it by -0.5 × `Speed` × dx degrees.)md")
        .Method("SetTarget", &SpinWithMouse::SetTarget, "(transform) The transform to turn (nil: none)")
        .Method("OnDrag", &SpinWithMouse::OnDrag, "(e) The drag handler.");
}

}  // namespace engine::script::bindings
