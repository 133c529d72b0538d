// The wholeness check that decides whether a stored file is refetched at start-up: every way a
// file gets damaged (cut, garbage, a record of another size, a reordered or poisoned record) is
// caught, and the files the service really sends pass.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <cstring>
#include <string>

#include "base/timestamp.h"
#include "store/filecheck.h"
#include "store/records.h"

namespace {

// Copies the raw in-memory bytes of v onto the end of out, so a record's layout and byte order are
// those of this build. The offsets used below (32 per day record, a 120-byte minute header, 34 per
// minute record, 68 per code-list record) depend on this.
template <class T>
void Append(std::string& out, const T& v) {
    out.append(reinterpret_cast<const char*>(&v), sizeof v);
}

// Builds `bars` consistent day records whose times rise by exactly 86400 seconds. Open 10.0, high
// 10.5, low 9.5 and close 10.2 keep each bar inside its own range.
std::string DayFile(int bars) {
    std::string out;
    for (int i = 0; i < bars; ++i) {
        KFILE_RECORD r = {1700000000 + i * 86400, 10.0f, 10.5f, 9.5f, 10.2f, 1000.0f, 1.0e6f, 0};
        Append(out, r);
    }
    return out;
}

std::string MinuteFile() {
    std::string out;
    // The header is zeroed first so that every field not set below, including any bid or ask
    // arrays, is 0 rather than stack bytes.
    MINUTE_FILE_HEADER h;
    std::memset(&h, 0, sizeof h);
    h.time = 1700000000;
    h.prevClose = h.open = h.high = h.low = h.price = 10.0f;
    Append(out, h);
    // Writes kMinuteFileRecords records after the 120-byte header; with 34-byte records and 241
    // slots that makes the 8314 bytes used as the minute size in the cases.
    for (int i = 0; i < kMinuteFileRecords; ++i) {
        // Minutes since midnight: i = 0 gives 570 (9:30) and i = 120 gives 690 (11:30). i = 121
        // jumps to 781 (13:01) and i = 240 gives 900 (15:00), so no slot falls in the lunch break.
        int m = i <= 120 ? 9 * 60 + 30 + i : 13 * 60 + (i - 120);
        // The time word is hhmm, for example m = 570 gives 9 * 100 + 30 = 930.
        MINUTE_FILE_RECORD r = {WORD(m / 60 * 100 + m % 60), 10.0f, 10.0f, 5.0f, 5.0f, 500.0f, 500.0f, 10.1f, 9.9f};
        Append(out, r);
    }
    return out;
}

// Each record is zeroed so the bytes after the text fields are 0. Odd i gets "SZ" and even i gets
// "SH", and the codes count up from 600000 as six digits.
std::string CodeList(int n) {
    std::string out;
    for (int i = 0; i < n; ++i) {
        CODELIST_RECORD r;
        std::memset(&r, 0, sizeof r);
        std::memcpy(r.market, i % 2 ? "SZ" : "SH", 2);
        std::snprintf(r.code, sizeof r.code, "%06d", (600000 + i) % 1000000);
        std::memcpy(r.name, "name", 4);
        Append(out, r);
    }
    return out;
}

// Makes deterministic pseudo-random bytes from a linear congruential step seeded with 12345,
// keeping bits 16 and up of each state. The same n always gives the same bytes.
std::string Garbage(size_t n) {
    std::string out(n, '\0');
    unsigned x = 12345;
    for (char& c : out) c = char((x = x * 1103515245u + 12345u) >> 16);
    return out;
}

// One input for IsWholeStoredData and the verdict expected for it; `what` is printed when the
// verdict differs.
struct Case {
    const char* what;
    std::string data;
    DataFileKind kind;
    bool whole;
};

TEST(StoredFileCheck, CatchesEveryKindOfDamage) {
    std::string day = DayFile(300), minute = MinuteFile(), codes = CodeList(50);
    // Swaps record 0 (bytes 0–31) with record 2 (bytes 64–95), so the first time is two days after
    // the second.
    std::string reordered = day;
    std::swap_ranges(&reordered[0], &reordered[32], &reordered[64]);
    // Offset 32 * 7 + 16 is record 7's fifth 4-byte field, after the time, open, high and low.
    std::string poisoned = day;
    float nan = std::nanf("");
    std::memcpy(&poisoned[32 * 7 + 16], &nan, 4);  // a close
    std::string badHour = minute;
    // Byte 0 of record 5 (120 + 34 * 5) is its hhmm word. 1215 lies between 1130 and 1301, which
    // MinuteFile never writes.
    WORD noon = 1215;
    std::memcpy(&badHour[120 + 34 * 5], &noon, 2);
    std::string emptySlots = minute;  // the afternoon not yet traded: slots of zeros
    // Zeroes records 150 through 240, 91 of them, that is every slot from 13:30 on; the case
    // expects these to still pass as whole.
    std::memset(&emptySlots[120 + 34 * 150], 0, 34 * 91);
    std::string badMarket = codes;
    // Overwrites the first byte of record 3 of the 68-byte code-list records.
    badMarket[68 * 3] = 'X';
    // A 16-bit count and records of a zero, the kind byte and the six code characters.
    std::string members(1, char(3));
    // The count 3 is little-endian, bytes 3 then 0. Each member then takes 8 bytes.
    members += '\0';
    for (const char* code : {"600000", "1A0001", "000001"}) members += std::string(1, '\0') + char(17) + code;
    std::string badMember = members;
    // Offset 2 + 8 + 5 skips the count and member 0, landing on the fourth code character of
    // member 1.
    badMember[2 + 8 + 5] = '\x8B';
    // "<!" counts 8508 records, which a page of 70 KB holds.
    std::string page = "<!DOCTYPE html><html><body>";
    while (page.size() < 70000) page += "<p>The service is busy, please try again later.</p>";
    // Sizes chosen so that length alone is not always enough to refuse. 9000 bytes leaves 8 over a
    // multiple of 32. Garbage(32 * 200) and Garbage(68 * 40) are whole records. 8288 is 259 day
    // records, so a minute file read as a day file must be refused by its content.
    const Case cases[] = {
        {"day whole", day, dataFileDay, true},
        {"day cut mid-record", day.substr(0, day.size() - 13), dataFileDay, false},
        {"day empty", std::string(), dataFileDay, false},
        {"day of 30-byte records", DayFile(320).substr(0, 300 * 30), dataFileDay, false},
        {"day garbage of whole records", Garbage(32 * 200), dataFileDay, false},
        {"day times not rising", reordered, dataFileDay, false},
        {"day with a NaN close", poisoned, dataFileDay, false},
        {"minute whole", minute, dataFileMinute, true},
        {"minute cut", minute.substr(0, 8000), dataFileMinute, false},
        {"minute garbage", Garbage(8314), dataFileMinute, false},
        {"minute with a lunch-break minute", badHour, dataFileMinute, false},
        {"minute with empty slots", emptySlots, dataFileMinute, true},
        {"minute file sent as a day file", minute.substr(0, 8288), dataFileDay, false},
        {"code list whole", codes, dataFileCodeList, true},
        {"code list cut", codes.substr(0, codes.size() - 5), dataFileCodeList, false},
        {"code list garbage", Garbage(68 * 40), dataFileCodeList, false},
        {"code list of another market", badMarket, dataFileCodeList, false},
        {"sector members whole", members, dataFileSectorMembers, true},
        {"sector members with bytes to spare", members + "\r\n", dataFileSectorMembers, true},
        {"sector without members", std::string(2, '\0'), dataFileSectorMembers, true},
        {"sector members cut", members.substr(0, members.size() - 3), dataFileSectorMembers, false},
        {"sector members with a code of garbage", badMember, dataFileSectorMembers, false},
        {"a page as sector members", page, dataFileSectorMembers, false},
    };
    // Each case's description is streamed into the failure message, so one failing case names
    // itself and the others still run.
    for (const Case& c : cases)
        EXPECT_EQ(c.whole, IsWholeStoredData(c.data.data(), c.data.size(), c.kind)) << c.what;
    // A path that does not exist must give false rather than an error.
    EXPECT_FALSE(IsWholeStoredFile("no such file here.day", dataFileDay));
}

// The remembered verdict follows every change of the file: each step writes the file (or removes
// it) with a write time of its own, then asks twice, as the panel does on every key.
TEST(StoredFileCheck, RemembersAWholeFileOnlyWhileItIsUnchanged) {
    namespace fs = std::filesystem;
    // Each step rewrites this one file in the test's temporary folder.
    const fs::path path = fs::path(testing::TempDir()) / "remembered_SH600000.day";
    const std::string day = DayFile(300);
    struct Step {
        const char* what;
        const char* data;  // null: the file removed
        DataFileKind kind;
        bool whole;
    };
    // junk has exactly day's length, so only the content or the write time can tell it from the
    // whole file.
    const std::string cut = day.substr(0, day.size() - 13), junk = Garbage(day.size());
    const Step steps[] = {
        {"whole", day.c_str(), dataFileDay, true},
        {"cut mid-record", cut.c_str(), dataFileDay, false},
        {"whole again", day.c_str(), dataFileDay, true},
        {"junk of the same length", junk.c_str(), dataFileDay, false},
        {"whole once more", day.c_str(), dataFileDay, true},
        {"asked as a minute file", day.c_str(), dataFileMinute, false},
        {"removed", nullptr, dataFileDay, false},
    };
    // Lengths are kept apart from the c_str pointers because the binary records contain zero
    // bytes, so strlen would stop early. sizes[k] lines up with steps[k].
    const size_t sizes[] = {day.size(), cut.size(), day.size(), junk.size(), day.size(), day.size(), 0};
    // Write times start an hour in the past and rise by one second per step. Every rewrite, even
    // one of the same length, therefore carries a write time distinct from each earlier one.
    const auto base = fs::file_time_type::clock::now() - std::chrono::hours(1);
    int k = 0;
    for (const Step& step : steps) {
        if (step.data) {
            // The temporary stream is flushed and closed at the end of this statement, before the
            // write time is set.
            std::ofstream(path, std::ios::binary | std::ios::trunc).write(step.data, std::streamsize(sizes[k]));
            // Setting the time after closing keeps the write from overwriting it.
            fs::last_write_time(path, base + std::chrono::seconds(k));
        } else {
            // The removed step has no write time; its expected verdict is false.
            fs::remove(path);
        }
        // The first ask may compute the verdict and the second may come from what was remembered;
        // both must match the current file and kind.
        for (int ask = 0; ask < 2; ++ask)
            EXPECT_EQ(step.whole, IsWholeStoredFileKnown(path.string().c_str(), step.kind)) << step.what << ", ask " << ask;
        ++k;
    }
}

}  // namespace

