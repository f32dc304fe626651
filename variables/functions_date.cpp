// Dates as eight digits YYYYMMDD, read leniently; day arithmetic through the
// system's FILETIME (units of 100 ns).
#include <windows.h>

#include <algorithm>

#include "runtime/char_class.h"
#include "runtime/format.h"
#include "variables/function_handlers.h"
#include "variables/number_rules.h"

namespace vel {
namespace {

// 24 * 60 * 60 seconds of 10,000,000 units each. The 64-bit signed type lets day counts below zero
// be multiplied without turning unsigned.
constexpr int64_t kDayUnits = 864000000000LL;
constexpr int64_t kSecondUnits = 10000000LL;

struct Date {
  int year = 0;
  int month = 1;
  int day = 1;
};

// Up to 4 digits of year, 2 of month, 2 of day; month clamped to 1..12 and
// day to 1..31.
Date ParseDate(const wchar_t* text) {
  const wchar_t* p = text ? text : L"";
  while (IsWhiteSpace(*p)) ++p;
  // Advances the shared p, so the three calls below must stay in the order year, month, day. It
  // stops at a character that is no digit and does not skip it: "2024-05-06" gives the year 2024,
  // then no digits for month and day, and both zeros are clamped to 1.
  auto digits = [&p](int count) {
    int value = 0;
    for (int i = 0; i < count && IsDecimalDigit(*p); ++i, ++p) value = value * 10 + (*p - L'0');
    return value;
  };
  Date date;
  date.year = digits(4);
  date.month = std::clamp(digits(2), 1, 12);
  date.day = std::clamp(digits(2), 1, 31);
  return date;
}

wchar_t* WriteCompact(wchar_t* first, wchar_t* last, const Date& date) {
  return FormatBounded(first, last, L"%04u%02u%02u", static_cast<unsigned>(date.year),
                       static_cast<unsigned>(date.month), static_cast<unsigned>(date.day));
}

uint64_t Units(const FILETIME& time) {
  return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// FILETIME holds its low half first, hence the truncated value before the shifted one.
FILETIME FromUnits(uint64_t units) {
  return FILETIME{static_cast<DWORD>(units), static_cast<DWORD>(units >> 32)};
}

// The date as 100 ns units since 1601. A day beyond the month's end runs
// into the next month (the 31st of February is the 2nd or 3rd of March).
bool DateUnits(const Date& date, int64_t* units) {
  SYSTEMTIME st{};
  st.wYear = static_cast<WORD>(date.year);
  st.wMonth = static_cast<WORD>(date.month);
  // The conversion is given the first of the month, which exists in every month, and the remaining
  // days are added afterwards. Passing the day itself would make SystemTimeToFileTime reject 31
  // February.
  st.wDay = 1;
  FILETIME ft;
  // The range test looks at the int, not at st.wYear, because the cast to WORD could have wrapped
  // a large year into a valid one.
  if (date.year < 1601 || date.year > 30827 || !SystemTimeToFileTime(&st, &ft)) return false;
  *units = static_cast<int64_t>(Units(ft)) + (date.day - 1) * kDayUnits;
  return true;
}

// Refuses times before 1601 ahead of the unsigned cast. On failure *date keeps its value.
bool UnitsDate(int64_t units, Date* date) {
  SYSTEMTIME st{};
  if (units < 0) return false;
  FILETIME ft = FromUnits(static_cast<uint64_t>(units));
  if (!FileTimeToSystemTime(&ft, &st)) return false;
  *date = Date{st.wYear, st.wMonth, st.wDay};
  return true;
}

// Years and months first (months wrap into the year both ways), then days
// when they are given.
Date AddToDate(Date date, const wchar_t* days, const wchar_t* months, const wchar_t* years) {
  // Counts months from 0 so that division gives the year shift, rounded down for negative totals
  // as well. January minus 1 month: total is -1, yearShift is -(12 / 12) = -1, and the month is -1
  // + 12 + 1 = 12, so December of the year before.
  int total = date.month - 1 + ArgumentInt(months);
  int yearShift = total >= 0 ? total / 12 : -((11 - total) / 12);
  date.year = std::max(0, date.year + ArgumentInt(years) + yearShift);
  date.month = total - yearShift * 12 + 1;
  // Without days the date is not normalized: 20230131 plus one month stays 20230231, while giving
  // 0 days sends it through the units and yields 20230303. If either conversion fails, the result
  // of the year and month step stands.
  if (days && *days) {
    int64_t units = 0;
    Date moved;
    if (DateUnits(date, &units) && UnitsDate(units + ArgumentInt(days) * kDayUnits, &moved)) date = moved;
  }
  return date;
}

Date Today() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  return Date{now.wYear, now.wMonth, now.wDay};
}

}  // namespace

wchar_t* Function_dateadd(SetupDatabase*, const FunctionArguments& args, wchar_t* first, wchar_t* last) {
  return WriteCompact(first, last, AddToDate(ParseDate(args[0]), args[1], args[2], args[3]));
}

// Positive when the first date is the later one: 20240301 against 20240228 gives 2. Both values
// fall on midnight, so the division leaves no remainder. A date outside the range of DateUnits
// gives an empty result.
wchar_t* Function_datediff(SetupDatabase*, const FunctionArguments& args, wchar_t* first, wchar_t* last) {
  int64_t a = 0;
  int64_t b = 0;
  if (!DateUnits(ParseDate(args[0]), &a) || !DateUnits(ParseDate(args[1]), &b)) return WriteEmpty(first, last);
  return WriteSigned(first, last, (a - b) / kDayUnits);
}

wchar_t* Function_dateiso(SetupDatabase*, const FunctionArguments& args, wchar_t* first, wchar_t* last) {
  Date date = ParseDate(args[0]);
  return FormatBounded(first, last, L"%04u-%02u-%02u", static_cast<unsigned>(date.year),
                       static_cast<unsigned>(date.month), static_cast<unsigned>(date.day));
}

wchar_t* Function_datelocal(SetupDatabase*, const FunctionArguments& args, wchar_t* first, wchar_t* last) {
  // The day is passed on as parsed, without running into the next month, so GetDateFormatW fails
  // for 31 February and the result is empty.
  Date date = ParseDate(args[0]);
  SYSTEMTIME st{};
  st.wYear = static_cast<WORD>(date.year);
  st.wMonth = static_cast<WORD>(date.month);
  st.wDay = static_cast<WORD>(date.day);
  // Must come before the call: a size of 0 makes GetDateFormatW return the needed length without
  // writing, and the returned pointer would then be wrong.
  if (!first || first > last) return first;
  int written = GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &st, nullptr, first,
                               static_cast<int>(last - first) + 1);
  if (written <= 0) return WriteEmpty(first, last);
  // The count includes the terminator, and the caller expects a pointer to it.
  return first + written - 1;
}

// The start date is today, so the offsets move up one place compared with dateadd: days, months
// and years are arguments 1 to 3.
wchar_t* Function_datenow(SetupDatabase*, const FunctionArguments& args, wchar_t* first, wchar_t* last) {
  return WriteCompact(first, last, AddToDate(Today(), args[0], args[1], args[2]));
}

wchar_t* Function_systime(SetupDatabase*, const FunctionArguments& args, wchar_t* first, wchar_t* last) {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  uint64_t seconds = Units(now) / kSecondUnits;
  // Seconds since 1601 in UTC plus an offset. A negative offset works through unsigned wrapping:
  // adding -60 as a uint64_t subtracts 60.
  return WriteUnsigned(first, last, seconds + static_cast<uint64_t>(TextToInt64(args[0], 10)));
}

}  // namespace vel
