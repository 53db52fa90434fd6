/*
 * Converts between calendar dates, text and a single count of ticks from the start of 0001-01-01.
 * Building a date sums whole days and the time of day into ticks; GetDate runs the reverse
 * calculation, on which the year, month, day and text output rest. The parsers read digits field
 * by field, check the date and time with Validate before calling the constructor, and write their
 * output only on success. The value carries no time zone, so callers must know whether it is UTC
 * or local. Tests can shift the clock and replace the local offset.
 */
#include "Misc/DateTime.h"

#include <atomic>
#include <chrono>
#include <ctime>
#include "Misc/AssertionMacros.h"
#include "Misc/Char.h"
#include "Testing/ClockTesting.h"

namespace
{
	// Days before each month of a common year, indexed by month minus one. The thirteenth entry
	// lets DaysInMonth subtract for December too: 365 - 334 = 31.
	constexpr int32 DaysToMonth[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};
	const TCHAR* const ShortDayNames[] = {TEXT("Sun"), TEXT("Mon"), TEXT("Tue"), TEXT("Wed"), TEXT("Thu"), TEXT("Fri"), TEXT("Sat")};
	const TCHAR* const LongDayNames[] = {TEXT("Sunday"), TEXT("Monday"), TEXT("Tuesday"), TEXT("Wednesday"), TEXT("Thursday"), TEXT("Friday"), TEXT("Saturday")};
	const TCHAR* const ShortMonthNames[] = {TEXT("Jan"), TEXT("Feb"), TEXT("Mar"), TEXT("Apr"), TEXT("May"), TEXT("Jun"), TEXT("Jul"), TEXT("Aug"), TEXT("Sep"), TEXT("Oct"), TEXT("Nov"), TEXT("Dec")};
	const TCHAR* const LongMonthNames[] = {TEXT("January"), TEXT("February"), TEXT("March"), TEXT("April"), TEXT("May"), TEXT("June"), TEXT("July"), TEXT("August"), TEXT("September"), TEXT("October"), TEXT("November"), TEXT("December")};

	/** Days from 0001-01-01 to the first of the year. */
	int64 DaysBeforeYear(int64 Year)
	{
		const int64 Y = Year - 1;
		// Adds one leap day per four years, less the centuries, plus every fourth century. For
		// 2001, Y is 2000: 730000 + 500 - 20 + 5 = 730485.
		return Y * 365 + Y / 4 - Y / 100 + Y / 400;
	}

	int64 UnixNanosNow()
	{
		return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
	}

	/** Reads exactly Count digits. */
	bool ReadDigits(const TCHAR*& Char, int32 Count, int32& OutValue)
	{
		OutValue = 0;
		for (int32 Index = 0; Index < Count; ++Index)
		{
			// Stops at the first non-digit, so a short string is not read past its terminator, and
			// Char stays put on failure.
			if (!FChar::IsDigit(Char[Index])) { return false; }
			OutValue = OutValue * 10 + (Char[Index] - u'0');
		}
		Char += Count;
		return true;
	}
}

// A bad field trips the check, so code that handles outside text must call Validate first, as the
// parsers do.
FDateTime::FDateTime(int32 Year, int32 Month, int32 Day, int32 Hour, int32 Minute, int32 Second, int32 Millisecond)
{
	checkf(Validate(Year, Month, Day, Hour, Minute, Second, Millisecond), TEXT("Invalid date %d-%d-%d %d:%d:%d.%d"), Year, Month, Day, Hour, Minute, Second, Millisecond);
	// The leap day counts only from March on: 2024-03-01 adds 59 + 1 + 0 days to those before the
	// year.
	int64 Days = DaysBeforeYear(Year) + DaysToMonth[Month - 1] + (Month > 2 && IsLeapYear(Year) ? 1 : 0) + (Day - 1);
	Ticks = Days * ETimespan::TicksPerDay + Hour * ETimespan::TicksPerHour + Minute * ETimespan::TicksPerMinute
		+ Second * ETimespan::TicksPerSecond + Millisecond * ETimespan::TicksPerMillisecond;
}

FDateTime FDateTime::UtcNow()
{
	// The test offset is in seconds and is added to the real time, so Now and Today shift with it
	// too.
	const int64 OffsetTicks = (int64)(UE::Testing::GetWallClockOffset() * ETimespan::TicksPerSecond);
	return FDateTime(UnixEpochTicks + UnixNanosNow() / ETimespan::NanosecondsPerTick + OffsetTicks);
}

