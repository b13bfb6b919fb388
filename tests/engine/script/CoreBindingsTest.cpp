// The engine core as scripts see it, through the full bridge (every registration, as `kestrel script` has).
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "engine/core/Behaviour.h"
#include "engine/core/LayerMask.h"
#include "engine/core/PlayerPrefs.h"
#include "engine/core/SceneManager.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Screen.h"
#include "engine/core/Transform.h"
#include "engine/script/BindingList.h"
#include "engine/script/LuaEnv.h"
#include "engine/testing/ScriptTest.h"

namespace {

using engine::script::LuaEnv;
using engine::script::LuaError;

// Runs Lua snippets against the bound engine core and checks the outcome twice where it matters:
// as the script reports it and through the C++ API on the same objects. The fixture tests work on
// the env and world inherited from ScriptTest, so a Lua global set by one chunk is still there for
// the next, while locals end with their chunk. Scene loads and destruction are checked after
// world.Step(). The last tests leave that world aside: RunKestrel starts the built program as a
// child process, and they judge its status and printed text.
class CoreBindingsTest : public engine::testing::ScriptTest {
protected:
    CoreBindingsTest()
        : ScriptTest({engine::script::bindings::engine_core, engine::script::bindings::engine_script}) {
        chunkName = "core";
    }
};

TEST_F(CoreBindingsTest, SceneObjectsAreCreatedFoundAndSwitched) {
    // rawequal skips any __eq metamethod, so this demands that Find and the transform property
    // hand back the very same Lua value for the same engine object, not merely an equal one.
    EXPECT_EQ(Eval<std::string>(R"(
        local door = SceneObject("Door")
        door.tag = "Exit"
        door.layer = 5
        local found = SceneObject.Find("Door")
        local same = rawequal(found, door) and rawequal(door.transform, found.transform)
        door:SetActive(false)
        local hidden = SceneObject.Find("Door") == nil and not door.activeSelf
        door:SetActive(true)
        return tostring(same) .. " " .. tostring(hidden) .. " " .. tostring(door:CompareTag("Exit")) ..
            " " .. door.layer .. " " .. #SceneObject.FindAllWithTag("Exit"))"),
              "true true true 5 1");
    // This lookup relies on the script having switched the door back on: while it was inactive,
    // Find returned nil for it.
    auto door = engine::SceneObject::Find("Door");
    ASSERT_TRUE(door);
    EXPECT_EQ(door->Layer(), 5);
    EXPECT_EQ(door->Tag(), "Exit");
    // A failure inside the engine call reaches the script as an error naming the member.
    EXPECT_NE(ErrorOf("SceneObject.Find('Door').layer = 40").find("SceneObject.layer"), std::string::npos);
}

TEST_F(CoreBindingsTest, ComponentsByTypeNameAreTheirOwnClasses) {
    // Concatenation binds tighter than ==, and == tighter than 'and', so the text is built only if
    // getmetatable gives false, which means the metatable is hidden from scripts. Otherwise the
    // chunk returns a boolean instead of the expected string. GetComponents("Component") counts 2:
    // the Transform the object came with and the added Behaviour. An unknown type name gives nil,
    // not an error.
    EXPECT_EQ(Eval<std::string>(R"(
        local o = SceneObject("Holder")
        local b = o:AddComponent("Behaviour")
        b.enabled = false
        local t = o:GetComponent("Transform")
        return getmetatable(o) == false and tostring(rawequal(t, o.transform)) .. " " .. tostring(b.enabled) ..
            " " .. #o:GetComponents("Component") .. " " .. tostring(rawequal(b.sceneObject, o)) ..
            " " .. tostring(o:GetComponent("Nothing")))"),
              "true false 2 true nil");
    auto holder = engine::SceneObject::Find("Holder");
    ASSERT_TRUE(holder);
    auto behaviour = holder->GetComponent<engine::Behaviour>();
    ASSERT_TRUE(behaviour);
    EXPECT_FALSE(behaviour->Enabled());
}

TEST_F(CoreBindingsTest, TransformsPlaceParentAndFindChildren) {
    // SetParent with false keeps the arm's local values. Its local (0, 2, 0) is doubled by the
    // root's scale and shifted by its position, giving (10, 4, 0); the 90 degree turn about y
    // leaves it there because it lies on that axis. The turn takes forward from (0, 0, 1) to (1,
    // 0, 0), and math.abs keeps a tiny negative z from printing as -0.0. childCount is 1 since the
    // hand is a child of the arm, not of the root.
    EXPECT_EQ(Eval<std::string>(R"(
        local root = SceneObject("Root").transform
        local arm = SceneObject("Arm").transform
        local hand = SceneObject("Hand").transform
        root.position = Vector3(10, 0, 0)
        arm:SetParent(root, false)
        hand.parent = arm
        arm.localPosition = Vector3(0, 2, 0)
        root.localScale = Vector3(2, 2, 2)
        root.eulerAngles = Vector3(0, 90, 0)
        local found = root:Find("Arm/Hand")
        local f = root.forward
        return string.format("%s %d %.1f %.1f %.1f %.1f %.1f %s", tostring(rawequal(found, hand)), root.childCount,
            arm.position.x, arm.position.y, f.x, math.abs(f.z), root.eulerAngles.y, tostring(rawequal(hand.root, root))))"),
              "true 1 10.0 4.0 1.0 0.0 90.0 true");
}

TEST_F(CoreBindingsTest, MathValueTypesHaveTheirOperators) {
    // Worked through, b is ((1,2,3) + (1,1,1)) * 2 = (4,6,8), less (0,0,8), so (4,6,0). The colour
    // given without alpha has alpha 1, halved to 0.5 along with the other channels. Hex 80 is 128
    // of 255, about 0.502, hence the range test on parsed.a. A full turn has a half angle of 180
    // degrees, which in the usual formula gives w = -1, yet it must still compare equal to
    // identity.
    EXPECT_EQ(Eval<std::string>(R"(
        local a = Vector3(1, 2, 3)
        local b = (a + Vector3.one) * 2 - Vector3(0, 0, 8)
        local r = Quaternion.Euler(0, 90, 0) * Vector3.forward
        local c = Color(1, 0.5, 0) * 0.5 + Color.clear
        local ok, parsed = Color.TryParseHtml("#FF000080")
        local bad = Color.TryParseHtml("zz")
        return string.format("%s %s %.2f %.2f %.2f %s %.3f %s %s %s %s", tostring(b), tostring(-a),
            r.x, r.y, r.z, tostring(c), Vector3.Distance(Vector3.zero, Vector3(3, 4, 0)) + 0.0,
            tostring(Vector3(1, 2, 3) == a), tostring(ok and parsed.a > 0.5 and parsed.a < 0.51),
            tostring(bad), tostring(Quaternion.Euler(0, 360, 0) == Quaternion.identity)))"),
              "(4.00, 6.00, 0.00) (-1.00, -2.00, -3.00) 1.00 0.00 0.00 RGBA(0.50, 0.25, 0.00, 0.50) 5.000 "
              "true true false true");
    EXPECT_NE(ErrorOf("return Vector3.one * 'x'").find("no overload of 'Vector3.__mul'"), std::string::npos);
}

TEST_F(CoreBindingsTest, InstantiateAndObjectsThatSurviveSceneLoads) {
    // The scene's setup function is empty, so whatever Find returns after the load must have
    // survived it.
    engine::SceneManager::RegisterScene("Next", [](engine::Scene&) {});
    // The last line stores temp in a global because the later checks run as separate chunks and
    // could not reach a local.
    env.DoString(R"(
        local keeper = SceneObject("Keeper")
        Object.DontDestroyOnLoad(keeper)
        local temp = SceneObject("Temp")
        temp.transform.position = Vector3(1, 1, 1)
        local copy = Object.Instantiate(temp, Vector3(5, 0, 0), Quaternion.identity)
        copy.name = "Copy"
        temporary = temp)",
                 "core");
    // The position passed to Instantiate wins over the original's own x of 1.
    EXPECT_EQ(Eval<double>("return SceneObject.Find('Copy').transform.position.x"), 5.0);
    engine::SceneManager::LoadScene("Next");
    world.Step();
    EXPECT_TRUE(Eval<bool>("return SceneObject.Find('Keeper') ~= nil and SceneObject.Find('Copy') == nil"));
    // The script still holds the object the load destroyed: null for the bridge, loud on access.
    EXPECT_TRUE(Eval<bool>("return Object.IsNull(temporary)"));
    EXPECT_NE(ErrorOf("return temporary.transform")
                  .find("attempt to use a destroyed object (SceneObject.transform)"),
              std::string::npos);
}

// A destroyed object counts as null, and an operation that would build on it refuses it: a destroyed
// parent would hide the child and take it along at the end of the frame; a copy of a destroyed object
// would bring it back to life.
TEST_F(CoreBindingsTest, ADestroyedObjectIsRefusedAsAParentAndAsAnOriginal) {
    // This text is put in front of each case's code and runs as one chunk with it, so the
    // destroyed object is used within the frame that destroyed it, before the end of the frame
    // removes it. Destroying the object is enough for its transform to be refused too.
    const std::string setup = R"(
        child = SceneObject("Child")
        gone = SceneObject("Gone")
        goneTransform = gone.transform
        Object.Destroy(gone)
    )";
    struct Case {
        const char* code;
        const char* message;
    };
    const Case cases[] = {
        {"child.transform:SetParent(goneTransform)",
         "attempt to use a destroyed object (the parent given to Transform.SetParent \"Gone\")"},
        {"child.transform:SetParent(goneTransform, false)", "attempt to use a destroyed object (the parent"},
        {"child.transform.parent = goneTransform", "attempt to use a destroyed object (the parent"},
        {"return Object.Instantiate(gone)",
         "attempt to use a destroyed object (the original given to Instantiate \"Gone\")"},
        {"return Object.Instantiate(gone, Vector3(1, 2, 3), Quaternion.identity)",
         "attempt to use a destroyed object (the original"},
        {"return Object.Instantiate(goneTransform)", "attempt to use a destroyed object (the original"},
        {"return Object.Instantiate(child, goneTransform)",
         "attempt to use a destroyed object (the parent given to Instantiate \"Gone\")"},
    };
    // Stepping after each case finishes that frame, so the pending destruction is carried out
    // before the setup makes the next pair of objects.
    for (const Case& c : cases) {
        const std::string message = ErrorOf(setup + c.code);
        EXPECT_NE(message.find(c.message), std::string::npos) << c.code << " raised: " << message;
        world.Step();
    }
    // The child stayed where it was, and no copy was made.
    EXPECT_EQ(
        Eval<std::string>("local c = SceneObject.Find('Child') "
                          "return tostring(c.transform.parent) .. ' ' .. tostring(c.activeInHierarchy)"),
        "nil true");
    EXPECT_FALSE(engine::SceneObject::Find("Child(Clone)"));
    EXPECT_FALSE(engine::SceneObject::Find("Gone(Clone)"));
}

