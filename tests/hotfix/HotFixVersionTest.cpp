// Version files: reading every field form, first-line and entry errors, unsafe names, and writing.
#include <gtest/gtest.h>

#include "hotfix/HotFixVersion.h"

namespace {

TEST(HotFixVersion, ReadsTheVersionLineAndEveryEntryForm) {
    HotFixVersion v = HotFixVersion::Read(
        "12,true\n"
        "aaa,m1,10\n"
        "\n"
        "bbb,m2,20,True\n"
        "ccc,m3,30,false,1\n"
        "ddd,m4,40,False,0\r\n"
        "aaa,other,99,True,1\n");
    EXPECT_EQ(v.ResVersion, 12);
    EXPECT_TRUE(v.IsResFull);
    ASSERT_EQ(v.ResFileByName.Count(), 4u) << "empty lines skipped, a repeated name counts once";
    std::vector<std::string> order;
    for (const auto& f : v.ResFileByName) {
        order.push_back(f.Name);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"aaa", "bbb", "ccc", "ddd"}));
    const HotFixFile* a = v.ResFileByName.Find("aaa");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->MD5, "m1") << "the first line of a name counts";
    EXPECT_EQ(a->Size, 10);
    EXPECT_FALSE(a->Local);
    EXPECT_FALSE(a->IsMaJia);
    EXPECT_TRUE(v.ResFileByName.Find("bbb")->Local);
    EXPECT_TRUE(v.ResFileByName.Find("ccc")->IsMaJia);
    EXPECT_FALSE(v.ResFileByName.Find("ddd")->IsMaJia);
    EXPECT_EQ(v.ResFileByName.Find("ddd")->Size, 40);
}

TEST(HotFixVersion, AnEmptyTextIsVersionZeroIncompleteWithoutFiles) {
    HotFixVersion v = HotFixVersion::Read("");
    EXPECT_EQ(v.ResVersion, 0);
    EXPECT_FALSE(v.IsResFull);
    EXPECT_EQ(v.ResFileByName.Count(), 0u);
}

TEST(HotFixVersion, TextsThatDoNotParseAreRefused) {
    struct Case {
        std::string text;
        std::string error;
    };
    const std::string longName(HotFixVersion::kMaxNameBytes + 1, 'a');
    const std::vector<Case> cases = {
        {"x,True\n", "line 1: ResVersion is not a decimal number from 0 to 2147483647: x"},
        {"\nabc,m,1\n", "line 1: expected ResVersion,IsResFull"},
        {"5\n", "line 1: expected ResVersion,IsResFull"},
        {"5,yes\n", "line 1: IsResFull is neither True nor False: yes"},
        {"99999999999,True\n", "ResVersion is not a decimal number"},
        {"2147483648,True\n", "ResVersion is not a decimal number"},
        {"-3,True\n", "line 1: ResVersion is not a decimal number from 0 to 2147483647: -3"},
        {"+10,True\n", "ResVersion is not a decimal number"},
        {" 10,True\n", "ResVersion is not a decimal number"},
        {"0x10,True\n", "ResVersion is not a decimal number"},
        {"1,True\nabc,m\n", "line 2: expected Name,MD5,Size"},
        {"1,True\nabc,m,big\n", "line 2: Size is not a decimal number from 0 to 2147483647: big"},
        {"1,True\nabc,m,-4\n", "line 2: Size is not a decimal number from 0 to 2147483647: -4"},
        {"1,True\nabc,m,+10\n", "line 2: Size is not a decimal number"},
        {"1,True\nabc,m, 10\n", "line 2: Size is not a decimal number"},
        {"1,True\nabc,m,10 \n", "line 2: Size is not a decimal number"},
        {"1,True\nabc,m,\n", "line 2: Size is not a decimal number"},
        {"1,True\nabc,m,4,maybe\n", "line 2: Local is neither True nor False"},
        {"1,True\n../../etc/passwd,m,4\n", "line 2: Name is not a plain file name"},
        {"1,True\n..,m,4\n", "line 2: Name is empty or a directory reference"},
        {"1,True\nabc,x/../y,4\n", "line 2: MD5 is not a plain file name"},
        // Control bytes reach the message escaped.
        {"1,True\nab\x01\x1b[2J,m,4\n", "line 2: Name is not a plain file name: ab\\x01\\x1B[2J"},
        {"1,True\na b,m,4\n", "line 2: Name is not a plain file name"},
        {"1,True\nna\xC3\xAFve,m,4\n", "line 2: Name is not a plain file name"},
        {"1,True\n" + longName + ",m,4\n", "line 2: Name is longer than 128 bytes"},
        {"1,True\nabc," + longName + ",4\n", "line 2: MD5 is longer than 128 bytes"},
    };
    for (const auto& c : cases) {
        try {
            HotFixVersion::Read(c.text);
            ADD_FAILURE() << c.text << ": accepted";
        } catch (const HotFixFormatError& e) {
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << c.text << " → " << e.what();
        }
    }
}

TEST(HotFixVersion, BoundsHoldAtTheirValuesAndAHugeNameGivesAShortError) {
    const std::string longest(HotFixVersion::kMaxNameBytes, 'n');
    HotFixVersion v = HotFixVersion::Read("2147483647,True\n" + longest + ",D-1_2.x,2147483647\n");
    EXPECT_EQ(v.ResVersion, 2147483647);
    ASSERT_NE(v.ResFileByName.Find(longest), nullptr);
    EXPECT_EQ(v.ResFileByName.Find(longest)->Size, 2147483647);
    EXPECT_EQ(HotFixVersion::Read("007,False\n").ResVersion, 7) << "leading zeros are still decimal";

    try {
        HotFixVersion::Read("1,True\n" + std::string(20 << 20, 'x') + ",m,4\n");
        ADD_FAILURE() << "a 20 MiB name was accepted";
    } catch (const HotFixFormatError& e) {
        EXPECT_LT(std::string(e.what()).size(), 200u) << "the message quotes only the start of the name";
    }
}

TEST(HotFixVersion, WritesTheTextItReads) {
    HotFixVersion v;
    v.ResVersion = 7;
    v.IsResFull = false;
    v.ResFileByName.Add(HotFixFile{"n1", "d1", 5, true, false});
    v.ResFileByName.Add(HotFixFile{"n2", "d2", 0, false, true});
    EXPECT_FALSE(v.ResFileByName.Add(HotFixFile{"n1", "other", 1, false, false}));
    std::string text = v.Write();
    EXPECT_EQ(text, "7,False\nn1,d1,5,True\nn2,d2,0,False,1\n");
    HotFixVersion back = HotFixVersion::Read(text);
    EXPECT_EQ(back.Write(), text);
}

}  // namespace
