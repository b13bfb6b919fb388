// The Lua state: chunks, environments, the module loader, built-in modules, function handles and errors.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "engine/script/BuiltinModules.h"
#include "engine/script/LuaEnv.h"

namespace {

using engine::script::LuaEnv;
using engine::script::LuaError;
using engine::script::LuaFunction;
using engine::script::LuaRef;

TEST(LuaEnvTest, ChunkReturnsItsResults) {
    LuaEnv env;
    auto results = env.DoString("return 1, 'two', nil, {x = 3}", "results");
    ASSERT_EQ(results.size(), 4u);
    EXPECT_EQ(results[0].As<int>(), 1);
    EXPECT_EQ(results[1].As<std::string>(), "two");
    EXPECT_FALSE(results[2].IsValid());
    EXPECT_EQ(results[3].Get<int>("x"), 3);
}

// The script host's arrangement: the entry chunk runs in its own table, which falls back to the globals.
TEST(LuaEnvTest, ChunkRunsInAnEnvironmentThatFallsBackToTheGlobals) {
    LuaEnv env;
    LuaRef scriptEnv = env.NewTable();
    LuaRef meta = env.NewTable();
    meta.Set("__index", env.Globals());
    env.SetMetatable(scriptEnv, meta);
    meta.Reset();
    scriptEnv.Set("self", std::string("host"));

    env.DoString("function LaunchUpdate() ticks = (ticks or 0) + 1 return self end", "Launch", scriptEnv);
    // Globals assigned by the chunk land in the environment, not in the global table.
    EXPECT_TRUE(env.Globals().Get<LuaRef>("LaunchUpdate").Type() == LUA_TNIL);
    auto update = env.GetFunction<std::string()>(scriptEnv, "LaunchUpdate");
    ASSERT_TRUE(update);
    EXPECT_EQ(update(), "host");
    EXPECT_EQ(update(), "host");
    EXPECT_EQ(scriptEnv.Get<int>("ticks"), 2);
    // Names the environment lacks come from the globals, for chunks and for lookups by name.
    env.DoString("function SoundPlay(id) return id * 2 end", "globals");
    EXPECT_EQ(env.DoString("return SoundPlay(21) + #string.rep('a', 3)", "Launch", scriptEnv)[0].As<int>(),
              45);
    EXPECT_EQ(env.GetFunction<int(int)>(scriptEnv, "SoundPlay")(5), 10);
    EXPECT_FALSE(env.GetFunction<void()>(scriptEnv, "LaunchStart"));
}

TEST(LuaEnvTest, ErrorsCarryMessageAndTracebackWithChunkNamesAndLines) {
    LuaEnv env;
    env.DoString(
        "function Inner()\n  local x = nil\n  return x.field\nend\nfunction Outer() local v = Inner() return "
        "v end",
        "Scripts/Deep");
    auto outer = env.GetFunction<void()>(env.Globals(), "Outer");
    try {
        outer();
        FAIL() << "no error";
    } catch (const LuaError& e) {
        EXPECT_NE(e.Message().find("Scripts/Deep:3: attempt to index a nil value (local 'x')"),
                  std::string::npos)
            << e.Message();
        EXPECT_NE(e.Traceback().find("Scripts/Deep:3: in function 'Inner'"), std::string::npos)
            << e.Traceback();
        EXPECT_NE(e.Traceback().find("Scripts/Deep:5: in function"), std::string::npos) << e.Traceback();
        EXPECT_NE(std::string(e.what()).find("stack traceback:"), std::string::npos);
    }
    // A syntax error names the chunk and the line.
    try {
        env.DoString("local a = \nlocal", "Broken");
        FAIL() << "no error";
    } catch (const LuaError& e) {
        EXPECT_EQ(e.Message().rfind("Broken:2:", 0), 0u) << e.Message();
    }
    // A failed call leaves the stack as it was.
    EXPECT_EQ(lua_gettop(env.State()), 1);
}

// A call from C++ made while Lua code runs (a C++ callback called by a script, also inside a coroutine)
// gets its own message handler, and its error its own traceback; once every call has returned, the next
// call from C++ finds the state as it was and still gets tracebacks.
TEST(LuaEnvTest, CallsMadeWhileScriptsRunGetTheirOwnTracebacks) {
    LuaEnv env;
    env.DoString("function Fail()\n  error('deep')\nend\nfunction Fine(x) return x + 1 end", "Scripts/Inner");
    auto fail = env.GetFunction<void()>(env.Globals(), "Fail");
    auto fine = env.GetFunction<int(int)>(env.Globals(), "Fine");
    std::string caught;
    env.Globals().Set("CallBack", std::function<int(int)>([&](int x) {
                          try {
                              fail();
                          } catch (const LuaError& e) {
                              caught = e.Message() + " | " + e.Traceback();
                          }
                          return fine(x);
                      }));
    env.DoString(
        "function Outer(x) return CallBack(x) * 10 end\n"
        "function InCoroutine(x)\n"
        "  local ok, v = coroutine.resume(coroutine.create(function() return CallBack(x) end))\n"
        "  return v\n"
        "end",
        "Scripts/Outer");
    auto outer = env.GetFunction<int(int)>(env.Globals(), "Outer");
    auto inCoroutine = env.GetFunction<int(int)>(env.Globals(), "InCoroutine");
    for (int round = 0; round < 2; ++round) {
        caught.clear();
        EXPECT_EQ(outer(4), 50);
        EXPECT_NE(caught.find("Scripts/Inner:2: deep"), std::string::npos) << caught;
        EXPECT_NE(caught.find("Scripts/Inner:2: in function 'Fail'"), std::string::npos) << caught;
        caught.clear();
        EXPECT_EQ(inCoroutine(6), 7);
        EXPECT_NE(caught.find("Scripts/Inner:2: in function 'Fail'"), std::string::npos) << caught;
        try {
            fail();
            ADD_FAILURE() << "no error";
        } catch (const LuaError& e) {
            EXPECT_NE(e.Traceback().find("Scripts/Inner:2: in function 'Fail'"), std::string::npos)
                << e.Traceback();
        }
        EXPECT_EQ(lua_gettop(env.State()), 1);
    }
}

TEST(LuaEnvTest, TypedFunctionHandlesConvertArgumentsAndResults) {
    LuaEnv env;
    env.DoString("function Join(a, b, c) return a .. b .. tostring(c) end function Count(t) return #t end",
                 "f");
    auto join = env.GetFunction<std::string(std::string, int, bool)>(env.Globals(), "Join");
    EXPECT_EQ(join("x", 5, true), "x5true");
    auto count = env.GetFunction<int(std::vector<int>)>(env.Globals(), "Count");
    EXPECT_EQ(count({1, 2, 3}), 3);
    // A result of the wrong type is an error, not a silent default.
    auto wrong = env.GetFunction<int(std::string, int, bool)>(env.Globals(), "Join");
    EXPECT_THROW(wrong("a", 1, false), engine::script::ScriptError);
}

TEST(LuaEnvTest, CustomLoaderIsSearchedBeforeTheStandardSearchers) {
    const auto dir = std::filesystem::temp_directory_path() / "kestrel-lua-loader";
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "Shared.lua") << "return 'from the file system'";

