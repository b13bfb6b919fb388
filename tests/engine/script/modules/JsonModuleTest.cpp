// The "rapidjson" module as scripts see it: decoding, encoding and its options, the error forms,
// nesting limits, files, Document and the schema classes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LuaTestState.h"
#include "engine/script/modules/ClosingGuard.h"
#include "engine/testing/World.h"

namespace engine::script::modules::testing {
namespace {

// The names are set as globals on purpose: a local would end with this chunk, while the chunks of
// the tests run later on the same state and use json, util and eq.
constexpr const char* kPrelude = R"lua(
    json = require "rapidjson"
    util = require "test_util"
    eq = util.expect_eq
)lua";

class RapidjsonModule : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_LUA(lua, kPrelude); }
    // GoogleTest makes a new fixture object for each test, so each test has a Lua state of its own
    // and globals set in one are not seen in another.
    LuaTestState lua;
};

TEST_F(RapidjsonModule, DecodesEveryKindOfValue) {
    // The JSON stands in a level-two long bracket because it contains "]]", which would end a
    // plain one, and because Lua leaves backslashes alone there, so the decoder sees the escapes
    // itself. A null has to become json.null: a nil would simply remove the key "nothing" from the
    // table. 18446744073709551615 is 2^64 - 1, too large for a Lua integer, so it becomes a float,
    // while the two int64 limits stay integers.
    EXPECT_LUA(lua, R"lua(
        local t = assert(json.decode([==[
            {"int": 42, "neg": -7, "real": 1.5, "exp": 2e3, "yes": true, "no": false, "nothing": null,
             "text": "a\"b\\c\/\n\u00e9\ud83d\ude00", "list": [1, [2, [3]], {"k": "v"}],
             "empty_object": {}, "empty_array": [],
             "max": 9223372036854775807, "min": -9223372036854775808, "beyond": 18446744073709551615}
        ]==]))
        eq(t.int, 42, "int"); eq(t.neg, -7, "neg")
        eq(t.real, 1.5, "real"); eq(t.exp, 2000.0, "exponent form stays a float")
        eq(t.yes, true, "true"); eq(t.no, false, "false")
        assert(t.nothing == json.null and json.null() == json.null, "null")
        eq(t.text, 'a"b\\c/\n\u{e9}\u{1F600}', "escapes and surrogate pair")
        eq(t.list[2][2][1], 3, "nested array"); eq(t.list[3].k, "v", "object in array")
        eq(#t.list, 3, "array length")
        eq(t.max, math.maxinteger, "int64 max"); eq(t.min, math.mininteger, "int64 min")
        eq(math.type(t.beyond), "float", "beyond int64 becomes a float")
        -- objects and arrays share one marker metatable each
        eq(getmetatable(t).__jsontype, "object", "object marker")
        eq(getmetatable(t.list).__jsontype, "array", "array marker")
        assert(getmetatable(t.empty_object) == getmetatable(t), "shared object marker")
        assert(getmetatable(t.empty_array) == getmetatable(t.list), "shared array marker")
        -- scalars at the root
        eq(json.decode("12"), 12, "root integer"); eq(json.decode('"s"'), "s", "root string")
        assert(json.decode(" null ") == json.null, "root null")
        eq(json._NAME, "rapidjson", "_NAME"); eq(type(json._VERSION), "string", "_VERSION")
    )lua");
}

// Checks rounding at the edges of the double range. Too small a number quietly becomes zero with
// its sign kept, while too large a number is an error.
TEST_F(RapidjsonModule, DecodesNumbersExactly) {
    // 9007199254740993 is 2^53 + 1, which no double can hold, so integers must not pass through
    // one. The smallest positive double is about 4.94e-324: 3e-324 is more than half of it and
    // rounds up to it, 2e-324 is less than half and becomes 0. 1000e305 is 1e308 and fits,
    // 1000e306 is 1e309 and does not. Since -0.0 equals 0.0 in a comparison, the sign is read from
    // 1 / x, which is minus infinity for negative zero.
    EXPECT_LUA(lua, R"lua(
        local cases = {
            {"0.1", 0.1}, {"-0", 0}, {"9007199254740993", 9007199254740993},
            {"1.7976931348623157e308", 1.7976931348623157e308},
            {"123456789012345678901234567890", 1.2345678901234568e29},
            {"4.9406564584124654e-324", 4.9406564584124654e-324},
            {"3e-324", 4.9406564584124654e-324},
            {"2e-324", 0.0}, {"1e-324", 0.0}, {"0.0000001e-320", 0.0}, {"1e-400", 0.0},
            {"2.2250738585072011e-308", 2.2250738585072011e-308},
            {"1000e305", 1e308}, {"5E+2", 500.0},
        }
        for _, case in ipairs(cases) do
            eq(json.decode(case[1]), case[2], "decode of " .. case[1])
        end
        eq(1 / json.decode("-1e-400"), -math.huge, "underflow keeps its sign")
        eq(1 / json.decode("-0.0"), -math.huge, "negative zero")
        local value, message = json.decode("[1000e306]")
        eq(value, nil, "beyond the largest double")
        eq(message, "Number too big to be stored in double. (1)", "message")
    )lua");
}

TEST_F(RapidjsonModule, RoundTripsValues) {
    EXPECT_LUA(lua, R"lua(
        local documents = {
            '{"a":[1,2,{"b":null,"c":[[],{}]}],"d":{"e":{"f":"deep"}}}',
            '[{},[],{"x":[]},[{}]]',
            [=[{"s":"\u00e9\u4e2d\ud83d\ude00 \u0000 tab\t"}]=],
            [=[["\ud7ff\ue000\uffff\udbff\udfff"]]=],
            '[9223372036854775807,-9223372036854775808,0,-1,1]',
            '[0.1,1e-300,1.7976931348623157e308,-2.5,123456.789]',
            '[true,false,null,"",0]',
        }
        for _, text in ipairs(documents) do
            local value = assert(json.decode(text))
            local again = assert(json.decode(json.encode(value)))
            assert(util.deep_equal(value, again), "round trip of " .. text)
            -- a decoded value keeps its kinds, so encoding it again gives the same text
            eq(json.encode(again), json.encode(value), "stable encoding of " .. text)
        end
        eq(json.encode(json.decode('{"a":{},"b":[]}'), {sort_keys = true}), '{"a":{},"b":[]}', "empty kinds kept")
    )lua");
}

// Shows how the encoder tells arrays from objects. A __jsontype marker decides first; without one,
// a table with a sequence part is an array and any other table an object, an empty one included.
TEST_F(RapidjsonModule, EncodesTablesAndNumbers) {
    // An object writes its string keys only, so json.object({1, 2}) has nothing left to write and
    // gives {}. A float with an integral value is written as an integer if it fits in 64 bits:
    // -2^63 just fits, but 2^63 is one more than the largest integer, so it is written in a form
    // that decodes to the same float. The sign of -0.0 is lost here, although decoding "-0.0"
    // keeps it.
    EXPECT_LUA(lua, R"lua(
        local cases = {
            {{1, 2, 3}, "[1,2,3]", "sequence"},
            {{}, "{}", "empty table is an object"},
            {{1, 2, x = 3}, "[1,2]", "table with a sequence part is an array of it"},
            {{"a", "b", nil, "d"}, '["a","b",null,"d"]', "a hole in a sequence is null"},
            {{x = 1, [5] = 2, [true] = 3}, '{"x":1}', "only string keys of objects"},
            {json.array({}), "[]", "marked empty array"},
            {json.object({1, 2}), "{}", "marked object drops its sequence"},
            {json.object(), "{}", "new marked object"},
            {setmetatable({}, {__jsontype = "array"}), "[]", "own metatable with a marker"},
            {3.0, "3", "integral float"},
            {-0.0, "0", "negative zero"},
            {2.0^53, "9007199254740992", "2^53"},
            {1.5, "1.5", "fraction"},
            {math.maxinteger, "9223372036854775807", "max integer"},
            {math.mininteger, "-9223372036854775808", "min integer"},
            {-2.0^63, "-9223372036854775808", "-2^63 as float"},
            {'q"b\\s\n\0\1', '"q\\"b\\\\s\\n\\u0000\\u0001"', "escaped string"},
            {"\u{e9}", '"\u{e9}"', "UTF-8 written as is"},
            {json.null, "null", "null"},
            {nil, "null", "nil"},
            {true, "true", "boolean"},
        }
        for _, case in ipairs(cases) do
            local value, expected, what = case[1], case[2], case[3]
            eq(json.encode(value), expected, what)
        end
        -- a float beyond the integer range keeps its value
        eq(json.decode(json.encode(2.0^63)), 2.0^63, "2^63 stays a float")
        eq(json.decode(json.encode(0.1)), 0.1, "shortest round-tripping double")
    )lua");
}

TEST_F(RapidjsonModule, EncodeOptions) {
    // Depth counts the outermost table as level one. The first loop adds nine tables to it, so ten
    // levels pass with max_depth 10 and fail with 9; the second adds 128, and the 129 levels are
    // one more than the default limit of 128. An object marker outranks empty_table_as_array,
    // which concerns only tables without a marker.
    EXPECT_LUA(lua, R"lua(
        eq(json.encode({b = 1, a = 2, c = {z = 1, y = {2}}}, {sort_keys = true}),
           '{"a":2,"b":1,"c":{"y":[2],"z":1}}', "sort_keys sorts every level")
        eq(json.encode({a = {1}}, {pretty = true}), '{\n    "a": [\n        1\n    ]\n}', "pretty")
        eq(json.encode({x = {}}, {empty_table_as_array = true}), '{"x":[]}', "empty_table_as_array")
        eq(json.encode({x = json.object()}, {empty_table_as_array = true}), '{"x":{}}', "marked object stays")
        local nested = {}
        local t = nested
        for _ = 1, 9 do t.n = {}; t = t.n end  -- ten levels
        assert(json.encode(nested, {max_depth = 10}))
        util.expect_error("max_depth", json.encode, nested, {max_depth = 9})
        local deep = {}
        t = deep
        for _ = 1, 128 do t[1] = {}; t = t[1] end  -- 129 levels
        util.expect_error("max_depth (128)", json.encode, deep)
        assert(json.encode(deep, {max_depth = 200}))
        util.expect_error("bad argument #2", json.encode, {}, "pretty")
    )lua");
}

// Encoding raises an error for such values, unlike decoding, which returns nil and a message for
// malformed text.
TEST_F(RapidjsonModule, RefusesValuesJsonCannotHold) {
    // The table that holds itself has no end, so it is the depth limit that stops it and the
    // message names max_depth. Each value is tried a second time with pretty and sort_keys, since
    // the options must not change what is refused.
    EXPECT_LUA(lua, R"lua(
        local looped = {}
        looped.self = looped
        local cases = {
            {0/0, "NaN"},
            {math.huge, "infinity"},
            {-math.huge, "infinity"},
            {{x = {1, 0/0}}, "NaN"},
            {print, "function"},
            {io.stdout, "userdata"},
            {coroutine.create(print), "thread"},
            {{f = function() end}, "function"},
            {looped, "max_depth"},
        }
        for i, case in ipairs(cases) do
            util.expect_error(case[2], json.encode, case[1])
            util.expect_error(case[2], json.encode, case[1], {pretty = true, sort_keys = true})
        end
    )lua");
}

// The number in parentheses is a byte offset counted from 0. In {"a" 1} the brace is byte 0, the
// name takes 1 to 3, the space is 4, and the 1 found in place of a colon is byte 5.
TEST_F(RapidjsonModule, ReportsParseErrorsWithTheirOffset) {
    EXPECT_LUA(lua, R"lua(
        local cases = {
            {"", "The document is empty. (0)"},
            {"   ", "The document is empty. (3)"},
            {'{"a":1', "Missing a comma or '}' after an object member. (6)"},
            {'{"a" 1}', "Missing a colon after a name of object member. (5)"},
            {'{1:2}', "Missing a name for object member. (1)"},
            {"[1,2", "Missing a comma or ']' after an array element. (4)"},
            {"[1,]", "Invalid value. (3)"},
            {"tru", "Invalid value. (3)"},
            {'"abc', "Missing a closing quotation mark in string. (4)"},
            {'"\\x"', "Invalid escape character in string. (1)"},
            {'"\\u12G4"', "Incorrect hex digit after \\u escape in string. (1)"},
            {'"\\ud800"', "The surrogate pair in string is invalid. (1)"},
            {'["\\ude00"]', "The surrogate pair in string is invalid. (9)"},
            {'{"\\udbff\\udfff\\udc00":1}', "The surrogate pair in string is invalid. (21)"},
            {'"\255"', "Invalid encoding in string. (1)"},
            {'"\192\128"', "Invalid encoding in string. (1)"},
            {'"abc\243', "Invalid encoding in string. (4)"},
            {'["\240\159', "Invalid encoding in string. (2)"},
            {"1e400", "Number too big to be stored in double. (0)"},
            {"1.", "Miss fraction part in number. (2)"},
            {"[1] x", "The document root must not be followed by other values. (4)"},
            {"[1]\0[2]", "The document root must not be followed by other values. (3)"},
            {'"a\0b"', "Missing a closing quotation mark in string. (2)"},
        }
        for _, case in ipairs(cases) do
            local value, message = json.decode(case[1])
            eq(value, nil, "result for " .. string.format("%q", case[1]))
            eq(message, case[2], "message for " .. string.format("%q", case[1]))
        end
        util.expect_error("bad argument #1", json.decode, {})
    )lua");
}

TEST_F(RapidjsonModule, LimitsNestingWithoutCrashing) {
    // The counting loop follows the first item down until it meets nil, so the empty innermost
    // array counts as a level too. With 1001 brackets the offset is 1000, that of the first
    // bracket too many. The 200000 objects are never closed, yet the message is about nesting, so
    // the limit acts during parsing, before the missing end is noticed.
    EXPECT_LUA(lua, R"lua(
        local ok = assert(json.decode(string.rep("[", 1000) .. string.rep("]", 1000)))
        local depth, t = 0, ok
        while type(t) == "table" do depth = depth + 1; t = t[1] end
        eq(depth, 1000, "1000 levels decode")
        local value, message = json.decode(string.rep("[", 1001) .. string.rep("]", 1001))
        eq(value, nil, "1001 levels")
        eq(message, "nesting deeper than 1000 levels (1000)", "message")
        value, message = json.decode(string.rep('{"a":', 200000))
        eq(value, nil, "unterminated deep objects")
        assert(message:find("nesting deeper than 1000 levels", 1, true), message)
    )lua");
}

TEST_F(RapidjsonModule, LoadsAndDumpsFiles) {
    // Supplies the directory for the files and is a local of the test, so it lasts until the chunk
    // below has finished with them.
    engine::testing::World world;
    lua.SetGlobal("dir", world.PersistentData());
    // Failures of the file or its text come back as nil and a message, but a value JSON cannot
    // hold raises an error from dump just as it does from encode. The keys are sorted so that the
    // bytes of the file can be compared with a literal.
    EXPECT_LUA(lua, R"lua(
        local path = dir .. "/value.json"
        eq(json.dump({a = {1, 2}, b = "x"}, path, {sort_keys = true}), true, "dump")
        local f = assert(io.open(path, "rb")); local text = f:read("a"); f:close()
        eq(text, '{"a":[1,2],"b":"x"}', "file content")
        local value = assert(json.load(path))
        eq(value.a[2], 2, "loaded value")
        local missing, message = json.load(dir .. "/missing.json")
        eq(missing, nil, "missing file")
        assert(message:find("missing.json", 1, true), message)
        local f2 = assert(io.open(dir .. "/bad.json", "wb")); f2:write("[1,"); f2:close()
        local bad, why = json.load(dir .. "/bad.json")
        eq(bad, nil, "malformed file"); eq(why, "Invalid value. (3)", "malformed file message")
        local nowhere, reason = json.dump({}, dir .. "/no/such/dir/x.json")
        eq(nowhere, nil, "unwritable path"); assert(reason:find("cannot write", 1, true), reason)
        util.expect_error("NaN", json.dump, {0/0}, dir .. "/nan.json")
    )lua");
}

// A Document is read and changed in place through JSON pointers. Its parse and parseFile return
// false and a message on failure, where json.decode and json.load return nil and a message.
TEST_F(RapidjsonModule, DocumentParsesReadsAndChangesByPointer) {
    engine::testing::World world;
    lua.SetGlobal("dir", world.PersistentData());
    // Pointers count array items from 0 and Lua tables from 1, so /a/b/2/c and b[3].c are the same
    // member. Setting may append but not leave a gap: b has three items, so index 3 appends, "-"
    // then adds index 4, and 100 is refused; /fresh/7 is refused because the new array would be
    // empty. A pointer is either empty, for the whole document, or starts with a slash, and "~"
    // may be followed only by 0 or 1. A string given to Document is a value, not JSON text to
    // parse.
    EXPECT_LUA(lua, R"lua(
        local doc = json.Document()
        eq(doc:stringify(), "null", "empty document")
        eq(doc:parse('{"a":{"b":[10,20,{"c":"x"}]},"n":null}'), true, "parse")
        eq(doc:get("/a/b/1"), 20, "array element")
        eq(doc:get("/a/b/2/c"), "x", "nested member")
        assert(doc:get("/n") == json.null, "null member")
        eq(doc:get("/missing"), nil, "missing")
        eq(doc:get("/missing", "fallback"), "fallback", "default")
        local b = doc:get("/a/b")
        eq(getmetatable(b).__jsontype, "array", "arrays keep their marker")
        eq(doc:get("").a.b[3].c, "x", "whole document")

        doc:set("/a/b/3", {k = true})
        eq(doc:get("/a/b/3/k"), true, "append one past the end")
        doc:set("/new/path/0", "v")
        eq(doc:get("/new/path/0"), "v", "creates objects and an array on the way")
        doc:set("/a/b/-", 5)
        eq(doc:get("/a/b/4"), 5, "- appends")
        util.expect_error("beyond the end", doc.set, doc, "/a/b/100", 1)
        util.expect_error("beyond the end", doc.set, doc, "/fresh/7", 1)
        util.expect_error("invalid JSON pointer", doc.get, doc, "no-slash")
        util.expect_error("invalid JSON pointer", doc.set, doc, "/a~2", 1)
        util.expect_error("NaN", doc.set, doc, "/x", 0/0)

        -- a failed parse keeps the content
        local ok, message = doc:parse('{"broken":')
        eq(ok, false, "failed parse"); eq(message, "Invalid value. (10)", "parse message")
        eq(doc:get("/a/b/0"), 10, "content kept")

        local small = json.Document({list = {1, 2}})
        eq(small:stringify(), '{"list":[1,2]}', "document from a table")
        eq(small:stringify({pretty = true}), '{\n    "list": [\n        1,\n        2\n    ]\n}', "pretty")
        eq(small:save(dir .. "/doc.json"), true, "save")
        local loaded = json.Document()
        eq(loaded:parseFile(dir .. "/doc.json"), true, "parseFile")
        eq(loaded:get("/list/1"), 2, "loaded content")
        local none, why = loaded:parseFile(dir .. "/absent.json")
        eq(none, false, "missing file"); assert(why:find("absent.json", 1, true), why)
        eq(json.Document("[1]"):stringify(), '"[1]"', "a string argument is a JSON string value")
        local deep = json.Document()
        local deepOk, deepWhy = deep:parse(string.rep("[", 1001) .. string.rep("]", 1001))
        eq(deepOk, false, "deep parse"); eq(deepWhy, "nesting deeper than 1000 levels (1000)", "deep message")
    )lua");
}

TEST_F(RapidjsonModule, SchemaValidatorChecksDocumentsAndValues) {
    // The same schema is built from text, from a table and from a Document, and all three must
    // judge alike. Each case gives a value, the keyword it breaks and the place: "#" is the root,
    // since "required" is broken by the object itself, and "#/tags/1" is the second tag. A level
    // of 1.5 is above the minimum, so it fails on its type. In the last part nothing but the
    // validator refers to the schema when the collections run. The parentheses around the last
    // validate call keep its first result and drop the message.
    EXPECT_LUA(lua, R"lua(
        local schemaText = [[{
            "type": "object",
            "properties": {
                "name": {"type": "string", "minLength": 1},
                "level": {"type": "integer", "minimum": 1},
                "tags": {"type": "array", "items": {"type": "string"}}
            },
            "required": ["name"]
        }]]
        local fromText = json.SchemaDocument(schemaText)
        local fromTable = json.SchemaDocument(json.decode(schemaText))
        local fromDocument = json.SchemaDocument(json.Document(json.decode(schemaText)))
        for _, schema in ipairs({fromText, fromTable, fromDocument}) do
            local validator = json.SchemaValidator(schema)
            eq(validator:validate({name = "x", level = 3, tags = {"a"}}), true, "valid table")
            local doc = json.Document()
            assert(doc:parse('{"name":"y","level":2}'))
            eq(validator:validate(doc), true, "valid document")
            local cases = {
                {{level = 3}, "required", "#"},
                {{name = "x", level = 0}, "minimum", "#/level"},
                {{name = "x", level = 1.5}, "type", "#/level"},
                {{name = "", level = 1}, "minLength", "#/name"},
                {{name = "x", tags = {"a", 1}}, "type", "#/tags/1"},
            }
            for _, case in ipairs(cases) do
                local ok, message = validator:validate(case[1])
                eq(ok, false, "invalid value for " .. case[2])
                assert(message:find('invalid "' .. case[2] .. '"', 1, true), message)
                assert(message:find('at pointer "' .. case[3] .. '"', 1, true), message)
            end
            -- a validator is reusable after a failure
            eq(validator:validate({name = "again"}), true, "reuse")
        end
        util.expect_error("invalid schema", json.SchemaDocument, "{not json")
        util.expect_error("rapidjson.SchemaDocument expected", json.SchemaValidator, {})
        -- the validator keeps its schema alive
        local validator = json.SchemaValidator(json.SchemaDocument('{"type":"string"}'))
        collectgarbage(); collectgarbage()
        eq(validator:validate("text"), true, "schema kept alive")
        eq((validator:validate(1)), false, "schema still applied")
    )lua");
}

// Closing a state runs the finalizers, but Lua finalizes nothing they make then. A document, schema or
// validator a finalizer makes at that point is refused once the state is known to close, and released by
// the module otherwise (a finalizer run before the module's watcher), so that nothing is left behind.
TEST(RapidjsonClosing, HandlesMadeWhileTheStateClosesAreNotLeft) {
    // Lua finalizes an object only if __gc is in the metatable when setmetatable is called, so the
    // field is set in the constructor. The global keeps the object alive until the state closes,
    // which is when the finalizer has to run. The pcall turns a refusal into a message, so record
    // gets either "made" or the reason.
    constexpr const char* kLate = R"lua(
        late = setmetatable({}, {__gc = function()
            local ok, why = pcall(function()
                local doc = json.Document({a = {1, 2}})
                doc:set("/b", "x")
                local schema = json.SchemaDocument('{"type": "object"}')
                assert(json.SchemaValidator(schema):validate(doc))
            end)
            record(ok and "made" or why)
        end})
    )lua";
    // The finalizer in kLate looks up this global only when it runs. At closing Lua calls
    // finalizers in the reverse order in which their objects were marked, so the order of the two
    // chunks matters: an object made after the module was loaded is finalized before those the
    // module made while loading.
    constexpr const char* kRequire = "json = require 'rapidjson'\n";
    // The message names the Document because that is the first handle the finalizer makes; once it
    // is refused, the schema and the validator are not reached.
    const std::string refused = "cannot make a rapidjson.Document while the Lua state closes";
    ExpectHandlesMadeWhileClosingAreNotLeft(kRequire, kLate, refused);
}

}  // namespace
}  // namespace engine::script::modules::testing
