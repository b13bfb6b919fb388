// The bare Lua state of the module tests.
#include "LuaTestState.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "engine/script/LuaEnv.h"
#include "engine/script/modules/BuiltinModules.h"
#include "engine/script/modules/ClosingGuard.h"

namespace engine::script::modules::testing {

namespace {

// Message handler for lua_pcall. Lua calls it before the stack unwinds, so the traceback still
// shows the failing calls; level 1 leaves the handler itself out.
int Traceback(lua_State* L) {
    const char* message = lua_tostring(L, 1);
    luaL_traceback(L, L, message != nullptr ? message : "(error object is not a string)", 1);
    return 1;
}

// Kept outside the Lua state because finalizers add to it during the close, and it is read after
// the state is gone.
std::vector<std::string> g_recorded;

int Record(lua_State* L) {
    g_recorded.emplace_back(luaL_checkstring(L, 1));
    return 0;
}

// The opener runs at the first `require` of the name, not here. lua_setfield pops the function, so
// two tables are left to pop.
void Preload(lua_State* L, const char* name, lua_CFunction opener) {
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "preload");
    lua_pushcfunction(L, opener);
    lua_setfield(L, -2, name);
    lua_pop(L, 2);
}

}  // namespace

LuaTestState::LuaTestState() : _L(luaL_newstate()) {
    // Has to come before Preload, which needs the `package` table.
    luaL_openlibs(_L);
    Preload(_L, "rapidjson", luaopen_rapidjson);
    Preload(_L, "protobuf.c", luaopen_protobuf_c);
    lua_getglobal(_L, "package");
    lua_pushstring(_L, TEST_LUA_DIR "/?.lua");
    lua_setfield(_L, -2, "path");
    lua_pop(_L, 1);
}

LuaTestState::~LuaTestState() {
    lua_close(_L);
}

std::string LuaTestState::Run(std::string_view code) {
    // With base 0 the handler sits at index 1 and the chunk at 2, so base + 1 names the handler. A
    // chunk that does not compile gives its message without a traceback, since the handler serves
    // lua_pcall alone.
    const int base = lua_gettop(_L);
    lua_pushcfunction(_L, Traceback);
    std::string error;
    if (luaL_loadbuffer(_L, code.data(), code.size(), "=test") != LUA_OK ||
        lua_pcall(_L, 0, 0, base + 1) != LUA_OK) {
        const char* message = lua_tostring(_L, -1);
        error = message != nullptr ? message : "(error object is not a string)";
    }
    // Drops the handler and, after a failure, the error value, whose text has been copied by now.
    lua_settop(_L, base);
    return error;
}

void LuaTestState::SetGlobal(const char* name, std::string_view bytes) {
    lua_pushlstring(_L, bytes.data(), bytes.size());
    lua_setglobal(_L, name);
}

std::string LuaTestState::GetGlobal(const char* name) {
    lua_getglobal(_L, name);
    size_t size = 0;
    const char* text = lua_tolstring(_L, -1, &size);
    // Copied by length, so zero bytes survive, and before the pop, after which Lua may collect the
    // string. A value that is neither a string nor a number gives "".
    std::string value = text != nullptr ? std::string(text, size) : std::string();
    lua_pop(_L, 1);
    return value;
}

std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path);
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> RecordedWhileClosing(bool bridge, const std::string& code,
                                              const std::string& schema) {
    g_recorded.clear();
    std::string error;
    auto run = [&](lua_State* L) {
        lua_register(L, "record", &Record);
        lua_pushlstring(L, schema.data(), schema.size());
        lua_setglobal(L, "schema");
        if (luaL_dostring(L, code.c_str()) != LUA_OK) {
            error = lua_tostring(L, -1);
        }
    };
    // The state's owner is local to its branch, so the close and its finalizers are over before
    // the error check and the return below.
    if (bridge) {
        LuaEnv env;
        env.AddBuiltinModule("rapidjson", &luaopen_rapidjson);
        env.AddBuiltinModule("protobuf.c", &luaopen_protobuf_c);
        run(env.State());
    } else {
        LuaTestState bare;
        run(bare.L());
    }
    if (!error.empty()) {
        throw std::runtime_error(error);
    }
    return g_recorded;
}

void ExpectHandlesMadeWhileClosingAreNotLeft(const std::string& require, const std::string& late,
                                             const std::string& refused, const std::string& schema) {
    struct Case {
        const char* name;
        bool bridge;
        bool requireFirst;  // the finalizer's object is made after the module's watcher
        std::string recorded;
    };
    const Case cases[] = {
        {"bare state, module opened first", false, true, "made"},
        {"bare state, finalizer made first", false, false, refused},
        {"LuaEnv", true, true, refused},
    };
    for (const Case& c : cases) {
        // Taken anew for each case: only the difference counts, not handles that already existed.
        const std::size_t live = ClosingGuard::LiveHandles();
        // Lua runs finalizers at the close in the reverse order of their marking, so the part of
        // the code that comes second is finalized first.
        const std::string code = c.requireFirst ? require + late : late + require;
        EXPECT_EQ(RecordedWhileClosing(c.bridge, code, schema), std::vector<std::string>{c.recorded})
            << c.name;
        EXPECT_EQ(ClosingGuard::LiveHandles(), live) << c.name;
    }
}

}  // namespace engine::script::modules::testing
