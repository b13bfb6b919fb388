// The "protobuf.c" module driven from Lua through the tests' own wrapper (pb_wrapper.lua): schemas
// compiled by protoc, writers, readers, _decode, patterns, buffers and handle lifetimes, malformed
// bytes and unknown names, and bytes cross-checked against the protobuf library's generated messages.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "LuaTestState.h"
#include "engine/script/modules/ClosingGuard.h"
#include "kestrel_test.pb.h"
#include "kestrel_test3.pb.h"

namespace engine::script::modules::testing {
namespace {

// Everything here is a global on purpose: each Run compiles a separate chunk, and locals would be
// gone when the next one starts. The global `schema` must be set before this runs, because the
// last line registers it in the environment that the tests then use as `env`.
constexpr const char* kPrelude = R"lua(
    pb = require "pb_wrapper"
    c = pb.c
    env = pb.env
    util = require "test_util"
    eq = util.expect_eq
    pb.register(schema)
)lua";

// The Player every cross-check uses, as a Lua table (kept in the global `player`).
constexpr const char* kPlayerTable = R"lua(
    player = {
        id = 7, name = "Ayla", gold = math.maxinteger, level = 4294967295, exp = -1,
        delta = -2147483648, delta64 = math.mininteger, f32 = 0xdeadbeef, f64 = -1,
        sf32 = -5, sf64 = math.mininteger, ratio = 0.1, speed = 1.5, online = true,
        color = "BLUE", avatar = "\0\1\2\0",
        weapon = {id = 3, name = "axe", blob = "\0"},
        bag = {{id = 1, name = "a"}, {id = 2, name = "b"}},
        scores = {-1, 0, 300}, packed_scores = {-2, 0, 1 << 40}, tags = {"x", "", "z"},
        palette = {"RED", "BLUE"}, pos = {x = 1.5, y = -2, z = 0}, pet = {id = 9},
        title = "hero", flags = {true, false}, weights = {0.5, -0.25},
    }
)lua";

// The same Player built with the generated C++ message.
kestrel::test::Player CppPlayer() {
    // Each value has to match kPlayerTable, since the tests compare the two messages field by
    // field and byte by byte. The order of the calls for different fields does not matter, because
    // the serializer writes by field number, but the order of the elements within a repeated field
    // does.
    kestrel::test::Player p;
    p.set_id(7);
    p.set_name("Ayla");
    p.set_gold(std::numeric_limits<int64_t>::max());
    p.set_level(4294967295u);
    // Lua integers are signed and 64 bits wide, so the table writes this value as -1: 2^64 - 1 and
    // -1 have the same 64 bits. The same holds for f64 below. level needs no such trick, as
    // 4294967295 fits a Lua integer as it is.
    p.set_exp(std::numeric_limits<uint64_t>::max());
    p.set_delta(std::numeric_limits<int32_t>::min());
    p.set_delta64(std::numeric_limits<int64_t>::min());
    p.set_f32(0xdeadbeefu);
    p.set_f64(std::numeric_limits<uint64_t>::max());
    p.set_sf32(-5);
    p.set_sf64(std::numeric_limits<int64_t>::min());
    // 0.1 has no exact binary form, so the check against Lua's 0.1 holds only if the full double
    // survives the trip. 1.5 below is exact even as a float and compares equal after widening.
    p.set_ratio(0.1);
    p.set_speed(1.5f);
    p.set_online(true);
    p.set_color(kestrel::test::BLUE);
    // The length is given because a plain C string would end at the first zero byte and leave the
    // field empty. The Lua escapes in kPlayerTable are decimal and these are octal, which makes no
    // difference for values below 8.
    p.set_avatar(std::string("\0\1\2\0", 4));
    p.mutable_weapon()->set_id(3);
    p.mutable_weapon()->set_name("axe");
    p.mutable_weapon()->set_blob(std::string("\0", 1));
    auto* a = p.add_bag();
    a->set_id(1);
    a->set_name("a");
    auto* b = p.add_bag();
    b->set_id(2);
    b->set_name("b");
    for (int v : {-1, 0, 300}) {
        p.add_scores(v);
    }
    // The last value is 1099511627776, beyond 32 bits, so a path that narrowed the elements would
    // be noticed. The shift is done on an int64_t, as a 32-bit int cannot be shifted by 40.
    for (int64_t v : {int64_t{-2}, int64_t{0}, int64_t{1} << 40}) {
        p.add_packed_scores(v);
    }
    // The empty string in the middle is still an element: it takes its place on the wire, and the
    // list must come back with three entries, not two.
    for (const char* t : {"x", "", "z"}) {
        p.add_tags(t);
    }
    p.add_palette(kestrel::test::RED);
    p.add_palette(kestrel::test::BLUE);
    p.mutable_pos()->set_x(1.5f);
    p.mutable_pos()->set_y(-2.0f);
    // Set although it is zero: the check expects z = 0.0 to be there, and `plain` copies from a
    // reader view just the fields that pb.is_set reports.
    p.mutable_pos()->set_z(0.0f);
    // pet shares a oneof with email. Setting email anywhere in this function would clear one of
    // the two, and check_player expects email to be unset.
    p.mutable_pet()->set_id(9);
    p.set_title("hero");
    p.add_flags(true);
    p.add_flags(false);
    p.add_weights(0.5);
    p.add_weights(-0.25);
    return p;
}

