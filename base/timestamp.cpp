/*
 * Converts between the stored 32-bit seconds since 1970 and Beijing calendar fields. DaysFromCivil
 * and CivilFromDays map Gregorian dates to day counts from 1 January 1970 through 400-year eras.
 * Split turns Beijing-shifted seconds into fields, and Compose goes back the other way, refusing
 * results outside 32 bits. CTimeStamp builds times from packed decimal dates and reads them back
 * as fields, packed numbers or text, and the free functions at the end place a time within the
 * trading sessions.
 */
#include "base/timestamp.h"

#include <cstdio>
#include <ctime>
#include <limits>

namespace velmora {

namespace {

// Rounds the quotient down rather than toward zero: FloorDiv(-1, 12) gives -1 where -1 / 12 gives
// 0.
int64_t FloorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

}  // namespace

int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day) {
    // Carry the month into the year first, then count from the first of the month.
    year += FloorDiv(month - 1, 12);
    month -= FloorDiv(month - 1, 12) * 12;
    // From here on, years start on 1 March, so January and February belong to the previous year
    // and a leap day falls at a year's end.
    year -= month <= 2;
    const int64_t era = FloorDiv(year, 400);
    const int64_t yoe = year - era * 400;
    // Days from 1 March to the first of the month: March gives (0 + 2) / 5 = 0, and January gives
    // (153 * 10 + 2) / 5 = 306.
    const int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // Traced for 1970-01-01: the year becomes 1969, era 4, yoe 369, doy 306, doe 135080, and 4 *
    // 146097 + 135080 - 719468 + 0 = 0.
    return era * 146097 + doe - 719468 + (day - 1);
}

void CivilFromDays(int64_t days, int& year, int& month, int& day) {
    days += 719468;
    const int64_t era = FloorDiv(days, 146097);
    const int64_t doe = days - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February were counted in the March-based previous year, so 1 is added back.
    year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

}  // namespace velmora