namespace Tesku::Private::DateTime
{
	std::atomic<bool> GHasLocalOffset{false};
	std::atomic<int64> GLocalOffsetTicks{0};
}

void UE::Testing::SetLocalTimeOffset(TOptional<double> Seconds)
{
	using namespace Tesku::Private::DateTime;
	// The offset is stored before the flag, so a thread that sees the flag newly set in Now also
	// reads the new offset.
	GLocalOffsetTicks.store(Seconds.IsSet() ? (int64)(*Seconds * ETimespan::TicksPerSecond) : 0);
	GHasLocalOffset.store(Seconds.IsSet());
}

FDateTime FDateTime::Now()
{
	const FDateTime Utc = UtcNow();
	if (Tesku::Private::DateTime::GHasLocalOffset.load())
	{
		return Utc + FTimespan(Tesku::Private::DateTime::GLocalOffsetTicks.load());
	}
	const std::time_t Seconds = (std::time_t)Utc.ToUnixTimestamp();
	std::tm Local{};
	localtime_r(&Seconds, &Local);
	// tm_gmtoff is the seconds east of UTC at this very instant, daylight saving included, so it
	// is added. At UTC+2 it is 7200.
	return Utc + FTimespan((int64)Local.tm_gmtoff * ETimespan::TicksPerSecond);
}

FDateTime FDateTime::Today() { return Now().GetDate(); }

bool FDateTime::IsLeapYear(int32 Year)
{
	return (Year % 4 == 0) && ((Year % 100 != 0) || (Year % 400 == 0));
}

int32 FDateTime::DaysInYear(int32 Year) { return IsLeapYear(Year) ? 366 : 365; }

int32 FDateTime::DaysInMonth(int32 Year, int32 Month)
{
	check(Month >= 1 && Month <= 12);
	if (Month == 2 && IsLeapYear(Year)) { return 29; }
	return DaysToMonth[Month] - DaysToMonth[Month - 1];
}

bool FDateTime::Validate(int32 Year, int32 Month, int32 Day, int32 Hour, int32 Minute, int32 Second, int32 Millisecond)
{
	// Order matters: DaysInMonth checks its month argument, so the month range has to be tested
	// before that call.
	return Year >= 1 && Year <= 9999 && Month >= 1 && Month <= 12 && Day >= 1 && Day <= DaysInMonth(Year, Month)
		&& Hour >= 0 && Hour <= 23 && Minute >= 0 && Minute <= 59 && Second >= 0 && Second <= 59
		&& Millisecond >= 0 && Millisecond <= 999;
}

void FDateTime::GetDate(int32& OutYear, int32& OutMonth, int32& OutDay) const
{
	// Julian day number to Gregorian date (Fliegel and Van Flandern).
	// Integer days, so the last tick of a day never rounds into the next.
	int64 L = Ticks / ETimespan::TicksPerDay + 1721426 + 68569;
	const int64 N = 4 * L / 146097;
	L = L - (146097 * N + 3) / 4;
	int64 I = 4000 * (L + 1) / 1461001;
	L = L - 1461 * I / 4 + 31;
	int64 J = 80 * L / 2447;
	const int64 K = L - 2447 * J / 80;
	L = J / 11;
	J = J + 2 - 12 * L;
	I = 100 * (N - 49) + I + L;
	OutYear = (int32)I;
	OutMonth = (int32)J;
	OutDay = (int32)K;
}

int32 FDateTime::GetYear() const { int32 Year, Month, Day; GetDate(Year, Month, Day); return Year; }
int32 FDateTime::GetMonth() const { int32 Year, Month, Day; GetDate(Year, Month, Day); return Month; }
int32 FDateTime::GetDay() const { int32 Year, Month, Day; GetDate(Year, Month, Day); return Day; }

int32 FDateTime::GetDayOfYear() const
{
	int32 Year, Month, Day;
	GetDate(Year, Month, Day);
	int32 Result = Day;
	// For 2024-03-01 this gives 1 + 31 + 29 = 61.
	for (int32 Index = 1; Index < Month; ++Index) { Result += DaysInMonth(Year, Index); }
	return Result;
}

// The Z is literal text and nothing is converted, so the value must already be UTC; the same holds
// for GMT in ToHttpDate.
FString FDateTime::ToIso8601() const { return ToString(TEXT("%Y-%m-%dT%H:%M:%S.%sZ")); }

FString FDateTime::ToString() const { return ToString(TEXT("%Y.%m.%d-%H.%M.%S")); }

FString FDateTime::ToHttpDate() const { return ToString(TEXT("%a, %d %b %Y %H:%M:%S GMT")); }

