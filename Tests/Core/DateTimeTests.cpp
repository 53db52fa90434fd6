/*
 * Checks calendar dates and time spans against known values: their fields, their text forms in
 * both directions, Unix timestamps and arithmetic between them. A table drives the ISO 8601 parser
 * with accepted and rejected input. Most tests use fixed dates, while two read the current time
 * and allow for it, one by comparing whole milliseconds and the other by accepting a range.
 */
#include "CoreMinimal.h"

#include <gtest/gtest.h>
#include "Misc/DateTime.h"
#include "Misc/Timespan.h"
#include "Testing/ClockTesting.h"
#include "TeskuTestHelpers.h"

TEST(FDateTime, FieldsAndIso8601OfAKnownDate)
{
	const FDateTime Date(2025, 1, 31, 14, 5, 9, 123);
	EXPECT_EQ(Date.GetYear(), 2025);
	EXPECT_EQ(Date.GetMonth(), 1);
	EXPECT_EQ(Date.GetDay(), 31);
	EXPECT_EQ(Date.GetHour(), 14);
	EXPECT_EQ(Date.GetMinute(), 5);
	EXPECT_EQ(Date.GetSecond(), 9);
	EXPECT_EQ(Date.GetMillisecond(), 123);
	EXPECT_EQ(Date.GetDayOfWeek(), EDayOfWeek::Friday);
	EXPECT_EQ(Utf8(Date.ToIso8601()), "2025-01-31T14:05:09.123Z");
	EXPECT_EQ(Utf8(Date.ToString()), "2025.01.31-14.05.09");
	EXPECT_EQ(Utf8(Date.ToString(TEXT("%Y-%m-%dT%H:%M:%SZ"))), "2025-01-31T14:05:09Z");
	// With hour 14, %h gives 02 and %p gives PM. %j is the day of the year padded to three digits,
	// %s the milliseconds, and %% a plain percent sign.
	EXPECT_EQ(Utf8(Date.ToString(TEXT("%y %h %p %a %B %e %j %s %%"))), "25 02 PM Fri January 31 031 123 %");
	EXPECT_EQ(Utf8(Date.ToHttpDate()), "Fri, 31 Jan 2025 14:05:09 GMT");
	EXPECT_EQ(Utf8(FDateTime().ToIso8601()), "0001-01-01T00:00:00.000Z");
}

TEST(FDateTime, CalendarEdges)
{
	EXPECT_TRUE(FDateTime::IsLeapYear(2000));
	EXPECT_FALSE(FDateTime::IsLeapYear(1900));
	EXPECT_EQ(FDateTime::DaysInMonth(2024, 2), 29);
	EXPECT_FALSE(FDateTime::Validate(2023, 2, 29, 0, 0, 0, 0));
	EXPECT_FALSE(FDateTime::Validate(2023, 13, 1, 0, 0, 0, 0));
	// The last tick of a day still belongs to that day.
	const FDateTime LastTick = FDateTime(2024, 3, 1) - FTimespan(1);
	// 2024 is a leap year, so one tick before 1 March is still 29 February.
	EXPECT_EQ(LastTick.GetDay(), 29);
	EXPECT_EQ(LastTick.GetMonth(), 2);
	EXPECT_EQ(Utf8(FDateTime::MaxValue().ToIso8601()), "9999-12-31T23:59:59.999Z");
	EXPECT_EQ(FDateTime(2024, 12, 31).GetDayOfYear(), 366);
}

TEST(FDateTime, UnixTimestampsRoundTrip)
{
	EXPECT_EQ(FDateTime::FromUnixTimestamp(0), FDateTime(1970, 1, 1));
	const FDateTime Date(2026, 12, 15, 3, 31, 18);
	EXPECT_EQ(Date.ToUnixTimestamp(), 1797305478);
	EXPECT_EQ(FDateTime::FromUnixTimestamp(Date.ToUnixTimestamp()), Date);
	EXPECT_DOUBLE_EQ(FDateTime::FromUnixTimestamp(10).ToUnixTimestampDecimal(), 10.0);
}

namespace
{
	// Expected is read only when a row is meant to parse, so the failing rows leave it empty.
	struct FIsoCase
	{
		const TCHAR* Text;
		bool bOk;
		const char* Expected; // as ToIso8601 writes the result
	};
}