namespace {

using velmora::CivilFromDays;
using velmora::DaysFromCivil;

struct Fields {
    int year, month, day, hour, minute, second, wday, yday;
};

// Beijing seconds since 1970 of a time: the getters read a value of 0 or below unshifted.
int64_t LocalSeconds(int32_t t) { return t > 0 ? int64_t(t) + CTimeStamp::kBeijingOffset : int64_t(t); }

Fields Split(int64_t local) {
    Fields f;
    int64_t days = local / 86400;
    int64_t secs = local % 86400;
    // Division truncates toward zero, so a negative remainder moves to the day before: -1 becomes
    // 23:59:59 on 31 December 1969.
    if (secs < 0) {
        secs += 86400;
        --days;
    }
    CivilFromDays(days, f.year, f.month, f.day);
    f.hour = static_cast<int>(secs / 3600);
    f.minute = static_cast<int>(secs / 60 % 60);
    f.second = static_cast<int>(secs % 60);
    f.wday = velmora::WeekdayFromDays(days);
    // Zero-based, so 1 January gives 0; Format's %j adds 1.
    f.yday = static_cast<int>(days - DaysFromCivil(f.year, 1, 1));
    return f;
}

// Beijing wall-clock fields to a time; false when it does not fit 32 bits.
bool Compose(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute, int64_t second,
             int32_t& out) {
    const int64_t kLimit = int64_t(1) << 40;  // keeps the products below from overflowing
    if (year < -kLimit || year > kLimit || month < -kLimit || month > kLimit || day < -kLimit || day > kLimit ||
        hour < -kLimit || hour > kLimit || minute < -kLimit || minute > kLimit || second < -kLimit ||
        second > kLimit)
        return false;
    // Out-of-range fields carry through DaysFromCivil and the sums: month 13 is January of the
    // next year, and hour 25 is 1 o'clock the next day. The offset is taken off here because the
    // getters add it back.
    int64_t t = DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second -
                CTimeStamp::kBeijingOffset;
    if (t < std::numeric_limits<int32_t>::min() || t > std::numeric_limits<int32_t>::max()) return false;
    out = static_cast<int32_t>(t);
    return true;
}

bool ValidDate(int64_t year, int64_t month, int64_t day) {
    // Day is checked only against 31, so 20230231 is accepted and Compose carries it to 3 March
    // 2023.
    return day >= 1 && day <= 31 && month >= 1 && month <= 12 && year >= 1900;
}

const char* const kDayNames[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
const char* const kMonthNames[12] = {"January", "February", "March",     "April",   "May",      "June",
                                     "July",    "August",   "September", "October", "November", "December"};

}  // namespace

CTimeStamp::CTimeStamp(int year, int month, int day, int hour, int minute, int second, int daylight) : m_time(0) {
    int32_t t;
    // A date that does not fit 32 bits leaves the time at 0.
    if (Compose(year, month, day, hour, minute, second, t)) m_time = t;
}

CTimeStamp CTimeStamp::GetCurrentTime() { return CTimeStamp(static_cast<int32_t>(std::time(nullptr))); }

int CTimeStamp::FromDate(uint32_t yyyymmdd) {
    // 20240315 splits into year 2024, month 3 and day 15. On failure 0 is returned and the time is
    // left as it was.
    const int64_t year = yyyymmdd / 10000, month = yyyymmdd / 100 % 100, day = yyyymmdd % 100;
    int32_t t;
    if (!ValidDate(year, month, day) || !Compose(year, month, day, 0, 0, 0, t)) return 0;
    m_time = t;
    return 1;
}

int CTimeStamp::FromMinuteStamp(uint32_t stamp, int year) {
    // The digits above 10^8 hold the year minus 1990. A year passed in replaces them, and the
    // lower eight digits are read the same either way.
    const int64_t y = year == -1 ? int64_t(stamp / 100000000u) + 1990 : int64_t(year);
    const uint32_t rest = stamp % 100000000u;
    const int64_t month = rest / 1000000, day = rest / 10000 % 100, hour = rest / 100 % 100, minute = rest % 100;
    int32_t t;
    if (!ValidDate(y, month, day) || !Compose(y, month, day, hour, minute, 0, t)) return 0;
    m_time = t;
    return 1;
}

int CTimeStamp::FromStockDate(uint32_t value, bool isDay, int year) {
    return isDay ? FromDate(value) : FromMinuteStamp(value, year);
}

int CTimeStamp::GetYear() const { return Split(LocalSeconds(m_time)).year; }
int CTimeStamp::GetMonth() const { return Split(LocalSeconds(m_time)).month; }
int CTimeStamp::GetDay() const { return Split(LocalSeconds(m_time)).day; }
int CTimeStamp::GetBeijingHour() const { return Split(LocalSeconds(m_time)).hour; }
int CTimeStamp::GetBeijingMinute() const { return Split(LocalSeconds(m_time)).minute; }
// wday is 0 for Sunday, so this gives 1 for Sunday up to 7 for Saturday.
int CTimeStamp::GetDayOfWeek() const { return Split(LocalSeconds(m_time)).wday + 1; }

int CTimeStamp::GetDateNumber() const {
    if (m_time < 0) return -1;
    if (m_time == 0) return 0;
    Fields f = Split(LocalSeconds(m_time));
    return f.year * 10000 + f.month * 100 + f.day;
}

uint32_t CTimeStamp::GetMinuteStamp() const {
    if (m_time < 0) return kNoMinuteStamp;
    if (m_time == 0) return 0;
    Fields f = Split(LocalSeconds(m_time));
    // The packed form holds 1990 to 2032 in 32 unsigned bits.
    if (f.year < 1990 || f.year > 2032) return kNoMinuteStamp;
    return uint32_t(f.year - 1990) * 100000000u + uint32_t(f.month) * 1000000u + uint32_t(f.day) * 10000u +
           uint32_t(f.hour) * 100u + uint32_t(f.minute);
}

std::string CTimeStamp::Format(const char* format) const {
    if (!format) return std::string();
    const Fields f = Split(LocalSeconds(m_time));
    std::string out;
    char num[16];
    for (const char* p = format; *p; ++p) {
        if (*p != '%') {
            out += *p;
        } else {
            ++p;
            switch (*p) {
            case 'Y': std::snprintf(num, sizeof num, "%d", f.year); out += num; break;
            // Keeps the two digits non-negative for a year before 0: -5 gives 95.
            case 'y': std::snprintf(num, sizeof num, "%02d", ((f.year % 100) + 100) % 100); out += num; break;
            case 'm': std::snprintf(num, sizeof num, "%02d", f.month); out += num; break;
            case 'd': std::snprintf(num, sizeof num, "%02d", f.day); out += num; break;
            case 'e': std::snprintf(num, sizeof num, "%2d", f.day); out += num; break;
            case 'H': std::snprintf(num, sizeof num, "%02d", f.hour); out += num; break;
            case 'I': std::snprintf(num, sizeof num, "%02d", f.hour % 12 == 0 ? 12 : f.hour % 12); out += num; break;
            case 'M': std::snprintf(num, sizeof num, "%02d", f.minute); out += num; break;
            case 'S': std::snprintf(num, sizeof num, "%02d", f.second); out += num; break;
            case 'p': out += f.hour < 12 ? "AM" : "PM"; break;
            case 'j': std::snprintf(num, sizeof num, "%03d", f.yday + 1); out += num; break;
            case 'w': std::snprintf(num, sizeof num, "%d", f.wday); out += num; break;
            case 'a': out.append(kDayNames[f.wday], 3); break;
            case 'A': out += kDayNames[f.wday]; break;
            case 'b': out.append(kMonthNames[f.month - 1], 3); break;
            case 'B': out += kMonthNames[f.month - 1]; break;
            case '%': out += '%'; break;
            default: return std::string();  // unknown or a lone '%' at the end
            }
        }
        // The output is given up, as an empty text, once it reaches 128 bytes.
        if (out.size() >= 128) return std::string();
    }
    return out;
}

int CTimeStamp::GetTradeSecond() const {
    if (m_time <= 0) return 0;
    const int64_t s = LocalSeconds(m_time) % 86400;  // positive here
    const int64_t kOpen = 9 * 3600 + 30 * 60, kClose = 15 * 3600;
    if (s < kOpen) return 0;
    if (s > kClose) return kTradeSecondMax;
    const int64_t f = s - kOpen;
    // Each time counts up to the end of its minute: 10:00:30 gives 1830 / 60 * 60 + 59 = 1859.
    // Afternoon times take off the 5400-second break: 14:00:00 gives 16200 - 5400, then 10859.
    if (f < 7260) return static_cast<int>(f / 60 * 60 + 59);
    // From 11:31 until 13:00 the value stays at 7260.
    if (f < 12600) return 7260;
    return static_cast<int>((f - 5400) / 60 * 60 + 59);
}

double GetTradeDayFraction(CTimeStamp reference, CTimeStamp stamp) {
    const int second = stamp.GetTradeSecond();
    // Only a non-zero trading second on the reference's Beijing date gives a fraction; before the
    // open or on another day, the whole day, 1.0, is returned.
    if (second != 0 && stamp.GetYear() == reference.GetYear() && stamp.GetMonth() == reference.GetMonth() &&
        stamp.GetDay() == reference.GetDay())
        return second / double(CTimeStamp::kTradeDaySeconds);
    return 1.0;
}

bool IsTradingTime(CTimeStamp time, int margin) {
    // Unlike the getters, this adds the offset whatever the sign of the time.
    int64_t local = int64_t(time.GetTime()) + CTimeStamp::kBeijingOffset;
    int64_t days = local / 86400, s = local % 86400;
    if (s < 0) {
        s += 86400;
        --days;
    }
    if (velmora::IsWeekendDay(days)) return false;
    const int64_t m = margin;
    // 33900 to 41400 seconds is 9:25 to 11:30, and 46800 to 54000 is 13:00 to 15:00; each is
    // widened by margin seconds at both ends.
    return (s >= 33900 - m && s <= 41400 + m) || (s >= 46800 - m && s <= 54000 + m);
}
