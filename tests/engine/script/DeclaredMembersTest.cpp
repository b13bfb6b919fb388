// One declaration of a component's members serves files and scripts: a test component declared once with
// the type registry, then set from a file's values (the member setters prefab loading calls) and from
// Lua through the class the bridge registers. Both refuse the same values with the same words.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/core/TypeRegistry.h"
#include "engine/script/Binder.h"
#include "engine/script/BindingList.h"
#include "engine/testing/ScriptTest.h"

namespace {

using engine::Value;
using engine::script::LuaEnv;
using engine::script::LuaError;

// Declares a test component once with TypeBuilder and sets its members along two routes, which
// must agree on what they accept. FileErrorOf calls the registered setter with a Value, as a file
// would; Lua chunks assign through the globals g and go. The fixture declares the type, binds its
// Lua class and then publishes one live instance, so a script's assignment can be read straight
// back through the C++ pointer gauge.
enum class Dial { Off, Low, High };

// The members each exercise a different conversion or access rule: a narrow integer, an enum, an
// object reference, a list, and fields that are hidden from scripts, read-only to them or theirs
// alone. The changes counter tells which of the two level setters ran.
class Gauge final : public engine::Behaviour {
public:
    int Level() const { return _level; }
    void SetLevel(int level) { _level = level; }
    // What a script assignment goes through: it counts as a change.
    void SetLevelNotifying(int level) {
        _level = level;
        ++changes;
    }

    // The 16-bit type matters: 40000 is a valid Lua integer but exceeds 32767, so the assignment
    // must be refused instead of wrapping.
    int16_t small = 0;
    Dial dial = Dial::Off;
    std::shared_ptr<engine::Transform> target;
    std::vector<std::string> labels;
    std::string secret = "hidden";
    int serial = 7;
    float scratch = 0.0f;
    int changes = 0;

private:
    int _level = 0;
};

// A modifier applies to the member declared just before it, so the order of the chain carries
// meaning: EnumRange guards dial, and NotForScripts hides secret. Moving a line would silently
// attach the rule to another member.
void DeclareGauge() {
    engine::TypeBuilder<Gauge, engine::Behaviour>("Gauge")
        .Property("level", &Gauge::Level, &Gauge::SetLevel, "How full it is.")
        .ScriptSetter(&Gauge::SetLevelNotifying)
        .Check([](const Value& v) {
            // Both ends are allowed, so 0 and 10 pass while -1 and 11 throw. The exception's text
            // is what a file's caller sees unchanged and what a script sees after the prefix
            // "Gauge.level: ".
            if (v.AsInteger() < 0 || v.AsInteger() > 10) {
                throw std::invalid_argument("level " + std::to_string(v.AsInteger()) + " is not in 0..10");
            }
        })
        .Field("small", &Gauge::small)
        .Field("dial", &Gauge::dial)
        .Check(engine::EnumRange(Dial::High, "Dial"))
        .Field("target", &Gauge::target)
        .Field("labels", &Gauge::labels)
        .Field("secret", &Gauge::secret)
        .NotForScripts()
        .Field("serial", &Gauge::serial)
        .ScriptReadOnly()
        .Field("scratch", &Gauge::scratch)
        .ScriptOnly();
}

class DeclaredMembersTest : public engine::testing::ScriptTest {
protected:
    DeclaredMembersTest()
        : ScriptTest({engine::script::bindings::engine_core, engine::script::bindings::engine_script}) {
        // gtest builds a fresh fixture for each test, so the declaration and the binding below run
        // once per test.
        DeclareGauge();
        engine::script::Class<Gauge, engine::Behaviour>(env, "Gauge");
        auto o = engine::SceneObject::Create("g");
        gauge = o->AddComponent<Gauge>();
        // g refers to the same instance as gauge, not to a copy; the tests depend on that when
        // they assign in Lua and read in C++.
        env.Globals().Set("g", gauge);
        env.Globals().Set("go", o);
    }

    // The message a file's value gets from the member's setter ("" when it is taken).
    std::string FileErrorOf(const std::string& member, const Value& v) {
        // The result is used without a null check, so member has to be a name declared for Gauge
        // or inherited by it.
        const engine::MemberInfo* m = engine::TypeRegistry::Find("Gauge")->FindField(member);
        try {
            m->set(*gauge, v);
        } catch (const std::exception& e) {
            return e.what();
        }
        return "";
    }