// Lua checks that `got` (a decoded table or a reader view) holds the Player of kPlayerTable.
constexpr const char* kCheckPlayer = R"lua(
    function check_player(got, how)
        local function same(key, expected)
            local value = got[key]
            if type(expected) == "table" then
                assert(util.deep_equal(plain(value), expected), how .. ": field " .. key)
            else
                eq(value, expected, how .. ": field " .. key)
            end
        end
        for _, key in ipairs({"id", "name", "gold", "level", "exp", "delta", "delta64", "f32", "f64",
                              "sf32", "sf64", "ratio", "speed", "online", "color", "avatar", "title"}) do
            same(key, player[key])
        end
        same("weapon", player.weapon)
        same("bag", player.bag)
        same("scores", player.scores)
        same("packed_scores", player.packed_scores)
        same("tags", player.tags)
        same("palette", player.palette)
        same("pos", {x = 1.5, y = -2.0, z = 0.0})
        same("pet", player.pet)
        same("flags", player.flags)
        same("weights", player.weights)
        if rawget(got, "_reader") then
            eq(pb.is_set(got, "email"), false, how .. ": the other oneof member is unset")
        else
            eq(got.email, nil, how .. ": the other oneof member is absent")
        end
    end
    -- A reader view or decoded table as plain tables, reading every field a view has.
    local fields_of = {
        ["kestrel.test.Item"] = {"id", "name", "blob"},
        ["kestrel.common.Position"] = {"x", "y", "z"},
    }
    function plain(v)
        if type(v) ~= "table" then return v end
        local kind = rawget(v, "_type")
        if not kind then
            local out = {}
            for k, x in pairs(v) do out[k] = plain(x) end
            return out
        end
        local out = {}
        for _, key in ipairs(fields_of[kind]) do
            if pb.is_set(v, key) then out[key] = plain(v[key]) end
        end
        return out
    end
)lua";

// GoogleTest builds a new fixture object for each test, so each one starts with its own Lua state
// and environment. Globals that a script sets or handles it deletes cannot reach another test.
class ProtobufModule : public ::testing::Test {
protected:
    // The order matters: the schema comes before the prelude that registers it, and the prelude
    // before scripts that use `eq`, `util` or `pb`. A failed ASSERT_LUA here ends the setup, and
    // GoogleTest then skips the test body, so a broken schema shows up as one setup error per
    // test.
    void SetUp() override {
        lua.SetGlobal("schema", ReadFileBytes(TEST_SCHEMA_SET));
        ASSERT_LUA(lua, kPrelude);
        ASSERT_LUA(lua, kPlayerTable);
        // This chunk only defines functions. check_player may call `plain`, which is assigned
        // further down, because both are globals looked up at the time of the call; `player` and
        // `eq` are found the same way. `fields_of` is a local that lives on as an upvalue of
        // `plain`.
        ASSERT_LUA(lua, kCheckPlayer);
    }
    LuaTestState lua;
};

