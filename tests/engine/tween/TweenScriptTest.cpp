// Tweens as scripts make and drive them, through the full bridge: a canvas-group fade with its
// completion callback, kill with and without completion, delay and relative mode, number tweens through
// script functions (a failing one is logged and the others go on), and tweens whose callbacks hold their
// own handle being released once they are done. Steps of 0.25 s keep the sums exact.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "engine/core/SceneObject.h"
#include "engine/render/RenderTypes.h"
#include "engine/script/BindingList.h"
#include "engine/script/LuaEnv.h"
#include "engine/testing/ScriptTest.h"
#include "engine/tween/TweenTypes.h"
#include "engine/uikit/CanvasGroup.h"
#include "engine/uikit/UITypes.h"

using namespace engine;
using engine::script::LuaEnv;
using engine::script::LuaError;

namespace {

// Runs Lua scripts that create tweens, advances the world by fixed steps, then reads the outcome
// back as text or from the C++ component. Scripts leave their state in Lua globals, so a later
// TextOf call can inspect or change what an earlier one made. The simpler tests drive the world
// themselves, while the two table-driven ones hand their cases to RunSteppedCases, which compares
// the order of the logged calls. Errors raised inside tween callbacks are looked for in the
// world's log, whereas bad arguments are expected as a LuaError at the call.
class TweenScriptTest : public engine::testing::ScriptTest {
protected:
    TweenScriptTest()
        : ScriptTest({engine::script::bindings::engine_core, engine::script::bindings::engine_script,
                      engine::script::bindings::engine_render, engine::script::bindings::engine_uikit,
                      engine::script::bindings::engine_tween},
                     {engine::RegisterRenderTypes, engine::RegisterUITypes, engine::RegisterTweenTypes}) {
        // The chunk name shows up in script error positions, and the expected errors below contain
        // it, as in "tweens:4: b broke". The line number there counts the empty first line of the
        // raw string.
        chunkName = "tweens";
    }
    void SetUp() override {
        // panel and group are deliberately not local: the chunks run by the tests are separate and
        // reach them as globals.
        TextOf(R"(
            panel = SceneObject("Panel")
            group = panel:AddComponent("CanvasGroup")
        )");
    }

