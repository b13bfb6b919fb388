// The pointer components and the audio clip functions as scripts see them, through the full bridge: a
// script's listener laid over a button and clicked with synthetic input, faked events; a script-built
// chat line whose colour rule, sprite loader and link listener are script functions, tapped on its link;
// turning a preview; WAV files, PCM bytes and clips; and listeners released with their element.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/SceneObject.h"
#include "engine/script/BindingList.h"
#include "engine/script/LuaEnv.h"
#include "engine/testing/ScriptTest.h"
#include "engine/uikit/PointerInput.h"
#include "ui/LinkImageText.h"
#include "ui/UIComponentTypes.h"

using namespace engine;
using engine::script::LuaEnv;

namespace {

// SetUp runs before each test, so each one begins with a fresh call of the scene script: a 200 ×
// 200 screen, an empty seen table and the Place and Seen helpers. Those names are Lua globals,
// which is why later chunks of the same test can use them, while a local lives only inside the
// chunk that declares it. Script handlers append words to seen, and the C++ side reads them back
// through Seen().
class PointerScriptTest : public engine::testing::ScriptTest {
protected:
    PointerScriptTest() : ScriptTest({engine::script::InstallAllBindings}) { chunkName = "window"; }
    void SetUp() override {
        RegisterUIComponentTypes();
        TextOf(kScene);
    }
    // Steps half a second after posting the click, so a test can read what the handlers recorded
    // straight away.
    void Click(const Vector2& at) {
        PointerInput::Click(at);
        world.Step(0.5);
    }

    // A 200 × 200 screen with a canvas, an event system, and the helper Place(name, parent, x, y, w, h)
    // that places a rectangle from its parent's lower-left corner.
    static constexpr const char* kScene = R"(
        Screen.SetResolution(200, 200)
        canvas = SceneObject("Canvas")
        canvas:AddComponent("RectTransform")
        canvas:AddComponent("Canvas")
        canvas:AddComponent("GraphicHitTester")
        local events = SceneObject("EventSystem")
        events:AddComponent("EventSystem")
        events:AddComponent("PointerInputModule")
        function Place(name, parent, x, y, w, h)
            local o = SceneObject(name)
            local rt = o:AddComponent("RectTransform")
            o.transform:SetParent(parent, false)
            rt.anchorMin = Vector2(0, 0)
            rt.anchorMax = Vector2(0, 0)
            rt.sizeDelta = Vector2(w, h)
            rt.anchoredPosition = Vector2(x, y)
            return o
        end
        seen = {}
        function Seen() return table.concat(seen, ", ") end
    )";
};

