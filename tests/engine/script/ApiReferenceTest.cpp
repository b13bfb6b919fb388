// The script API reference written from what registrations record: a few classes registered in a fresh
// state (with descriptions, overloads, optional parameters, an enumeration and static properties) and the
// page, stubs and luacheck configuration made from them.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Object.h"
#include "engine/script/ApiReference.h"
#include "engine/script/Binder.h"

namespace {

using engine::script::BindingCatalog;
using engine::script::LuaEnv;

// Registers a small zoo of classes, an enumeration and a namespace, then checks the text generated
// from what the binder recorded. The fixture's constructor does the registering and keeps the
// written files in a map by name, so each test using it starts from a fresh state and looks for
// fragments of text. The luacheck configuration is made separately from the same catalog, and the
// splitting of parameter names is tested alone on plain strings.
enum class Mood { Calm, Angry };

class Pet : public engine::Object {
public:
    Pet() : Object("pet") {}
    int age = 0;
    Mood mood = Mood::Calm;
};

class Dog final : public Pet {
public:
    std::string Bark(int times) const { return std::string(static_cast<std::size_t>(times), 'w'); }
};

// Stays null; the tests look only at the type its getter gives, Zoo.Dog.
std::shared_ptr<Dog> g_best;
int g_count = 0;

class ApiReferenceTest : public ::testing::Test {
protected:
    // Order matters here: a section is begun before the registrations that belong to it, and the
    // files are written last because they are made from what the catalog holds by then.
    ApiReferenceTest() {
        namespace s = engine::script;
        // The slash becomes a dash in the file name, so this section is written to zoo-pets.md.
        BindingCatalog::Of(env).BeginSection("zoo/pets");
        s::Page(env, "Pets", "Animals scripts keep.");
        s::Enum<Mood>(env, "Mood", "How a pet feels.")
            .Value("Calm", Mood::Calm)
            .Value("Angry", Mood::Angry, "Bites.");
        s::Class<engine::Object>(env, "Object");
        s::Class<Pet, engine::Object>(env, "Pet", "Any pet.")
            .Field("age", &Pet::age, "Years.")
            .ReadOnlyField("mood", &Pet::mood);
        s::Class<Dog, Pet>(env, "Zoo.Dog")
            .Constructor<>("A new dog.")
            .Method("Bark", &Dog::Bark, "(times) Barks `times` times.")
            .Method("Bark", [](const Dog& d) { return d.Bark(1); })
            .Method("Sit", [](Dog&, std::optional<float> seconds, std::shared_ptr<Pet>) { (void)seconds; })
            .StaticProperty("best", [] { return g_best; })
            .StaticField("count", &g_count, "Dogs made so far.");
        BindingCatalog::Of(env).BeginSection("zoo/keepers");
        s::Namespace(env, "Keeper")
            .Function(
                "Feed", [](const Pet&, int) { return true; }, "(pet, grams) Feeds.");
        files = engine::script::WriteApiReference(BindingCatalog::Of(env));
    }

    // Looks for an exact fragment, line breaks included. A miss is recorded without ending the
    // test, so callers may ignore the result and one run reports every missing fragment.
    bool Has(const std::string& file, const std::string& text) {
        // Indexing adds an empty entry for an unknown name, so a missing file shows up as an empty
        // body in the failure text.
        const std::string& body = files[file];
        if (body.find(text) != std::string::npos) {
            return true;
        }
        ADD_FAILURE() << file << " lacks:\n" << text << "\n---- it reads:\n" << body;
        return false;
    }