namespace {

// 2026-12-10 15:00 Beijing time: the service's "now" of the rule cases.
const int32_t kNow = 1796886000;
// Seconds in a day, used to step dates back and forward from kNow.
const int32_t kDay = 86400;

// Overwrites sizeof v bytes in place at offset without growing bytes, so offset + sizeof v must
// not pass the end.
template <class T>
void Put(std::string& bytes, size_t offset, const T& v) {
    std::memcpy(&bytes[offset], &v, sizeof v);
}

// Bars one per day up to kNow's day, from 2026-06-01 on: an odd bar among them.
std::string RecentDays(int bars) {
    std::string out;
    for (int i = 0; i < bars; ++i) {
        // The last bar (i = bars - 1) is at kNow and each earlier one is a day before, so record i
        // of 200 bars sits 199 - i days back.
        const int32_t t = kNow - (bars - 1 - i) * kDay;
        KFILE_RECORD r = {t, 10.0f, 10.5f, 9.5f, 10.2f, 1000.0f, 1.0e6f, 0};
        Append(out, r);
    }
    return out;
}

// One ".fbs" record: time, price, amount, volume and direction.
void AppendTick(std::string& out, int32_t time, float price, float volume, int32_t direction) {
    // The amount is price × volume × 100; for example 10.0 × 100 × 100 gives 100000.
    const float amount = price * volume * 100;
    // The five 4-byte fields go through memcpy into DWORDs so the float and signed bit patterns
    // are stored unchanged. That makes a 20-byte record.
    DWORD rec[5];
    std::memcpy(&rec[0], &time, 4);
    std::memcpy(&rec[1], &price, 4);
    std::memcpy(&rec[2], &amount, 4);
    std::memcpy(&rec[3], &volume, 4);
    std::memcpy(&rec[4], &direction, 4);
    out.append(reinterpret_cast<const char*>(rec), sizeof rec);
}

// A trade every three seconds (two trades share each tenth second) from 09:30 of kNow's day.
std::string Ticks(int n) {
    std::string out;
    // kNow minus 5 h 30 min; with kNow at 15:00 this is 09:30 of the same day.
    const int32_t open = kNow - (5 * 3600 + 30 * 60);
    for (int i = 0; i < n; ++i)
        AppendTick(out, open + (i - i / 10) * 3, 10.0f + float(i % 7) / 100, float(100 * (1 + i % 5)), 1 + i % 3);
    return out;
}

// A reason of "" expects a refusal for any reason, because find("") matches at position 0.
struct Rule {
    const char* what;
    DataFileKind kind;
    std::string data;
    const char* reason;  // null: taken
};

// The day file with one bar's prices replaced.
std::string Bar(const std::string& day, size_t record, float open, float high, float low, float close) {
    // Used for the envelope cases. With high 10.5 the margin is 0.02 + 5 % × 10.5 = 0.545, giving
    // bounds 8.955 to 11.045. So an open of 11.04 passes, 11.06 fails, and a close of 8.9 fails.
    std::string b = day;
    const float prices[4] = {open, high, low, close};
    // Offset record * 32 + 4 skips the time, and the four floats overwrite open, high, low and
    // close in that order.
    std::memcpy(&b[record * 32 + 4], prices, sizeof prices);
    return b;
}

// Each rule of each kind alone: a whole file that breaks it once is refused, and the reason
// names the record and the field.
TEST(StoredRecordRules, EachRuleRefusesWithItsReason) {
    const float nan = std::nanf(""), inf = INFINITY;
    const std::string day = RecentDays(200), minute = MinuteFile(), ticks = Ticks(300);
    // Each helper copies its base file and changes one field. The auto parameter makes the written
    // width follow the argument's type: 4 bytes for int32_t or float, 2 for WORD.
    auto day_ = [&](size_t record, size_t field, auto v) {
        std::string b = day;
        Put(b, record * 32 + field, v);
        return b;
    };
    auto minute_ = [&](size_t offset, auto v) {
        std::string b = minute;
        Put(b, offset, v);
        return b;
    };
    auto tick_ = [&](size_t record, size_t field, auto v) {
        std::string b = ticks;
        // Tick fields are 4 bytes each: 0 time, 1 price, 2 amount, 3 volume, 4 direction.
        Put(b, record * 20 + field * 4, v);
        return b;
    };
    // Record 40 is slot i = 40, the 10:10 minute, at 120 + 34 × 40 = 1480. lastBar is the last of
    // the 200 day bars.
    const size_t lastBar = 199, minuteRec = 120 + 34 * 40;  // minute 40's record
    const int32_t nowMinute = kNow - 3600;                    // a header time of the service's day
    // Worked example for the date-order cases: record 8 normally lies 191 days back and record 9
    // lies 190 days back. Moving record 8 to 192 days back + 1 h puts it on record 7's day, so
    // record 8 is named. Moving it to 150 days back puts it after record 9, so record 9 is named.
    const Rule rules[] = {
        {"day whole", dataFileDay, day, nullptr},
        // A real file's odd bar: the open a cent above the high, a low above the close.
        {"day with an open above its high", dataFileDay, day_(50, 4, 10.51f), nullptr},
        {"day with a low above its close", dataFileDay, day_(51, 12, 10.3f), nullptr},
        {"day ending on the service's tomorrow", dataFileDay, day_(lastBar, 0, kNow + kDay), nullptr},
        {"day from 1990's first day", dataFileDay, day_(0, 0, kFirstRecordTime), nullptr},
        {"day empty", dataFileDay, std::string(), "the body is empty"},
        {"day cut mid-record", dataFileDay, day.substr(0, 32 * 10 + 5), "the size is not whole records"},
        {"day after the service's tomorrow", dataFileDay, day_(lastBar, 0, kNow + 2 * kDay),
         "record 199: date is after the service's tomorrow"},
        {"day before 1990", dataFileDay, day_(0, 0, kFirstRecordTime - 1), "record 0: date is before 1990"},
        {"day repeated", dataFileDay, day_(8, 0, kNow - 192 * kDay + 3600), "record 8: date does not follow"},
        {"day going back", dataFileDay, day_(8, 0, kNow - 150 * kDay), "record 9: date does not follow"},
        {"day NaN open", dataFileDay, day_(3, 4, nan), "record 3: open is not a finite number"},
        {"day infinite high", dataFileDay, day_(4, 8, inf), "record 4: high is not a finite number"},
        {"day negative low", dataFileDay, day_(5, 12, -0.01f), "record 5: low is negative"},
        {"day huge close", dataFileDay, day_(6, 16, 7337288.0f), "record 6: close is beyond any real value"},
        {"day negative volume", dataFileDay, day_(7, 20, -1.0f), "record 7: volume is negative"},
        {"day huge amount", dataFileDay, day_(8, 24, 3.0e30f), "record 8: amount is beyond any real value"},
        {"day garbage of whole records", dataFileDay, Garbage(4000), ""},

        {"minute whole", dataFileMinute, minute_(4, nowMinute), nullptr},
        {"minute cut", dataFileMinute, minute.substr(0, 8000), "the size is not a minute file's"},
        {"minute header after tomorrow", dataFileMinute, minute_(4, kNow + 2 * kDay),
         "the quote's time is after the service's tomorrow"},
        {"minute header before 1990", dataFileMinute, minute_(4, int32_t(0)), "the quote's time is before 1990"},
        {"minute NaN bid", dataFileMinute, minute_(40 + 4 * 2, nan), "a bid price is not a finite number"},
        {"minute huge ask volume", dataFileMinute, minute_(100 + 4 * 3, 1.0e20f), "an ask volume is beyond"},
        {"minute off the clock", dataFileMinute, minute_(minuteRec, WORD(1215)), "record 40: minute is not on"},
        {"minute 9:75, another minute's place", dataFileMinute, minute_(minuteRec, WORD(975)),
         "record 40: minute is not on"},
        {"minute negative price", dataFileMinute, minute_(minuteRec + 2, -3.0f), "record 40: price is negative"},
        {"minute infinite amount", dataFileMinute, minute_(minuteRec + 2 + 16, inf), "record 40: amount is not"},
        {"minute never-read field of any value", dataFileMinute, minute_(minuteRec + 2 + 12, nan), nullptr},
        {"minute garbage", dataFileMinute, Garbage(8314), ""},

        {"ticks whole (trades sharing a second)", dataFileShortTicks, ticks, nullptr},
        {"ticks with any direction", dataFileShortTicks, tick_(7, 4, int32_t(-5)), nullptr},
        {"ticks empty", dataFileShortTicks, std::string(), "the body is empty"},
        {"ticks cut", dataFileShortTicks, ticks.substr(0, 20 * 5 + 7), "the size is not whole records"},
        {"ticks listed out of order (the opening call's after the first minute's)", dataFileShortTicks,
         tick_(20, 0, kNow - 5 * 3600 - 35 * 60), nullptr},
        {"ticks before 1990", dataFileShortTicks, tick_(0, 0, int32_t(12)), "record 0: time is before 1990"},
        {"ticks after tomorrow", dataFileShortTicks, tick_(299, 0, kNow + 3 * kDay), "record 299: time is after"},
        {"ticks NaN price", dataFileShortTicks, tick_(9, 1, nan), "record 9: price is not a finite number"},
        {"ticks negative amount", dataFileShortTicks, tick_(10, 2, -5.0f), "record 10: amount is negative"},
        {"ticks huge volume", dataFileShortTicks, tick_(11, 3, 1.0e16f), "record 11: volume is beyond"},
        {"ticks garbage of whole records", dataFileShortTicks, Garbage(4000), ""},

        // What cannot be a bar or a trade, each rule at its edge.
        {"day bar of a tenth of a cent", dataFileDay, Bar(day, 60, 0.001f, 0.001f, 0.001f, 0.001f), nullptr},
        {"day bar below any trade", dataFileDay, Bar(day, 60, 10.0f, 10.5f, 0.0009f, 10.2f),
         "record 60: low is below any traded price"},
        {"day bar with every price zero", dataFileDay, Bar(day, 61, 0, 0, 0, 0), "record 61: the bar has no prices"},
        {"day bar with only a close (a new listing's first day)", dataFileDay, Bar(day, 62, 0, 0, 0, 9.87f), nullptr},
        // The envelope is 2 cents and 5 % of the high around the bar's range.
        {"day open just inside the envelope", dataFileDay, Bar(day, 63, 11.04f, 10.5f, 9.5f, 10.2f), nullptr},
        {"day open far above the bar", dataFileDay, Bar(day, 63, 11.06f, 10.5f, 9.5f, 10.2f),
         "record 63: open lies far outside the bar's range"},
        {"day close far below the bar", dataFileDay, Bar(day, 64, 10.0f, 10.5f, 9.5f, 8.9f),
         "record 64: close lies far outside the bar's range"},
        {"day high far below its low", dataFileDay, Bar(day, 65, 10.0f, 5.0f, 9.5f, 10.2f),
         "record 65: high lies far below the low"},
        {"minute price far outside its minute", dataFileMinute, minute_(minuteRec + 2, 30.0f),
         "record 40: price lies far outside the minute's range"},
        {"minute price below any trade", dataFileMinute, minute_(minuteRec + 2, 0.0005f),
         "record 40: price is below any traded price"},
        {"minute header price far above the day", dataFileMinute, minute_(4 + 4 * 5, 99.0f),
         "the price lies far outside the day's range"},
        {"ticks from the opening call", dataFileShortTicks, tick_(0, 0, kNow - 5 * 3600 - 45 * 60), nullptr},
        {"ticks a second before the opening call", dataFileShortTicks, tick_(0, 0, kNow - 5 * 3600 - 45 * 60 - 1),
         "record 0: time lies outside the trading sessions"},
        {"ticks in the morning's last minute", dataFileShortTicks, tick_(3, 0, kNow - 3 * 3600 - 30 * 60 + 59), nullptr},
        {"ticks in the lunch break", dataFileShortTicks, tick_(3, 0, kNow - 3 * 3600 - 29 * 60),
         "record 3: time lies outside the trading sessions"},
        {"ticks a second before the afternoon", dataFileShortTicks, tick_(4, 0, kNow - 2 * 3600 - 1),
         "record 4: time lies outside the trading sessions"},
        {"ticks in the closing call's minute", dataFileShortTicks, tick_(5, 0, kNow + 59), nullptr},
        {"ticks after the close", dataFileShortTicks, tick_(5, 0, kNow + 60),
         "record 5: time lies outside the trading sessions"},
        {"ticks at 23:29", dataFileShortTicks, tick_(6, 0, kNow + 8 * 3600 + 29 * 60),
         "record 6: time lies outside the trading sessions"},
        {"ticks of another day", dataFileShortTicks, tick_(7, 0, kNow - kDay),
         "record 7: time lies on another day than the first trade"},
        {"ticks on a Saturday morning", dataFileShortTicks, tick_(0, 0, kNow + 2 * kDay - 6 * 3600 - 38 * 60), ""},
        {"ticks at a price of a tenth of a cent", dataFileShortTicks, tick_(8, 1, 0.001f), nullptr},
        {"ticks below any traded price", dataFileShortTicks, tick_(8, 1, 0.0009f),
         "record 8: price is below any traded price"},
        {"ticks of no volume", dataFileShortTicks, tick_(9, 3, 0.0f), "record 9: volume is zero for a trade"},
    };
    for (const Rule& r : rules) {
        // The service clock is passed explicitly, so the "tomorrow", "today" and session rules are
        // judged against kNow rather than the machine's clock.
        const StoredDataCheck check = CheckStoredData(r.data.data(), r.data.size(), r.kind, kNow);
        // The reason is always printed, so an unexpected acceptance or refusal shows what the
        // check said.
        EXPECT_EQ(check.whole, r.reason == nullptr) << r.what << ": " << check.reason;
        if (r.reason) {
            // Expected reasons are prefixes or fragments, so they match by substring rather than
            // equality.
            EXPECT_NE(check.reason.find(r.reason), std::string::npos) << r.what << ": " << check.reason;
        } else {
            // An accepted file must carry no reason at all.
            EXPECT_EQ(check.reason, "") << r.what;
        }
    }
}

// A quote of a block file by the rules of a minute file's quote header, each broken alone.
TEST(StoredRecordRules, QuoteRecordsByTheQuoteHeadersRules) {
    // Zeroed first so every bid and ask field is 0. The time is an hour before kNow and each price
    // is 10.0.
    REPORT_FILE_RECORD good;
    std::memset(&good, 0, sizeof good);
    good.time = kNow - 3600;
    good.prevClose = good.open = good.high = good.low = good.close = 10.0f;
    good.volume = 1000;
    good.amount = 10000;
    struct QuoteCase {
        const char* what;
        // The captureless lambdas in the table convert to these plain function pointers.
        void (*breakIt)(REPORT_FILE_RECORD&);
        const char* reason;
    } cases[] = {
        {"real", [](REPORT_FILE_RECORD&) {}, nullptr},
        {"open above its high", [](REPORT_FILE_RECORD& q) { q.open = 10.01f; }, nullptr},
        {"no time", [](REPORT_FILE_RECORD& q) { q.time = 0; }, "the quote's time is before 1990"},
        {"the last second of the clock's day",
         [](REPORT_FILE_RECORD& q) {
             // One second before the start of the day after kNow's by the Beijing clock. It is
             // accepted, while kNow + kDay is refused as after today: a quote must lie within the
             // service's today, whereas a day bar may carry tomorrow's date.
             q.time = int32_t((BeijingDayOf(kNow) + 1) * kDay - CTimeStamp::kBeijingOffset) - 1;
         },
         nullptr},
        {"tomorrow", [](REPORT_FILE_RECORD& q) { q.time = kNow + kDay; }, "time is after the service's today"},
        {"after tomorrow", [](REPORT_FILE_RECORD& q) { q.time = kNow + 2 * kDay; }, "is after the service's tomorrow"},
        {"NaN price", [](REPORT_FILE_RECORD& q) { q.close = std::nanf(""); }, "the price is not a finite number"},
        {"huge high", [](REPORT_FILE_RECORD& q) { q.high = 7.3e9f; }, "the high is beyond any real value"},
        {"negative bid volume", [](REPORT_FILE_RECORD& q) { q.buyVolume[4] = -1; }, "a bid volume is negative"},
        {"infinite ask", [](REPORT_FILE_RECORD& q) { q.sellPrice[0] = INFINITY; }, "an ask price is not a finite"},
    };
    for (const QuoteCase& c : cases) {
        // Each case starts from a fresh copy of good, so only one rule is broken at a time.
        REPORT_FILE_RECORD q = good;
        c.breakIt(q);
        const StoredDataCheck check = CheckQuoteRecord(q, kNow);
        EXPECT_EQ(check.whole, c.reason == nullptr) << c.what << ": " << check.reason;
        // Accepted quotes are not checked for an empty reason here, unlike in the record rules.
        if (c.reason) {
            EXPECT_NE(check.reason.find(c.reason), std::string::npos) << c.what << ": " << check.reason;
        }
    }
}

// Random bodies of each kind's length: none passes for records (each seed is one reply).
TEST(StoredRecordRules, GarbageOfTheRightLengthNeverPasses) {
    // The same generator as Garbage, seeded 1 to 200, gives 200 distinct bodies.
    for (unsigned seed = 1; seed <= 200; ++seed) {
        std::string bytes(8314, '\0');
        unsigned x = seed;
        for (char& c : bytes) c = char((x = x * 1103515245u + 12345u) >> 16);
        // One buffer is read as three kinds: its first 4000 bytes as 125 day records, all 8314 as
        // one minute file, and 4000 bytes as 200 tick records.
        EXPECT_FALSE(CheckStoredData(bytes.data(), 32 * 125, dataFileDay, kNow).whole) << seed;
        EXPECT_FALSE(CheckStoredData(bytes.data(), 8314, dataFileMinute, kNow).whole) << seed;
        EXPECT_FALSE(CheckStoredData(bytes.data(), 20 * 200, dataFileShortTicks, kNow).whole) << seed;
    }
}

}  // namespace