// The specifiers resemble those of strftime, but %s is milliseconds and %h the 12-hour clock. Day
// and month names are English whatever the locale. A null format gives an empty string.
FString FDateTime::ToString(const TCHAR* Format) const
{
	FString Out;
	if (!Format) { return Out; }
	int32 Year, Month, Day;
	GetDate(Year, Month, Day);
	// Turns a Monday-first weekday into an index for the Sunday-first tables: 6 becomes 0, and 0
	// becomes 1.
	const int32 WeekdayFromSunday = ((int32)GetDayOfWeek() + 1) % 7;
	for (const TCHAR* Char = Format; *Char; ++Char)
	{
		if (*Char != u'%' || Char[1] == 0)
		{
			Out.AppendChar(*Char);
			continue;
		}
		++Char;
		switch (*Char)
		{
		case u'a': Out += ShortDayNames[WeekdayFromSunday]; break;
		case u'A': Out += LongDayNames[WeekdayFromSunday]; break;
		case u'w': Out += FString::Printf(TEXT("%d"), WeekdayFromSunday); break;
		case u'y': Out += FString::Printf(TEXT("%02d"), Year % 100); break;
		case u'Y': Out += FString::Printf(TEXT("%04d"), Year); break;
		case u'b': Out += ShortMonthNames[Month - 1]; break;
		case u'B': Out += LongMonthNames[Month - 1]; break;
		case u'm': Out += FString::Printf(TEXT("%02d"), Month); break;
		case u'd': Out += FString::Printf(TEXT("%02d"), Day); break;
		case u'e': Out += FString::Printf(TEXT("%d"), Day); break;
		case u'l': Out += FString::Printf(TEXT("%d"), GetHour12()); break;
		case u'I':
		case u'h': Out += FString::Printf(TEXT("%02d"), GetHour12()); break;
		case u'H': Out += FString::Printf(TEXT("%02d"), GetHour()); break;
		case u'M': Out += FString::Printf(TEXT("%02d"), GetMinute()); break;
		case u'S': Out += FString::Printf(TEXT("%02d"), GetSecond()); break;
		case u's': Out += FString::Printf(TEXT("%03d"), GetMillisecond()); break;
		case u'p': Out += IsMorning() ? TEXT("AM") : TEXT("PM"); break;
		case u'P': Out += IsMorning() ? TEXT("am") : TEXT("pm"); break;
		case u'j': Out += FString::Printf(TEXT("%03d"), GetDayOfYear()); break;
		case u'%': Out.AppendChar(u'%'); break;
		default: Out.AppendChar(u'%'); Out.AppendChar(*Char); break;
		}
	}
	return Out;
}

// Accepts a date alone, read as midnight, or one with a time whose seconds, fraction and offset
// are optional. Without an offset the time is taken as UTC.
bool FDateTime::ParseIso8601(const TCHAR* DateTimeString, FDateTime& OutDateTime)
{
	if (!DateTimeString) { return false; }
	const TCHAR* Char = DateTimeString;
	int32 Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
	if (!ReadDigits(Char, 4, Year) || *Char++ != u'-' || !ReadDigits(Char, 2, Month) || *Char++ != u'-' || !ReadDigits(Char, 2, Day))
	{
		return false;
	}

	int64 OffsetMinutes = 0;
	if (*Char == u'T' || *Char == u't' || (*Char == u' ' && FChar::IsDigit(Char[1])))
	{
		++Char;
		if (!ReadDigits(Char, 2, Hour) || *Char++ != u':' || !ReadDigits(Char, 2, Minute)) { return false; }
		if (*Char == u':')
		{
			++Char;
			if (!ReadDigits(Char, 2, Second)) { return false; }
			if (*Char == u'.' || *Char == u',')
			{
				++Char;
				int32 Digits = 0;
				int32 Fraction = 0;
				while (FChar::IsDigit(*Char))
				{
					// Digits past the millisecond are read and dropped.
					if (Digits < 3) { Fraction = Fraction * 10 + (*Char - u'0'); }
					++Digits;
					++Char;
				}
				if (Digits == 0 || Digits > 9) { return false; }
				// Scales short fractions to milliseconds: .5 reads as 5 and becomes 500, while
				// .1239 stays 123.
				for (int32 Pad = Digits; Pad < 3; ++Pad) { Fraction *= 10; }
				Millisecond = Fraction;
			}
		}

		if (*Char == u'Z' || *Char == u'z')
		{
			++Char;
		}
		else if (*Char == u'+' || *Char == u'-')
		{
			const int64 Sign = *Char == u'-' ? -1 : 1;
			++Char;
			int32 OffsetHours = 0, OffsetMins = 0;
			if (!ReadDigits(Char, 2, OffsetHours)) { return false; }
			// The offset's minutes may follow with or without a colon, or be left out: +05:30 and
			// +0530 both give 330 minutes, +05 gives 300.
			if (*Char == u':') { ++Char; if (!ReadDigits(Char, 2, OffsetMins)) { return false; } }
			else if (FChar::IsDigit(*Char)) { if (!ReadDigits(Char, 2, OffsetMins)) { return false; } }
			if (OffsetHours > 23 || OffsetMins > 59) { return false; }
			OffsetMinutes = Sign * (OffsetHours * 60 + OffsetMins);
		}
	}

	if (*Char != 0) { return false; }
	// "24:00" and leap seconds are not accepted; the service never sends them.
	if (!Validate(Year, Month, Day, Hour, Minute, Second, Millisecond)) { return false; }
	const FDateTime Local(Year, Month, Day, Hour, Minute, Second, Millisecond);
	// Local time minus its offset is UTC: 01:30+02:00 is 23:30 the day before. This can leave the
	// valid range, as 0001-01-01T00:00+01:00 does, hence the check that follows.
	const int64 UtcTicks = Local.GetTicks() - OffsetMinutes * ETimespan::TicksPerMinute;
	if (UtcTicks < 0 || UtcTicks > MaxValue().GetTicks()) { return false; }
	OutDateTime = FDateTime(UtcTicks);
	return true;
}

