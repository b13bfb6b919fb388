// The data the binding layer shares between the Lua state and C++: the state's reference-release queue,
// the record of each class registered for scripts, the userdata layout of a bound object ("box"), and the
// per-state registry reached from any lua_State of the state through its extra space.
//
// Ownership: a LuaEnv owns its EnvState and every ClassInfo in it; the EnvCore is shared with every
// LuaRef so that a handle may outlive the state (it then releases nothing). Boxes are Lua userdata; a
// box of a reference class names the slot of BoxHolders that holds the object's shared_ptr, a box of a
// value class holds the value (trivially destructible values) or names the slot that owns it.
#pragma once

#include <lua.hpp>

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace engine {
class Object;
}

namespace engine::script {

class LuaEnv;

// Raised by argument and value checks inside bound functions; the bound function's entry turns it into a
// Lua error once its C++ locals are gone.
class ScriptError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace detail {

// A check of argument `index` failed; `what()` is the reason ("number expected, got string").
class ArgError : public ScriptError {
public:
    ArgError(int index, const std::string& reason) : ScriptError(reason), index(index) {}
    int index;
};

// A per-thread address: identifies the calling thread more cheaply than std::this_thread::get_id().
inline thread_local char t_threadMarker = 0;
inline const void* CurrentThreadMarker() {
    return &t_threadMarker;
}

// The part of a Lua state that registry handles need, shared so that handles can outlive the state.
struct EnvCore {
    lua_State* L = nullptr;            // null once the state is closed
    const void* mainThread = nullptr;  // CurrentThreadMarker() of the thread that made the state
    // mainThread while the state is open and no protected call of the bridge runs, null otherwise. When it
    // is set no Lua code runs, so the frame in use is the state's base frame, where the traceback handler
    // waits at index 1: one comparison with the caller's marker tells a call from the frame loop that it
    // may go straight in. Written on the main thread only; a call from another thread finds it unequal.
    std::atomic<const void*> idle{nullptr};
    std::mutex mutex;
    std::vector<int> pending;  // references dropped off the main thread, released by the next Tick
};

// Around a protected call of the bridge: the state is busy while it runs. EnterCall answers what LeaveCall
// restores (the marker when this is the outermost call, else null).
inline const void* EnterCall(EnvCore& core) {
    const void* was = core.idle.load(std::memory_order_relaxed);
    if (was != nullptr) {
        core.idle.store(nullptr, std::memory_order_relaxed);
    }
    return was;
}
inline void LeaveCall(EnvCore& core, const void* was) {
    if (was != nullptr) {
        core.idle.store(was, std::memory_order_relaxed);
    }
}

// Releases registry reference `ref`: at once on the main thread, else at the state's next Tick.
void ReleaseRef(const std::shared_ptr<EnvCore>& core, int ref) noexcept;

// A dense id per C++ type, the same in every state; the states index their classes by it. Every check
// and push of a bound object asks for one, so the id is a plain load once assigned.
int NextTypeId();
// Gives `slot` an id unless another thread did first; answers the slot's id.
int AssignTypeId(std::atomic<int>& slot);
template <class T>
inline std::atomic<int> g_typeId{-1};
template <class T>
int TypeId() {
    const int id = g_typeId<T>.load(std::memory_order_relaxed);
    return id >= 0 ? id : AssignTypeId(g_typeId<T>);
}

// One bound C++ callable. The state's registry owns it; the Lua closure holds it as a light userdata.
struct ClassInfo;

struct CallableBase {
    virtual ~CallableBase() = default;
    // Reads the arguments, calls, pushes the results; throws on bad arguments.
    virtual int Invoke(lua_State* L) = 0;
    // Whether `nargs` arguments of the Lua types on the stack fit this callable (overload resolution).
    virtual bool Matches(lua_State* L, int nargs) const = 0;
    // Whether the bound function's entry (Binder.h) calls the derived type's static CallStateless(L)
    // instead of Invoke on the stored callable: true for callables that hold no state.
    static constexpr bool kStatelessCall = false;
    std::string name;  // "Class.member", for messages
    bool isMethod = false;
    int minArgs = 0;
    int maxArgs = 0;
};

// One property: a getter and, unless read-only, a setter. `self` points to the owner class's type.
struct PropertyBase {
    virtual ~PropertyBase() = default;
    virtual int Get(lua_State* L, void* self) = 0;
    virtual void Set(lua_State* L, void* self, int idx) = 0;
    std::string name;  // "Class.member"
    const ClassInfo* owner = nullptr;
    bool readOnly = true;
};

// One class (or static class) registered for scripts in one state.
struct ClassInfo {
    std::string name;
    const ClassInfo* parent = nullptr;
    std::type_index type{typeid(void)};
    bool isStatic = false;  // a static class: a table of functions and properties, no instances
    bool isValue = false;   // instances are copies held inside their box
    bool isEngineObject = false;
    // Casts a pointer to this class's C++ type into a pointer to the parent's.
    void* (*toParent)(void*) = nullptr;
    // Engine classes: the object as this class's C++ type (dynamic_cast), null if it is not one.
    void* (*fromObject)(Object*) = nullptr;
    // Value classes whose values are not trivially destructible: a slot of BoxHolders owns each value,
    // and the value boxes get a finalizer.
    bool valueNeedsRelease = false;
    // Registry references: the instances' metatables, the instance members (methods and property
    // getters, falling back to the parent's), the property setters (likewise), the class table and its
    // static properties.
    int metatable = LUA_NOREF;       // boxes holding a reference (released by __gc)
    int valueMetatable = LUA_NOREF;  // boxes holding a value (__gc only when valueNeedsRelease)
    int members = LUA_NOREF;
    int setters = LUA_NOREF;
    int classTable = LUA_NOREF;
    int statics = LUA_NOREF;
    // Functions registered under a name in each table, so that a second registration makes an overload set.
    std::unordered_map<std::string, CallableBase*> memberFunctions;
    std::unordered_map<std::string, CallableBase*> staticFunctions;
    std::unordered_map<std::string, CallableBase*> metaFunctions;

