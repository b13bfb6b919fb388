// Decoding and encoding a 1 MB JSON document through the "rapidjson" module and through lua-cjson, the
// reference, on the same Lua state and the same input. Encoding starts from the same plain Lua tables
// for both (built once by lua-cjson, so they carry no marker metatables).
#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <cstdio>
#include <stdexcept>
#include <string>

#include "engine/script/modules/BuiltinModules.h"

extern "C" int luaopen_cjson(lua_State* L);

namespace {

// A game-like document of about 1 MB: records with integers, reals, strings with escapes and
// non-ASCII text, booleans, nested objects and arrays.
std::string MakeDocument() {
    std::string text = "[";
    char record[640];
    for (int i = 0; text.size() < (1u << 20); ++i) {
        std::snprintf(record, sizeof record,
                      "%s{\"id\":%d,\"name\":\"player_%d\",\"title\":\"Knight \\\"of\\\" the \\u00e9 realm "
                      "\xe4\xb8\xad\",\"level\":%d,\"exp\":%lld,\"ratio\":%.6f,\"pos\":[%.2f,%.3f,%d.5],"
                      "\"online\":%s,\"guild\":\"guild-%d\",\"tags\":[\"a\",\"bb\",\"ccc\"],"
                      "\"stats\":{\"hp\":%d,\"mp\":%d,\"atk\":%.1f,\"def\":%d},"
                      "\"items\":[{\"id\":%d,\"count\":%d},{\"id\":%d,\"count\":%d}]}",
                      i == 0 ? "" : ",", i, i, i % 100, 123456789012LL + i, i / 7.0, i * 0.25, -i / 8.0, i,
                      i % 2 ? "true" : "false", i % 50, 1000 + i, 250 + i % 30, 77.5 + i % 10, i % 40,
                      i % 300, i % 5, (i * 7) % 300, i % 3);
        text += record;
    }
    text += "]";
    return text;
}

struct Fixture {
    lua_State* L = luaL_newstate();
    std::string document = MakeDocument();

    Fixture() {
        luaL_openlibs(L);
        luaL_requiref(L, "rapidjson", luaopen_rapidjson, 1);
        luaL_requiref(L, "cjson", luaopen_cjson, 1);
        lua_settop(L, 0);
        // The plain tables both encoders start from.
        lua_getglobal(L, "cjson");
        lua_getfield(L, -1, "decode");
        lua_pushlstring(L, document.data(), document.size());
        lua_call(L, 1, 1);
        lua_setglobal(L, "plain");
        lua_settop(L, 0);
    }
    ~Fixture() { lua_close(L); }

    void PushFunction(const char* module, const char* function) {
        lua_getglobal(L, module);
        lua_getfield(L, -1, function);
        lua_remove(L, -2);
    }
};

Fixture& Shared() {
    static Fixture fixture;
    return fixture;
}

void Decode(benchmark::State& state, const char* module) {
    Fixture& f = Shared();
    for (auto _ : state) {
        f.PushFunction(module, "decode");
        lua_pushlstring(f.L, f.document.data(), f.document.size());
        lua_call(f.L, 1, 1);
        if (!lua_istable(f.L, -1)) {
            throw std::runtime_error("decode failed");
        }
        lua_pop(f.L, 1);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.document.size()));
}

void Encode(benchmark::State& state, const char* module) {
    Fixture& f = Shared();
    size_t size = 0;
    for (auto _ : state) {
        f.PushFunction(module, "encode");
        lua_getglobal(f.L, "plain");
        lua_call(f.L, 1, 1);
        size = lua_rawlen(f.L, -1);
        lua_pop(f.L, 1);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
    state.counters["output_bytes"] = static_cast<double>(size);
}

BENCHMARK_CAPTURE(Decode, rapidjson, "rapidjson")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Decode, cjson, "cjson")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Encode, rapidjson, "rapidjson")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Encode, cjson, "cjson")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
