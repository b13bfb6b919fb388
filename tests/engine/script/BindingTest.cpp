// The binding layer seen from scripts: small C++ test classes registered in a fresh state, exercised by
// real Lua code.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/SceneObject.h"
#include "engine/script/Binder.h"
#include "engine/testing/ScriptTest.h"

namespace {

using engine::script::LuaEnv;
using engine::script::LuaError;
using engine::script::LuaRef;

enum class Shade { Light = 1, Dark = 7 };

class Shape : public engine::Object {
public:
    explicit Shape(std::string name = "shape") : Object(std::move(name)) { ++alive; }
    ~Shape() override { --alive; }
    // Shapes that exist, to show that none outlives the state that made it.
    static inline int alive = 0;
    virtual std::string Kind() const { return "shape"; }
    int Sides() const { return sides; }
    double Scale() const { return _scale; }
    void SetScale(double s) { _scale = s; }
    // Calls the stored callback, as an engine event would.
    void Fire(int v) {
        if (onChanged) {
            onChanged(v);
        }
    }

    int sides = 0;
    int64_t serial = 0;
    Shade shade = Shade::Light;
    std::function<void(int)> onChanged;

private:
    double _scale = 1.0;
};

class Square final : public Shape {
public:
    Square() : Shape("square") { sides = 4; }
    std::string Kind() const override { return "square"; }
    double side = 2.0;
};

struct Point {
    double x = 0;
    double y = 0;
};

// A value class that owns memory, counting its live copies.
struct Label {
    explicit Label(std::string t = "") : text(std::move(t)) { ++alive; }
    Label(const Label& other) : text(other.text) { ++alive; }
    Label& operator=(const Label&) = default;
    ~Label() { --alive; }
    static inline int alive = 0;
    std::string text;
};

// Counts live instances, to show that C++ locals are destroyed when a bound function fails.
struct Tracker {
    static inline int alive = 0;
    Tracker() { ++alive; }
    ~Tracker() { --alive; }
};

std::string Describe(int v) {
    return "int " + std::to_string(v);
}
std::string DescribeString(const std::string& s) {
    return "string " + s;
}
std::string DescribeTwo(int a, int b) {
    return "two " + std::to_string(a + b);
}

int g_counter = 0;

// Holds a callback from scripts and gives scripts a C++ callback.
struct Relay {
    static inline std::function<std::string(std::string)> stored;
};

void Register(LuaEnv& env) {
    namespace s = engine::script;
    s::Enum<Shade>(env, "Shade").Value("Light", Shade::Light).Value("Dark", Shade::Dark);
    s::Class<engine::Object>(env, "Object")
        .Property("name", &engine::Object::Name, &engine::Object::SetName)
        .Function("IsNull", [](LuaRef v) {
            lua_State* L = v.State();
            v.Push(L);
            bool null = engine::script::IsNull(L, -1);
            lua_pop(L, 1);
            return null;
        });
    s::Class<Shape, engine::Object>(env, "Shape")
        .Constructor<std::string>()
        .Method("Kind", &Shape::Kind)
        .Method("Fire", &Shape::Fire)
        .Method("Grow", [](Shape& self, double by) { self.SetScale(self.Scale() * by); })
        .Property("sides", &Shape::Sides)
        .Property("scale", &Shape::Scale, &Shape::SetScale)
        .Field("serial", &Shape::serial)
        .Field("shade", &Shape::shade)
        .Field("onChanged", &Shape::onChanged);
    s::Class<Square, Shape>(env, "Square").Constructor<>().Field("side", &Square::side);
    s::Class<Point>(env, "Point")
        .Constructor<>()
        .Factory([](double x, double y) {
            return Point{x, y};
        })
        .Field("x", &Point::x)
        .Field("y", &Point::y)
        .Meta("__add",
              [](const Point& a, const Point& b) {
                  return Point{a.x + b.x, a.y + b.y};
              })
        .Meta("__eq", [](const Point& a, const Point& b) { return a.x == b.x && a.y == b.y; });
    s::Class<Label>(env, "Label")
        .Factory([](std::string text) { return Label(std::move(text)); })
        .Field("text", &Label::text);
    s::Namespace(env, "Test")
        .Function("Describe", &Describe)
        .Function("Describe", &DescribeString)
        .Function("Describe", &DescribeTwo)
        .Function("Echo", [](int64_t v) { return v; })
        .Function("Reverse",
                  [](std::vector<uint8_t> b) { return std::vector<uint8_t>(b.rbegin(), b.rend()); })
        .Function("Size", [](std::span<const uint8_t> b) { return b.size(); })
        .Function("SidesOf", [](const Shape& shape) { return shape.Sides(); })
        .Function("KindOf", [](std::shared_ptr<Shape> shape) { return shape ? shape->Kind() : "none"; })
        .Function("KindOfShared",
                  [](const std::shared_ptr<Shape>& shape) { return shape ? shape->Kind() : "none"; })
        .Function("IsDark", [](Shade shade) { return shade == Shade::Dark; })
        .Function("DarkShade", [] { return Shade::Dark; })
        .Function("Store", [](std::function<std::string(std::string)> f) { Relay::stored = std::move(f); })
        .Function("Stored", [] { return Relay::stored; })
        .Function("Upper",
                  [] {
                      return std::function<std::string(std::string)>([](std::string v) {
                          for (auto& c : v) {
                              c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                          }
                          return v;
                      });
                  })
        .Function("Fail",
                  [](const std::string& why) {
                      Tracker t;
                      throw std::runtime_error(why);
                  })
        .Function("Same", [](std::shared_ptr<Shape> a) { return a; })
        .StaticField("counter", &g_counter)
        .StaticProperty("version", [] { return std::string("1.0"); })
        .Constant("answer", 42);
}

class BindingTest : public engine::testing::ScriptTest {
protected:
    void SetUp() override {
        Relay::stored = nullptr;
        g_counter = 0;
        Register(env);
    }
    void TearDown() override { Relay::stored = nullptr; }
};

TEST_F(BindingTest, ConstructorsMethodsPropertiesAndFields) {
    EXPECT_EQ(Eval<std::string>(R"(
        local s = Shape.New("blob")
        s.scale = 2.5
        s:Grow(2)
        s.serial = 12
        return s.name .. ":" .. s:Kind() .. ":" .. s.sides .. ":" .. s.scale .. ":" .. s.serial)"),
              "blob:shape:0:5.0:12");
    // Class(...) is Class.New(...), and the constructed object is a C++ object scripts can hand back.
    EXPECT_EQ(Eval<int>("return Test.SidesOf(Square())"), 4);
    // Value classes are copies: changing a copy leaves the original as it was.
    EXPECT_EQ(Eval<std::string>(R"(
        local a = Point(1, 2)
        local b = a + Point(10, 20)
        b.x = 100
        return a.x .. "," .. a.y .. " " .. b.x .. "," .. b.y .. " " .. tostring(Point(1, 2) == a))"),
              "1.0,2.0 100.0,22.0 true");
}

TEST_F(BindingTest, OverloadsResolveByCountAndType) {
    EXPECT_EQ(Eval<std::string>("return Test.Describe(5)"), "int 5");
    EXPECT_EQ(Eval<std::string>("return Test.Describe('x')"), "string x");
    EXPECT_EQ(Eval<std::string>("return Test.Describe(2, 3)"), "two 5");
    EXPECT_EQ(Eval<std::string>("local p = Point() return p.x .. ',' .. p.y"), "0.0,0.0");
    EXPECT_NE(ErrorOf("Test.Describe({})").find("no overload of 'Test.Describe' takes (table)"),
              std::string::npos);
}

TEST_F(BindingTest, WrongUseRaisesNamedErrors) {
    struct Case {
        const char* code;
        const char* message;
    };
    const Case cases[] = {
        {"local s = Shape('a') s.sides = 3", "property 'Shape.sides' is read-only"},
        {"Test.answer = 1", "property 'Test.answer' is read-only"},
        {"local s = Shape('a') return s.nothing", "'Shape' has no member 'nothing'"},
        {"local s = Shape('a') s.nothing = 1", "'Shape' has no property 'nothing'"},
        {"local s = Shape('a') s.scale = 'big'", "bad value for 'Shape.scale' (number expected, got string)"},
        {"local s = Shape('a') s:Grow('x')", "bad argument #1 to 'Shape.Grow' (number expected, got string)"},
        {"Shape.Grow(Point(), 2)", "calling 'Shape.Grow' on bad self (Shape expected, got Point)"},
        {"Test.Echo(1.5)", "bad argument #1 to 'Test.Echo' (number has no integer representation)"},
        {"Test.SidesOf(nil)", "bad argument #1 to 'Test.SidesOf' (Shape expected, got nil)"},
        {"Test.Fail('broken')", "Test.Fail: broken"},
        {"return Test.nothing", "'Test' has no static member 'nothing'"},
    };
    for (const Case& c : cases) {
        const std::string message = ErrorOf(c.code);
        EXPECT_NE(message.find(c.message), std::string::npos) << c.code << " raised: " << message;
        // Errors raised by the bridge carry the position of the script line that caused them.
        EXPECT_EQ(message.rfind("test:1:", 0), 0u) << message;
    }
}

// debug.setmetatable can give a value the metatable of any class. What the value holds is decided by the
// class tag in the value itself: a property, method or argument of a class it is not is refused, and what
// its own class has still works.
TEST_F(BindingTest, AValueGivenAnotherClasssMetatableIsTakenForWhatItHolds) {
    // `as` runs `access` on `v` while it wears the metatable of `other`, then gives it back its own: a box
    // left with a metatable without a finalizer (a value class's) would never let go of its object.
    const std::string swap = R"(
        local function as(v, other, access)
            local own = debug.getmetatable(v)
            debug.setmetatable(v, debug.getmetatable(other))
            local ok, result = pcall(access, v)
            debug.setmetatable(v, own)
            if not ok then error(result, 0) end
            return result
        end
        local shape, square, point = Shape('a'), Square(), Point(1, 2)
    )";
    struct Case {
        const char* code;
        const char* message;
    };
    const Case cases[] = {
        {"as(Shape('b'), square, function(v) return v.side end)",
         "bad self for property 'Square.side' (Square expected, got Shape)"},
        {"as(Shape('b'), square, function(v) v.side = 1 end)",
         "bad self for property 'Square.side' (Square expected, got Shape)"},
        {"as(Point(), square, function(v) return v.side end)",
         "bad self for property 'Square.side' (Square expected, got Point)"},
        {"as(Square(), point, function(v) return v.x end)",
         "bad self for property 'Point.x' (Point expected, got Square)"},
        {"as(Point(), shape, function(v) v.sides = 1 end)",
         "bad self for property 'Shape.sides' (Shape expected, got Point)"},
        {"as(Point(), shape, function(v) return v:Kind() end)",
         "calling 'Shape.Kind' on bad self (Shape expected, got Point)"},
        {"as(Square(), point, function(v) return point + v end)",
         "bad argument #2 to 'Point.__add' (Point expected, got Square)"},
        {"as(Point(), shape, function(v) return Test.SidesOf(v) end)",
         "bad argument #1 to 'Test.SidesOf' (Shape expected, got Point)"},
        {"as(io.stdout, shape, function(v) return v.name end)",
         "member access on a value that is not a bound object"},
    };
    for (const Case& c : cases) {
        const std::string message = ErrorOf(swap + c.code);
        EXPECT_NE(message.find(c.message), std::string::npos) << c.code << " raised: " << message;
    }
    // A square with a shape's metatable is still a square, and a shape.
    EXPECT_EQ(Eval<std::string>(swap + R"(
        return as(Square(), shape, function(q)
            q.scale = 3
            return q.sides .. " " .. q:Kind() .. " " .. q.scale .. " " .. Test.SidesOf(q)
        end))"),
              "4 square 3.0 4");
}

