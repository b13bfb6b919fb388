// The conversion between engine::Value and Lua values: the callbacks that carry "one value of any kind"
// (EventWithParam) and any binding that takes or returns a Value go through here.
#include <string>

#include "engine/script/Stack.h"

namespace engine::script {
namespace {

// The box at `idx` as a value of class V, when it holds one.
template <class V>
bool TryBox(lua_State* L, int idx, Value& out) {
    // The type test comes first so that a mismatch is an ordinary false and not an error. On
    // false, `out` keeps what it had, which lets the caller chain several classes with `||` on one
    // variable.
    if (!detail::IsObject<V>(L, idx)) {
        return false;
    }
    out = Value(*detail::CheckObject<V>(L, idx, false));
    return true;
}

// `argIdx` is the argument being converted (for messages); `idx` the value at hand, which is the argument
// itself or an element inside it.
Value CheckValue(lua_State* L, int idx, int argIdx, int depth) {
    // Switching on the actual type means nothing is coerced: the string "10" stays a string and is
    // not read as a number. An absent argument and an explicit nil both become the nil Value. Each
    // branch that throws first pops what it pushed, because the recursive call below relies on
    // finding the stack as it left it.
    switch (lua_type(L, idx)) {
        case LUA_TNONE:
        case LUA_TNIL:
            return Value();
        case LUA_TBOOLEAN:
            return Value(lua_toboolean(L, idx) != 0);
        case LUA_TNUMBER:
            // Lua keeps two number subtypes, and the kind follows the subtype and not the
            // magnitude: 3 becomes an Int, 3.0 a Float. Push writes each back with the matching
            // call, so the distinction survives a round trip and large integers are not rounded
            // through a double.
            if (lua_isinteger(L, idx)) {
                return Value(static_cast<int64_t>(lua_tointeger(L, idx)));
            }
            return Value(static_cast<double>(lua_tonumber(L, idx)));
        case LUA_TSTRING: {
            std::size_t n = 0;
            // The length is taken along because a Lua string may contain zero bytes; building from
            // the pointer alone would cut it at the first one. lua_tolstring rewrites a number in
            // place, but here the type is already known to be string, so the caller's value is not
            // altered.
            const char* s = lua_tolstring(L, idx, &n);
            return Value(std::string(s, n));
        }
        case LUA_TTABLE: {
            // The outermost table has depth 0, so with a limit of 2 a table inside a table passes
            // and a third level is refused. The same test ends the recursion for a table that
            // contains itself.
            if (depth >= Stack<Value>::kMaxValueDepth) {
                throw detail::ArgError(argIdx, "tables nested too deeply for a value");
            }
            // Elements arrive here as index -1. Once the walk below pushes a key, -1 would mean
            // that key and not the table, so the index is made absolute before anything is pushed.
            idx = lua_absindex(L, idx);
            // The walk needs two slots for a key and its value, and the element loop needs one.
            // Each nested table makes its own request, since the slots of the outer levels are
            // still in use at that point.
            if (!lua_checkstack(L, 3)) {
                throw detail::ArgError(argIdx, "no Lua stack space left for a value");
            }
            // The raw length ignores `__len`, in line with the raw walk and raw reads below. For a
            // table with holes Lua may return any border, so {1, nil, 3} can give 3 or 1. Either
            // is refused: with 3 the key count falls short, with 1 the key 3 is out of range.
            const lua_Unsigned n = lua_rawlen(L, idx);
            // Every key must be one of 1..n: a table with other keys would lose them as a list.
            lua_Unsigned keys = 0;
            // A nil key starts the traversal. Each lua_next replaces the key with the next key and
            // its value, and at the end it pops the key and pushes nothing, so the stack is level
            // again after the loop.
            lua_pushnil(L);
            while (lua_next(L, idx) != 0) {
                // Only the value is dropped; the key has to stay on top for the next lua_next.
                lua_pop(L, 1);
                int isInt = 0;
                // lua_tointegerx leaves the key itself unchanged, whereas lua_tolstring would turn
                // a number key into a string and confuse the traversal.
                const lua_Integer k = lua_tointegerx(L, -1, &isInt);
                // The type test is needed besides isInt because the string key "1" also converts
                // to an integer. A key such as 1.5 fails isInt, and 0 or a negative key is caught
                // before the cast to unsigned.
                if (lua_type(L, -1) != LUA_TNUMBER || !isInt || k < 1 || static_cast<lua_Unsigned>(k) > n) {
                    lua_pop(L, 1);
                    throw detail::ArgError(argIdx, "a table with keys other than 1..n cannot be a value");
                }
                ++keys;
            }
            // The keys of a table are distinct and all of them lie in 1..n by now, so a count of n
            // proves that none is missing. An empty table passes with 0 on both sides and becomes
            // an empty list.
            if (keys != n) {
                throw detail::ArgError(argIdx, "a table with holes cannot be a value");
            }
            ValueList list;
            list.reserve(static_cast<std::size_t>(n));
            for (lua_Unsigned i = 1; i <= n; ++i) {
                lua_rawgeti(L, idx, static_cast<lua_Integer>(i));
                try {
                    // `argIdx` is handed down unchanged, so an error deep inside a nested table
                    // still names the argument the script passed.
                    list.push_back(CheckValue(L, -1, argIdx, depth + 1));
                } catch (...) {
                    // The element is still on the stack when its conversion throws. Each level
                    // removes its own element on the way out, so the exception leaves nothing
                    // behind however deep it started.
                    lua_pop(L, 1);
                    throw;
                }
                lua_pop(L, 1);
            }
            return Value(std::move(list));
        }
        case LUA_TUSERDATA: {
            Value out;
            // At most one of these matches, and the chain stops there. When none does, `out` is
            // still nil and is not returned.
            if (TryBox<Vector3>(L, idx, out) || TryBox<Vector2>(L, idx, out) ||
                TryBox<Vector4>(L, idx, out) || TryBox<Quaternion>(L, idx, out) ||
                TryBox<Color>(L, idx, out) || TryBox<Rect>(L, idx, out)) {
                return out;
            }
            // Objects go into the Value through a shared_ptr and not as a copy, so script and C++
            // keep referring to the same object. Any other userdata class leaves the switch for
            // the error below.
            if (detail::IsObject<Object>(L, idx)) {
                return Value(Stack<std::shared_ptr<Object>>::Check(L, idx));
            }
            break;
        }
        default:
            break;
    }
    // Functions, threads, light userdata and userdata of other classes end up here. Nothing is
    // left over from the switch at this point, so a relative `idx` still refers to the offending
    // value.
    throw detail::ArgError(argIdx, "a " + detail::TypeNameAt(L, idx) + " cannot be a value");
}

}  // namespace

// The counterpart of CheckValue: the kind held decides the Lua type, and one value is left on the
// stack. A kind added to Value needs a case here as well as in CheckValue and Is, or it reaches
// scripts as nil.
void Stack<Value>::Push(lua_State* L, const Value& v) {
    switch (v.Kind()) {
        case ValueKind::Nil:
            lua_pushnil(L);
            return;
        case ValueKind::Bool:
            lua_pushboolean(L, v.As<bool>());
            return;
        case ValueKind::Int:
            lua_pushinteger(L, static_cast<lua_Integer>(v.As<int64_t>()));
            return;
        case ValueKind::Float:
            lua_pushnumber(L, static_cast<lua_Number>(v.As<double>()));
            return;
        case ValueKind::String:
            // The `script::` qualifier matters: inside this class a bare `Push` finds this member
            // function and hides the overloads for the held types. The list case below uses the
            // bare name on purpose, to recurse.
            script::Push(L, v.As<std::string>());
            return;
        case ValueKind::Vector2:
            script::Push(L, v.As<Vector2>());
            return;
        case ValueKind::Vector3:
            script::Push(L, v.As<Vector3>());
            return;
        case ValueKind::Vector4:
            script::Push(L, v.As<Vector4>());
            return;
        case ValueKind::Quaternion:
            script::Push(L, v.As<Quaternion>());
            return;
        case ValueKind::Color:
            script::Push(L, v.As<Color>());
            return;
        case ValueKind::Rect:
            script::Push(L, v.As<Rect>());
            return;
        case ValueKind::Object:
            script::Push(L, v.As<ObjectRef>());
            return;
        case ValueKind::List: {
            const ValueList& list = v.As<ValueList>();
            // One slot is for the table and one for the element being added to it. An element that
            // is itself a list asks for its own two.
            if (!lua_checkstack(L, 2)) {
                throw ScriptError("no Lua stack space left for a value");
            }
            // Passing the size reserves the array part up front, so filling the table in order
            // does not have to grow it step by step.
            lua_createtable(L, static_cast<int>(list.size()), 0);
            for (std::size_t i = 0; i < list.size(); ++i) {
                try {
                    Push(L, list[i]);
                } catch (...) {
                    // Only this level's unfinished table is removed here; a nested list that
                    // failed has already removed its own. The caller sees the exception with the
                    // stack as it was before the call.
                    lua_pop(L, 1);
                    throw;
                }
                // List positions count from 0 and Lua's from 1, so list[0] lands at t[1].
                // lua_rawseti pops the element, which brings the table back to the top for the
                // next round.
                lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
            }
            return;
        }
    }
    // Reached only by a kind that has no case above; pushing nil keeps the promise of one value
    // per call.
    lua_pushnil(L);
}

// At the top level the value at hand is the argument itself, hence the same index twice. Depth
// starts at 0 and grows by one with each table entered.
Value Stack<Value>::Check(lua_State* L, int idx) {
    return CheckValue(L, idx, idx, 0);
}

// A shallow test that does not throw for a mismatch. Any table counts, without a look at its keys
// or elements, so a table such as {x = 1} is accepted here and still refused by Check. An absent
// argument counts too, since Check turns it into nil.
bool Stack<Value>::Is(lua_State* L, int idx) {
    switch (lua_type(L, idx)) {
        case LUA_TNONE:
        case LUA_TNIL:
        case LUA_TBOOLEAN:
        case LUA_TNUMBER:
        case LUA_TSTRING:
        case LUA_TTABLE:
            return true;
        case LUA_TUSERDATA:
            // The same seven classes that CheckValue converts. The two lists have to change
            // together, or Is would accept a userdata that Check throws on, or reject one it could
            // convert.
            return detail::IsObject<Vector3>(L, idx) || detail::IsObject<Vector2>(L, idx) ||
                   detail::IsObject<Vector4>(L, idx) || detail::IsObject<Quaternion>(L, idx) ||
                   detail::IsObject<Color>(L, idx) || detail::IsObject<Rect>(L, idx) ||
                   detail::IsObject<Object>(L, idx);
        default:
            return false;
    }
}

}  // namespace engine::script