    bool IsSubclassOf(const ClassInfo* other) const {
        for (const ClassInfo* c = this; c != nullptr; c = c->parent) {
            if (c == other) {
                return true;
            }
        }
        return false;
    }
};

// The first field of every box: it tells a box from other userdata, and a reference box (whose holder may
// be shared with C++) from a value box. The two differ in the lowest bit only.
inline constexpr uint32_t kReferenceBoxMagic = 0x6b427833u;
inline constexpr uint32_t kValueBoxMagic = kReferenceBoxMagic & ~1u;
inline constexpr bool IsBoxMagic(uint32_t magic) {
    return (magic | 1u) == kReferenceBoxMagic;
}

// What the boxes of a state hold for C++: the objects of reference boxes, and the values that are not
// trivially destructible (the others live inside their box and need nothing released). A box names its
// slot by number, and nothing here points into Lua's memory, since Lua frees a box without finalizing
// it once its metatable has lost its __gc (the debug library can replace the metatable, or empty it).
// The box's finalizer releases its slot; what is still held when the state has closed is released
// then. Taking and releasing slots allocate nothing once the state has had as many boxes at a time.
class BoxHolders {
public:
    static constexpr uint32_t kNone = UINT32_MAX;

    uint32_t Take(std::shared_ptr<void>&& holder) {
        if (_free.empty()) {
            _slots.push_back(std::move(holder));
            // Release pushes at most one index per slot: with this it never allocates.
            if (_free.capacity() < _slots.capacity()) {
                _free.reserve(_slots.capacity());
            }
            return static_cast<uint32_t>(_slots.size() - 1);
        }
        const uint32_t slot = _free.back();
        _free.pop_back();
        _slots[slot].swap(holder);  // a free slot is empty: `holder` is left empty
        return slot;
    }
    // The holder goes after the slot is free again, so that a destructor may take or release slots.
    void Release(uint32_t slot) noexcept {
        std::shared_ptr<void> gone = std::move(_slots[slot]);
        _free.push_back(slot);
    }
    const std::shared_ptr<void>& At(uint32_t slot) const { return _slots[slot]; }
    // Slots in use (tests).
    std::size_t Held() const { return _slots.size() - _free.size(); }
    // Releases everything still held (once the state has closed).
    void ReleaseAll() noexcept {
        std::vector<std::shared_ptr<void>> gone;
        gone.swap(_slots);
        _free.clear();
    }

private:
    std::vector<std::shared_ptr<void>> _slots;
    std::vector<uint32_t> _free;
};

// The userdata of a bound object. `cls` is its type tag: property access, method calls and argument
// checks reach the object only through CastBox from it, never by trusting the metatable an access came
// through, so a value given another class's metatable (debug.setmetatable) raises a Lua error instead of
// being read as that class. Every script object is one, so it is kept to four words: the Lua memory of a
// box sets how soon the collector runs.
struct Box {
    uint32_t magic = kValueBoxMagic;    // kReferenceBoxMagic for a reference box
    uint32_t slot = BoxHolders::kNone;  // the slot holding the object or the value, if any
    const ClassInfo* cls = nullptr;
    void* ptr = nullptr;             // the object, as a pointer to cls's C++ type
    const Object* object = nullptr;  // engine objects: tested for destruction on every member access