// Reads the form that ToString() writes, plus an optional colon and exactly three millisecond
// digits. No offset is read or applied.
bool FDateTime::Parse(const FString& DateTimeString, FDateTime& OutDateTime)
{
	const TCHAR* Char = *DateTimeString;
	int32 Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
	if (!ReadDigits(Char, 4, Year) || *Char++ != u'.' || !ReadDigits(Char, 2, Month) || *Char++ != u'.' || !ReadDigits(Char, 2, Day)
		|| *Char++ != u'-' || !ReadDigits(Char, 2, Hour) || *Char++ != u'.' || !ReadDigits(Char, 2, Minute) || *Char++ != u'.'
		|| !ReadDigits(Char, 2, Second))
	{
		return false;
	}
	if (*Char == u':')
	{
		++Char;
		if (!ReadDigits(Char, 3, Millisecond)) { return false; }
	}
	if (*Char != 0 || !Validate(Year, Month, Day, Hour, Minute, Second, Millisecond)) { return false; }
	OutDateTime = FDateTime(Year, Month, Day, Hour, Minute, Second, Millisecond);
	return true;
}

// Only the comma after the weekday is checked; the name is not compared with the date. The day may
// have one or two digits.
bool FDateTime::ParseHttpDate(const FString& HttpDate, FDateTime& OutDateTime)
{
	TArray<FString> Parts;
	HttpDate.TrimStartAndEnd().ParseIntoArrayWS(Parts);
	// "Tue, 15 Dec 2026 03:31:18 GMT"
	if (Parts.Num() != 6 || !Parts[0].EndsWith(TEXT(",")) || !Parts[5].Equals(TEXT("GMT"), ESearchCase::IgnoreCase)) { return false; }
	int32 Month = 0;
	for (int32 Index = 0; Index < 12; ++Index)
	{
		if (Parts[2].Equals(ShortMonthNames[Index], ESearchCase::IgnoreCase)) { Month = Index + 1; }
	}
	int32 Day = 0, Year = 0, Hour = 0, Minute = 0, Second = 0;
	const TCHAR* DayText = *Parts[1];
	const TCHAR* YearText = *Parts[3];
	const TCHAR* TimeText = *Parts[4];
	if (Month == 0 || Parts[1].Len() > 2 || !ReadDigits(DayText, Parts[1].Len(), Day) || Parts[3].Len() != 4 || !ReadDigits(YearText, 4, Year)
		|| !ReadDigits(TimeText, 2, Hour) || *TimeText++ != u':' || !ReadDigits(TimeText, 2, Minute) || *TimeText++ != u':'
		|| !ReadDigits(TimeText, 2, Second) || *TimeText != 0)
	{
		return false;
	}
	if (!Validate(Year, Month, Day, Hour, Minute, Second, 0)) { return false; }
	OutDateTime = FDateTime(Year, Month, Day, Hour, Minute, Second);
	return true;
}

FString LexToString(const FDateTime& DateTime) { return DateTime.ToString(); }