// In the expected type codes a repeated field adds 128 to the code of its element: bag is 128 + 6
// = 134, where the single weapon is 6. A map field reports 134 too, since on the wire a map is a
// repeated entry message. Width is not always visible in the code: level and exp share 11, though
// one holds 32 bits and the other 64.
TEST_F(ProtobufModule, RegistersDescriptorSetsAndReportsFieldTypes) {
    // This set lacks the file it imports. It is tried on the script's `fresh` environment, since
    // `env` already holds the imported types from the full schema and could not show the missing
    // import.
    lua.SetGlobal("player_only", ReadFileBytes(PLAYER_ONLY_SET));
    // "Not found" has three forms: false for a message type, 0 for a field and nil for an enum
    // type or name. Mind the 0, which counts as true in a Lua condition. The end of the script
    // shows that a failed registration adds nothing: Player is still unknown afterwards, and the
    // full set then registers in the same environment.
    EXPECT_LUA(lua, R"lua(
        local P = "kestrel.test.Player"
        local cases = {
            {"id", 1}, {"name", 5}, {"gold", 10}, {"level", 11}, {"exp", 11}, {"delta", 1},
            {"delta64", 10}, {"f32", 8}, {"f64", 7}, {"sf32", 8}, {"sf64", 7}, {"ratio", 2},
            {"speed", 2}, {"online", 3}, {"color", 4, "kestrel.test.Color"}, {"avatar", 9},
            {"weapon", 6, "kestrel.test.Item"}, {"bag", 128 + 6, "kestrel.test.Item"},
            {"scores", 128 + 1}, {"packed_scores", 128 + 10}, {"tags", 128 + 5},
            {"palette", 128 + 4, "kestrel.test.Color"}, {"pos", 6, "kestrel.common.Position"},
            {"flags", 128 + 3}, {"no_such_field", 0},
        }
        for _, case in ipairs(cases) do
            local code, typename = c._env_type(env, P, case[1])
            eq(code, case[2], "type code of " .. case[1])
            eq(typename, case[3], "type name of " .. case[1])
        end
        eq(c._env_type(env, "kestrel.test3.Event", "counts"), 128 + 6, "map field")
        eq(c._env_type(env, P), true, "registered type")
        eq(c._env_type(env, ".kestrel.test.Player"), true, "leading dot")
        eq(c._env_type(env, "kestrel.test.Nope"), false, "unknown type")
        eq(c._env_type(env, "kestrel.test.Nope", "id"), 0, "field of an unknown type")
        eq(c._env_enum_id(env, "kestrel.test.Color", "BLUE"), 2, "enum id")
        eq(c._env_enum_id(env, "kestrel.test.Color", "PINK"), nil, "unknown enum name")
        eq(c._env_enum_id(env, "kestrel.test.Nope", "RED"), nil, "unknown enum type")

        -- the same set registers again; garbage and a set missing its import do not
        c._env_register(env, schema)
        local fresh = c._env_new()
        util.expect_error("register fail", c._env_register, fresh, "\255\255garbage")
        eq(c._last_error(fresh), "not a descriptor set", "reason for garbage")
        util.expect_error("register fail", c._env_register, fresh, player_only)
        assert(c._last_error(fresh):find("common.proto", 1, true), c._last_error(fresh))
        eq(c._env_type(fresh, P), false, "nothing registered")
        c._env_register(fresh, schema)
        eq(c._env_type(fresh, P), true, "registers after a failure")
    )lua");
}