TEST_F(CoreBindingsTest, DestroyFromScriptsTakesEffectAtTheEndOfTheFrame) {
    env.DoString("victim = SceneObject('Victim') Object.Destroy(victim)", "core");
    // No step has run yet: the object counts as null for scripts as soon as Destroy is called,
    // ahead of its removal.
    EXPECT_TRUE(Eval<bool>("return Object.IsNull(victim)"));
    world.Step();
    EXPECT_FALSE(engine::SceneObject::Find("Victim"));
}

TEST_F(CoreBindingsTest, TimeApplicationScreenAndLayers) {
    // Three frames of 0.1 s are what the script later reads as frameCount 3 and deltaTime 0.10.
    world.StepFrames(3, 0.1);
    engine::Screen::SetResolution(800, 600);
    engine::LayerMask::SetLayerName(8, "Ground");
    // timeScale is set after the frames have run, so deltaTime still shows the last frame's
    // unscaled 0.10. Layer 8 gives the mask 1 << 8 = 256, and the unknown layer name adds no bit
    // instead of failing.
    EXPECT_EQ(Eval<std::string>(R"(
        Time.timeScale = 0.5
        return string.format("%d %.2f %.1f %d %d %s %d %d", Time.frameCount, Time.deltaTime, Time.timeScale,
            Screen.width, Screen.height, tostring(Application.persistentDataPath ~= ""),
            LayerMask.NameToLayer("Ground"), LayerMask.GetMask("Ground", "Unknown")))"),
              "3 0.10 0.5 800 600 true 8 256");
    EXPECT_NE(ErrorOf("Screen.width = 5").find("property 'Screen.width' is read-only"), std::string::npos);
    EXPECT_NE(ErrorOf("Time.frameCount = 5").find("read-only"), std::string::npos);
}

