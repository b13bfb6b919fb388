// A bare Lua state for the module tests: the standard libraries, the two built-in modules in
// `package.preload` (as the script bridge registers them), and this test folder on `package.path`
// for the tests' own Lua wrapper.
#pragma once

#include <lua.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace engine::script::modules::testing {

class LuaTestState {
public:
    LuaTestState();
    ~LuaTestState();
    LuaTestState(const LuaTestState&) = delete;
    LuaTestState& operator=(const LuaTestState&) = delete;

    lua_State* L() const { return _L; }

    // Runs a chunk. Returns "" when it succeeds, otherwise the error message and a traceback.
    std::string Run(std::string_view code);

    // Global strings (any bytes) passed between the test and its scripts.
    void SetGlobal(const char* name, std::string_view bytes);
    std::string GetGlobal(const char* name);

private:
    lua_State* _L;
};

// The bytes of a file, for the descriptor sets the build writes.
std::string ReadFileBytes(const std::string& path);

// How a state's close treats module handles that a finalizer makes then. Each case runs `code` and
// closes the state; a finalizer in `code` calls the global `record(text)`, and the case answers what was
// recorded. `bridge`: a LuaEnv's state with the modules registered as the bridge registers them, else a
// bare one. `schema` is the global of that name.
std::vector<std::string> RecordedWhileClosing(bool bridge, const std::string& code,
                                              const std::string& schema = {});

// The cases of a module's handles made by a finalizer while the state closes: `require` opens the module,
// `late` sets up the finalizer. In a bare state the handle is made when the module was opened first
// (its watcher then outlives the finalizer) and refused with `refused` otherwise; in a LuaEnv's state it
// is refused. In every case no handle is left afterwards.
void ExpectHandlesMadeWhileClosingAreNotLeft(const std::string& require, const std::string& late,
                                             const std::string& refused, const std::string& schema = {});

}  // namespace engine::script::modules::testing

// Runs Lua code in a LuaTestState and fails the test with the script's error.
#define EXPECT_LUA(state, code) EXPECT_EQ("", (state).Run(code))
#define ASSERT_LUA(state, code) ASSERT_EQ("", (state).Run(code))