    // A reference box: its holder may be shared with C++.
    bool IsReference() const { return magic == kReferenceBoxMagic; }
};
static_assert(sizeof(void*) != 8 || sizeof(Box) == 32, "a box is four words");

class BehaviourRunner;

// The per-state registry of the binding layer; the state's extra space points at it.
struct EnvState {
    LuaEnv* env = nullptr;
    std::shared_ptr<EnvCore> core;
    std::deque<ClassInfo> classes;  // stable addresses
    std::vector<const ClassInfo*> byId;
    std::unordered_map<std::type_index, const ClassInfo*> byType;
    std::unordered_map<std::string, ClassInfo*> byName;
    std::vector<std::unique_ptr<CallableBase>> callables;
    std::vector<std::unique_ptr<PropertyBase>> properties;
    int cache = LUA_NOREF;         // the weak-valued table from object identity to its box
    int delegateMeta = LUA_NOREF;  // the metatable of C++ callbacks held by Lua closures
    bool binaryChunks = false;
    // Set while the state closes. Finalizers still run then, but Lua no longer finalizes what they
    // create, so the bridge makes no userdata that needs finalizing (ThrowIfClosing).
    bool closing = false;
    BoxHolders holders;
    // The BindingCatalog of the state (BindingCatalog.h), made on first registration.
    std::shared_ptr<void> catalog;
    // Calls the script behaviours' functions a run at a time (made when the first one gets a function).
    std::shared_ptr<BehaviourRunner> behaviourRunner;

    const ClassInfo* ById(int id) const {
        return id < static_cast<int>(byId.size()) ? byId[static_cast<std::size_t>(id)] : nullptr;
    }
};

inline EnvState& StateOf(lua_State* L) {
    return **static_cast<EnvState**>(lua_getextraspace(L));
}

// The box at `idx`, or null when the value there is not a bound object of this state.
inline Box* ToBox(lua_State* L, int idx) {
    // lua_touserdata also answers light userdata, whose length is 0.
    auto* b = static_cast<Box*>(lua_touserdata(L, idx));
    if (b == nullptr || lua_rawlen(L, idx) < sizeof(Box)) {
        return nullptr;
    }
    return IsBoxMagic(b->magic) ? b : nullptr;
}

// `b`'s object as a pointer to `target`'s type, or null when it is not a `target`.
inline void* CastBox(const Box* b, const ClassInfo* target) {
    const ClassInfo* c = b->cls;
    void* p = b->ptr;
    while (c != target) {
        if (c->parent == nullptr) {
            return nullptr;
        }
        p = c->toParent(p);
        c = c->parent;
    }
    return p;
}

// True for nil, for a box of a destroyed engine object and for a box without an object.
bool IsNullAt(lua_State* L, int idx);

// The type name of the value at `idx` for messages: the class name of bound objects, else Lua's name.
std::string TypeNameAt(lua_State* L, int idx);

[[noreturn]] void ThrowArg(lua_State* L, int idx, const char* expected);

// Refuses to make a userdata that needs finalizing (an object's box, a value that owns memory, a C++
// callback) while the state closes: Lua would never finalize it, and what it holds would leak. The
// finalizer that asked gets a Lua error, which Lua reports as a warning.
void ThrowClosing();
inline void ThrowIfClosing(lua_State* L) {
    if (StateOf(L).closing) [[unlikely]] {
        ThrowClosing();
    }
}

}  // namespace detail

// True when the value at `idx` is nil or a destroyed or empty bound object: the bridge's null test.
inline bool IsNull(lua_State* L, int idx) {
    return detail::IsNullAt(L, idx);
}

}  // namespace engine::script
