// The user-interface toolkit as scripts see it, through the full bridge: value changes of toggles and
// drop-downs reaching script listeners, the event system's selection and ray casts, pointer records kept
// by scripts, and the checks on enumeration values that scripts assign.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/SceneObject.h"
#include "engine/render/RenderTypes.h"
#include "engine/script/BindingList.h"
#include "engine/script/LuaEnv.h"
#include "engine/testing/ScriptTest.h"
#include "engine/testing/UiScene.h"
#include "engine/uikit/Dropdown.h"
#include "engine/uikit/PointerInput.h"
#include "engine/uikit/Text.h"
#include "engine/uikit/Toggle.h"
#include "engine/uikit/UITypes.h"

using namespace engine;
using engine::script::LuaEnv;
using engine::script::LuaError;

namespace {

// A 400 × 300 screen with a 40 × 40 toggle centred at (300, 250) and a drop-down of "a", "b", "c" at
// (100, 150) whose list opens below it.
class ToolkitScriptTest : public engine::testing::ScriptTest {
protected:
    // The base class is constructed before the members below, so the bindings and component types
    // are handed over before ui builds its first object. The members are also destroyed before the
    // base.
    ToolkitScriptTest()
        : ScriptTest({engine::script::bindings::engine_core, engine::script::bindings::engine_script,
                      engine::script::bindings::engine_render, engine::script::bindings::engine_uikit},
                     {engine::RegisterRenderTypes, engine::RegisterUITypes}) {
        chunkName = "toolkit";
    }
    // Until this has run, toggle and dropdown are null. The object names matter, because the
    // scripts look them up by path, such as "Canvas/Sound".
    void SetUp() override {
        auto box = ui.AddImage("Sound", {300, 250}, {40, 40}, Color::White());
        toggle = box->GetSceneObject()->AddComponent<Toggle>();
        dropdown = engine::testing::BuildDropdown<Dropdown>(ui);
        world.Step();
    }
    // Clicks and runs one frame of dt seconds, so the listeners have been called when it returns.
    void Click(const Vector2& at, double dt = 0.5) {
        PointerInput::Click(at);
        world.Step(dt);
    }

