// Version files: reading every field form, first-line and entry errors, unsafe names, and writing.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <random>

#include "hotfix/HotFixComparison.h"
#include "hotfix/HotFixVersion.h"

namespace {

// Checks the version file as text and as a list, then the comparison built on both. Read takes a
// ResVersion,IsResFull line followed by Name,MD5,Size lines with optional Local and IsMaJia
// fields, and throws HotFixFormatError on a line it cannot accept; Write produces the same form.
// Entries keep the order in which their names first appear and can also be found by name. Compare
// takes a base and a remote version and yields the text of what is still current, the stale names
// and the files to download. Everything runs on texts in memory.
TEST(HotFixVersion, ReadsTheVersionLineAndEveryEntryForm) {
    // aaa has neither optional field and both read as false; bbb has only Local. ddd ends in \r\n,
    // and its last field must still read as 0.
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
        order.emplace_back(f.Name);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"aaa", "bbb", "ccc", "ddd"}));
    const HotFixEntry* a = v.ResFileByName.Find("aaa");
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
    // Only a wholly empty text is accepted this way. One whose first line is blank but has entries
    // after it, such as "\nabc,m,1\n", is refused below.
    HotFixVersion v = HotFixVersion::Read("");
    EXPECT_EQ(v.ResVersion, 0);
    EXPECT_FALSE(v.IsResFull);
    EXPECT_EQ(v.ResFileByName.Count(), 0u);
}

TEST(HotFixVersion, TextsThatDoNotParseAreRefused) {
    // error is matched as a part of the message, so a case may leave out the line number or the
    // quoted value.
    struct Case {
        std::string text;
        std::string error;
    };
    // 128 + 1 = 129 bytes, the shortest name that has to be refused.
    const std::string longName(HotFixVersion::kMaxNameBytes + 1, 'a');
    // Numbers must be digits alone. A leading blank or plus sign, which strtol would take, is an
    // error here, and 2147483648 is the first value past the upper bound.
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
            // ADD_FAILURE does not leave the loop, so one accepted text does not hide the results
            // of the remaining cases.
            ADD_FAILURE() << c.text << ": accepted";
        } catch (const HotFixFormatError& e) {
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << c.text << " → " << e.what();
        }
    }
}