TEST_F(CoreBindingsTest, PersistedSettingsAndTheLog) {
    // The trailing nil must appear in the logged text, so the arguments have to be counted, not
    // read up to the first nil. -1 is the default handed in for a key that was not set.
    env.DoString(R"(
        PlayerPrefs.SetInt("Level", 7)
        PlayerPrefs.SetString("UserID", "u-42")
        PlayerPrefs.Save()
        Debug.Log("level", PlayerPrefs.GetInt("Level"), PlayerPrefs.GetInt("Missing", -1), nil)
        Debug.LogWarning("careful"))",
                 "core");
    EXPECT_TRUE(world.Log().Contains(engine::LogType::Info, "level 7 -1 nil"));
    EXPECT_TRUE(world.Log().Contains(engine::LogType::Warning, "careful"));
    // Reading back only after the restart shows that the saved values outlive it.
    world.Restart();
    EXPECT_EQ(engine::PlayerPrefs::GetString("UserID"), "u-42");
    EXPECT_EQ(engine::PlayerPrefs::GetInt("Level"), 7);
}

// `kestrel script`: the full bridge from the command line.
std::string RunKestrel(const std::string& args, int& status) {
    // The string goes through a shell, so callers must do their own quoting. 2>&1 folds the error
    // stream into the output, letting tests look for messages and tracebacks in the same text.
    const std::string command = std::string(KESTREL_BINARY_DIR) + "/bin/kestrel script " + args + " 2>&1";
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        // With -1 and no output, a failed start cannot pass for a run that ended with status 0.
        status = -1;
        return out;
    }
    char buf[512];
    // Lines longer than 511 characters arrive in pieces, which the appending joins again. Reading
    // to the end comes before pclose, which waits for the child to exit.
    while (std::fgets(buf, sizeof buf, pipe) != nullptr) {
        out += buf;
    }
    // pclose returns a wait status, not the plain exit code, so callers compare it with zero only.
    status = pclose(pipe);
    return out;
}