namespace {

// Bodies of the right length that are no data, as seen from services, proxies and disks: each is
// refused as every kind whose length it has.
TEST(StoredRecordRules, JunkOfTheRightLengthNeverPasses) {
    // Repeats a text line and cuts it to exactly size bytes, possibly mid-line.
    auto text = [](const char* line, size_t size) {
        std::string out;
        while (out.size() < size) out += line;
        return out.substr(0, size);
    };
    std::string random20(20, '\0');
    unsigned x = 77;
    for (char& c : random20) c = char((x = x * 1103515245u + 12345u) >> 16);
    const std::string junk[] = {
        std::string(4000, '0'),
        std::string(32, '0'),
        std::string(8314, '0'),
        text("600000,浦发银行,10.20,10.35,9.98,10.12,123456\r\n", 4000),
        text("12.5\n13.75\n14.125\n", 640),
        text("ERROR 1045 (28000): Access denied for user 'hq'@'localhost' (using password: YES)\n", 8314),
        text("<html><body>502 Bad Gateway</body></html>", 4000),
        random20,
        std::string(32 * 10, '\0'),
        std::string(20 * 10, '\0'),
    };
    for (const std::string& j : junk) {
        for (DataFileKind kind : {dataFileDay, dataFileMinute, dataFileShortTicks, dataFileLongTicks}) {
            // A minute file counts as one 8314-byte record; both tick kinds use 20-byte records.
            const size_t record = kind == dataFileDay ? 32 : kind == dataFileMinute ? 8314 : 20;
            // Kinds the length cannot fit are skipped. 4000 fits day and both tick kinds, 640 and
            // 320 do too, 8314 fits only minute, and 32 fits only day, while random20 and the 200
            // zero bytes fit only ticks.
            if (j.size() % record != 0) continue;
            EXPECT_FALSE(CheckStoredData(j.data(), j.size(), kind, kNow).whole)
                << j.substr(0, 24) << " (" << j.size() << " bytes) as " << DataKindOf(kind).name;
        }
    }
    // A day file of real dates and random prices for a share near 3.46, and one of all-zero prices.
    std::string randomPrices = RecentDays(120), zeros = RecentDays(120);
    unsigned y = 5;
    for (size_t i = 0; i < 120; ++i) {
        float p[4];
        // Eight bits are dropped from the state and the next 16 kept, then scaled to a price from
        // 0 up to just under 1000.
        for (float& v : p) v = float((y = y * 1103515245u + 12345u) >> 8 & 0xFFFF) / 65536.0f * 1000.0f;
        std::memcpy(&randomPrices[i * 32 + 4], p, sizeof p);
        // Every bar of this copy gets open, high, low and close of 0, while the times stay real.
        std::memset(&zeros[i * 32 + 4], 0, 16);
    }
    EXPECT_FALSE(CheckStoredData(randomPrices.data(), randomPrices.size(), dataFileDay, kNow).whole);
    EXPECT_FALSE(CheckStoredData(zeros.data(), zeros.size(), dataFileDay, kNow).whole);
}

// A real trade may begin with the bytes of the gzip magic: 2026-12-11 13:33:19 Beijing time is
// 1F 8B 1B 6B. Such a file is records like any other.
TEST(StoredRecordRules, ATradeTimeThatLooksLikeTheGzipMagicIsATrade) {
    // kNow is 15:00, so adding 22 h 33 min 19 s gives 13:33:19 of the next day. Stored
    // little-endian, its first two bytes are 1F 8B, as the asserts confirm.
    const int32_t resumed = kNow + 9 * 3600 + 13 * 3600 + 33 * 60 + 19;  // 2026-12-11 13:33:19
    std::string ticks;
    // Thirty trades 3 seconds apart end at 13:34:46, inside the afternoon session.
    for (int i = 0; i < 30; ++i) AppendTick(ticks, resumed + 3 * i, 3.46f, 100.0f, 1);
    ASSERT_EQ(static_cast<unsigned char>(ticks[0]), 0x1F);
    ASSERT_EQ(static_cast<unsigned char>(ticks[1]), 0x8B);
    // The service clock is moved a day forward so these trades fall on the service's today.
    const StoredDataCheck check = CheckStoredData(ticks.data(), ticks.size(), dataFileShortTicks, kNow + kDay);
    EXPECT_TRUE(check.whole) << check.reason;
}

// Every day, minute and tick file the fixture service produces, at service clocks around a
// trading day, a week and a holiday (tools/fixture-service/dumpfiles.py writes them; CTest runs it
// first and names the folder).
TEST(StoredRecordRules, EveryFileTheFixtureServesPasses) {
    const char* folder = std::getenv("VELMORA_FIXTURE_FILES");
    // Without a named folder the test is skipped rather than failed.
    if (!folder || !*folder) GTEST_SKIP() << "VELMORA_FIXTURE_FILES names no folder";
    size_t checked = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string(), ext = entry.path().extension().string();
        // Only these three extensions are checked; any other file maps to dataFileKindCount and is
        // passed over.
        const DataFileKind kind = ext == ".day"   ? dataFileDay
                                  : ext == ".min" ? dataFileMinute
                                  : ext == ".fbs" ? dataFileShortTicks
                                                  : dataFileKindCount;
        if (kind == dataFileKindCount) continue;
        // The service clock is read from the leading digits of the file name; a name without
        // leading digits gives 0.
        const int32_t clock = int32_t(std::strtol(name.c_str(), nullptr, 10));
        std::ifstream in(entry.path(), std::ios::binary);
        // The whole file is read in binary, so zero bytes and line endings stay as stored.
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const StoredDataCheck check = CheckStoredData(bytes.data(), bytes.size(), kind, clock);
        EXPECT_TRUE(check.whole) << name << ": " << check.reason;
        ++checked;
    }
    // Requires at least one checked file, so a folder with no known files cannot pass silently.
    EXPECT_GT(checked, 0u) << folder;
}

}  // namespace