    // A case of the tests of tweens stepped a run at a time.
    struct SteppedCase {
        const char* name;
        const char* script;  // makes the tweens; their calls go to `log`
        // Number of 0.25 s steps, so 3 frames bring a tween without delay to 0.75 s.
        int frames;
        // The entries of log joined by single spaces, including those added by after, so a
        // missing, extra or reordered call changes the text.
        const char* expected;
        const char* logged = nullptr;  // the one error logged, if any
    };
    // Runs each case after `prelude` (which resets `log`, `after` and the tweens), then compares the calls
    // logged, with what `after` adds, and the error logged.
    template <std::size_t N>
    void RunSteppedCases(const SteppedCase (&cases)[N], const char* prelude) {
        // The cases share one world and one Lua state, so what a case leaves behind has to be
        // cleared by the prelude of the next.
        for (const SteppedCase& c : cases) {
            SCOPED_TRACE(c.name);
            TextOf(prelude);
            TextOf(c.script);
            // Clearing comes after the script has made its tweens, so the count below covers only
            // errors from the steps and from after.
            world.Log().Clear();
            for (int i = 0; i < c.frames; ++i) {
                world.Step(0.25);
            }
            // Runs once the last frame is over and before log is read, so a case can append final
            // state such as elapsed times or call counts. Cases without it leave after at the nil
            // set by the prelude.
            TextOf("if after then after() end");
            EXPECT_EQ(TextOf("return table.concat(log, ' ')"), c.expected);
            // The count is exact: an unexpected error fails a case that names none, and a callback
            // that fails twice fails a case that names one.
            EXPECT_EQ(world.Log().Count(LogType::Exception), c.logged != nullptr ? 1u : 0u);
            if (c.logged != nullptr) {
                EXPECT_TRUE(world.Log().Contains(LogType::Exception, c.logged));
            }
        }
    }
};

// Follows one linear fade from alpha 1 to 0 over a second: 0.75, 0.5, 0.25 and 0 after the four
// steps. The callbacks append to one list, so their order and number are checked together with the
// values.
TEST_F(TweenScriptTest, AScriptFadesACanvasGroupAndItsCompleteCallbackRuns) {
    TextOf(R"(
        calls = {}
        fade = Tweens.Fade(group, 0, 1):SetEase(Ease.Linear)
            :OnStart(function() calls[#calls + 1] = "start" end)
            :OnComplete(function() calls[#calls + 1] = "complete at " .. group.alpha end)
    )");
    // The same component that the script holds as group, fetched from C++ to check that the tween
    // writes the real field and not only a value visible to Lua.
    auto group = SceneObject::Find("Panel")->GetComponent<CanvasGroup>();
    world.Step(0.25);
    world.Step(0.25);
    EXPECT_FLOAT_EQ(group->alpha, 0.5f);
    // Halfway through, the start callback has run once although two steps have passed, and
    // completion has not been reported.
    EXPECT_EQ(
        TextOf("return table.concat(calls, ', ') .. ' ' .. fade.elapsed .. ' ' .. tostring(fade.isPlaying)"),
        "start 0.5 true");
    world.StepSeconds(0.5, 0.25);
    EXPECT_FLOAT_EQ(group->alpha, 0.0f);
    world.Step(0.25);
    // The completion callback reads alpha itself, so "complete at 0.0" shows that the end value is
    // in place before it runs. A finished tween is complete and no longer active.
    EXPECT_EQ(TextOf("return table.concat(calls, ', ') .. ' ' .. tostring(fade.isComplete) .. ' ' .. "
                     "tostring(fade.isActive)"),
              "start, complete at 0.0 true false");
}

// Compares killing through the handle with killing through the target transform. Without true the
// tween stops where it is and does not count as complete; with true it takes its end value and
// runs its completion callback.
TEST_F(TweenScriptTest, KillStopsWhereTheTweenIsOrJumpsToItsEnd) {
    struct Case {
        const char* kill;
        const char* expected;  // x, completions, active, complete
    };
    const Case cases[] = {
        {"move:Kill()", "5.0 0 false false"},
        {"move:Kill(false)", "5.0 0 false false"},
        {"move:Kill(true)", "10.0 1 false true"},
        {"Tweens.Kill(panel.transform)", "5.0 0 false false"},
        {"Tweens.Kill(panel.transform, true)", "10.0 1 false true"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kill);
        // The panel is shared by the cases and the previous one left x at 5 or 10, so position and
        // counter are reset before a new tween is made.
        TextOf(R"(
            panel.transform.localPosition = Vector3.zero
            completions = 0
            move = Tweens.LocalMoveX(panel.transform, 10, 1):SetEase(Ease.Linear)
                :OnComplete(function() completions = completions + 1 end)
        )");
        // Two steps of a linear move from 0 to 10 over one second leave x at 5, which tells a stop
        // in place apart from a jump to the end.
        world.Step(0.25);
        world.Step(0.25);
        TextOf(c.kill);
        // Goes well past the tween's natural end, so a killed tween that still moved, or completed
        // a second time, would show in the text.
        world.StepSeconds(1.0, 0.25);
        EXPECT_EQ(TextOf("return panel.transform.localPosition.x .. ' ' .. completions .. ' ' .. "
                         "tostring(move.isActive) .. ' ' .. tostring(move.isComplete)"),
                  c.expected);
    }
}

// The relative move starts at (2, 0, 0) and adds (1, 1, 0), so it ends at (3, 1, 0), not at (1, 1,
// 0). The rotation runs beside it without a delay, to show that the delay belongs to one tween.
TEST_F(TweenScriptTest, DelayAndRelativeModeCountFromWhereTheTweenStarts) {
    TextOf(R"(
        panel.transform.localPosition = Vector3(2, 0, 0)
        local move = Tweens.LocalMove(panel.transform, Vector3(1, 1, 0), 1):SetEase(Ease.Linear)
        move:SetRelative():SetDelay(0.5)
        turn = Tweens.LocalRotate(panel.transform, Vector3(0, 90, 0), 0.5):SetEase(Ease.Linear)
    )");
    world.Step(0.25);
    world.Step(0.25);
    // The two steps so far are used up by the 0.5 s delay, so the position is still the starting
    // one.
    EXPECT_EQ(TextOf("return tostring(panel.transform.localPosition)"), "(2.00, 0.00, 0.00)");
    world.StepSeconds(0.5, 0.25);
    // Half of the one-second move has run since the delay ended: 2 + 0.5 * 1 = 2.5 in x and 0.5 in
    // y.
    EXPECT_EQ(TextOf("return tostring(panel.transform.localPosition)"), "(2.50, 0.50, 0.00)");
    world.StepSeconds(0.5, 0.25);
    // The angle is formatted to one decimal so that small rounding in the rotation does not fail
    // the comparison.
    EXPECT_EQ(TextOf("return tostring(panel.transform.localPosition) .. ' ' .. "
                     "string.format('%.1f', panel.transform.localEulerAngles.y)"),
              "(3.00, 1.00, 0.00) 90.0");
}

// The tween with the failing setter is made first, so the two after it would suffer if its error
// ended the frame. One of them runs between given numbers, the other starts from what its getter
// returns.
TEST_F(TweenScriptTest, NumberTweensCallTheScriptAndAFailingScriptFunctionStopsNothingElse) {
    TextOf(R"(
        values, read = {}, 0
        Tweens.To(function() return 1 end, function(v) error("setter broke") end, 0, 1)
        Tweens.Float(0, 1, 1, function(v) values[#values + 1] = v end):SetEase(Ease.Linear)
        Tweens.To(function() read = read + 1; return 4 end, function(v) last = v end, 8, 0.5):SetEase(Ease.Linear)
    )");
    world.StepSeconds(1.0, 0.25);
    // The getter's tween goes from 4 to 8 in 0.5 s, so last stays at 8.0 afterwards. read is 1
    // because the start value is fetched once, not on each step.
    EXPECT_EQ(TextOf("return table.concat(values, ' ') .. ' / ' .. last .. ' ' .. read"),
              "0.25 0.5 0.75 1.0 / 8.0 1");
    // The log names the function that took the callback as well as the script's own message, so
    // both parts are looked for.
    EXPECT_TRUE(world.Log().Contains("Tweens.To setter: "));
    EXPECT_TRUE(world.Log().Contains("setter broke"));
    // A number tween needs its functions.
    for (const char* code : {"Tweens.Float(0, 1, 1, nil)", "Tweens.To(nil, print, 1, 1)"}) {
        // Missing functions are refused when the tween is made, not when it first steps. DoString
        // has to throw here; reaching the next line is the failure.
        try {
            env.DoString(code, "tweens");
            ADD_FAILURE() << code;
        } catch (const LuaError& e) {
            EXPECT_NE(e.Message().find("needs"), std::string::npos) << e.Message();
        }
    }
}

// The callbacks capture t, and the tween holds the callbacks, so the two refer to each other. The
// loop checks that this ends in each of three ways: running out, being killed, and being completed
// early.
TEST_F(TweenScriptTest, ATweenWhoseCallbackHoldsItsOwnHandleIsReleasedWhenDone) {
    // Each tween's callback refers to the tween itself; once the tween is done nothing should keep either.
    for (const char* end : {"finish", "kill", "complete"}) {
        SCOPED_TRACE(end);
        // A table with weak values does not keep the tween alive, so weak.tween turns nil once
        // nothing else holds it. The local t goes out of scope with the chunk, leaving the
        // callbacks as the script's remaining references. The loop word is spliced in as how;
        // "finish" matches neither branch, so that tween plays to its end.
        TextOf(std::string(R"(
            weak = setmetatable({}, {__mode = "v"})
            local t
            t = Tweens.Fade(group, 0, 0.5):OnUpdate(function() local _ = t.elapsed end)
                :OnComplete(function() local _ = t.isComplete end)
            weak.tween = t
            local how = ")") +
               end + R"("
            if how == "kill" then t:Kill() elseif how == "complete" then t:Kill(true) end
        )");
        // One second is enough for the 0.5 s fade to finish by itself in the "finish" case.
        world.StepSeconds(1.0, 0.25);
        // Finalizers run by the first collection can let go of further objects, which then need a
        // second one to be collected.
        env.FullCollect();
        env.FullCollect();
        EXPECT_EQ(TextOf("return tostring(weak.tween)"), "nil");
        // Callbacks given to a finished tween are not kept either.
        TextOf(R"(
            local t = Tweens.Fade(group, 1, 0.25)
            weak.done = t
            local function later() return t end
            Tweens.KillAll(true)
            t:OnComplete(later):OnStart(later)
        )");
        env.FullCollect();
        env.FullCollect();
        // This tween was already completed by KillAll(true) when it got callbacks returning t. Had
        // they been stored, they would hold the handle and it would not be nil.
        EXPECT_EQ(TextOf("return tostring(weak.done)"), "nil");
    }
}

}  // namespace

namespace {

// A tween's setter that completes every tween, itself among them: the tween being completed is not
// completed again (before, each completion set the value again and recursed until Lua's C-stack limit),
// the other tween is completed once, and killing a tween from its own setter leaves the rest of that
// step to run.
TEST_F(TweenScriptTest, KillAllFromATweensOwnSetterCompletesEachTweenOnce) {
    // own, other and quitter are globals because their setters use them, or are checked, after
    // this chunk has returned. The setter of own calls KillAll(true) whenever it runs, including
    // when its own completion sets the end value, which is the nesting under test.
    TextOf(R"(
        log = {}
        v, w = 0, 0
        own = Tweens.To(function() return v end, function(x)
                v = x
                log[#log + 1] = "set " .. x
                Tweens.KillAll(true)
            end, 1, 1):SetEase(Ease.Linear):OnComplete(function() log[#log + 1] = "own done" end)
        other = Tweens.To(function() return w end, function(x) w = x end, 5, 10)
            :OnComplete(function() log[#log + 1] = "other done" end)
        quitter = Tweens.To(function() return 0 end, function(x) quitter:Kill() end, 1, 1)
            :OnUpdate(function() log[#log + 1] = "quitter update" end)
    )");
    // One step sets 0.25. The KillAll inside completes own, which sets 1.0 and enters the setter
    // again; that inner KillAll passes over own and completes other and quitter. Only when it
    // returns does own's completion callback run, so "own done" comes last.
    world.Step(0.25);
    EXPECT_EQ(TextOf("return table.concat(log, ', ')"),
              "set 0.25, set 1.0, other done, quitter update, own done")
        << "the setter's KillAll completes the others before its own tween's completion goes on";
    // w jumps to 5.0 although other had ten seconds to go. quitter is inactive after its own Kill,
    // yet its update callback was still logged once.
    EXPECT_EQ(
        TextOf(
            "return v .. ' ' .. w .. ' ' .. tostring(own.isComplete) .. ' ' .. tostring(other.isComplete) .. "
            "' ' .. tostring(quitter.isActive)"),
        "1.0 5.0 true true false");
    world.Step(0.25);
    EXPECT_EQ(TextOf("return #log"), "5") << "nothing runs after they are done";
}

}  // namespace

namespace {

// Number tweens of one script state are stepped a run at a time; each case's frames must come out as
// stepping them one by one does: in order, each setter once per frame, with what an earlier setter of the
// frame changed in force at once (a tween killed, paused, given an update callback or made), a failing
// setter logged and the others going on, and each tween's elapsed time moving on when its own setter runs.
TEST_F(TweenScriptTest, NumberTweensSteppedTogetherKeepTheOrderAndSeeEachOthersChanges) {
    // Most tweens here run linearly from 0 to 10 in 10 s, so the value equals the elapsed time,
    // and 70 tweens over 3 frames make 210 calls. In the second case b is killed before its turn,
    // so there is no b0.5; c stays at 0.25 and d's new callback runs in the same frame. An elapsed
    // time of a:0.25/0.0 shows that b has not moved while a's setter runs. Tweens made by a setter
    // still run in that frame but with no time, hence n5.0 first and n5.25 a frame later.
    const SteppedCase cases[] = {
        {"seventy tweens, one with an update callback among them",
         R"(
            calls = 0
            for i = 1, 70 do
                local t = Tweens.Float(0, 10, 10, function(v)
                    calls = calls + 1
                    if i == 1 or i == 35 or i == 70 then log[#log + 1] = i .. "=" .. v end
                end):SetEase(Ease.Linear)
                if i == 35 then t:OnUpdate(function() log[#log + 1] = "u35" end) end
            end
            after = function() log[#log + 1] = "calls " .. calls end
         )",
         3, "1=0.25 35=0.25 u35 70=0.25 1=0.5 35=0.5 u35 70=0.5 1=0.75 35=0.75 u35 70=0.75 calls 210"},
        {"a setter kills itself and a later tween, pauses one and gives one an update callback",
         R"(
            local a, b, c, d
            a = Tweens.Float(0, 10, 10, function(v)
                log[#log + 1] = "a" .. v
                if v == 0.5 then
                    a:Kill()
                    b:Kill()
                    c:Pause()
                    d:OnUpdate(function() log[#log + 1] = "d-update" end)
                end
            end):SetEase(Ease.Linear)
            b = Tweens.Float(0, 10, 10, function(v) log[#log + 1] = "b" .. v end):SetEase(Ease.Linear)
            c = Tweens.Float(0, 10, 10, function(v) log[#log + 1] = "c" .. v end):SetEase(Ease.Linear)
            d = Tweens.Float(0, 10, 10, function(v) log[#log + 1] = "d" .. v end):SetEase(Ease.Linear)
            after = function()
                log[#log + 1] = tostring(a.isActive) .. " " .. tostring(b.isActive) .. " " .. c.elapsed
            end
         )",
         3, "a0.25 b0.25 c0.25 d0.25 a0.5 d0.5 d-update d0.75 d-update false false 0.25"},
        {"each setter reads its own and the other tween's elapsed time",
         R"(
            local a, b
            a = Tweens.Float(0, 1, 1, function(v) log[#log + 1] = "a:" .. a.elapsed .. "/" .. b.elapsed end)
            b = Tweens.Float(0, 1, 1, function(v) log[#log + 1] = "b:" .. a.elapsed .. "/" .. b.elapsed end)
         )",
         2, "a:0.25/0.0 b:0.25/0.25 a:0.5/0.25 b:0.5/0.5"},
        {"a failing setter between two others",
         R"(
            Tweens.Float(0, 1, 1, function(v) log[#log + 1] = "a" .. v end):SetEase(Ease.Linear)
            Tweens.Float(0, 1, 1, function(v)
                if v == 0.5 then error("b broke") end
                log[#log + 1] = "b" .. v
            end):SetEase(Ease.Linear)
            Tweens.Float(0, 1, 1, function(v) log[#log + 1] = "c" .. v end):SetEase(Ease.Linear)
         )",
         3, "a0.25 b0.25 c0.25 a0.5 c0.5 a0.75 b0.75 c0.75", "Tweens.Float setter: tweens:4: b broke"},
        {"a setter completes every tween, its own among them",
         R"(
            local a
            a = Tweens.Float(0, 10, 10, function(v)
                log[#log + 1] = "a" .. v
                if v == 0.5 then Tweens.KillAll(true) end
            end):SetEase(Ease.Linear):OnComplete(function() log[#log + 1] = "a done" end)
            Tweens.Float(0, 10, 10, function(v) log[#log + 1] = "b" .. v end)
                :SetEase(Ease.Linear):OnComplete(function() log[#log + 1] = "b done" end)
            after = function() log[#log + 1] = a.elapsed .. " " .. tostring(a.isComplete) end
         )",
         3, "a0.25 b0.25 a0.5 a10.0 a done b10.0 b done 10.0 true"},
        {"a setter makes tweens, which start with no time of that frame",
         R"(
            Tweens.Float(0, 1, 1, function(v)
                log[#log + 1] = "a" .. v
                if v == 0.5 then
                    for j = 1, 20 do
                        Tweens.Float(5, 6, 1, function(w) if j == 1 then log[#log + 1] = "n" .. w end end)
                            :SetEase(Ease.Linear)
                    end
                end
            end):SetEase(Ease.Linear)
            Tweens.Float(0, 1, 1, function(v) log[#log + 1] = "b" .. v end):SetEase(Ease.Linear)
         )",
         3, "a0.25 b0.25 a0.5 b0.5 n5.0 a0.75 b0.75 n5.25"},
    };
    // These cases stop before their tweens would end by themselves, at 0.75 s or less of 1 or 10
    // s, so leftovers would log into the next case. KillAll() without true drops them without
    // running completion callbacks.
    RunSteppedCases(cases, "Tweens.KillAll() log = {} after = nil");
}

}  // namespace

namespace {

// Tweens of engine objects whose update callbacks are script functions are stepped a run at a time as
// well; each case's frames must come out as stepping them one by one does: in order, each callback after
// its own tween's value is set and before the next tween's, with what an earlier callback of the frame
// changed in force at once, a failing callback logged and the others going on.
TEST_F(TweenScriptTest, UpdateCallbacksSteppedTogetherKeepTheOrderAndSeeEachOthersChanges) {
    // Each case's tweens act on the canvas groups g[1..80].
    const SteppedCase cases[] = {
        {"seventy fades read their own group and the next one, among a number tween and a fade without "
         "callback",
         R"(
            calls = 0
            for i = 1, 70 do
                local t = Tweens.Fade(g[i], 0, 1):SetEase(Ease.Linear)
                if i ~= 30 then
                    t:OnUpdate(function()
                        calls = calls + 1
                        if i == 1 or i == 64 or i == 65 or i == 70 then
                            log[#log + 1] = i .. "=" .. g[i].alpha .. "/" .. g[i + 1].alpha
                        end
                    end)
                end
                if i == 35 then
                    Tweens.Float(0, 1, 1, function(v) log[#log + 1] = "f" .. v end):SetEase(Ease.Linear)
                end
            end
            after = function() log[#log + 1] = "calls " .. calls .. " " .. g[30].alpha end
         )",
         3,
         "1=0.75/1.0 f0.25 64=0.75/1.0 65=0.75/1.0 70=0.75/1.0 "
         "1=0.5/0.75 f0.5 64=0.5/0.75 65=0.5/0.75 70=0.5/1.0 "
         "1=0.25/0.5 f0.75 64=0.25/0.5 65=0.25/0.5 70=0.25/1.0 calls 207 0.25"},
        {"a callback kills a later tween, pauses one, replaces one's callback, removes one's, destroys one's "
         "group and kills its own; a later one replaces its own",
         R"(
            local t = {}
            for i = 1, 7 do
                t[i] = Tweens.Fade(g[i], 0, 1):SetEase(Ease.Linear)
                    :OnUpdate(function() log[#log + 1] = "u" .. i .. "=" .. g[i].alpha end)
            end
            t[1]:OnUpdate(function()
                log[#log + 1] = "u1=" .. g[1].alpha
                if g[1].alpha == 0.5 then
                    t[2]:Kill()
                    t[3]:Pause()
                    t[4]:OnUpdate(function() log[#log + 1] = "new4=" .. g[4].alpha end)
                    t[5]:OnUpdate(nil)
                    Object.Destroy(g[6])
                    t[1]:Kill()
                end
            end)
            t[7]:OnUpdate(function()
                local was = "u7=" .. g[7].alpha
                if g[7].alpha == 0.5 then
                    t[7]:OnUpdate(function() log[#log + 1] = "w7=" .. g[7].alpha end)
                    collectgarbage()
                end
                log[#log + 1] = was
            end)
            after = function()
                log[#log + 1] = tostring(t[1].isActive) .. " " .. tostring(t[2].isActive) .. " " ..
                    t[3].elapsed .. " " .. tostring(t[6].isActive) .. " " .. g[2].alpha .. " " .. g[3].alpha ..
                    " " .. g[5].alpha
            end
         )",
         3,
         "u1=0.75 u2=0.75 u3=0.75 u4=0.75 u5=0.75 u6=0.75 u7=0.75 u1=0.5 new4=0.5 u7=0.5 new4=0.25 w7=0.25 "
         "false false 0.25 false 0.75 0.75 0.25"},
        {"each callback reads its own and the other tween's elapsed time",
         R"(
            local a, b
            a = Tweens.Fade(g[1], 0, 1):OnUpdate(function() log[#log + 1] = "a:" .. a.elapsed .. "/" .. b.elapsed end)
            b = Tweens.Fade(g[2], 0, 1):OnUpdate(function() log[#log + 1] = "b:" .. a.elapsed .. "/" .. b.elapsed end)
         )",
         3, "a:0.25/0.0 b:0.25/0.25 a:0.5/0.25 b:0.5/0.5 a:0.75/0.5 b:0.75/0.75"},
        {"a failing callback between two others",
         R"(
            for i = 1, 3 do
                Tweens.Fade(g[i], 0, 1):SetEase(Ease.Linear):OnUpdate(function()
                    if i == 2 and g[i].alpha == 0.5 then error("b broke") end
                    log[#log + 1] = i .. "=" .. g[i].alpha
                end)
            end
         )",
         3, "1=0.75 2=0.75 3=0.75 1=0.5 3=0.5 1=0.25 2=0.25 3=0.25", "Tween.OnUpdate: tweens:4: b broke"},
        {"a callback completes every tween, its own among them",
         R"(
            local a
            a = Tweens.Fade(g[1], 0, 1):SetEase(Ease.Linear):OnUpdate(function()
                log[#log + 1] = "a" .. g[1].alpha
                if g[1].alpha == 0.5 then Tweens.KillAll(true) end
            end):OnComplete(function() log[#log + 1] = "a done" end)
            Tweens.Fade(g[2], 0, 1):SetEase(Ease.Linear)
                :OnUpdate(function() log[#log + 1] = "b" .. g[2].alpha end)
                :OnComplete(function() log[#log + 1] = "b done" end)
            after = function() log[#log + 1] = a.elapsed .. " " .. tostring(a.isComplete) end
         )",
         3, "a0.75 b0.75 a0.5 a0.0 a done b0.0 b done 1.0 true"},
        {"a callback makes tweens, which start with no time of that frame",
         R"(
            Tweens.Fade(g[1], 0, 1):SetEase(Ease.Linear):OnUpdate(function()
                log[#log + 1] = "a" .. g[1].alpha
                if g[1].alpha == 0.5 then
                    for j = 1, 20 do
                        Tweens.Fade(g[j + 2], 0, 1):SetEase(Ease.Linear):OnUpdate(function()
                            if j == 1 then log[#log + 1] = "n" .. g[3].alpha end
                        end)
                    end
                end
            end)
            Tweens.Fade(g[2], 0, 1):SetEase(Ease.Linear):OnUpdate(function() log[#log + 1] = "b" .. g[2].alpha end)
         )",
         3, "a0.75 b0.75 a0.5 b0.5 n1.0 a0.25 b0.25 n0.75"},
        {"a number tween's setter replaces its own update callback, then removes it",
         R"(
            local t
            t = Tweens.Float(0, 1, 1, function(v)
                log[#log + 1] = "s" .. v
                if v == 0.5 then t:OnUpdate(function() log[#log + 1] = "second" end) end
                if v == 0.75 then t:OnUpdate(nil) end
            end):SetEase(Ease.Linear):OnUpdate(function() log[#log + 1] = "first" end)
         )",
         4, "s0.25 first s0.5 second s0.75 s1.0"},
    };
    // Fresh groups give each case alpha 1 and replace the one a case destroyed. In the first case
    // "1=0.75/1.0" means that fade 1 is applied and fade 2 is not yet; 69 callbacks over 3 frames
    // make 207 calls, and group 30 still fades without one. In the second, g[5] reaches 0.25
    // although its callback was removed, while g[2] and g[3] stay at 0.75. There u7 replaces
    // itself and forces a collection, yet finishes its own body, and w7 first runs in the next
    // frame.
    RunSteppedCases(cases, R"(
        Tweens.KillAll() log = {} after = nil g = {}
        for i = 1, 80 do g[i] = SceneObject("G" .. i):AddComponent("CanvasGroup") end
    )");
}

}  // namespace
