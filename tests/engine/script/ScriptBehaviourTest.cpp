// Script behaviours as scripts make them, through the full bridge: their functions are called at their
// place in the frame order as any behaviour's callbacks, also when the frame loop calls a whole run of
// them at once and a function of the run changes what the rest of it would see; errors are logged and
// the others go on; a behaviour that goes lets go of its functions.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/Behaviour.h"
#include "engine/core/SceneObject.h"
#include "engine/script/BindingList.h"
#include "engine/script/LuaEnv.h"
#include "engine/script/ScriptTypes.h"
#include "engine/testing/ScriptTest.h"

namespace {

using engine::script::LuaEnv;

// A behaviour of C++ among script behaviours: it notes its name through the script's `Note`.
class Native final : public engine::Behaviour {
public:
    LuaEnv* env = nullptr;
    void Update() override { Note(GetSceneObject()->Name()); }
    void LateUpdate() override { Note("late " + GetSceneObject()->Name()); }
    void Note(const std::string& what) { env->GetFunction<void(std::string)>(env->Globals(), "Note")(what); }
};

class ScriptBehaviourTest : public engine::testing::ScriptTest {
protected:
    ScriptBehaviourTest()
        : ScriptTest({engine::script::bindings::engine_core, engine::script::bindings::engine_script},
                     {engine::RegisterScriptTypes}) {
        chunkName = "behaviours";
        Run(R"(
            calls = {}
            function Note(what) calls[#calls + 1] = what end
            objects, behaviours = {}, {}
            -- A scene object `name` with a script behaviour whose update notes the name.
            function Make(name)
                local o = SceneObject(name)
                local b = o:AddComponent("ScriptBehaviour")
                b.update = function(dt) Note(name) end
                objects[name], behaviours[name] = o, b
                return b
            end
            function Calls()
                local text = table.concat(calls, " ")
                calls = {}
                return text
            end
        )");
    }
    // One frame, and what was noted in it.
    std::string Frame() {
        world.Step(0.25);
        return TextOf("return Calls()");
    }
    void AddNative(const std::string& name) {
        engine::SceneObject::Create(name)->AddComponent<Native>()->env = &env;
    }
};

TEST_F(ScriptBehaviourTest, FunctionsRunInCreationOrderAmongOtherBehavioursFromTheFrameAfter) {
    Run("Make('a') Make('b')");
    AddNative("N");
    Run(R"(
        Make('c')
        behaviours.c.lateUpdate = function(dt) Note('late c ' .. dt) end
        Make('d')
    )");
    EXPECT_EQ(TextOf("return Calls()"), "");
    // Added during this frame's script: they start in the next one, like any behaviour.
    EXPECT_EQ(Frame(), "a b N c d late N late c 0.25");
    EXPECT_EQ(Frame(), "a b N c d late N late c 0.25");
    Run("behaviours.b.update = nil behaviours.c.lateUpdate = nil");
    EXPECT_EQ(Frame(), "a N c d late N");
    EXPECT_EQ(TextOf("return tostring(behaviours.b.update) .. ' ' .. type(behaviours.a.update)"),
              "nil function");
}

// What a function of a run does to the behaviours after it in the same run counts at once, as it does for
// behaviours called one by one; what it does to those before it counts from the next frame.
TEST_F(ScriptBehaviourTest, AFunctionChangesTheRestOfItsRunAtOnce) {
    Run("for _, n in ipairs({'a', 'b', 'c', 'd', 'e', 'f'}) do Make(n) end");
    Run("behaviours.e.enabled = false");
    EXPECT_EQ(Frame(), "a b c d f");
    // Each case after the one before: c's function does the action once.
    const struct {
        const char* action;
        const char* now;   // this frame
        const char* next;  // the frame after
    } cases[] = {
        {"behaviours.d.enabled = false", "a b c f", "a b c f"},
        // e had never started: it starts in the next frame, like any behaviour.
        {"behaviours.e.enabled = true", "a b c f", "a b c e f"},
        {"objects.e:SetActive(false)", "a b c f", "a b c f"},
        {"behaviours.f.update = function() Note('F') end", "a b c F", "a b c F"},
        {"Object.Destroy(objects.f)", "a b c", "a b c"},
        {"behaviours.a.enabled = false", "a b c", "b c"},
        {"Make('g')", "b c", "b c g"},
        {"behaviours.d.enabled = true", "b c d g", "b c d g"},
        {"behaviours.a.enabled = true", "b c d g", "a b c d g"},
        {"Object.DestroyImmediate(objects.d)", "a b c g", "a b c g"},
    };
    for (const auto& c : cases) {
        Run(std::string("behaviours.c.update = function() Note('c') ") +
            "behaviours.c.update = function() Note('c') end " + c.action + " end");
        EXPECT_EQ(Frame(), c.now) << c.action;
        EXPECT_EQ(Frame(), c.next) << c.action;
    }
}

TEST_F(ScriptBehaviourTest, AnErrorIsLoggedWithItsLineAndTheOthersStillRun) {
    Run(R"(
        Make('a')
        Make('b').update = function()
            error('b failed')
        end
        Make('c')
    )");
    EXPECT_EQ(Frame(), "a c");
    EXPECT_TRUE(world.Log().Contains(engine::LogType::Exception, "Update: behaviours:4: b failed"));
    EXPECT_TRUE(world.Log().Contains("stack traceback"));
    world.Log().Clear();
    EXPECT_EQ(Frame(), "a c");
    EXPECT_EQ(world.Log().Count(engine::LogType::Exception), 1u);
}

// Many behaviours go, the frame loop renumbers its lists, and the rest are still called once each in
// their order; a behaviour that goes lets go of its function.
TEST_F(ScriptBehaviourTest, DestroyedBehavioursAreNotCalledAndLetGoOfTheirFunctions) {
    Run(R"(
        held = setmetatable({}, {__mode = "v"})
        for i = 1, 12 do
            Make('n' .. i)
            held[i] = behaviours['n' .. i].update
        end
    )");
    EXPECT_EQ(Frame(), "n1 n2 n3 n4 n5 n6 n7 n8 n9 n10 n11 n12");
    Run(R"(
        for i = 1, 12 do
            if i % 3 ~= 0 then
                Object.Destroy(objects['n' .. i])
                objects['n' .. i], behaviours['n' .. i] = nil, nil
            end
        end
    )");
    EXPECT_EQ(Frame(), "n3 n6 n9 n12");
    EXPECT_EQ(Frame(), "n3 n6 n9 n12");
    Run("Make('n13')");
    EXPECT_EQ(Frame(), "n3 n6 n9 n12 n13");
    // The first collection lets go of the behaviours, the second of the functions they held.
    env.FullCollect();
    env.FullCollect();
    EXPECT_EQ(TextOf("local n = 0 for i = 1, 12 do if held[i] then n = n + 1 end end return tostring(n)"),
              "4");
}

// A pass where few behaviours have a function skips the others; where most have one, the others are given
// one that does nothing. Either way the right functions run, also as the mix changes.
TEST_F(ScriptBehaviourTest, FewOrManyFunctionsInAPassAreCalledAlike) {
    Run("for i = 1, 10 do Make('n' .. i) end");
    Run("behaviours.n4.lateUpdate = function() Note('late4') end");
    EXPECT_EQ(Frame(), "n1 n2 n3 n4 n5 n6 n7 n8 n9 n10 late4");
    Run("for i = 1, 10 do behaviours['n' .. i].lateUpdate = function() Note('L' .. i) end end");
    Run("behaviours.n2.lateUpdate = nil behaviours.n5.update = nil");
    EXPECT_EQ(Frame(), "n1 n2 n3 n4 n6 n7 n8 n9 n10 L1 L3 L4 L5 L6 L7 L8 L9 L10");
    Run("for i = 1, 9 do behaviours['n' .. i].lateUpdate = nil end");
    EXPECT_EQ(Frame(), "n1 n2 n3 n4 n6 n7 n8 n9 n10 L10");
}

// The behaviours of a state that is closed call nothing any more; the frames, and the behaviours of
// other states, go on.
TEST_F(ScriptBehaviourTest, BehavioursOfAClosedStateCallNothing) {
    auto other = std::make_unique<LuaEnv>();
    engine::script::bindings::engine_core(*other);
    engine::script::bindings::engine_script(*other);
    other->DoString("b = SceneObject('x'):AddComponent('ScriptBehaviour') b.update = function() end",
                    "other");
    Run("Make('a')");
    EXPECT_EQ(Frame(), "a");
    other.reset();
    EXPECT_EQ(Frame(), "a");
    EXPECT_EQ(Frame(), "a");
    EXPECT_EQ(world.Log().Count(engine::LogType::Exception), 0u);
}

}  // namespace