// The pad is placed after the button on the same centre and so lies on top; its image has zero
// alpha but still takes the pointer. The two rawequal checks show that a second Get returns the
// very same script object, not a new wrapper, and that the onClick getter hands back the function
// that was assigned.
TEST_F(PointerScriptTest, AScriptListenerOverAButtonSeesTheClickAndPassesItOn) {
    EXPECT_EQ(TextOf(R"(
        local b = Place("Button", canvas.transform, 100, 100, 120, 60)
        b:AddComponent("Image")
        b:AddComponent("Button").onClick:AddListener(function() seen[#seen + 1] = "button" end)
        pad = Place("Pad", canvas.transform, 100, 100, 80, 80)
        pad:AddComponent("Image").color = Color(1, 1, 1, 0)
        listener = UIEventListener.Get(pad)
        listener.IsPassEvent = true
        onClick = function(go) seen[#seen + 1] = "click " .. go.name end
        listener.onClick = onClick
        listener.onDoubleClick = function(go) seen[#seen + 1] = "double " .. go.name end
        listener.onDown = function(go, e) seen[#seen + 1] = "down " .. go.name .. " " .. e.position.x end
        return tostring(rawequal(UIEventListener.Get(pad), listener)) .. " " ..
            tostring(rawequal(listener.onClick, onClick)) .. " " .. tostring(listener.IsPassDragEvent))"),
              "true true false");
    world.Step();
    // The point lies inside both rectangles: the pad covers 60 to 140 each way, the button 40 to
    // 160 by 70 to 130. The expected order shows that the listener calls its own handler before it
    // passes the click to the button beneath.
    Click({100, 100});
    EXPECT_EQ(TextOf("return Seen()"), "down Pad 100.0, click Pad, button");

    // Faked from the script: a double click with a record of its own, whose position (0, 0) has nothing
    // under it to pass to; a navigation move; an absent function is skipped.
    EXPECT_EQ(TextOf(R"(
        seen = {}
        local e = PointerEventRecord()
        e.clickCount = 2
        listener:OnPointerClick(e)
        listener.onMove = function(go) seen[#seen + 1] = "move " .. go.name end
        local move = AxisEventRecord()
        move.moveDir = MoveDirection.Up
        listener:OnMove(move)
        listener.onClick = nil
        listener:OnPointerClick(e)
        return Seen())"),
              "click Pad, double Pad, move Pad, double Pad");
    // Assigning something other than a function or nil raises a Lua error. The check looks for
    // just one word of the message, so the rest of the wording may change.
    EXPECT_NE(TextOf("return select(2, pcall(function() listener.onClick = 5 end))").find("function"),
              std::string::npos);
}

// Assigning the text runs the script hooks at once. The link becomes a colour tag using the answer
// for item_1, red, and spaces outside the tags become non-breaking ones (C2 A0), while those
// inside the quad tag stay. A quad named 100 with frame=2 asks for two pictures, counting up from
// its name: 100 and 101. The hooks must therefore be set before the text. RemoveListener comes
// after AddListener, yet the script's link listener still hears the tap below.
TEST_F(PointerScriptTest, AScriptChatLineColoursItsLinkLoadsItsPicturesAndHearsTheTap) {
    EXPECT_EQ(TextOf(R"(
        local sprites = {}
        for _, name in ipairs({"100", "101"}) do
            local s = Sprite.Create(Texture2D(2, 2), Rect(0, 0, 2, 2))
            s.name = name
            sprites[name] = s
        end
        asked = {}
        LinkImageText.LinkTexthEvent = function(target) return target == "item_1" and "red" or "blue" end
        LinkImageText.ImageTexthEvent = function(image, name)
            asked[#asked + 1] = name
            image.sprite = sprites[name]
        end
        LinkImageText.funLoadSprite = function(name) return sprites[name] end
        chat = Place("Chat", canvas.transform, 100, 100, 200, 60):AddComponent("LinkImageText")
        chat.fontSize = 20
        chat.text = "go <a href=item_1>the sword</a> <quad name=100 size=20 width=1 frame=2,0.1/>"
        chat.onHrefClick:AddListener(function(target) seen[#seen + 1] = target end)
        chat:RemoveListener()
        return chat.text .. " | " .. table.concat(asked, ",") .. " | " ..
            tostring(rawequal(LinkImageText.funLoadSprite("101"), sprites["101"])))"),
              "go\xC2\xA0<color=red>the\xC2\xA0sword</color>\xC2\xA0"
              "<quad name=100 size=20 width=1 frame=2,0.1/> | 100,101 | true");
    // The link's boxes are read only after a frame has run with the new text.
    world.Step();

    auto chat = SceneObject::Find("Canvas/Chat")->GetComponent<LinkImageText>();
    ASSERT_TRUE(chat);
    // These assertions end the test early, because the first link and its first box are indexed
    // below.
    ASSERT_EQ(chat->HrefInfos().size(), 1u);
    ASSERT_FALSE(chat->HrefInfos()[0].boxes.empty());
    // The text's local origin is its centre, at (100, 100) on the screen.
    Click(Vector2(100, 100) + chat->HrefInfos()[0].boxes[0].Center());
    Click({5, 95});  // on the text, left of the link
    // One entry covers both taps: the tap on the link delivered its target once, and the tap at
    // (5, 95), inside the text's 200 × 60 rectangle but off the link, added nothing.
    EXPECT_EQ(TextOf("return Seen()"), "item_1");

    // A malformed number is an error of the assignment, after the text was set.
    EXPECT_EQ(TextOf(R"(
        local ok, message = pcall(function() chat.text = "<quad name=1 size=1% width=1 frame=1,0/>" end)
        return tostring(ok) .. " " .. tostring(message:find('"1%"', 1, true) ~= nil) .. " " .. chat.text)"),
              "false true <quad name=1 size=1% width=1 frame=1,0/>");
}

// Dragging by 10 along x at speed 0.70 gives 10 × 0.70 × 0.5 = 3.5 degrees, turned the negative
// way, and the angle reads back as 360 − 3.5 = 356.50. With Active false the same drag leaves the
// angle where it was.
TEST_F(PointerScriptTest, AScriptTurnsAPreviewByDragging) {
    EXPECT_EQ(TextOf(R"(
        local spin = SceneObject("Preview"):AddComponent("SpinWithMouse")
        local model = SceneObject("Model")
        local e = PointerEventRecord()
        e.delta = Vector2(10, 3)
        spin:SetTarget(model.transform)
        spin:OnDrag(e)
        local turned = model.transform.localEulerAngles.y
        spin.Active = false
        spin:OnDrag(e)
        return string.format("%.2f %.2f %.2f", spin.Speed, turned, model.transform.localEulerAngles.y))"),
              "0.70 356.50 356.50");
}

// The file is 54 bytes, a 44-byte header and ten of data, and the RIFF size leaves out the first
// eight bytes: 46. Lua's unpack positions count from 1, so 25 and 41 read header offsets 24 and
// 40. PCM takes two bytes a sample, low byte first: 1 becomes 32767, bytes 255 and 127. The input
// 2 is clamped and comes back as 1.0, and the odd byte "x" at the end is ignored. A clip range
// ending at 3 exceeds the clip's 2 samples and raises an error.
TEST_F(PointerScriptTest, AScriptMakesWavFilesPcmBytesAndClips) {
    EXPECT_EQ(TextOf(R"(
        local samples = {}
        for i = 1, 10 do samples[i] = (i - 1) / 10 end
        local wav = GameUtils.GetWav(samples, 8000, 16000)
        local riff, size, wave = string.unpack("<c4I4c4", wav)
        local rate, perSecond = string.unpack("<I4I4", wav, 25)
        local dataSize = string.unpack("<I4", wav, 41)
        local bytes = GameUtils.GetClipByte({1, -1, 0, 2})
        local back = GameUtils.GetFloatByByte(bytes .. "x")
        local clip = GameUtils.GetClip("voice", 2, 16000, {0.25, -0.5})
        local cut = GameUtils.GetClipFloats(clip, 0, 2)
        local ok, why = pcall(GameUtils.GetClipFloats, clip, 0, 3)
        return table.concat({#wav, riff, size, wave, rate, perSecond, dataSize, #bytes, bytes:byte(1), bytes:byte(2),
            #back, back[1], back[2], back[3], back[4], clip.name, clip.channels, clip.samples, #cut, cut[1], cut[2],
            tostring(ok), tostring(why:find("outside") ~= nil)}, " "))"),
              "54 RIFF 46 WAVE 8000 16000 10 8 255 127 4 1.0 -1.0 0.0 1.0 voice 2 2 2 0.25 0.25 false true");
}

// Each callback captures the object that holds it, a cycle between script and engine that would
// keep both alive unless destroying the element drops the callback. The weak table refers to the
// objects without holding them, and its string keys name whichever one is left.
TEST_F(PointerScriptTest, ADestroyedListenerOrLinkTextWhoseFunctionRefersToItIsReleased) {
    TextOf(R"lua(
        weak = setmetatable({}, {__mode = "v"})
        local o = SceneObject("listener")
        local listener = UIEventListener.Get(o)
        listener.onClick = function() local _ = listener.IsPassEvent end
        weak.listener = listener
        Brindle.UI.BrindleTools.Destroy(o)
        local t = SceneObject("text")
        t:AddComponent("RectTransform")
        local text = t:AddComponent("LinkImageText")
        text.onHrefClick:AddListener(function() local _ = text.text end)
        weak.text = text
        Brindle.UI.BrindleTools.Destroy(t)
    )lua");
    // Destroyed objects are torn down at the end of the frame, so a step has to come before the
    // collection.
    world.Step();
    // Two passes, since finalizers run by the first can release objects that only the next one
    // frees.
    env.FullCollect();
    env.FullCollect();
    EXPECT_EQ(
        TextOf(
            "local left = {} for k in pairs(weak) do left[#left + 1] = k end return table.concat(left, ' ')"),
        "");
}

}  // namespace
