// The user-interface widgets as scripts see them, through the full bridge: a window built by a script
// whose BrindleButton is clicked with synthetic pointer input; the tools, the null test and the
// frame-rate overlay.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/SceneObject.h"
#include "engine/script/BindingList.h"
#include "engine/script/LuaEnv.h"
#include "engine/testing/ScriptTest.h"
#include "engine/uikit/Canvas.h"
#include "engine/uikit/PointerInput.h"
#include "engine/uikit/RectTransform.h"
#include "engine/uikit/Text.h"
#include "launch/host/TotalManager.h"
#include "ui/BrindleButton.h"
#include "ui/FPS.h"
#include "ui/UIComponentTypes.h"

using namespace engine;
using engine::script::LuaEnv;

namespace {

// Each test runs Lua chunks with TextOf and compares the returned text, then drives the same
// objects from C++. Globals that a chunk sets, such as button, clicks and sounds, stay readable in
// later TextOf calls of the same test, while its locals are gone; that is why kWindow publishes
// the button and counters as globals.
class UiScriptTest : public engine::testing::ScriptTest {
protected:
    // The chunk name is what puts "window:" in front of script errors, which the failing-listener
    // check looks for in the log.
    UiScriptTest() : ScriptTest({engine::script::InstallAllBindings}) { chunkName = "window"; }
    void SetUp() override { RegisterUIComponentTypes(); }

    // Hands the script host's sound slot to the scripts' global "SoundPlay", as the host does.
    void ConnectSoundSlot() {
        // The function is looked up once, here, so the chunk that defines SoundPlay must have run
        // before. The shared pointer lets copies of the lambda below share one Lua function and
        // keeps it alive as long as the slot holds it.
        auto soundPlay = std::make_shared<script::LuaFunction<void(int)>>(
            env.GetFunction<void(int)>(env.Globals(), "SoundPlay"));
        // A failed ASSERT leaves this helper but not the calling test, which would go on with the
        // slot not set.
        ASSERT_TRUE(*soundPlay);
        TotalManager::GetInstance()->_soundPlay = [soundPlay](int id) { (*soundPlay)(id); };
    }
    // Hands in the click and then advances one frame. The short default step keeps two calls in a
    // row inside the button's click delay, so tests wait 0.6 s when the next click has to count.
    void Click(const Vector2& at, double dt = 0.05) {
        PointerInput::Click(at);
        world.Step(dt);
    }
};

// The window: a 300 × 200 background centred on a 400 × 300 screen, with an OK button of 120 × 40
// whose centre is at (200, 90) on the screen, labelled by a text.
constexpr const char* kWindow = R"(
    Screen.SetResolution(400, 300)
    local function Rect(name, parent, x, y, w, h)
        local o = SceneObject(name)
        local rt = o:AddComponent("RectTransform")
        o.transform:SetParent(parent, false)
        rt.anchorMin = Vector2(0, 0)
        rt.anchorMax = Vector2(0, 0)
        rt.sizeDelta = Vector2(w, h)
        rt.anchoredPosition = Vector2(x, y)
        return o, rt
    end
    local window = SceneObject("Window")
    window:AddComponent("RectTransform")
    local canvas = window:AddComponent("Canvas")
    canvas.sortingOrder = 5
    window:AddComponent("GraphicHitTester")
    local events = SceneObject("EventSystem")
    events:AddComponent("EventSystem")
    events:AddComponent("PointerInputModule")

    local background, backgroundRect = Rect("Background", window.transform, 200, 150, 300, 200)
    background:AddComponent("Image").color = Color(0.1, 0.1, 0.2, 0.9)
    local ok, okRect = Rect("OkButton", background.transform, 150, 40, 120, 40)
    ok:AddComponent("Image").color = Color.green
    local label = Rect("Label", ok.transform, 60, 20, 120, 40)
    local text = label:AddComponent("Text")
    text.text = "OK"
    text.fontSize = 24
    text.alignment = TextAlign.MiddleCenter
    text.color = Color.black