// The same bytes go through both ways of reading, and check_player judges both. They differ for
// unset fields: a decoded table has no key, so title is nil, while a reader view answers with the
// declared default "novice". Code that must tell unset from default on a view has to ask
// pb.is_set.
TEST_F(ProtobufModule, WrittenMessagesReadBackThroughReadersAndDecode) {
    // The low-level readers count elements from 0, unlike Lua tables: scores is {-1, 0, 300}, so
    // index 2 gives 300 and index 3 gives nil, not an error. Index 1 of bag is likewise the item
    // named "b". _rmessage_size also serves singular fields, as a presence test: 1 for the set
    // pet, 0 for the unset email.
    EXPECT_LUA(lua, R"lua(
        local bytes = pb.encode("kestrel.test.Player", player)
        check_player(assert(pb.decode("kestrel.test.Player", bytes)), "decode")
        check_player(assert(pb.read("kestrel.test.Player", bytes)), "readers")

        -- _decode stores only what is present; readers give defaults for the rest
        local sparse = pb.encode("kestrel.test.Player", {id = 1})
        local t = assert(pb.decode("kestrel.test.Player", sparse))
        eq(t.title, nil, "unset field absent from the table"); eq(t.bag, nil, "unset repeated absent")
        local v = assert(pb.read("kestrel.test.Player", sparse))
        eq(v.title, "novice", "declared default"); eq(v.color, "GREEN", "enum default by name")
        eq(v.gold, 0, "zero default"); eq(#v.bag, 0, "empty repeated")
        eq(v.weapon.id, 0, "unset message reads as its empty message")
        eq(pb.default("kestrel.test.Player", "title"), "novice", "defaults through a kept reader")

        -- readers by hand: index past the end, bools and enums as numbers
        local r = assert(c._rmessage_new(env, "kestrel.test.Player", bytes))
        eq(c._rmessage_int(r, "scores", 2), 300, "repeated element")
        eq(c._rmessage_int(r, "scores", 3), nil, "past the end")
        eq(c._rmessage_int(r, "online"), 1, "bool as integer")
        eq(c._rmessage_int(r, "color"), 2, "enum as number")
        eq(c._rmessage_string(r, "palette", 1), "BLUE", "repeated enum by name")
        eq(c._rmessage_size(r, "bag"), 2, "repeated size"); eq(c._rmessage_size(r, "email"), 0, "unset")
        eq(c._rmessage_size(r, "pet"), 1, "set singular")
        eq(c._rmessage_message(r, "bag", 5), nil, "message past the end")
        eq(c._rmessage_string(c._rmessage_message(r, "bag", 1), "name"), "b", "nested reader")

        -- enums by number, a singular field set twice keeps the last value, oneof keeps the last member
        local w = c._wmessage_new(env, "kestrel.test.Player")
        c._wmessage_int(w, "color", 0); c._wmessage_int(w, "id", 1); c._wmessage_int(w, "id", 2)
        c._wmessage_int(c._wmessage_message(w, "pet"), "id", 5)
        c._wmessage_string(w, "email", "a@b")
        local last = assert(pb.decode("kestrel.test.Player", c._wmessage_buffer_string(w)))
        eq(last.color, "RED", "enum by number"); eq(last.id, 2, "last value")
        eq(last.email, "a@b", "oneof member"); eq(last.pet, nil, "replaced oneof member")
        c._wmessage_delete(w)
    )lua");
}

TEST_F(ProtobufModule, BytesMatchTheProtobufLibraryBothWays) {
    const kestrel::test::Player cpp = CppPlayer();
    // The bytes contain zeros, for instance from avatar, so they must travel as a string with a
    // length, which SetGlobal does.
    lua.SetGlobal("cpp_bytes", cpp.SerializeAsString());
    // ASSERT_LUA rather than EXPECT_LUA: the C++ code below needs `lua_bytes`, and if the script
    // failed before setting it, the parse would work on an empty string.
    ASSERT_LUA(lua, R"lua(
        check_player(assert(pb.decode("kestrel.test.Player", cpp_bytes)), "decode of library bytes")
        check_player(assert(pb.read("kestrel.test.Player", cpp_bytes)), "readers of library bytes")
        lua_bytes = pb.encode("kestrel.test.Player", player)
    )lua");
    const std::string fromLua = lua.GetGlobal("lua_bytes");
    kestrel::test::Player parsed;
    // ParseFromString also fails when a required field is missing. Item has a required id, which
    // is why the weapon and both bag entries carry one.
    ASSERT_TRUE(parsed.ParseFromString(fromLua));
    // Generated messages have no operator==, so their text forms are compared. On a mismatch this
    // names the differing field, which the byte comparison after it cannot do.
    EXPECT_EQ(parsed.DebugString(), cpp.DebugString());
    // Fields in number order, packed where declared: the same bytes as the library's serializer.
    EXPECT_EQ(fromLua, cpp.SerializeAsString());

    kestrel::test3::Event event;
    // A proto3 field without presence is not written when it holds its default, so id and the
    // empty text below leave no bytes. The script therefore expects nil for both, not 0 and "".
    event.set_id(0);
    event.set_text("");
    event.add_values(1);
    event.add_values(-1);
    event.add_values(std::numeric_limits<int64_t>::max());
    event.set_mood(kestrel::test3::ANGRY);
    (*event.mutable_counts())["a"] = 1;
    // Declared optional, so it has presence: this zero is written and must come back as 0, in
    // contrast to id above.
    event.set_maybe(0);
    event.set_data(std::string("\0", 1));
    lua.SetGlobal("cpp_event", event.SerializeAsString());
    // A map is handled as a list of entries with `key` and `value`, both when read and when
    // written, so counts[1].key is "a". The script passes id = 0 and text = "" on purpose: the
    // byte comparison after it holds only if the Lua writer leaves them out as the library does.
    ASSERT_LUA(lua, R"lua(
        local e = assert(pb.decode("kestrel.test3.Event", cpp_event))
        eq(e.id, nil, "zero without presence is not on the wire"); eq(e.text, nil, "empty text")
        assert(util.deep_equal(e.values, {1, -1, math.maxinteger}), "packed int64")
        eq(e.mood, "ANGRY", "enum"); eq(e.maybe, 0, "explicit optional zero")
        eq(e.counts[1].key, "a", "map key"); eq(e.counts[1].value, 1, "map value")
        eq(e.data, "\0", "bytes")
        lua_event = pb.encode("kestrel.test3.Event", {
            id = 0, text = "", values = {1, -1, math.maxinteger}, mood = "ANGRY",
            counts = {{key = "a", value = 1}}, maybe = 0, data = "\0",
        })
        -- an open enum keeps numbers it does not name
        local odd = assert(pb.decode("kestrel.test3.Event", pb.encode("kestrel.test3.Event", {mood = 7})))
        eq(odd.mood, 7, "unnamed enum number")
    )lua");
    // Comparing bytes works here because counts has a single entry. The library does not promise
    // an order for map entries, so a second one could make this fail at random.
    EXPECT_EQ(lua.GetGlobal("lua_event"), event.SerializeAsString());
}

// The escapes are decimal bytes, and a tag is field number * 8 + wire type. "\18\5ab" is field 2,
// type 2 (18 = 2 * 8 + 2), and announces 5 bytes where 2 follow. "\146\1" is a two-byte varint, 18
// + 1 * 128 = 146 = 18 * 8 + 2, so field 18 with a length, here 3 with one byte left. "\147\1"
// opens a group in the same field, and no end tag follows.
TEST_F(ProtobufModule, RefusesMalformedBytes) {
    // The callback given to _decode raises if it is called, so the false result also shows that
    // the bytes are refused before any nested message is handed out. `nested` wraps from the
    // inside: nested(0) is "\16\1", and nested(1) puts field 1 and the length 2 in front,
    // "\10\2\16\1". 90 levels stay below the library's default recursion limit of 100, and 5000
    // are far above it.
    EXPECT_LUA(lua, R"lua(
        local P, E = "kestrel.test.Player", "kestrel.test3.Event"
        local cases = {
            {P, "\8", "tag without its value"},
            {P, "\8\255\255\255\255\255\255\255\255\255\255\1", "varint longer than ten bytes"},
            {P, "\18\5ab", "length past the end"},
            {P, "\0", "field number zero"},
            {P, "\15", "wire type 7"},
            {P, "\12", "end of a group never started"},
            {P, "\146\1\3\8", "nested message cut short"},
            {P, "\147\1\8\1", "unterminated group"},
            {P, "\18\255\255\255\255\15", "length beyond 2 GB"},
            {E, "\18\1\255", "proto3 string with invalid UTF-8"},
        }
        for _, case in ipairs(cases) do
            local what = case[3]
            eq(c._rmessage_new(env, case[1], case[2]), nil, "reader: " .. what)
            assert(c._last_error(env):find("malformed message of type " .. case[1], 1, true), what)
            eq(c._decode(env, function() error("not reached") end, {}, case[1], case[2]), false, "decode: " .. what)
            eq(pb.decode(case[1], case[2]), nil, "wrapper decode: " .. what)
        end
        eq(pb.unpack("kestrel.test.Player id name", "\18\5ab"), nil, "pattern unpack")

        -- a missing required field is not an error: the wire format has no notion of it
        local item = assert(pb.decode("kestrel.test.Item", pb.encode("kestrel.test.Item", {name = "n"})))
        eq(item.name, "n", "item without its required id")

        -- nesting: the library's recursion limit refuses deep data with an error result
        local function varint(n)
            local out = ""
            repeat
                local byte = n & 127; n = n >> 7
                out = out .. string.char(n > 0 and byte | 128 or byte)
            until n == 0
            return out
        end
        local function nested(levels)
            local bytes = "\16\1"
            for _ = 1, levels do bytes = "\10" .. varint(#bytes) .. bytes end
            return bytes
        end
        local ok = assert(pb.decode("kestrel.test.Node", nested(90)))
        local depth = 0
        while ok.child do ok = ok.child; depth = depth + 1 end
        eq(depth, 90, "90 levels"); eq(ok.value, 1, "innermost value")
        eq(c._rmessage_new(env, "kestrel.test.Node", nested(5000)), nil, "5000 levels")
        eq(pb.decode("kestrel.test.Node", nested(5000)), nil, "5000 levels decode")
    )lua");
}

// There are two ways of failing here. Calls that look up a type or build a handle return nil or
// false and leave the reason in _last_error. Wrong use of an existing handle raises a Lua error:
// an unknown field, a value of the wrong kind, or a handle of another type. Empty bytes are no
// failure, since a message without fields is valid, and so `r` can be made from "".
TEST_F(ProtobufModule, RefusesUnknownNamesAndWrongValues) {
    // Each row of `errors` is unpacked into expect_error as the expected text, the function and
    // its arguments, so the first row calls _wmessage_int(w, "nope", 1). Values are not converted
    // to fit the field: the string "1" is refused for the integer id. All rows share one writer,
    // so the empty buffer at the end covers every refused write together.
    EXPECT_LUA(lua, R"lua(
        local P = "kestrel.test.Player"
        eq(c._rmessage_new(env, "kestrel.test.Nope", ""), nil, "reader of an unknown type")
        eq(c._last_error(env), "unknown message type kestrel.test.Nope", "reason")
        eq(c._wmessage_new(env, "kestrel.test.Nope"), nil, "writer of an unknown type")
        eq(c._decode(env, print, {}, "Nope", ""), false, "decode of an unknown type")
        eq(c._pattern_new(env, "Nope", "@id %d"), nil, "pattern of an unknown type")

        local w = c._wmessage_new(env, P)
        local r = c._rmessage_new(env, P, "")
        local errors = {
            {"unknown field 'nope' of message kestrel.test.Player", c._wmessage_int, w, "nope", 1},
            {"unknown field 'nope' of message kestrel.test.Player", c._rmessage_int, r, "nope"},
            {"does not take an integer", c._wmessage_int, w, "name", 1},
            {"does not take a string", c._wmessage_string, w, "id", "1"},
            {"does not take a real number", c._wmessage_real, w, "id", 1.5},
            {"unknown value 'PINK' of enum kestrel.test.Color", c._wmessage_string, w, "color", "PINK"},
            {"is not a message field", c._wmessage_message, w, "id"},
            {"number has no integer representation", c._wmessage_int, w, "id", 1.5},
            {"is not an integer, bool or enum field", c._rmessage_int, r, "name"},
            {"is not a real field", c._rmessage_real, r, "id"},
            {"is not a string, bytes or enum field", c._rmessage_string, r, "id"},
            {"is not a message field", c._rmessage_message, r, "id"},
            {"protobuf.c.wmessage expected", c._wmessage_int, r, "id", 1},
            {"protobuf.c.env expected", c._rmessage_new, w, P, ""},
            {"string or buffer pointer expected", c._rmessage_new, env, P, {}},
        }
        for _, case in ipairs(errors) do
            util.expect_error(table.unpack(case))
        end
        -- a refused value leaves the writer as it was
        eq(c._wmessage_buffer_string(w), "", "nothing written")
    )lua");
}

// A pattern fixes the order of the values by its own list of fields, not by their numbers. A
// message field goes in and comes out as encoded bytes, which is why weapon is encoded first and
// compared as a string. An enum comes out as a number: the unset color gives 1, where a reader
// view gives "GREEN".
TEST_F(ProtobufModule, PatternsPackAndUnpackInFieldOrder) {
    // The size argument must equal the sum over the format characters: i and b take 4, d and r
    // take 8, s, m and each capital letter 16. So "isS" is 4 + 16 + 16 = 36 and 35 is refused,
    // while "irS" has its correct 28 and fails because r does not suit name. In the round trip,
    // _pattern_pack stands last in its argument list, so all its results are passed on, but `eq`
    // gets just the first unpacked value, the id 1.
    EXPECT_LUA(lua, R"lua(
        local layout = "kestrel.test.Player id name gold online ratio color tags scores weapon exp"
        local weapon = pb.encode("kestrel.test.Item", {id = 4, name = "bow"})
        local bytes = pb.pack(layout, 5, "Nia", math.mininteger, true, 0.25, 1, {"a", "b"}, {3, -4}, weapon, -1)
        local t = assert(pb.decode("kestrel.test.Player", bytes))
        eq(t.id, 5, "id"); eq(t.name, "Nia", "name"); eq(t.gold, math.mininteger, "int64")
        eq(t.online, true, "bool"); eq(t.ratio, 0.25, "real"); eq(t.color, "GREEN", "enum by number")
        assert(util.deep_equal(t.tags, {"a", "b"}), "repeated strings")
        assert(util.deep_equal(t.scores, {3, -4}), "repeated ints")
        eq(t.weapon.name, "bow", "message from bytes"); eq(t.exp, -1, "uint64 max")

        local id, name, gold, online, ratio, color, tags, scores, w, exp = pb.unpack(layout, bytes)
        eq(id, 5, "unpack id"); eq(name, "Nia", "unpack name"); eq(gold, math.mininteger, "unpack gold")
        eq(online, true, "unpack bool"); eq(ratio, 0.25, "unpack real"); eq(color, 1, "unpack enum number")
        assert(util.deep_equal(tags, {"a", "b"}), "unpack repeated")
        assert(util.deep_equal(scores, {3, -4}), "unpack repeated ints")
        eq(w, weapon, "unpack message bytes"); eq(exp, -1, "unpack uint64")

        -- nil leaves a field unset; unpack gives defaults for unset fields
        local partial = pb.pack(layout, nil, "x")
        eq(pb.decode("kestrel.test.Player", partial).id, nil, "nil field unset")
        local d = {pb.unpack("kestrel.test.Player id title color", partial)}
        eq(d[1], 0, "int default"); eq(d[2], "novice", "string default"); eq(d[3], 1, "enum default")

        -- the low-level calls check their format against the pattern
        local p = assert(c._pattern_new(env, "kestrel.test.Player", "@id %d name %s tags %a"))
        eq(c._pattern_size("idbrsmIDBRSM"), 4 + 8 + 4 + 8 + 16 + 16 + 16 * 6, "record size")
        eq(c._pattern_unpack(p, "isS", c._pattern_size("isS"), c._pattern_pack(p, "isS", 36, 1, "n", {"t"})), 1, "round trip")
        util.expect_error("invalid pattern format character 'x'", c._pattern_size, "ix")
        util.expect_error("does not have one character per field", c._pattern_pack, p, "is", 20, 1, "n")
        util.expect_error("does not suit field name", c._pattern_pack, p, "irS", 28, 1, 2.0, {})
        util.expect_error("size does not match", c._pattern_pack, p, "isS", 35, 1, "n", {})
        util.expect_error("expects an array table", c._pattern_pack, p, "isS", 36, 1, "n", "t")
        util.expect_error("expects a string", c._pattern_pack, p, "isS", 36, 1, 2, {})
        -- a enum may be packed by name with 's'
        local byname = assert(c._pattern_new(env, "kestrel.test.Player", "@color %s"))
        eq(pb.decode("kestrel.test.Player", c._pattern_pack(byname, "s", 16, "BLUE")).color, "BLUE", "enum by name")
        eq(c._pattern_new(env, "kestrel.test.Player", "@tags %d"), nil, "slot that does not suit")
        assert(c._last_error(env):find("does not suit field tags", 1, true), c._last_error(env))
        eq(c._pattern_new(env, "kestrel.test.Player", "@nope %d"), nil, "unknown field")
        eq(c._pattern_new(env, "kestrel.test.Player", "@id"), nil, "missing slot")
    )lua");
}

TEST_F(ProtobufModule, BufferPointersAreCheckedAndUsable) {
    // Lua's standard libraries offer no way to make a light userdata, so it is pushed from here.
    // The fixture's own address serves as a pointer that is real and not null but was not handed
    // out by a writer.
    lua_pushlightuserdata(lua.L(), &lua);
    lua_setglobal(lua.L(), "foreign_pointer");
    // When pb.encode gets a function, it calls it with the buffer's pointer and length while the
    // writer lives, and the function's result becomes its own, here the name "ptr". The length is
    // checked in both directions: one byte more and -1 are both out of range. After the writer is
    // deleted its pointer is told apart from a foreign one, "no longer valid" against "does not
    // come from", and the foreign one is refused even with length 0.
    EXPECT_LUA(lua, R"lua(
        local P = "kestrel.test.Player"
        -- a writer's buffer is a data argument while the writer lives
        local name = pb.encode(P, {name = "ptr", gold = -3}, function(pointer, length)
            eq(type(pointer), "userdata", "pointer"); eq(math.type(length), "integer", "length")
            local t = assert(pb.decode(P, pointer, length))
            eq(t.gold, -3, "decode from a pointer")
            local r = assert(c._rmessage_new(env, P, pointer, length))
            eq(c._pattern_unpack(assert(c._pattern_new(env, P, "@gold %D")), "d", 8, pointer, length), -3, "unpack")
            util.expect_error("out of range", c._rmessage_new, env, P, pointer, length + 1)
            util.expect_error("out of range", c._rmessage_new, env, P, pointer, -1)
            return c._rmessage_string(r, "name")
        end)
        eq(name, "ptr", "reader from a pointer")

        local w = c._wmessage_new(env, P)
        c._wmessage_int(w, "id", 1)
        local pointer, length = c._wmessage_buffer(w)
        c._wmessage_delete(w)
        util.expect_error("no longer valid", c._rmessage_new, env, P, pointer, length)
        util.expect_error("does not come from _wmessage_buffer", c._decode, env, print, {}, P, foreign_pointer, 1)
        util.expect_error("does not come from _wmessage_buffer", c._env_register, env, foreign_pointer, 0)
    )lua");
}

// Deleting a root handle ends that handle, not the data which nested handles still use. A nested
// reader goes on reading, and a nested writer goes on as a message of its own. The same rule
// covers a oneof: setting email detaches the writer of pet, and later writes to it succeed without
// bringing pet back into the root.
TEST_F(ProtobufModule, HandlesOutliveWhatTheyNeedAndRefuseUseAfterDelete) {
    // The forced collections matter: without them, data freed too early could still look intact
    // when `weapon` is read. In the last part the collector made by _gc deletes the environment,
    // the pattern and `kept` when it is collected itself. All three are still held by locals, so
    // their errors come from the collector, not from their own collection. `keeper` was not added
    // to it and keeps working, enum names included.
    EXPECT_LUA(lua, R"lua(
        local P = "kestrel.test.Player"
        local bytes = pb.encode(P, player)
        -- a nested reader keeps the parsed message alive after its root is deleted
        local r = assert(c._rmessage_new(env, P, bytes))
        local weapon = c._rmessage_message(r, "weapon")
        c._rmessage_delete(r)
        util.expect_error("reader has been deleted", c._rmessage_int, r, "id")
        collectgarbage(); collectgarbage()
        eq(c._rmessage_string(weapon, "name"), "axe", "nested reader after its root")

        -- a nested writer stays usable after its root is deleted, and is part of the root while it lives
        local w = c._wmessage_new(env, P)
        local nested = c._wmessage_message(w, "weapon")
        c._wmessage_int(nested, "id", 11)
        -- a singular message field hands out the same nested message each time
        c._wmessage_string(c._wmessage_message(w, "weapon"), "name", "mace")
        local both = pb.decode(P, c._wmessage_buffer_string(w)).weapon
        eq(both.id, 11, "nested writes reach the root"); eq(both.name, "mace", "same nested message")
        c._wmessage_delete(w)
        util.expect_error("writer has been deleted", c._wmessage_buffer_string, w)
        c._wmessage_int(nested, "id", 12)
        eq(pb.decode("kestrel.test.Item", c._wmessage_buffer_string(nested)).id, 12, "detached nested writer")

        -- a replaced oneof member's writer is detached, not freed
        local w2 = c._wmessage_new(env, P)
        local pet = c._wmessage_message(w2, "pet")
        c._wmessage_string(w2, "email", "x")
        c._wmessage_int(pet, "id", 1)
        eq(pb.decode(P, c._wmessage_buffer_string(w2)).pet, nil, "detached oneof member")

        -- environments: a reader keeps its environment's types after the environment is deleted
        local other = c._env_new()
        c._env_register(other, schema)
        local keeper = assert(c._rmessage_new(other, P, bytes))
        local collector = c._gc(other)
        local pattern = assert(c._pattern_new(other, P, "@id %d"))
        local kept = assert(c._rmessage_new(other, P, bytes))
        c._add_pattern(collector, pattern)
        c._add_rmessage(collector, kept)
        collector = nil
        collectgarbage(); collectgarbage()
        util.expect_error("environment has been deleted", c._wmessage_new, other, P)
        util.expect_error("pattern has been deleted", c._pattern_pack, pattern, "i", 4, 1)
        util.expect_error("reader has been deleted", c._rmessage_int, kept, "id")
        eq(c._rmessage_int(keeper, "id"), 7, "reader outlives its environment handle")
        eq(c._rmessage_string(keeper, "color"), "BLUE", "enum names still resolve")
    )lua");
}

// An error value must pass through the module as it was raised, so the table arrives with its code
// 42. The string "boom" is searched for rather than compared, because Lua puts the chunk name and
// line in front of it.
TEST_F(ProtobufModule, DecodeCallbackErrorsReachTheCaller) {
    // The last part decodes with the same environment after two calls that were broken off by
    // errors, which would show any state they left behind. The callback gets the type name and the
    // raw bytes of the nested message. For {id = 2} these are a tag byte and a value byte, so
    // weapon becomes "kestrel.test.Item:2".
    EXPECT_LUA(lua, R"lua(
        local bytes = pb.encode("kestrel.test.Player", {id = 1, weapon = {id = 2}})
        local ok, err = pcall(c._decode, env, function() error({code = 42}) end, {}, "kestrel.test.Player", bytes)
        eq(ok, false, "raised"); eq(type(err), "table", "error value unchanged"); eq(err.code, 42, "error value")
        ok, err = pcall(c._decode, env, function() error("boom") end, {}, "kestrel.test.Player", bytes)
        assert(not ok and err:find("boom", 1, true), tostring(err))
        -- the callback's result is what the table holds, and the state stays usable
        local t = {}
        eq(c._decode(env, function(typename, data) return typename .. ":" .. #data end, t, "kestrel.test.Player", bytes), true, "ok")
        eq(t.weapon, "kestrel.test.Item:2", "callback result"); eq(t.id, 1, "scalar")
    )lua");
}

// Closing a state runs the finalizers, but Lua finalizes nothing they make then. The handles a finalizer
// makes at that point (an environment, a writer, a reader, a pattern) are refused once the state is known
// to close, and released by the module otherwise (a finalizer run before the module's watcher), so that
// nothing is left behind.
TEST(ProtobufClosing, HandlesMadeWhileTheStateClosesAreNotLeft) {
    // The object is stored in a global so that it stays reachable until the close, and __gc is in
    // the metatable before setmetatable, because that is when Lua marks an object for
    // finalization. `c` and `schema` are looked up when the finalizer runs, so this chunk may
    // stand before the `require`. The pcall turns a refusal into text for `record`; without it the
    // error would end the finalizer and nothing would be recorded.
    constexpr const char* kLate = R"lua(
        late = setmetatable({}, {__gc = function()
            local ok, why = pcall(function()
                local P = "kestrel.test.Player"
                local env = c._env_new()
                c._env_register(env, schema)
                local w = c._wmessage_new(env, P)
                c._wmessage_int(w, "id", 7)
                local r = assert(c._rmessage_new(env, P, c._wmessage_buffer_string(w)))
                assert(c._rmessage_int(r, "id") == 7)
                assert(c._pattern_new(env, P, "@id %d"))
            end)
            record(ok and "made" or why)
        end})
    )lua";
    // `c` has to be a global, because the finalizer in kLate is compiled with it as one. The
    // newline keeps the statement apart from whatever is joined after it.
    constexpr const char* kRequire = "c = require 'protobuf.c'\n";
    // Names the environment because _env_new is the first call in the finalizer that makes a
    // handle; the calls after it are not reached. The recorded text is compared whole, so a change
    // to the module's message has to be repeated here.
    const std::string refused = "cannot make a protobuf.c.env while the Lua state closes";
    // The fixture is not used here, as each case needs a state of its own that it can close. The
    // bytes are read once and set as the global `schema` in each of those states.
    const std::string schema = ReadFileBytes(TEST_SCHEMA_SET);
    ExpectHandlesMadeWhileClosingAreNotLeft(kRequire, kLate, refused, schema);
}

}  // namespace
}  // namespace engine::script::modules::testing