// Lua runs the finalizers when the state closes but never finalizes what they create then: the bridge
// refuses to make objects at that point, so nothing is left behind.
TEST_F(BindingTest, ObjectsAFinalizerMakesWhileTheStateClosesAreNotLeft) {
    Shape::alive = 0;
    {
        LuaEnv closing;
        Register(closing);
        closing.DoString(R"(
            kept = Shape("kept")
            setmetatable({}, {__gc = function()
                late = Shape("made while closing")
                late.scale = 2
            end})
        )",
                         "test");
        EXPECT_EQ(Shape::alive, 1);
    }
    EXPECT_EQ(Shape::alive, 0);
    EXPECT_TRUE(world.Log().Contains(engine::LogType::Warning,
                                     "cannot make a script object while the Lua state closes"));
}

// The debug library can leave a box with a metatable without its finalizer; Lua then frees the box without
// finalizing it. What the box held (an object, a value that owns memory) is released when the state
// closes at the latest, and nothing points into the freed box meanwhile (the sanitizer build shows it).
TEST_F(BindingTest, WhatABoxLeftWithoutItsFinalizerHeldIsReleasedWhenTheStateCloses) {
    const char* strips[] = {
        "debug.setmetatable(v, {})",
        "debug.setmetatable(v, debug.getmetatable(Point()))",  // a value class's, without __gc
        "debug.getmetatable(v).__gc = nil",                    // the class's own, emptied
    };
    for (const char* strip : strips) {
        Shape::alive = 0;
        Label::alive = 0;
        {
            LuaEnv closing;
            Register(closing);
            // Boxes that keep their finalizer give their slot back when collected.
            closing.DoString("local gone = Shape('gone') gone = Label('gone')", "test");
            closing.FullCollect();
            EXPECT_EQ(closing.Registry().holders.Held(), 0u);
            closing.DoString(std::string("local function strip(v) ") + strip + R"( end
                kept = Shape("kept")
                kept.scale = 2
                own = debug.getmetatable(kept)
                local dropped, label = Shape("dropped"), Label("a text long enough to own memory")
                strip(kept)
                strip(dropped)
                strip(label)
            )",
                             "test");
            closing.FullCollect();
            closing.FullCollect();
            // Lua has freed the dropped boxes without finalizing them; their slots still hold the objects.
            EXPECT_EQ(Shape::alive, 2) << strip;
            EXPECT_EQ(Label::alive, 1) << strip;
            EXPECT_EQ(closing.Registry().holders.Held(), 3u) << strip;
            EXPECT_EQ(
                closing.DoString("debug.setmetatable(kept, own) return kept.scale", "test")[0].As<double>(),
                2.0)
                << strip;
        }
        EXPECT_EQ(Shape::alive, 0) << strip;
        EXPECT_EQ(Label::alive, 0) << strip;
    }
}