    std::shared_ptr<Gauge> gauge;
};

TEST_F(DeclaredMembersTest, ScriptsAndFilesSetTheSameMembers) {
    // The enum travels as its number, so 2 stands for Dial::High. The Lua table becomes a vector,
    // and its 1-based second element reads back as "b".
    env.DoString(R"(
        g.level = 4
        g.small = -3
        g.dial = 2
        g.target = go.transform
        g.labels = {"a", "b"}
    )",
                 "test");
    EXPECT_EQ(gauge->Level(), 4);
    EXPECT_EQ(gauge->small, -3);
    EXPECT_EQ(gauge->dial, Dial::High);
    EXPECT_EQ(gauge->target.get(), gauge->GetSceneObject()->GetTransform());
    EXPECT_EQ(gauge->labels, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(
        env.DoString("return g.level .. ':' .. g.dial .. ':' .. #g.labels .. ':' .. g.labels[2] .. ':' .. "
                     "tostring(g.target == go.transform)",
                     "test")[0]
            .As<std::string>(),
        "4:2:2:b:true");

    // A script's assignment goes through the script setter; a file's through the member's own.
    EXPECT_EQ(gauge->changes, 1);
    // An empty message means the value was taken. Level moves from 4 to 6 while changes stays at
    // 1, which shows that SetLevelNotifying was not called.
    ASSERT_EQ(FileErrorOf("level", Value(6)), "");
    EXPECT_EQ(gauge->Level(), 6);
    EXPECT_EQ(gauge->changes, 1);

    // Authored members are what files and Instantiate see; a script-only member is not among them.
    std::vector<std::string> authored;
    for (const engine::MemberInfo* m : engine::TypeRegistry::Find("Gauge")->AllFields()) {
        authored.push_back(m->name);
    }
    // The inherited enabled comes first, then Gauge's own members in the order they were declared.
    // secret and serial are listed too, since their limits concern scripts only.
    EXPECT_EQ(authored, (std::vector<std::string>{"enabled", "level", "small", "dial", "target", "labels",
                                                  "secret", "serial"}));
    env.DoString("g.scratch = 1.5", "test");
    EXPECT_FLOAT_EQ(gauge->scratch, 1.5f);
}

TEST_F(DeclaredMembersTest, ChecksRefuseTheSameValuesFromFilesAndScripts) {
    struct Case {
        const char* member;
        Value fileValue;
        const char* code;
        const char* message;
    };
    // High is 2, so 3 and -1 are the nearest values outside the enum on either side, just as 11 is
    // the first level too high.
    const Case cases[] = {
        {"level", Value(11), "g.level = 11", "level 11 is not in 0..10"},
        {"dial", Value(3), "g.dial = 3", "3 is not a value of Dial"},
        {"dial", Value(-1), "g.dial = -1", "-1 is not a value of Dial"},
    };
    // The file's message must match exactly, while the script's is searched for the same words
    // behind the type and member name.
    for (const Case& c : cases) {
        EXPECT_EQ(FileErrorOf(c.member, c.fileValue), c.message) << c.member;
        const std::string script = ErrorOf(c.code);
        EXPECT_NE(script.find(std::string("Gauge.") + c.member + ": " + c.message), std::string::npos)
            << script;
    }
    // Refused values leave the members as they were.
    EXPECT_EQ(gauge->Level(), 0);
    EXPECT_EQ(gauge->dial, Dial::Off);
    // A count of 0 shows that the check ran before the script setter, not after it.
    EXPECT_EQ(gauge->changes, 0);
}

TEST_F(DeclaredMembersTest, ScriptValuesAreCheckedAsTheMembersType) {
    struct Case {
        const char* code;
        const char* message;
    };
    // For a list, the message gives the position of the bad element, counted from 1 as in Lua. A
    // hidden member is reported as if it did not exist, for reading as well as writing, whereas a
    // read-only one is named as such.
    const Case cases[] = {
        {"g.small = 40000", "bad value for 'Gauge.small' (number out of range)"},
        {"g.small = 1.5", "bad value for 'Gauge.small' (number has no integer representation)"},
        {"g.level = 'x'", "bad value for 'Gauge.level' (integer expected, got string)"},
        {"g.target = go", "bad value for 'Gauge.target' (Transform expected, got SceneObject)"},
        {"g.labels = {'a', {}}", "bad value for 'Gauge.labels' (element 2: string expected, got table)"},
        {"g.labels = 'a'", "bad value for 'Gauge.labels' (table expected, got string)"},
        {"g.serial = 1", "property 'Gauge.serial' is read-only"},
        {"g.secret = 'x'", "'Gauge' has no property 'secret'"},
        {"return g.secret", "'Gauge' has no member 'secret'"},
    };
    for (const Case& c : cases) {
        const std::string message = ErrorOf(c.code);
        EXPECT_NE(message.find(c.message), std::string::npos) << c.code << ": " << message;
    }
    // Only writing serial is refused; reading it still works and gives the initial 7.
    EXPECT_EQ(env.DoString("return g.serial", "test")[0].As<int>(), 7);
    EXPECT_EQ(gauge->secret, "hidden");
    // nil clears an object member.
    env.DoString("g.target = go.transform", "test");
    // Makes sure there is a reference to clear, since target starts out null and the nil
    // assignment would otherwise prove nothing.
    ASSERT_NE(gauge->target, nullptr);
    env.DoString("g.target = nil", "test");
    EXPECT_EQ(gauge->target, nullptr);
}

}  // namespace
