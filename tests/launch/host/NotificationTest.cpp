// The script host's local notifications: the moment a record is armed for, registration (the first
// record of an id wins), re-arming in registration order, and malformed times.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "HostFixture.h"

namespace {

using hosttest::HostTest;
using hosttest::Local;
using hosttest::Show;
using hosttest::TimePoint;

// One row for NotificationDate: the moment of asking, the weekday and time of the record, and the
// moment it must be armed for. `week` is -1 for daily, otherwise 0 for Sunday up to 6 for Saturday
// as in std::tm.
struct DateCase {
    const char* what;
    TimePoint now;
    int week;
    const char* time;
    TimePoint expected;
};

TEST(NotificationDateTest, ArmsTheNextMomentOfTheTimeOfDayOnTheWeekday) {
    // 2026-03-02 is a Monday.
    const DateCase cases[] = {
        {"daily, registered after its time: tomorrow", Local(2026, 3, 2, 9, 0), -1, "08:30",
         Local(2026, 3, 3, 8, 30)},
        {"daily, registered before its time: today", Local(2026, 3, 2, 8, 0), -1, "08:30",
         Local(2026, 3, 2, 8, 30)},
        {"daily, registered at its very second: today", Local(2026, 3, 2, 8, 30), -1, "8:30",
         Local(2026, 3, 2, 8, 30)},
        {"daily, a second after: tomorrow", Local(2026, 3, 2, 8, 30, 1), -1, "08:30",
         Local(2026, 3, 3, 8, 30)},
        {"Wednesday from Monday before its time: this week", Local(2026, 3, 2, 8, 0), 3, "08:30",
         Local(2026, 3, 4, 8, 30)},
        {"Wednesday from Thursday: next week", Local(2026, 3, 5, 8, 0), 3, "08:30",
         Local(2026, 3, 11, 8, 30)},
        {"Wednesday from Wednesday after its time: a week on", Local(2026, 3, 4, 9, 0), 3, "08:30",
         Local(2026, 3, 11, 8, 30)},
        {"Sunday from Saturday evening", Local(2026, 3, 7, 23, 0), 0, "00:00", Local(2026, 3, 8, 0, 0)},
        {"over the end of the year", Local(2026, 12, 31, 23, 59), -1, "23:58", Local(2027, 1, 1, 23, 58)},
    };
    for (const DateCase& c : cases) {
        // The record holds id, weekday, time, title and content in that order. The date depends on
        // the weekday and time; the other values are fillers here.
        TotalManager::NotificationStruct record{1, c.week, c.time, "t", "c"};
        // Both moments are compared as text, so a failure prints the weekday and date instead of a
        // raw clock count.
        EXPECT_EQ(Show(TotalManager::NotificationDate(record, c.now)), Show(c.expected)) << c.what;
    }
}

TEST(NotificationDateTest, RefusesTimesThatAreNotHourColonMinute) {
    // The entries cover an empty text, a missing colon, an empty hour or minute, values one past
    // the range (24 and 60), a third part, a sign, a letter and a leading space. A one-digit hour
    // is fine, as "8:30" in the table above shows.
    for (const char* time :
         {"", "0830", "8:", ":30", "24:00", "08:60", "08:30:00", "-1:30", "8h:30", " 8:30"}) {
        TotalManager::NotificationStruct record{1, -1, time, "t", "c"};
        EXPECT_THROW(TotalManager::NotificationDate(record, Local(2026, 3, 2, 9, 0)), std::invalid_argument)
            << '"' << time << '"';
    }
}

class NotificationTest : public HostTest {};

TEST_F(NotificationTest, RegistersOnceArmsAtOnceAndReArmsInRegistrationOrder) {
    // No entry script is built and no frame is run: registering and arming need just the host
    // object and the SDK that HostTest installed.
    auto host = TotalManager::GetInstance();
    host->AddNotificationMessage(7, -1, "08:30", "Daily chest", "Open it");
    host->AddNotificationMessage(2, 3, "20:00", "Siege", "The castle is under attack");
    host->AddNotificationMessage(7, 5, "12:00", "Other", "Second registration");
    ASSERT_EQ(_sdk->armed.size(), 2u) << "a second registration of id 7 does nothing";
    EXPECT_EQ(_sdk->armed[0].title, "Daily chest");
    EXPECT_EQ(_sdk->armed[0].content, "Open it");
    // The fixture's clock stands at Monday 09:00. 08:30 has passed, so the daily record goes to
    // Tuesday, while the Siege record for weekday 3 goes to Wednesday the 4th.
    EXPECT_EQ(Show(_sdk->armed[0].moment), Show(Local(2026, 3, 3, 8, 30)));
    EXPECT_TRUE(_sdk->armed[0].daily);
    EXPECT_EQ(Show(_sdk->armed[1].moment), Show(Local(2026, 3, 4, 20, 0)));
    EXPECT_FALSE(_sdk->armed[1].daily) << "a weekday notification fires once";
    ASSERT_EQ(host->NotificationList().size(), 2u);
    EXPECT_EQ(host->NotificationList()[0].Week, -1) << "the first record of id 7 is kept";

    // Re-arming cancels everything first, then arms from the moment it happens.
    now = Local(2026, 3, 3, 10, 0);
    // `calls` is emptied so that the re-arming can be compared as a whole. `armed` is left alone
    // because the SDK's clean empties it, so armed[0] below is a new entry.
    _sdk->calls.clear();
    host->OnNotificationMessage();
    EXPECT_EQ(_sdk->calls, (std::vector<std::string>{"clean", "arm 7", "arm 2"}));
    // The moments are computed again from the current time and not reused: at Tuesday 10:00 the
    // next 08:30 is Wednesday's.
    EXPECT_EQ(Show(_sdk->armed[0].moment), Show(Local(2026, 3, 4, 8, 30)));
}

TEST_F(NotificationTest, AMalformedTimeIsStoredThenRefusedAndLeftOutOfReArming) {
    auto host = TotalManager::GetInstance();
    // The record goes into the list before its time is parsed, so the exception does not undo the
    // registration. The size of 2 below counts this record too.
    EXPECT_THROW(host->AddNotificationMessage(1, -1, "half past eight", "t", "c"), std::invalid_argument);
    host->AddNotificationMessage(2, -1, "08:30", "t", "c");
    EXPECT_EQ(host->NotificationList().size(), 2u);
    _sdk->calls.clear();
    host->OnNotificationMessage();
    // A failure is handled record by record: notification 1 is logged and skipped, and
    // notification 2, which comes after it, is still armed.
    EXPECT_EQ(_sdk->calls, (std::vector<std::string>{"clean", "arm 2"}));
    EXPECT_EQ(LogLines("TotalManager.OnNotificationMessage: notification 1: the notification time "
                       "\"half past eight\" is not hour:minute"),
              1);
}

}  // namespace