    engine::testing::UiScene ui{400, 300};
    std::shared_ptr<Toggle> toggle;
    std::shared_ptr<Dropdown> dropdown;
};

TEST_F(ToolkitScriptTest, ToggleAndDropdownChangesReachScriptListeners) {
    // These variables are globals on purpose: every TextOf call is a chunk of its own, and later
    // chunks use them again. The toggle's listener has a name so that it can be removed later.
    TextOf(R"(
        toggle = SceneObject.Find("Canvas/Sound"):GetComponent("Toggle")
        dropdown = SceneObject.Find("Canvas/dropdown"):GetComponent("Dropdown")
        seen = {}
        onToggle = function(on) seen[#seen + 1] = tostring(on) end
        toggle.onValueChanged:AddListener(onToggle)
        dropdown.onValueChanged:AddListener(function(v) seen[#seen + 1] = "value " .. v end)
    )");
    Click({300, 250});
    Click({300, 250});
    // The toggle starts switched on, so the first click reports false.
    EXPECT_EQ(TextOf("return table.concat(seen, ' ')"), "false true");
    // Set by the script: a new value notifies, the same value or a silent set does not.
    EXPECT_EQ(TextOf(R"(
        seen = {}
        toggle.isOn = false
        toggle.isOn = false
        toggle:SetIsOnWithoutNotify(true)
        local silent = tostring(toggle.isOn)
        toggle.onValueChanged:RemoveListener(onToggle)
        toggle.isOn = false
        return table.concat(seen, " ") .. " " .. silent .. " " .. toggle.onValueChanged.listenerCount)"),
              "false true 0");
    // The script left the toggle off and its listener removed. This click switches it on, while
    // seen keeps the single entry made before the removal.
    Click({300, 250});
    EXPECT_TRUE(toggle->IsOn());
    EXPECT_EQ(TextOf("return #seen"), "1");

    // The drop-down chosen with the pointer, then filled and set by the script.
    Click({100, 150});
    ASSERT_TRUE(dropdown->IsExpanded());
    Click({100, 90});  // the second item
    // The pointer's choice reads back as index 1. Replacing the options adds nothing to seen.
    // Setting 0 reports "value 0", and 7 is clamped to the last of the two options and reports
    // "value 1". The silent set back to 0 reports nothing. Lua counts from 1, so options[2] is
    // "shield", while value counts from 0.
    EXPECT_EQ(TextOf(R"(
        seen = {}
        local first = dropdown.value
        dropdown.options = {"sword", "shield"}
        dropdown.value = 0
        dropdown.value = 7
        dropdown:SetValueWithoutNotify(0)
        local options = dropdown.options
        return first .. " " .. table.concat(seen, ", ") .. " " .. #options .. " " .. options[2] .. " " ..
            dropdown.value)"),
              "1 value 0, value 1 2 shield 0");
    // The caption follows a silent set too: index 0 is now "sword".
    EXPECT_EQ(dropdown->captionText->GetText(), "sword");
}

TEST_F(ToolkitScriptTest, ScriptsSelectCastRaysAndKeepPointerRecordsPastTheirEventSystem) {
    // The record is made without naming an event system, yet its selectedObject reads the current
    // one's selection. rawequal demands the very same Lua object, not just an equal one. The
    // toggle's centre is (300, 250), so the screen point (310, 255) becomes the local point (10,
    // 5). The button reads back as the number 1.
    EXPECT_EQ(TextOf(R"(
        local es = EventSystem.current
        local sound = SceneObject.Find("Canvas/Sound")
        es:SetSelectedSceneObject(sound)
        record = PointerEventRecord()
        record.position = Vector2(310, 255)
        record.button = PointerEventRecord.InputButton.Right
        local hits = es:RaycastAll(record)
        local rt = sound:GetComponent("RectTransform")
        local inside, lp = RectTransformMath.ScreenPointToLocalPointInRectangle(rt, record.position, nil)
        return tostring(rawequal(es.currentSelectedSceneObject, sound)) .. " " ..
            tostring(rawequal(record.selectedObject, sound)) .. " " .. hits[1].sceneObject.name .. " " ..
            tostring(hits[1].isValid) .. " " .. tostring(inside) .. " " .. tostring(lp) .. " " .. record.button)"),
              "true true Sound true true (10.00, 5.00) 1");
    // The global record outlives the event system here, and reading its selection must then give
    // nil.
    DestroyImmediate(ui.eventSystemObject.get());
    EXPECT_EQ(TextOf("return tostring(record.selectedObject) .. ' ' .. tostring(EventSystem.current)"),
              "nil nil");
}

TEST_F(ToolkitScriptTest, ScriptsSetCornerOffsetsAndRectanglesFollowTheCanvas) {
    auto results = Run(R"(
        local panel = SceneObject("Panel")
        local rt = panel:AddComponent("RectTransform")
        panel.transform:SetParent(SceneObject.Find("Canvas").transform, false)
        rt.anchorMin = Vector2(0, 0)
        rt.anchorMax = Vector2(1, 1)
        rt.offsetMin = Vector2(10, 20)
        rt.offsetMax = Vector2(-30, -40)
        local before = rt.rect
        return rt.sizeDelta.x, rt.sizeDelta.y, rt.anchoredPosition.x, rt.anchoredPosition.y, before.width,
               before.height, rt
    )");
    // The results are read by index below, so a wrong count has to end the test here.
    ASSERT_EQ(results.size(), 7u);
    // Margins 10 left, 30 right, 20 bottom, 40 top inside 400 × 300.
    EXPECT_FLOAT_EQ(results[0].As<float>(), -40.0f);
    // The size delta is offsetMax - offsetMin: -30 - 10 = -40 across and -40 - 20 = -60 up.
    EXPECT_FLOAT_EQ(results[1].As<float>(), -60.0f);
    EXPECT_FLOAT_EQ(results[2].As<float>(), -10.0f);
    // With the pivot in the middle, the anchored position is the mean of the offsets: (10 - 30) /
    // 2 = -10 and (20 - 40) / 2 = -10.
    EXPECT_FLOAT_EQ(results[3].As<float>(), -10.0f);
    EXPECT_FLOAT_EQ(results[4].As<float>(), 360.0f);
    EXPECT_FLOAT_EQ(results[5].As<float>(), 240.0f);
    // The margins are what stays fixed. At 800 × 600 the panel becomes 800 - 40 = 760 by 600 - 60
    // = 540, and both offsets read as they were set.
    Screen::SetResolution(800, 600);
    world.Step();
    auto* rt = dynamic_cast<RectTransform*>(results[6].As<ObjectRef>().get());
    ASSERT_NE(rt, nullptr);
    EXPECT_EQ(rt->GetRect().Size(), Vector2(760, 540));
    EXPECT_EQ(rt->OffsetMin(), Vector2(10, 20));
    EXPECT_EQ(rt->OffsetMax(), Vector2(-30, -40));
}

TEST_F(ToolkitScriptTest, EnumerationValuesOutsideTheirEnumerationAreRefused) {
    // Kept as globals, because each case below runs as a separate chunk.
    TextOf(R"(
        image = SceneObject.Find("Canvas/Sound"):GetComponent("Image")
        text = SceneObject.Find("Canvas/dropdown/Label"):GetComponent("Text")
        canvas = SceneObject.Find("Canvas"):GetComponent("Canvas")
    )");
    struct Case {
        const char* code;
        const char* error;
    };
    // The values sit just outside their ranges: Image.Type ends at Filled, which is 3, and
    // TextAlign at LowerRight, which is 8. The -1 covers the lower side.
    const Case cases[] = {
        {"image.type = 4", "Image.type: 4 is not a value of Image.Type"},
        {"image.fillMethod = -1", "Image.fillMethod: -1 is not a value of Image.FillMethod"},
        {"text.alignment = 9", "Text.alignment: 9 is not a value of TextAlign"},
        {"canvas.renderMode = 3", "Canvas.renderMode: 3 is not a value of RenderMode"},
        {"PointerEventRecord().button = 3",
         "PointerEventRecord.button: 3 is not a value of PointerEventRecord.InputButton"},
    };
    for (const Case& c : cases) {
        // Only a part of the message is compared, so the script engine may add the place of the
        // error around it.
        EXPECT_NE(ErrorOf(c.code).find(c.error), std::string::npos) << c.code << ": " << ErrorOf(c.code);
    }
    // Valid values still go through after the refusals, and enumerators read back as plain
    // numbers.
    EXPECT_EQ(TextOf(R"(
        image.type = Image.Type.Filled
        image.fillMethod = Image.FillMethod.Horizontal
        image.fillOrigin = Image.OriginHorizontal.Right
        image.fillAmount = 0.25
        text.alignment = TextAlign.LowerRight
        return image.type .. " " .. image.fillMethod .. " " .. image.fillOrigin .. " " .. image.fillAmount ..
            " " .. text.alignment)"),
              "3 0 1 0.25 8");
}

}  // namespace