TEST_F(BindingTest, FailingBoundFunctionUnwindsItsLocalsBeforeTheLuaError) {
    Tracker::alive = 0;
    EXPECT_EQ(Eval<std::string>("local ok, err = pcall(Test.Fail, 'x') return tostring(ok) .. ' ' .. err"),
              "false Test.Fail: x");
    EXPECT_EQ(Tracker::alive, 0);
}

TEST_F(BindingTest, DerivedObjectsAnswerBaseMembersAndPassAsBases) {
    EXPECT_EQ(Eval<std::string>(R"(
        local q = Square()
        q.scale = 3
        q.side = 5
        return q.name .. " " .. q:Kind() .. " " .. q.scale .. " " .. q.side .. " " .. Test.KindOf(q) .. " " ..
            Test.KindOfShared(q))"),
              "square square 3.0 5.0 square square");
    // nil is the null pointer both ways.
    EXPECT_EQ(
        Eval<std::string>(
            "return Test.KindOf(nil) .. ' ' .. Test.KindOfShared(nil) .. ' ' .. tostring(Test.Same(nil))"),
        "none none nil");
    // An object created in C++ as its base type still reaches scripts as what it is.
    auto square = std::make_shared<Square>();
    env.Globals().Set("fromCpp", std::static_pointer_cast<Shape>(square));
    EXPECT_EQ(Eval<double>("return fromCpp.side"), 2.0);
}

