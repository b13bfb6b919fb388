// The Java call table: lookups without and with a Java side, typed arguments and results, and the
// delivery of the Java side's messages to scene objects on the main thread.
#include <gtest/gtest.h>

#include <thread>

#include "engine/core/Behaviour.h"
#include "engine/core/SceneObject.h"
#include "engine/java/JavaClass.h"
#include "engine/java/JavaMessage.h"
#include "engine/testing/RecordingJavaSide.h"
#include "engine/testing/World.h"

namespace {

using engine::JavaClass;
using engine::JavaException;
using engine::JavaObject;
using engine::JavaType;
using engine::JavaValue;
using engine::testing::RecordingJavaSide;

// The constructor does the lookup, so it is the line that has to throw; FAIL is reached only when
// it returns. The error text must carry the class name that was asked for.
TEST(JavaSide, WithoutASideEveryLookupFails) {
    engine::testing::World world;
    try {
        JavaClass cls("com.example.Main");
        FAIL() << "the lookup succeeded";
    } catch (const JavaException& e) {
        EXPECT_NE(std::string(e.what()).find("com.example.Main"), std::string::npos) << e.what();
    }
}

TEST(JavaSide, UnknownClassAndFieldThrow) {
    engine::testing::World world;
    auto java = std::make_shared<RecordingJavaSide>();
    // Registering one static object is all that makes the class known: Main resolves below, while
    // Other, which has nothing registered on it, throws.
    java->AddStaticObject("com.example.Main", "Instance", "main");
    engine::JavaSide::Install(java);

    EXPECT_THROW(JavaClass("com.example.Other"), JavaException);
    JavaClass main("com.example.Main");
    // A missing field is an exception, not a null object, so a null from GetStatic can't be
    // mistaken for a misspelt name.
    EXPECT_THROW(main.GetStatic<JavaObject>("Missing"), JavaException);
    EXPECT_FALSE(main.GetStatic<JavaObject>("Instance").IsNull());
}

TEST(JavaSide, ArgumentsTravelWithTheirJavaTypes) {
    engine::testing::World world;
    auto java = std::make_shared<RecordingJavaSide>();
    java->AddStaticObject("com.example.Main", "Instance", "main");
    engine::JavaSide::Install(java);
    JavaClass main("com.example.Main");
    JavaObject instance = main.GetStatic<JavaObject>("Instance");

    // The C++ type of each argument picks its Java type, hence the braces with exact widths: int32
    // goes as Int and int64 as Long. The literal is the delicate one, since a char pointer
    // converts to bool more readily than to std::string; it must still arrive as String.
    instance.Call("Mixed", true, std::int32_t{7}, std::int64_t{5400000}, std::string("text"), "literal",
                  instance);
    main.CallStatic("Cancel");

    // Both entries are indexed below, so a wrong count has to end the test here.
    ASSERT_EQ(java->Calls().size(), 2u);
    const auto& mixed = java->Calls()[0];
    EXPECT_EQ(mixed.target, "main");
    EXPECT_FALSE(mixed.isStatic);
    EXPECT_EQ(mixed.result, JavaType::Void);
    std::vector<JavaType> types;
    for (const auto& a : mixed.args) {
        types.push_back(engine::JavaTypeOfValue(a));
    }
    EXPECT_EQ(types, (std::vector<JavaType>{JavaType::Boolean, JavaType::Int, JavaType::Long,
                                            JavaType::String, JavaType::String, JavaType::Object}));
    EXPECT_EQ(std::get<std::int32_t>(mixed.args[1]), 7);
    EXPECT_EQ(std::get<std::int64_t>(mixed.args[2]), 5400000);
    EXPECT_EQ(std::get<std::string>(mixed.args[4]), "literal");
    // The reference is resolved back to the name given in AddStaticObject, which shows that the
    // same object came through as an argument.
    EXPECT_EQ(RecordingJavaSide::NameOf(std::get<engine::JavaRef>(mixed.args[5])), "main");

    const auto& cancel = java->Calls()[1];
    // A static call is recorded against the class name, where the instance call above has the
    // object's name "main" as its target.
    EXPECT_EQ(cancel.target, "com.example.Main");
    EXPECT_TRUE(cancel.isStatic);
    EXPECT_TRUE(cancel.args.empty());
}

TEST(JavaSide, ResultsAreTypedAndChecked) {
    engine::testing::World world;
    auto java = std::make_shared<RecordingJavaSide>();
    java->AddStaticObject("com.example.Main", "Instance", "main");
    // The index names the variant's alternative outright, so no conversion can choose another: 1
    // is boolean, 2 int, 3 long, 4 string and 5 an object reference.
    java->Answer("main", "Flag", JavaValue(std::in_place_index<1>, true));
    java->Answer("main", "Height", JavaValue(std::in_place_index<2>, 64));
    // 2^40 does not fit in 32 bits, so a result cut down to an int on its way would fail the
    // comparison.
    java->Answer("main", "Delay", JavaValue(std::in_place_index<3>, std::int64_t{1} << 40));
    java->Answer("main", "Insets", JavaValue(std::in_place_index<4>, "1,2,3,4"));
    // A default value holds the variant's first alternative, none of the typed ones; read as a
    // string it must give "" and not throw.
    java->Answer("main", "NullText", JavaValue{});
    java->Answer("main", "NullObject", JavaValue(std::in_place_index<5>, nullptr));
    engine::JavaSide::Install(java);
    JavaObject main = JavaClass("com.example.Main").GetStatic<JavaObject>("Instance");

    EXPECT_TRUE(main.Call<bool>("Flag"));
    EXPECT_EQ(main.Call<std::int32_t>("Height"), 64);
    EXPECT_EQ(main.Call<std::int64_t>("Delay"), std::int64_t{1} << 40);
    EXPECT_EQ(main.Call<std::string>("Insets"), "1,2,3,4");
    EXPECT_EQ(main.Call<std::string>("NullText"), "");
    EXPECT_TRUE(main.Call<JavaObject>("NullObject").IsNull());
    // The side asks for the type the caller expects.
    EXPECT_EQ(java->CallsOf("Height").at(0).result, JavaType::Int);

    // Height still answers the int 64. Taking it for a boolean would quietly give true, so the
    // type mismatch has to throw and name the method, the type found and the type expected.
    try {
        main.Call<bool>("Height");
        FAIL() << "an int answer was taken for a boolean";
    } catch (const JavaException& e) {
        EXPECT_STREQ(e.what(), "Height answered int where boolean was expected");
    }
    // A default-constructed object refers to nothing, and calling it throws even though a side is
    // installed.
    EXPECT_THROW(JavaObject().Call("Anything"), JavaException);
}

// A component that records the Java messages it receives and the thread they arrive on.
class Receiver final : public engine::Behaviour, public engine::JavaMessageReceiver {
public:
    // The answer tells the delivery whether the message was taken; false for every method but
    // "Event" is what leads to the "no receiver" warning in the last test. Both vectors grow
    // together, so one index describes one message.
    bool ReceiveJavaMessage(const std::string& method, const std::string& text) override {
        if (method != "Event") {
            return false;
        }
        texts.push_back(text);
        threads.push_back(std::this_thread::get_id());
        return true;
    }
    std::vector<std::string> texts;
    std::vector<std::thread::id> threads;
};

TEST(JavaMessage, ArrivesOnTheMainThreadAtTheNextFrame) {
    engine::testing::World world;
    auto receiver = engine::SceneObject::Create("Bridge")->AddComponent<Receiver>();

    std::thread javaThread([] { engine::SendJavaMessage("Bridge", "Event", "from java"); });
    // Joining before the second send fixes the order of the two messages; without it they would
    // race and the expected list could come out swapped.
    javaThread.join();
    engine::SendJavaMessage("Bridge", "Event", "second");
    // Even the message sent from this thread has not arrived: sending only queues, and the next
    // step delivers.
    EXPECT_TRUE(receiver->texts.empty());

    world.Step();
    EXPECT_EQ(receiver->texts, (std::vector<std::string>{"from java", "second"}));
    ASSERT_EQ(receiver->threads.size(), 2u);
    EXPECT_EQ(receiver->threads[0], std::this_thread::get_id());
}

// DeliverJavaMessage is called directly here, so its result and its warning can be checked without
// a step. The two failures differ: no object has the name, or the object exists but its receiver
// answers false.
TEST(JavaMessage, MissingObjectOrMethodIsReported) {
    engine::testing::World world;
    auto receiver = engine::SceneObject::Create("Bridge")->AddComponent<Receiver>();

    EXPECT_FALSE(engine::DeliverJavaMessage("Nobody", "Event", "x"));
    EXPECT_TRUE(world.Log().Contains(engine::LogType::Warning, "no scene object named Nobody"));
    EXPECT_FALSE(engine::DeliverJavaMessage("Bridge", "Unknown", "x"));
    EXPECT_TRUE(
        world.Log().Contains(engine::LogType::Warning, "Java message Unknown: no receiver on Bridge"));
    EXPECT_TRUE(receiver->texts.empty());
}

}  // namespace