TEST(FDateTime, ParseIso8601Table)
{
	// The result is in UTC, so the offset is subtracted: 14:05 at +02:00 becomes 12:05, 01:05 at
	// -05:30 becomes 06:35, and 00:30 on 1 January at +01:00 falls on 31 December. The last row is
	// rejected because the same step would lead to before year 1, the earliest date.
	const FIsoCase Cases[] = {
		{TEXT("2025-01-31T14:05:09.123Z"), true, "2025-01-31T14:05:09.123Z"},
		{TEXT("2025-01-31T14:05:09Z"), true, "2025-01-31T14:05:09.000Z"},
		{TEXT("2025-01-31T14:05:09"), true, "2025-01-31T14:05:09.000Z"},
		{TEXT("2025-01-31T14:05"), true, "2025-01-31T14:05:00.000Z"},
		{TEXT("2025-01-31"), true, "2025-01-31T00:00:00.000Z"},
		{TEXT("2025-01-31T14:05:09.5Z"), true, "2025-01-31T14:05:09.500Z"},
		{TEXT("2025-01-31T14:05:09.123456Z"), true, "2025-01-31T14:05:09.123Z"},
		{TEXT("2025-01-31T14:05:09+02:00"), true, "2025-01-31T12:05:09.000Z"},
		{TEXT("2025-01-31T01:05:09-05:30"), true, "2025-01-31T06:35:09.000Z"},
		{TEXT("2025-01-31T01:05:09+0100"), true, "2025-01-31T00:05:09.000Z"},
		{TEXT("2025-01-01T00:30:00+01:00"), true, "2024-12-31T23:30:00.000Z"},
		{TEXT("2025-01-31 14:05:09Z"), true, "2025-01-31T14:05:09.000Z"},
		{TEXT("2025-01-31t14:05:09z"), true, "2025-01-31T14:05:09.000Z"},
		{TEXT(""), false, ""},
		{TEXT("yesterday"), false, ""},
		{TEXT("2025-1-31"), false, ""},
		{TEXT("2025-02-30T00:00:00Z"), false, ""},
		{TEXT("2025-01-31T25:00:00Z"), false, ""},
		{TEXT("2025-01-31T14:05:09.Z"), false, ""},
		{TEXT("2025-01-31T14:05:09Zjunk"), false, ""},
		{TEXT("2025-01-31T14:05:09+25:00"), false, ""},
		{TEXT("2025-01-31T"), false, ""},
		{TEXT("0001-01-01T00:00:00+01:00"), false, ""},
	};
	for (const FIsoCase& Case : Cases)
	{
		// An arbitrary tick count that no row produces, so any write by a failed parse shows.
		FDateTime Parsed(12345);
		const bool bOk = FDateTime::ParseIso8601(Case.Text, Parsed);
		EXPECT_EQ(bOk, Case.bOk) << Utf8(Case.Text);
		if (bOk && Case.bOk) { EXPECT_EQ(Utf8(Parsed.ToIso8601()), Case.Expected) << Utf8(Case.Text); }
		if (!bOk) { EXPECT_EQ(Parsed.GetTicks(), 12345) << "a failed parse leaves the value alone: " << Utf8(Case.Text); }
	}
	FDateTime Ignored;
	EXPECT_FALSE(FDateTime::ParseIso8601(nullptr, Ignored));
}

TEST(FDateTime, Iso8601RoundTripKeepsMilliseconds)
{
	for (const FDateTime& Date : {FDateTime(2025, 1, 31, 14, 5, 9, 123), FDateTime(1999, 12, 31, 23, 59, 59, 999), FDateTime(), FDateTime::UtcNow()})
	{
		FDateTime Parsed;
		ASSERT_TRUE(FDateTime::ParseIso8601(*Date.ToIso8601(), Parsed));
		// The text has only three decimals, so finer ticks, which UtcNow() may carry, are lost.
		// Both sides are therefore cut to whole milliseconds before they are compared.
		EXPECT_EQ(Parsed.GetTicks() / ETimespan::TicksPerMillisecond, Date.GetTicks() / ETimespan::TicksPerMillisecond);
	}
}

