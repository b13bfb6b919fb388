// The openers of the script layer's built-in C modules. The script bridge registers them in
// `package.preload` under the names scripts require: "rapidjson" and "protobuf.c". Each opener pushes
// the module table and returns 1, like any Lua C module opener.
#pragma once

struct lua_State;

extern "C" {

// "rapidjson": decode/encode, load/dump, object/array markers, null, Document, SchemaDocument and
// SchemaValidator.
int luaopen_rapidjson(lua_State* L);

// "protobuf.c": environments with registered descriptor sets, message readers and writers, patterns,
// and a decoder that fills a table through a callback.
int luaopen_protobuf_c(lua_State* L);

}  // extern "C"