    // Members are constructed before the constructor's body runs, so the registrations there find
    // a ready state.
    LuaEnv env;
    std::map<std::string, std::string> files;
};

TEST_F(ApiReferenceTest, OnePagePerLayerWithItsMembers) {
    // Checked before the first Has on these names, which would itself create the entry.
    ASSERT_TRUE(files.contains("zoo-pets.md"));
    ASSERT_TRUE(files.contains("zoo-keepers.md"));
    Has("zoo-pets.md", "# Pets\n\nAnimals scripts keep.\n");
    Has("zoo-pets.md", "| `Mood` | `Calm` 0, `Angry` 1 | How a pet feels. |");
    Has("zoo-pets.md", "| `Angry` | 1 | Bites. |");
    Has("zoo-pets.md", "## `Pet` (an `Object`)\n\nAny pet.\n");
    Has("zoo-pets.md", "| `age` | property | `integer` | Years. |");
    Has("zoo-pets.md", "| `mood` | property, read-only | `Mood` |  |");
    Has("zoo-pets.md", "| `Zoo.Dog.New()` | constructor | `() → Zoo.Dog` | A new dog. |");
    // Each overload is a row; names given once serve the later ones.
    Has("zoo-pets.md", "| `Bark(times)` | method | `(integer) → string` | Barks `times` times. |");
    Has("zoo-pets.md", "| `Bark()` | method | `() → string` |  |");
    // Sit was registered without a name list, so the names come from the parameter types. Both
    // parameters are optional: the float through std::optional, the pet because a shared_ptr can
    // be null. A void result leaves out the arrow.
    Has("zoo-pets.md", "| `Sit(x?, pet?)` | method | `(number?, Pet?)` |  |");
    Has("zoo-pets.md", "| `Zoo.Dog.count` | static property | `integer` | Dogs made so far. |");
    // The leading "(pet, grams)" of the description supplies the names and only "Feeds." remains
    // as text. The pet is taken by reference, so it is not marked optional as in Sit.
    Has("zoo-keepers.md", "| `Keeper.Feed(pet, grams)` | static | `(Pet, integer) → boolean` | Feeds. |");
    Has("README.md", "| [zoo-pets.md](zoo-pets.md) | Pets |");
}

TEST_F(ApiReferenceTest, StubsAnnotateEveryClassAndFunction) {
    const std::string stub = "stubs/kestrel.lua";
    Has(stub,
        "---How a pet feels.\n---@enum Mood\nMood = {\n    Calm = 0,\n    ---Bites.\n    Angry = 1,\n}\n");
    Has(stub,
        "---Any pet.\n---@class Pet: Object\n---@field age integer Years.\n"
        "---@field mood Mood (read-only)\nPet = {}\n");
    // A dotted name gets its outer table first; constructors are calls of the class table too.
    Has(stub, "Zoo = {}\n\n---@class Zoo.Dog: Pet\n");
    // A static property with only a getter is marked read-only, while the static field is not. The
    // overload line describes calling the class table itself, Zoo.Dog(), next to Zoo.Dog.New().
    Has(stub,
        "---@field best Zoo.Dog (static) (read-only)\n---@field count integer (static) Dogs made so far.\n"
        "---@overload fun(): Zoo.Dog\nZoo.Dog = {}\n");
    // The two registrations of Bark share one stub function: the first gives the signature, the
    // second becomes an overload line that spells out self.
    Has(stub,
        "---Barks `times` times.\n---@param times integer\n---@return string\n"
        "---@overload fun(self: Zoo.Dog): string\nfunction Zoo.Dog:Bark(times) end\n");
    Has(stub, "---@param x? number\n---@param pet? Pet\nfunction Zoo.Dog:Sit(x, pet) end\n");
    Has(stub, "---A new dog.\n---@return Zoo.Dog\nfunction Zoo.Dog.New() end\n");
    Has(stub,
        "---Feeds.\n---@param pet Pet\n---@param grams integer\n---@return boolean\n"
        "function Keeper.Feed(pet, grams) end");
}

TEST_F(ApiReferenceTest, LuacheckKnowsTheGlobalsAndWhatScriptsAssign) {
    const std::string rc = engine::script::WriteLuacheckConfig(BindingCatalog::Of(env));
    EXPECT_NE(rc.find("    Keeper = { other_fields = true },\n"), std::string::npos) << rc;
    EXPECT_NE(rc.find("    Mood = { other_fields = true },\n"), std::string::npos) << rc;
    // A writable static field, and a read-only one that gives an object whose members scripts set.
    EXPECT_NE(
        rc.find("    Zoo = {\n        other_fields = true,\n        fields = {\n"
                "            Dog = {\n                other_fields = true,\n                fields = {\n"
                "                    best = { read_only = false, other_fields = true },\n"
                "                    count = { read_only = false, other_fields = true },\n"),
        std::string::npos)
        << rc;
}

// The list counts as names only as a whole: "0 to 1" is no name and "(a, , b)" has an empty one,
// so both texts come back untouched with no names. "()" is a valid empty list and is removed.
TEST(SplitParamNames, OnlyALeadingListOfNames) {
    struct Case {
        const char* doc;
        std::vector<std::string> names;
        const char* rest;
    };
    const Case cases[] = {
        {"(x, y) Reads a pixel.", {"x", "y"}, "Reads a pixel."},
        {"(bytes)", {"bytes"}, ""},
        {"() Nothing to give.", {}, "Nothing to give."},
        {"(0 to 1) A fraction.", {}, "(0 to 1) A fraction."},
        {"(a, , b) Odd.", {}, "(a, , b) Odd."},
        {"No names here.", {}, "No names here."},
        {"(unclosed", {}, "(unclosed"},
    };
    for (const Case& c : cases) {
        auto [names, rest] = engine::script::SplitParamNames(c.doc);
        EXPECT_EQ(names, c.names) << c.doc;
        EXPECT_EQ(rest, c.rest) << c.doc;
    }
}

}  // namespace