TEST(FDateTime, ParseOfTheDefaultFormatAndHttpDates)
{
	FDateTime Parsed;
	ASSERT_TRUE(FDateTime::Parse(TEXT("2026.12.15-03.31.18"), Parsed));
	EXPECT_EQ(Parsed, FDateTime(2026, 12, 15, 3, 31, 18));
	ASSERT_TRUE(FDateTime::Parse(TEXT("2026.12.15-03.31.18:250"), Parsed));
	// The default format takes optional milliseconds after a colon.
	EXPECT_EQ(Parsed.GetMillisecond(), 250);
	EXPECT_FALSE(FDateTime::Parse(TEXT("2026-12-15"), Parsed));
	ASSERT_TRUE(FDateTime::ParseHttpDate(TEXT("Tue, 15 Dec 2026 03:31:18 GMT"), Parsed));
	EXPECT_EQ(Parsed, FDateTime(2026, 12, 15, 3, 31, 18));
	EXPECT_FALSE(FDateTime::ParseHttpDate(TEXT("120"), Parsed));
}

TEST(FDateTime, UtcNowFollowsTheWallClockSeam)
{
	const FDateTime Before = FDateTime::UtcNow();
	// Moves the clock by 900 seconds without sleeping. The upper bound below leaves 60 seconds for
	// a slow machine between the two readings.
	UE::Testing::AdvanceWallClock(900.0);
	const FTimespan Moved = FDateTime::UtcNow() - Before;
	EXPECT_GE(Moved.GetTotalSeconds(), 900.0);
	EXPECT_LT(Moved.GetTotalSeconds(), 960.0);
	EXPECT_GE(FDateTime::Now().GetTicks(), 0);
}

TEST(FTimespan, UnitsAndArithmetic)
{
	// A tick is 100 nanoseconds, so one second is 10,000,000 ticks and 1.5 seconds are 15,000,000.
	EXPECT_EQ(FTimespan::FromSeconds(1.5).GetTicks(), 15000000);
	EXPECT_EQ(FTimespan::FromMilliseconds(2).GetTicks(), 20000);
	EXPECT_EQ(FTimespan::FromMinutes(2).GetTotalSeconds(), 120.0);
	EXPECT_EQ(FTimespan::FromHours(1).GetTotalMinutes(), 60.0);
	EXPECT_EQ(FTimespan::FromDays(1).GetTotalHours(), 24.0);
	// Three arguments are hours, minutes and seconds: 3600 + 120 + 3 = 3723. The form with four
	// puts days first.
	EXPECT_EQ(FTimespan(1, 2, 3).GetTotalSeconds(), 3723.0);
	EXPECT_EQ(FTimespan(2, 1, 0, 0).GetDays(), 2);
	EXPECT_EQ((FTimespan::FromSeconds(10) - FTimespan::FromSeconds(25)).GetTotalSeconds(), -15.0);
	EXPECT_EQ((FTimespan::FromSeconds(3) * 2.0).GetTotalSeconds(), 6.0);
	EXPECT_TRUE(FTimespan::FromSeconds(-3).GetDuration() == FTimespan::FromSeconds(3));
	// A span too large for the tick count is clamped to the maximum and does not overflow.
	EXPECT_EQ(FTimespan::FromSeconds(1e300), FTimespan::MaxValue());
	EXPECT_EQ((FDateTime(2025, 1, 2) - FDateTime(2025, 1, 1)).GetTotalHours(), 24.0);
	EXPECT_EQ(FDateTime(2025, 1, 1) + FTimespan::FromDays(31), FDateTime(2025, 2, 1));
}

TEST(FTimespan, TextRoundTrip)
{
	EXPECT_EQ(Utf8(FTimespan::FromSeconds(5).ToString()), "+00:00:05.000");
	// The day part is written only when there is one: five seconds print without it, one day as
	// "1." before the hours.
	EXPECT_EQ(Utf8((-FTimespan(1, 2, 3, 4)).ToString()), "-1.02:03:04.000");
	FTimespan Parsed;
	ASSERT_TRUE(FTimespan::Parse(TEXT("-1.02:03:04.500"), Parsed));
	// The leading minus applies to the whole span, including the half second.
	EXPECT_EQ(Parsed, -(FTimespan(1, 2, 3, 4) + FTimespan::FromMilliseconds(500)));
	EXPECT_FALSE(FTimespan::Parse(TEXT("1:2"), Parsed));
	// Minutes above 59 are refused, not carried over into hours.
	EXPECT_FALSE(FTimespan::Parse(TEXT("00:61:00"), Parsed));
}
