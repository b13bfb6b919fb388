// What the built-in C modules give every Lua state: "rapidjson" and "protobuf.c" for require.
#include "engine/script/Binder.h"
#include "engine/script/LuaEnv.h"
#include "engine/script/modules/BuiltinModules.h"

namespace engine::script::bindings {

// Does two separate things for one environment: it hands over the reference page for the two
// modules, then registers the function that opens each of them. The page is plain text with no
// link to the registrations, so a change to a module's name, messages, options or limits has to be
// carried into the text by hand. Nothing here calls the openers; only their addresses are passed
// on, and `env` is the only thing the function works through.
void engine_script_modules(LuaEnv& env) {
    Page(env, "Built-in modules: \"rapidjson\" and \"protobuf.c\"",
         R"md(Two C modules come with the script runtime and are loaded with `require`:

```lua
local json = require "rapidjson"
local c    = require "protobuf.c"
```

Both are built in `src/engine/script/modules/` (library `engine_script_modules`); the script bridge
registers their openers `luaopen_rapidjson` and `luaopen_protobuf_c` (`BuiltinModules.h`) in
`package.preload`. Neither module ever crashes on malformed input: bad JSON text and bad message bytes
give an error result, wrong arguments raise a Lua error.

While the Lua state closes, finalizers cannot make the modules' objects (documents, schemas, validators,
environments, readers, writers, patterns): `cannot make a rapidjson.Document while the Lua state closes`
and the like, since Lua would never release them. Neither module can be required for the first time
inside a finalizer.

---

## "rapidjson"

### Values

| JSON | Lua |
|---|---|
| object | table with the shared metatable `{__jsontype = "object"}` |
| array | table with the shared metatable `{__jsontype = "array"}`, elements at 1..n |
| string | string (any UTF-8 text, `\u` escapes and surrogate pairs decoded) |
| integer in the 64-bit range | integer (exact, `math.mininteger` .. `math.maxinteger`) |
| other number | float (the nearest double; below the smallest double: ±0.0) |
| `true` / `false` | boolean |
| `null` | `rapidjson.null` |

All decoded objects share one metatable and all decoded arrays another, so a decoded value keeps its
kind when it is encoded again (an empty object stays `{}`, an empty array stays `[]`).

### Functions

`rapidjson.decode(text)` → value, or `nil, "message (offset)"`.
The text must be one JSON value (surrounding white space allowed) in valid UTF-8; nesting deeper than
1000 arrays/objects is refused. The offset is the byte position where the text stopped making sense.
Examples of messages: `"The document is empty. (0)"`, `"Missing a comma or ']' after an array
element. (4)"`, `"Invalid encoding in string. (1)"`, `"Number too big to be stored in double. (0)"`,
`"nesting deeper than 1000 levels (1000)"`, `"The document root must not be followed by other
values. (4)"` (also for any bytes after a NUL byte).

`rapidjson.encode(value [, options])` → JSON text. Raises an error for a value JSON cannot hold.

- A table is written as an array when it is marked as one (its metatable's `__jsontype` is `"array"`,
  read raw), or, unmarked, when `rawlen(t) > 0`; an array writes `t[1] .. t[#t]` (a hole is `null`).
  Otherwise it is an object, and only its string keys are written.
- Integers are written exactly; a float with an integral value in the 64-bit range is written as an
  integer (`3.0` → `3`); other floats in the shortest form that reads back to the same double.
- `nil` and `rapidjson.null` are `null`. Strings are written as their bytes (non-ASCII unescaped;
  control characters, `"` and `\` escaped).
- Errors: NaN and infinities (`"cannot encode NaN or infinity"`), functions other than
  `rapidjson.null`, userdata, threads (`"cannot encode a value of type function"`), and tables nested
  deeper than `max_depth` (`"nesting deeper than max_depth (128)"`; this also stops a table that
  contains itself).

Options (a table, every field optional):

| Field | Default | Meaning |
|---|---|---|
| `pretty` | false | indent with four spaces, one member or element per line |
| `sort_keys` | false | write object members in byte order of their keys, at every level |
| `empty_table_as_array` | false | an unmarked empty table is written as `[]` instead of `{}` |
| `max_depth` | 128 | the deepest nesting of tables allowed (at most 1000) |

`rapidjson.load(filename)` → the decoded content of a file, or `nil, message` (file not readable, or
the decode message).

`rapidjson.dump(value, filename [, options])` → `true`, or `nil, message` when the file cannot be
written. Encoding errors are raised as in `encode`.

`rapidjson.object([t])`, `rapidjson.array([t])` → `t` (or a new table) with the object or array
marker metatable; it is then written as that kind.

`rapidjson.null` → the null value. It is a function that returns itself, so `rapidjson.null()` is
`rapidjson.null` too.

`rapidjson._NAME` = `"rapidjson"`; `rapidjson._VERSION` = the version of the JSON library.

### Document

`rapidjson.Document([value])` → a document holding `value` (converted as by `encode`; a string is a JSON
string value), or JSON null.

| Method | Result |
|---|---|
| `doc:parse(text)` | `true`, or `false, "message (offset)"`; on failure the content is unchanged |
| `doc:parseFile(filename)` | as `parse`, for the content of a file (`false, message` when unreadable) |
| `doc:get(pointer [, default])` | the value at a JSON pointer (`""` the whole document, `"/a/0/b"`, `"#/a"`), as Lua values; `default` (nil) when absent |
| `doc:set(pointer, value)` | stores a Lua value at a JSON pointer, creating missing objects on the way; `-` appends to an array |
| `doc:stringify([options])` | the JSON text (`pretty` option) |
| `doc:save(filename [, options])` | `true`, or `nil, message` |

An invalid pointer raises `"invalid JSON pointer '...'"`. `set` refuses an array index past the end
of an array (`"array index beyond the end in JSON pointer"`; the index one past the end appends), so a
stray index cannot pad an array with nulls without bound.

### Schemas

`rapidjson.SchemaDocument(schema)` → a compiled JSON schema (draft 4). `schema` is JSON text, a
`Document`, or a Lua table. Text that is not JSON raises `"invalid schema: message (offset)"`.

`rapidjson.SchemaValidator(schemaDocument)` → a validator; it keeps its schema alive.

`validator:validate(d)` → `true`, or `false, message`, where `d` is a `Document` or any Lua value. The
message names the failing keyword and where it failed:
`invalid "minimum" in document at pointer "#/level" (schema "#/properties/level")`.
A validator can be used any number of times.

---

## "protobuf.c"

The low-level protocol-buffers interface under a pure-Lua wrapper. Schemas are descriptor sets as
protoc writes them (`protoc --include_imports --descriptor_set_out=game.pb game.proto`); messages are
encoded through writers, read through readers, decoded into tables by `_decode`, or packed and
unpacked as plain values through patterns. 64-bit integers are exact Lua integers.

### Handles and data

Every `_new` function returns a handle (a userdata of its own kind: environment, reader, writer,
pattern). A handle of the wrong kind raises `"protobuf.c.env expected"` and the like; a deleted
handle raises `"the message reader has been deleted"` and the like. Handles are also freed when Lua
collects them. Deleting a handle never invalidates another one: a nested reader or writer stays
usable after its root is deleted, and readers, writers and patterns keep their environment's types
after the environment handle is deleted.

A *data* argument is a string, or a buffer pointer from `_wmessage_buffer` followed by a length
(at most the buffer's length). Any other pointer raises an error.

Type names are full names (`"game.Player"`, `"game.Player.Item"`); a leading `.` is accepted.

### Type codes

| Code | Field types |
|---|---|
| 1 INT | int32, sint32 |
| 2 REAL | double, float |
| 3 BOOL | bool |
| 4 ENUM | enums |
| 5 STRING | string |
| 6 MESSAGE | messages, groups (and map entries: a map field is a repeated entry message with fields `key` and `value`) |
| 7 FIXED64 | fixed64, sfixed64 |
| 8 FIXED32 | fixed32, sfixed32 |
| 9 BYTES | bytes |
| 10 INT64 | int64, sint64 |
| 11 UINT | uint32, uint64 |
| +128 | repeated |

Integers keep their field's width: uint32 and fixed32 read as 0 .. 4294967295; uint64 and fixed64
values above `math.maxinteger` read as their two's-complement (negative) integer, and a negative
integer written to them is taken the same way. Writing an integer to a 32-bit field keeps its low 32
bits, as the wire format does.

### Environment

| Function | Arguments | Results |
|---|---|---|
| `_env_new()` | | a new, empty environment |
| `_env_register(env, data)` | a serialized FileDescriptorSet | nothing; raises `"register fail"` when the bytes are not a descriptor set or a file does not build (e.g. an import missing); the reason is in `_last_error`. Files registered before the failing one stay; registering the same file again is accepted |
| `_env_type(env, type)` | | `true` when the message type is registered, else `false` |
| `_env_type(env, type, field)` | | the field's type code (0 when the type or field is unknown), and for message and enum fields the full name of their type |
| `_env_enum_id(env, enum type, value name)` | | the value's number, or `nil` |
| `_last_error(env)` | | the last failure recorded in the environment (`""` when none) |

### Readers

| Function | Arguments | Results |
|---|---|---|
| `_rmessage_new(env, type, data)` | | a reader of the parsed message, or `nil` for an unknown type or malformed data (`_last_error`: `"unknown message type T"`, `"malformed message of type T"`) |
| `_rmessage_int(r, field [, index])` | index from 0 (repeated fields) | the integer, bool (1/0) or enum (number) value |
| `_rmessage_real(r, field [, index])` | | the double or float value |
| `_rmessage_string(r, field [, index])` | | the string or bytes value, or an enum value's name (its number when the schema does not name it) |
| `_rmessage_message(r, field [, index])` | | a reader of the nested message; an unset singular field reads as its empty message |
| `_rmessage_size(r, field)` | | the number of elements of a repeated field; 1 or 0 for a singular field (set or not) |
| `_rmessage_delete(r)` | | nothing |

An unset singular field reads as its default (declared default, 0, `""`, the first enum value). An
index past the end of a repeated field gives `nil`. An unknown field raises `"unknown field 'f' of
message T"`; a field of another kind raises `"field 'f' of message T is not a real field"` and the like.
Missing required fields are not an error: the wire format has no notion of them.

### Writers

| Function | Arguments | Results |
|---|---|---|
| `_wmessage_new(env, type)` | | a writer of a new message, or `nil` for an unknown type |
| `_wmessage_int(w, field, integer)` | integer, or a boolean (1/0) | sets an integer, bool or enum (by number) field |
| `_wmessage_real(w, field, number)` | | sets a double or float field |
| `_wmessage_string(w, field, string)` | any bytes | sets a string or bytes field, or an enum field by value name (an unknown name raises an error) |
| `_wmessage_message(w, field)` | | the writer of a nested message: for a singular field the same one every time, for a repeated field a new element |
| `_wmessage_buffer(w)` | | a pointer to the encoded message and its length; the pointer is a valid data argument until the next `_wmessage_buffer` on this writer or its deletion |
| `_wmessage_buffer_string(w)` | | the encoded message as a string |
| `_wmessage_delete(w)` | | nothing |

Setting a singular field again replaces its value; a repeated field gets one element per call.
Setting a member of a oneof clears the other members. The encoding writes fields in field-number
order, packs the fields the schema declares packed (all repeated numbers in proto3), and leaves out
unset fields and the zero values of proto3 fields without presence: the protobuf library's own
serializer gives the same bytes for the same content. A value of the wrong kind raises an error and
leaves the writer unchanged.

### Decoding into a table

`_decode(env, callback, table, type, data)` → `true`, or `false` for an unknown type or malformed data
(reason in `_last_error`). Every field present in the data is stored into `table` under its name:
repeated fields as arrays, enums by name (the number when the schema does not name it), bools as
booleans, strings and bytes as strings, numbers as above. For each nested message (each element of
a repeated one) the module calls `callback(type name, encoded bytes)` and stores what it returns, so a
wrapper can decode nested messages at once (by calling `_decode` again) or lazily. An error raised by
the callback reaches the caller of `_decode` unchanged. Fields absent from the data are not stored.

### Patterns

A pattern packs and unpacks a fixed list of a message's fields as plain Lua values, in order.

`_pattern_new(env, type, fields)` → a pattern, or `nil` (unknown type or field, or a slot that does
not suit the field; reason in `_last_error`). `fields` is `"name %x name %x ..."`, optionally with a
leading `@`, where `%x` is how the field is held: `%d` (32-bit integer, bool or enum number), `%D`
(64-bit integer), `%F` or `%f` (real), `%s` (string, bytes, enum name or encoded message), `%a`
(a repeated field, as an array).

`_pattern_size(format)` → the size of the record a value format describes (4 bytes for `i` and `b`, 8
for `d` and `r`, 16 for `s`, `m` and any upper-case character). Another character raises an error.

A value format has one character per field: `i` or `d` integer (enums by number), `b` boolean, `r`
real, `s` string, bytes or enum name, `m` encoded message bytes; upper case for a repeated field, whose
value is an array table of such values.

`_pattern_pack(pattern, format, size, v1, v2, ...)` → the encoded message. A `nil` value leaves its
field unset. `size` must be `_pattern_size(format)` and each character must suit its field, else an
error is raised.

`_pattern_unpack(pattern, format, size, data)` → one value per field (unset fields give their
defaults, an unset message `""`, repeated fields an array), or `nil` for malformed data.

`_pattern_delete(pattern)` → nothing.

### Lifetime helpers

`_gc([env])` → a collector object: when Lua collects it, it deletes the environment (if given) and
every pattern and reader added to it. `_add_pattern(gc, pattern)` and `_add_rmessage(gc, reader)` add
them. A wrapper keeps the collector as long as the environment, its cached patterns and default
readers are to live.

### Limits

Data nested deeper than the protobuf library's recursion limit (100 levels) is malformed. Data longer
than 2 GB is malformed. A proto3 string that is not valid UTF-8 makes the data malformed (the library
also logs a line about it).)md");
    // The string is the exact name a script passes to `require`, and it has to agree with the
    // examples on the page. Under `package.preload`, where the page says the openers go, Lua runs
    // an opener at the first `require` in a state and keeps its result in `package.loaded`, so
    // later calls get the same module table without opening it again.
    env.AddBuiltinModule("rapidjson", &luaopen_rapidjson);
    // The dot belongs to the name. A lookup in `package.preload` compares the whole string, and
    // only Lua's file searchers turn dots into directory separators, so `require "protobuf.c"`
    // finds this entry and `require "protobuf"` does not. That leaves the shorter name free for a
    // Lua wrapper on top of this module. The opener has an underscore in place of the dot because
    // a C identifier cannot contain one, which is also Lua's own convention for `luaopen_`
    // functions.
    env.AddBuiltinModule("protobuf.c", &luaopen_protobuf_c);
}

}  // namespace engine::script::bindings