    button = ok:AddComponent("Brindle.UI.BrindleButton")
    button.soundId = 7
    clicks, doubles, sounds = {}, 0, {}
    button.OnClick:AddListener(function(b) clicks[#clicks + 1] = rawequal(b, button) end)
    button.OnDoubleClick:AddListener(function() doubles = doubles + 1 end)
    function SoundPlay(id) sounds[#sounds + 1] = id end
    return tostring(okRect.rect) .. " " .. tostring(rawequal(text.canvas, canvas))
)";

TEST_F(UiScriptTest, AScriptBuildsAWindowAndASyntheticClickReachesItsListenerAndTheSoundSlot) {
    // The rect is relative to the button's centre: -120 / 2 = -60 and -40 / 2 = -20. The "true"
    // shows that the text found the canvas two levels above its parent, as the same Lua object.
    EXPECT_EQ(TextOf(kWindow), "(-60.00, -20.00, 120.00, 40.00) true");
    ConnectSoundSlot();
    auto ok = SceneObject::Find("Window/Background/OkButton");
    ASSERT_TRUE(ok);
    auto text = SceneObject::Find("Window/Background/OkButton/Label")->GetComponent<Text>();
    ASSERT_TRUE(text);
    EXPECT_EQ(text->GetText(), "OK");
    EXPECT_EQ(text->FontSize(), 24);
    EXPECT_EQ(text->Alignment(), TextAlign::MiddleCenter);
    EXPECT_EQ(SceneObject::Find("Window")->GetComponent<Canvas>()->sortingOrder, 5);
    world.Step();

    // The background's lower left corner is at (200 - 150, 150 - 100) = (50, 50), and the button's
    // offset of (150, 40) gives (200, 90). The label covers the whole button, so this also shows
    // that a child on top does not keep the click from it.
    Click({200, 90});
    // The "true" is the listener's rawequal: the argument is the very object the script stored in
    // button, not a second wrapper for the same component.
    EXPECT_EQ(TextOf("return #clicks .. ' ' .. tostring(clicks[1]) .. ' ' .. table.concat(sounds, ',')"),
              "1 true 7");
    // Past the click delay, clicks on the background around the button raise nothing.
    world.StepSeconds(0.6, 0.05);
    Click({80, 200});
    // The button reaches from y = 70 to y = 110, so this point is 5 above its edge, still on the
    // background.
    Click({200, 115});
    EXPECT_EQ(TextOf("return #clicks .. ' ' .. #sounds"), "1 1");
    // The next click on the button counts; a second one at once is blocked but is a double click.
    Click({200, 90});
    // The blocked second click adds to doubles alone: clicks goes from 1 to 2 and the sound is
    // played once more, not twice.
    EXPECT_EQ(TextOf("return #clicks .. ' ' .. doubles .. ' ' .. table.concat(sounds, ',')"), "2 1 7,7");

    // A failing listener is logged with the script's place; the other listener and the sound still run.
    TextOf(R"(button.OnClick:AddListener(function() error("window script failed") end))");
    world.StepSeconds(0.6, 0.05);
    Click({200, 90});
    EXPECT_TRUE(world.Log().Contains("window script failed"));
    EXPECT_TRUE(world.Log().Contains("window:"));
    EXPECT_TRUE(world.Log().Contains("stack traceback"));
    EXPECT_EQ(TextOf("return #clicks .. ' ' .. #sounds"), "3 3");

    // Scripts switch the button off, fake input with a record of their own, and empty its events.
    world.StepSeconds(0.6, 0.05);
    // While isActive is false the call changes nothing, 3 and 1 stay, and it does not start the
    // click delay either: the second call in the same frame counts. With a clickCount of 2 that
    // one call raises both events, giving 4 and 2.
    EXPECT_EQ(TextOf(R"(
        button.isActive = false
        local e = PointerEventRecord()
        e.clickCount = 2
        button:OnPointerClick(e)
        local ignored = #clicks .. " " .. doubles
        button.isActive = true
        button:OnPointerClick(e)
        local faked = #clicks .. " " .. doubles
        button:RemoveAllListeners()
        return ignored .. " / " .. faked .. " / " .. button.OnClick.listenerCount)"),
              "3 1 / 4 2 / 0");
    world.StepSeconds(0.6, 0.05);
    Click({200, 90});
    // The sound does not depend on listeners. It was played for the faked click (4) and again for
    // this one (5), while clicks stays at 4 because its listener is gone.
    EXPECT_EQ(TextOf("return #clicks .. ' ' .. #sounds"), "4 5");
}

TEST_F(UiScriptTest, ButtonEventsAreTheButtonsOwnAndCanBeReplacedOrRemovedByFunction) {
    TextOf(kWindow);
    ConnectSoundSlot();
    world.Step();
    // RemoveListener takes out both entries of a, so Invoke adds a single "b" to seen. The fresh
    // event adds 7, the button's soundId, and after removal by id its second Invoke adds nothing,
    // leaving "b 7". The final 2 counts the window's own listener and b.
    EXPECT_EQ(TextOf(R"(
        local seen = {}
        local function a() seen[#seen + 1] = "a" end
        local function b() seen[#seen + 1] = "b" end
        local event = button.OnClick
        event:AddListener(a)
        event:AddListener(b)
        event:AddListener(a)
        local same = rawequal(event, button.OnClick)
        button.OnClick:RemoveListener(a)
        button.OnClick:Invoke(button)
        local afterRemove = table.concat(seen, "")
        -- A fresh event replaces the button's: its listeners are the new event's.
        local fresh = Brindle.UI.BrindleButtonEvent()
        local id = fresh:AddListener(function(btn) seen[#seen + 1] = btn.soundId end)
        button.OnDelay = fresh
        button.OnDelay:Invoke(button)
        button.OnDelay:RemoveListener(id)
        button.OnDelay:Invoke(button)
        return tostring(same) .. " " .. afterRemove .. " " .. table.concat(seen, " ") .. " " ..
            button.OnClick.listenerCount)"),
              "true b b 7 2");
    // The script's Invoke raised the window's listener once; the click raises it again.
    Click({200, 90});
    EXPECT_EQ(TextOf("return #clicks"), "2");
}

// Each listener captures its element, which forms a ring from element to event to listener and
// back. The table has weak values, so an entry disappears once nothing else holds the element.
TEST_F(UiScriptTest, ADestroyedElementWhoseListenerRefersToItIsReleased) {
    // Window scripts commonly refer to the element in its own listener; once the element is destroyed
    // nothing should keep the element and the listener alive.
    TextOf(R"lua(
        weak = setmetatable({}, {__mode = "v"})
        for _, kind in ipairs({"Brindle.UI.BrindleButton:OnClick", "Button:onClick", "Toggle:onValueChanged",
                               "Dropdown:onValueChanged", "ScrollRect:onValueChanged"}) do
            local component, event = kind:match("(.+):(.+)")
            local o = SceneObject(component)
            o:AddComponent("RectTransform")
            local element = o:AddComponent(component)
            element[event]:AddListener(function() local _ = element.enabled end)
            weak[kind] = element
            Brindle.UI.BrindleTools.Destroy(o)
        end
    )lua");
    world.Step();
    env.FullCollect();
    // What finalizers let go of in the first collection can be reclaimed only by a later one,
    // hence the second pass.
    env.FullCollect();
    // The chunk returns the kinds still present, so a failure names the widgets that leak.
    EXPECT_EQ(
        TextOf(
            "local left = {} for k in pairs(weak) do left[#left + 1] = k end return table.concat(left, ' ')"),
        "");
}

TEST_F(UiScriptTest, ScriptsCopyAndDestroyWithTheToolsAndTestForNull) {
    // The copy takes the panel's layer and its position is reset from (3, 4, 5) to zero. No frame
    // passes between Destroy and the checks, so the object must count as null at once. Destroying
    // it again, or destroying nil, must raise no error, or the chunk would end there. IsNull(5) is
    // false: a plain value is not null.
    EXPECT_EQ(TextOf(R"(
        local Tools = Brindle.UI.BrindleTools
        local panel = SceneObject("Panel")
        panel.layer = 5
        local cell = SceneObject("Cell")
        cell.transform.localPosition = Vector3(3, 4, 5)
        local copy = Tools.AddChild(panel, cell)
        local placed = rawequal(copy.transform.parent, panel.transform) and copy.layer == 5 and
            copy.transform.localPosition == Vector3.zero and not rawequal(copy, cell)
        Tools.Destroy(copy)
        local gone = panel.transform.childCount == 0 and GameUtils.IsNull(copy)
        Tools.Destroy(copy)
        Tools.Destroy(nil)
        local orphan = Tools.AddChild(nil, cell)
        return tostring(placed) .. " " .. tostring(gone) .. " " .. tostring(GameUtils.IsNull(nil)) .. " " ..
            tostring(GameUtils.IsNull(panel)) .. " " .. tostring(GameUtils.IsNull(5)) .. " " ..
            tostring(orphan.transform.parent == nil) .. " " .. tostring(Tools.AddChild(panel, nil)))"),
              "true true true false false true nil");
}

TEST_F(UiScriptTest, TheFrameRateOverlayTakesContentAndTheOnScreenLog) {
    // The script creates no overlay but finds one named "FPS" after the static calls. Log and
    // content exclude each other: content is dropped while the log is on, log lines while it is
    // off. Only the type of Fps is checked, since its value depends on frame times.
    EXPECT_EQ(TextOf(R"(
        FPS.IsScreenLog = true
        FPS.Log("opened bag")
        local overlay = SceneObject.Find("FPS"):GetComponent("FPS")
        overlay:AddContent("ignored while the log is shown")
        FPS.IsScreenLog = false
        FPS.Log("not logged")
        overlay:AddContent("hp 10")
        return type(overlay.Fps))"),
              "number");
    ASSERT_EQ(FPS::_sLogs.size(), 1u);
    // rfind from position 0 is a prefix test, so whatever follows the comma is left open.
    EXPECT_EQ(FPS::_sLogs[0].rfind("opened bag,", 0), 0u);
    auto overlay = SceneObject::Find("FPS")->GetComponent<FPS>();
    ASSERT_TRUE(overlay);
    EXPECT_EQ(overlay->_content, (std::vector<std::string>{"hp 10"}));
}

}  // namespace