    LuaEnv env;
    env.Globals().Get<LuaRef>("package").Set("path", (dir / "?.lua").string());
    EXPECT_EQ(env.DoString("return require 'Shared'", "t1")[0].As<std::string>(), "from the file system");

    std::vector<std::string> asked;
    env.SetModuleLoader([&](std::string_view path) -> std::optional<std::string> {
        asked.emplace_back(path);
        if (path == "Shared" || path == "Game.Rules") {
            return "return 'from the loader: ' .. ...";
        }
        return std::nullopt;
    });
    env.DoString("package.loaded.Shared = nil", "t2");
    EXPECT_EQ(env.DoString("return require 'Shared'", "t3")[0].As<std::string>(), "from the loader: Shared");
    EXPECT_EQ(env.DoString("return require 'Game.Rules'", "t4")[0].As<std::string>(),
              "from the loader: Game.Rules");
    // Modules the loader lacks still come from the standard searchers, and a missing one says where it
    // looked.
    EXPECT_EQ(env.DoString("return type(require 'string')", "t5")[0].As<std::string>(), "table");
    try {
        env.DoString("require 'Missing'", "t6");
        FAIL() << "no error";
    } catch (const LuaError& e) {
        EXPECT_NE(e.Message().find("no module 'Missing' in the module loader"), std::string::npos)
            << e.Message();
    }
    // A built-in module keeps its name even when the loader would answer for it (a loader over a
    // script source refuses every name it lacks).
    env.AddBuiltinModule("lpeg", &engine::script::OpenLpeg);
    env.SetModuleLoader([](std::string_view path) -> std::optional<std::string> {
        throw std::runtime_error("NotFind: " + std::string(path));
    });
    EXPECT_EQ(env.DoString("return type(require('lpeg').match)", "t7")[0].As<std::string>(), "function");
    // A module loaded by the loader reports errors under its own name.
    env.SetModuleLoader(
        [](std::string_view) { return std::optional<std::string>("local t = nil\nreturn t.x"); });
    try {
        env.DoString("require 'Bad'", "t8");
        FAIL() << "no error";
    } catch (const LuaError& e) {
        EXPECT_NE(e.Message().find("Bad:2:"), std::string::npos) << e.Message();
    }
    std::filesystem::remove_all(dir);
}

TEST(LuaEnvTest, BuiltinLpegMatchesPatterns) {
    LuaEnv env;
    env.AddBuiltinModule("lpeg", &engine::script::OpenLpeg);
    auto results = env.DoString(R"(
        local lpeg = require "lpeg"
        local digits = lpeg.C(lpeg.R("09")^1)
        local pair = digits * "," * digits
        local a, b = pair:match("12,345")
        return a, b, pair:match("12;345"))",
                                "lpeg");
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0].As<std::string>(), "12");
    EXPECT_EQ(results[1].As<std::string>(), "345");
    EXPECT_FALSE(results[2].IsValid());
}

TEST(LuaEnvTest, BytecodeIsRefusedUnlessAllowed) {
    LuaEnv env;
    const std::string bytecode =
        env.DoString("return string.dump(function() return 7 end)", "dump")[0].As<std::string>();
    EXPECT_THROW(env.DoString(bytecode, "binary"), LuaError);
    env.AllowBinaryChunks(true);
    EXPECT_EQ(env.DoString(bytecode, "binary")[0].As<int>(), 7);
}

TEST(LuaEnvTest, HandleOutlivingItsStateHoldsNothing) {
    LuaRef kept;
    {
        LuaEnv env;
        kept = env.NewTable();
        EXPECT_TRUE(kept.IsValid());
    }
    EXPECT_FALSE(kept.IsValid());
    EXPECT_THROW(kept.Call(), LuaError);
}

}  // namespace