TEST(HotFixVersion, BoundsHoldAtTheirValuesAndAHugeNameGivesAShortError) {
    // Exactly 128 bytes, the longest name accepted. The digest D-1_2.x shows that letters, digits,
    // '-', '_' and '.' all count as plain.
    const std::string longest(HotFixVersion::kMaxNameBytes, 'n');
    HotFixVersion v = HotFixVersion::Read("2147483647,True\n" + longest + ",D-1_2.x,2147483647\n");
    EXPECT_EQ(v.ResVersion, 2147483647);
    ASSERT_NE(v.ResFileByName.Find(longest), nullptr);
    EXPECT_EQ(v.ResFileByName.Find(longest)->Size, 2147483647);
    EXPECT_EQ(HotFixVersion::Read("007,False\n").ResVersion, 7) << "leading zeros are still decimal";

    try {
        // 20 << 20 is 20971520 bytes, far beyond the limit. Quoting the whole name would make the
        // message just as long.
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
    // A name already present is refused and the first entry stays as it was, as the written text
    // shows.
    EXPECT_FALSE(v.ResFileByName.Add(HotFixFile{"n1", "other", 1, false, false}));
    std::string text = v.Write();
    // IsMaJia is written only when set, as a fifth field: n1's line stops after Local, while n2's
    // goes on with 1.
    EXPECT_EQ(text, "7,False\nn1,d1,5,True\nn2,d2,0,False,1\n");
    HotFixVersion back = HotFixVersion::Read(text);
    EXPECT_EQ(back.Write(), text);
}

// Entries view their names and digests in storage of their list: it must outlive the text it was read
// from, the list it was copied from, and hold more than one block's worth (the sanitizer build sees any
// entry left pointing at freed memory).
TEST(HotFixVersion, AListKeepsWhatItsEntriesNameAfterTheTextAndTheOriginalAreGone) {
    auto nameOf = [](int i) {
        // 124 letters plus four digits, 1000 to 2999, make each name exactly the 128 bytes
        // allowed. The 2000 names alone take 256000 bytes of the list's storage.
        return std::string(HotFixVersion::kMaxNameBytes - 4, 'n') + std::to_string(1000 + i);
    };
    // An optional, so that the original can be destroyed by reset while its copy is still in use.
    std::optional<HotFixVersion> read;
    {
        std::string text = "3,True\n";
        for (int i = 0; i < 2000; ++i) {
            text += nameOf(i) + ",d" + std::to_string(i) + "," + std::to_string(i) + "\n";
        }
        read = HotFixVersion::Read(text);
        // Overwrites the text before it is freed, so an entry still viewing it would give wrong
        // names even without a sanitizer.
        text.assign(text.size(), 'x');
    }
    HotFixVersion copy = *read;
    const std::string written = read->Write();
    read.reset();
    ASSERT_EQ(copy.ResFileByName.Count(), 2000u);
    for (int i : {0, 999, 1999}) {
        const HotFixEntry* e = copy.ResFileByName.Find(nameOf(i));
        ASSERT_NE(e, nullptr) << i;
        EXPECT_EQ(e->MD5, "d" + std::to_string(i));
        EXPECT_EQ(e->Size, i);
    }
    EXPECT_EQ(copy.Write(), written);

    // The list moved from must be empty and usable, more than the unspecified state a move usually
    // leaves. "again" is then added to it and must not appear in moved, so the two share nothing.
    HotFixVersion moved = std::move(copy);
    EXPECT_EQ(moved.Write(), written);
    EXPECT_EQ(copy.ResFileByName.Count(), 0u) << "a list moved from is left empty";
    EXPECT_TRUE(copy.ResFileByName.Add(HotFixFile{"again", "d", 1, false, false}));
    EXPECT_EQ(copy.ResFileByName.Find("again")->MD5, "d");
    EXPECT_EQ(moved.ResFileByName.Find("again"), nullptr);
}

// The comparison walks both lists in order and asks the index only where they differ; whatever the
// orders, it must agree with a plain dictionary. The remote text also repeats names close together and
// far apart (the first line counts), and the lists share their order only in stretches.
TEST(HotFixVersion, ComparisonAgreesWithADictionaryWhateverTheOrderOfTheLists) {
    for (unsigned seed : {1u, 2u, 3u, 4u}) {
        // mt19937 yields the same numbers everywhere, and the rolls use % instead of a
        // distribution, so a seed drops, changes and adds the same files on each platform. Only
        // std::shuffle may differ between standard libraries.
        std::mt19937 random(seed);
        std::vector<HotFixFile> baseFiles;
        for (int i = 0; i < 300; ++i) {
            HotFixFile f;
            f.Name = "n" + std::to_string(i);
            f.MD5 = "m" + std::to_string(i);
            f.Size = i;
            f.IsMaJia = i % 7 == 0;
            baseFiles.push_back(f);
        }
        std::vector<HotFixFile> remoteFiles;
        for (const auto& f : baseFiles) {
            // One roll in twenty each drops, changes or adds, so about 15 of the 300 files for
            // each case.
            const unsigned roll = random() % 20;
            if (roll == 0) {
                continue;  // dropped
            }
            HotFixFile r = f;
            if (roll == 1) {
                r.MD5 += "x";  // changed
            }
            remoteFiles.push_back(r);
            if (roll == 2) {
                HotFixFile added;
                // "new" in front of n5 gives newn5, which no base file is called, so an added name
                // cannot collide.
                added.Name = "new" + f.Name;
                added.MD5 = "a";
                added.Size = 1;
                remoteFiles.push_back(added);
            }
        }
        // Stretches moved about: a reversed block, a shuffled block, a block moved to the end.
        std::reverse(remoteFiles.begin() + 20, remoteFiles.begin() + 40);
        std::shuffle(remoteFiles.begin() + 100, remoteFiles.begin() + 130, random);
        // Puts the file at 170 in the place of the one at 150, so the 20 files from 150 to 169 end
        // up last. The offsets need at least 170 files, and the few dropped ones leave far more.
        std::rotate(remoteFiles.begin() + 150, remoteFiles.begin() + 170, remoteFiles.end());

        std::string baseText = "1,True\n";
        for (const auto& f : baseFiles) {
            baseText += f.ToLine();
        }
        std::string remoteText = "2,True\n";
        for (std::size_t i = 0; i < remoteFiles.size(); ++i) {
            remoteText += remoteFiles[i].ToLine();
            // Repeats of earlier names, right after and many lines later, with another digest.
            for (std::size_t back : {std::size_t{0}, std::size_t{3}, std::size_t{40}}) {
                // With back 0, file 11 is repeated right after its own line; with back 40, i = 40
                // fits because both leave 7, and file 0 comes again 40 files late. The i >= back
                // test keeps the unsigned i - back from wrapping.
                if (i % 11 == back % 11 && i >= back) {
                    HotFixFile again = remoteFiles[i - back];
                    again.MD5 = "repeat";
                    remoteText += again.ToLine();
                }
            }
        }
        const HotFixVersion base = HotFixVersion::Read(baseText);
        const HotFixVersion remote = HotFixVersion::Read(remoteText);
        ASSERT_EQ(remote.ResFileByName.Count(), remoteFiles.size()) << seed;

        std::map<std::string, std::string> remoteDigest;
        for (const auto& r : remoteFiles) {
            // Filled from the list before the repeats were written into the text, so it holds the
            // digests of the first lines.
            remoteDigest.emplace(r.Name, r.MD5);
        }
        // The expected text carries the remote version number but False, and lists only base files
        // whose digest still matches, in base order.
        std::string expectedText = "2,False\n";
        std::vector<std::string> expectedStale, expectedMaJia, current;
        for (const auto& f : baseFiles) {
            auto it = remoteDigest.find(f.Name);
            if (it != remoteDigest.end() && it->second == f.MD5) {
                expectedText += f.ToLine();
                current.push_back(f.Name);
                if (f.IsMaJia) {
                    expectedMaJia.push_back(f.Name);
                }
            } else {
                // Stale covers dropped and changed files alike. A changed one is also in the
                // download list, since its remote digest is not the current one.
                expectedStale.push_back(f.Name);
            }
        }
        std::vector<std::string> expectedDownload;
        for (const auto& r : remoteFiles) {
            if (std::find(current.begin(), current.end(), r.Name) == current.end()) {
                expectedDownload.push_back(r.Name);
            }
        }

        // With false as the last argument nothing is put in Later, so each missing file has to
        // appear in Download, in remote order.
        const HotFixComparison c = HotFixComparison::Compare(base, remote, false);
        std::vector<std::string> download;
        for (const auto& d : c.Download) {
            download.push_back(d.Name);
            EXPECT_EQ(d.MD5, remoteDigest.at(d.Name)) << "the first line of a repeated name counts";
        }
        EXPECT_EQ(c.VersionText, expectedText) << seed;
        EXPECT_EQ(c.Stale, expectedStale) << seed;
        EXPECT_EQ(c.ListMaJia, expectedMaJia) << seed;
        EXPECT_EQ(download, expectedDownload) << seed;
        EXPECT_TRUE(c.Later.empty());
    }
}

}  // namespace