TEST(KestrelScriptTest, RunsCodeAndFilesAndFailsWithTheTraceback) {
    int status = 0;
    // The double quotes belong to the shell, which is why the Lua code inside uses single ones.
    // The trailing x becomes arg[1], and print puts a tab before it.
    std::string out =
        RunKestrel("-e \"print(SceneObject('A').transform.position + Vector3.up, arg[1])\" x", status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("(0.00, 1.00, 0.00)\tx"), std::string::npos) << out;

    const std::string dir = ::testing::TempDir();
    {
        // Both files are closed before the run so their buffered text is on disk. Only main.lua's
        // path is passed on, so require 'helper' depends on modules being looked up beside the
        // script.
        FILE* f = std::fopen((dir + "/helper.lua").c_str(), "w");
        std::fputs("return { twice = function(v) return v * 2 end }\n", f);
        std::fclose(f);
        f = std::fopen((dir + "/main.lua").c_str(), "w");
        std::fputs("local helper = require 'helper'\nprint(helper.twice(21))\nlocal x = nil\nprint(x.y)\n",
                   f);
        std::fclose(f);
    }
    // The script prints 21 * 2 = 42, then fails on its fourth line by indexing nil, so earlier
    // output must be kept along with the error and a nonzero status.
    out = RunKestrel(dir + "/main.lua", status);
    EXPECT_NE(status, 0);
    EXPECT_NE(out.find("42"), std::string::npos) << out;
    EXPECT_NE(out.find("main.lua:4: attempt to index a nil value"), std::string::npos) << out;
    EXPECT_NE(out.find("stack traceback:"), std::string::npos) << out;
}

TEST(KestrelScriptTest, EveryBuiltinModuleIsThere) {
    int status = 0;
    // The literals join into one quoted shell argument. Each module is used, not just loaded:
    // lpeg.match returns the position after the match, so three letters give 4.
    std::string out = RunKestrel(
        "-e \"local j = require 'rapidjson'; local lpeg = require 'lpeg'; local pb = require 'protobuf.c';"
        " print(j.encode(j.decode('[1,2]')), lpeg.match(lpeg.R('az')^1, 'abc1'), type(pb._env_new()))\"",
        status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("[1,2]\t4\tuserdata"), std::string::npos) << out;
}

}  // namespace