TEST_F(BindingTest, OneObjectIsOneUserdata) {
    auto shape = std::make_shared<Shape>("one");
    env.Globals().Set("a", shape);
    env.Globals().Set("b", shape);
    EXPECT_TRUE(Eval<bool>("return rawequal(a, b) and rawequal(Test.Same(a), a)"));
    // The userdata keeps the C++ object alive while scripts hold it, and lets go when they drop it.
    std::weak_ptr<Shape> weak = shape;
    shape.reset();
    env.FullCollect();
    EXPECT_FALSE(weak.expired());
    env.DoString("a = nil b = nil", "test");
    env.FullCollect();
    EXPECT_TRUE(weak.expired());
}

// Whichever way an object reaches scripts (a bound function's result as shared_ptr, pointer, reference
// or tuple element, an overload, a method, a global set from C++), it is the one userdata, and scripts
// alone keep a new one alive.
TEST_F(BindingTest, ObjectsReturnedByBoundFunctionsKeepTheirIdentity) {
    namespace s = engine::script;
    static std::shared_ptr<Shape> kept;
    kept.reset();
    s::Namespace(env, "Made")
        .Function("New", [] { return std::make_shared<Shape>("new"); })
        .Function("Keep", [] { return kept = std::make_shared<Square>(); })
        .Function("Kept", [] { return kept.get(); })
        .Function("KeptRef", []() -> Shape& { return *kept; })
        .Function("Both", [] { return std::make_tuple(kept, kept.get()); })
        .Function("Pick", [](int) { return kept; })
        .Function("Pick", [](const std::string&) { return kept; });
    s::Class<Shape, engine::Object>(env, "Shape").Method("Self", [](std::shared_ptr<Shape> self) {
        return self;
    });

    EXPECT_TRUE(Holds(R"(
        (function()
            local k = Made.Keep()
            local a, b = Made.Both()
            return rawequal(k, Made.Kept()) and rawequal(k, Made.KeptRef()) and rawequal(a, k) and
                rawequal(b, k) and rawequal(Made.Pick(1), k) and rawequal(Made.Pick("x"), k) and
                rawequal(k:Self(), k) and k:Kind() == "square"
        end)())"));
    env.Globals().Set("fromCpp", kept);
    EXPECT_TRUE(Holds("rawequal(fromCpp, Made.Kept())"));

    // A new object: the function's result is entered in the same weak identity table as every push.
    std::weak_ptr<Shape> fresh = Eval<std::shared_ptr<Shape>>("made = Made.New() return made");
    EXPECT_TRUE(Holds("rawequal(made:Self(), made) and rawequal(Test.Same(made), made)"));
    env.FullCollect();
    EXPECT_FALSE(fresh.expired());
    env.DoString("made = nil fromCpp = nil", "test");
    env.FullCollect();
    EXPECT_TRUE(fresh.expired());
    kept.reset();
}

// A shared_ptr parameter shares the holder of a reference box; a value box owns a copy that cannot be
// shared.
TEST_F(BindingTest, OnlyReferenceBoxesPassAsSharedPointers) {
    namespace s = engine::script;
    s::Namespace(env, "Shared")
        .Function("Point",
                  [] {
                      return std::make_shared<Point>(Point{1, 2});
                  })
        .Function("X", [](std::shared_ptr<Point> p) { return p->x; });
    EXPECT_EQ(Eval<double>("return Shared.X(Shared.Point())"), 1.0);
    EXPECT_NE(ErrorOf("Shared.X(Point(3, 4))").find("a value cannot be shared"), std::string::npos);
}

TEST_F(BindingTest, EnumsAreTablesOfNumbersAndTravelUnboxed) {
    EXPECT_EQ(Eval<int>("return Shade.Dark"), 7);
    EXPECT_TRUE(Eval<bool>("return Test.IsDark(Shade.Dark) and not Test.IsDark(Shade.Light)"));
    EXPECT_EQ(Eval<std::string>("return math.type(Test.DarkShade())"), "integer");
    EXPECT_EQ(Eval<int>("local s = Shape('a') s.shade = Shade.Dark return s.shade"), 7);
}

TEST_F(BindingTest, StaticFieldsAndProperties) {
    g_counter = 3;
    EXPECT_EQ(Eval<int>("Test.counter = Test.counter + 1 return Test.counter"), 4);
    EXPECT_EQ(g_counter, 4);
    EXPECT_EQ(Eval<std::string>("return Test.version .. ' ' .. Test.answer"), "1.0 42");
}

TEST_F(BindingTest, BytesKeepZerosAndIntegersStayExact) {
    EXPECT_EQ(Eval<std::string>(R"(return Test.Reverse("a\0b\0\0c"))"), std::string("c\0\0b\0a", 6));
    EXPECT_EQ(Eval<int>(R"(return Test.Size("\0\0\0"))"), 3);
    const std::vector<uint8_t> bytes{0, 255, 0, 7};
    env.Globals().Set("bytes", bytes);
    EXPECT_EQ(Eval<std::vector<uint8_t>>("return Test.Reverse(Test.Reverse(bytes))"), bytes);

    const int64_t big = (int64_t{1} << 62) + 1;
    EXPECT_EQ(Eval<int64_t>("return Test.Echo(4611686018427387905)"), big);
    auto shape = std::make_shared<Shape>();
    shape->serial = big;
    env.Globals().Set("s", shape);
    EXPECT_TRUE(Eval<bool>("return s.serial == 4611686018427387905 and math.type(s.serial) == 'integer'"));
    EXPECT_EQ(Eval<int64_t>("s.serial = s.serial + 2 return s.serial"), big + 2);
    EXPECT_EQ(shape->serial, big + 2);
}

TEST_F(BindingTest, CallbacksBothWays) {
    // A C++ callback given to Lua is callable there.
    EXPECT_EQ(Eval<std::string>("return Test.Upper()('abc')"), "ABC");
    // A Lua function given to C++ becomes a delegate of the callback type.
    env.DoString("Test.Store(function(v) return v .. '!' end)", "test");
    ASSERT_TRUE(Relay::stored);
    EXPECT_EQ(Relay::stored("hi"), "hi!");
    // Each side gets its own original back.
    EXPECT_TRUE(
        Eval<bool>("local f = function(v) return v end Test.Store(f) return rawequal(Test.Stored(), f)"));
    EXPECT_TRUE(Eval<bool>("local u = Test.Upper() Test.Store(u) return Test.Stored()('q') == 'Q'"));
}

TEST_F(BindingTest, StoredCallbackIsCalledLaterAndReleasedWhenDropped) {
    env.DoString(R"(
        calls = {}
        weak = setmetatable({}, {__mode = "v"})
        shape = Shape("s")
        local f = function(v) calls[#calls + 1] = v end
        weak.f = f
        shape.onChanged = f)",
                 "test");
    auto shape = env.Globals().Get<std::shared_ptr<Shape>>("shape");
    env.FullCollect();
    shape->Fire(7);
    shape->Fire(8);
    EXPECT_EQ(Eval<int>("return #calls"), 2);
    EXPECT_EQ(Eval<int>("return calls[2]"), 8);
    // C++ holds the function: it survives collections.
    env.FullCollect();
    EXPECT_TRUE(Eval<bool>("return weak.f ~= nil"));
    // The script drops it; the per-frame ticks let the collector take it.
    env.DoString("shape.onChanged = nil", "test");
    for (int i = 0; i < 1000 && Eval<bool>("return weak.f ~= nil"); ++i) {
        env.Tick();
    }
    EXPECT_TRUE(Eval<bool>("return weak.f == nil"));
}

TEST_F(BindingTest, HandleDroppedOffTheMainThreadIsReleasedAtTheNextTick) {
    env.DoString("weak = setmetatable({}, {__mode = 'v'}) local f = function() end weak.f = f Test.Store(f)",
                 "test");
    auto callback = std::move(Relay::stored);
    Relay::stored = nullptr;
    std::thread([cb = std::move(callback)]() mutable { cb = nullptr; }).join();
    EXPECT_EQ(env.PendingReleases(), 1u);
    env.FullCollect();
    EXPECT_TRUE(Eval<bool>("return weak.f ~= nil"));
    env.Tick();
    EXPECT_EQ(env.PendingReleases(), 0u);
    env.FullCollect();
    EXPECT_TRUE(Eval<bool>("return weak.f == nil"));
}

TEST_F(BindingTest, DestroyedObjectIsNullAndRaisesOnMemberAccess) {
    auto shape = std::make_shared<Shape>("doomed");
    env.Globals().Set("s", shape);
    EXPECT_FALSE(Eval<bool>("return Object.IsNull(s)"));
    EXPECT_TRUE(Eval<bool>("return Object.IsNull(nil)"));
    engine::Destroy(shape);
    ASSERT_TRUE(shape->IsDestroyed());
    EXPECT_TRUE(Eval<bool>("return Object.IsNull(s)"));
    struct Case {
        const char* code;
        const char* member;
    };
    const Case cases[] = {
        {"return s.scale", "Shape.scale"},
        {"s.scale = 1", "Shape.scale"},
        {"return s:Kind()", "Shape.Kind"},
        {"local kind = Shape.Kind return kind(s)", "Shape.Kind"},
        {"local grow = Shape.Grow grow(s, 2)", "Shape.Grow"},
        {"return s.name", "Shape.name"},
    };
    for (const Case& c : cases) {
        EXPECT_NE(ErrorOf(c.code).find(std::string("attempt to use a destroyed object (") + c.member + ")"),
                  std::string::npos)
            << c.code << ": " << ErrorOf(c.code);
    }
    EXPECT_EQ(Eval<std::string>("return tostring(s)"), "Shape (destroyed)");
}

// A behaviour that calls a script callback every frame, as engine events do.
class Ticker final : public engine::Behaviour {
public:
    void Update() override { onTick(); }
    std::function<void()> onTick;
};

TEST_F(BindingTest, ErrorInsideACallbackReachesTheLogWithItsTraceback) {
    auto object = engine::SceneObject::Create("ticker");
    auto ticker = object->AddComponent<Ticker>();
    auto results = env.DoString(R"(
        local function explode()
            error("callback went wrong")
        end
        return function() explode() end)",
                                "Scripts/Ticker");
    ticker->onTick = results.at(0).As<std::function<void()>>();
    world.Step();
    EXPECT_TRUE(world.Log().Contains(engine::LogType::Exception, "Scripts/Ticker:3: callback went wrong"));
    EXPECT_TRUE(world.Log().Contains("stack traceback:"));
    EXPECT_TRUE(world.Log().Contains("Scripts/Ticker:3: in"));
    EXPECT_TRUE(world.Log().Contains("Scripts/Ticker:5: in function"));
}

}  // namespace
