// FDateTime: a calendar date and time in ticks of 100 ns since 0001-01-01 00:00 (proleptic
// Gregorian calendar). UtcNow reads the wall clock, which tests can move forward.
#pragma once

#include "HAL/Platform.h"
#include "Containers/UnrealString.h"
#include "Misc/Timespan.h"
#include "Templates/TypeHash.h"

namespace EDayOfWeek
{
	enum Type : uint8 { Monday = 0, Tuesday, Wednesday, Thursday, Friday, Saturday, Sunday };
}
using EDayOfWeek_Type = EDayOfWeek::Type;

namespace EMonthOfYear
{
	enum Type : uint8 { January = 1, February, March, April, May, June, July, August, September, October, November, December };
}

struct CORE_API FDateTime
{
	/** The zero date: 0001-01-01 00:00:00.000. */
	constexpr FDateTime() = default;
	constexpr explicit FDateTime(int64 InTicks) : Ticks(InTicks) {}
	/** The fields must make a valid date (see Validate). */
	FDateTime(int32 Year, int32 Month, int32 Day, int32 Hour = 0, int32 Minute = 0, int32 Second = 0, int32 Millisecond = 0);

	static FDateTime UtcNow();
	/** The local time of the computer. */
	static FDateTime Now();
	static FDateTime Today();
	static constexpr FDateTime MinValue() { return FDateTime(0); }
	static constexpr FDateTime MaxValue() { return FDateTime(3652059 * ETimespan::TicksPerDay - 1); }

	static int32 DaysInMonth(int32 Year, int32 Month);
	static int32 DaysInYear(int32 Year);
	static bool IsLeapYear(int32 Year);
	static bool Validate(int32 Year, int32 Month, int32 Day, int32 Hour, int32 Minute, int32 Second, int32 Millisecond);

	constexpr int64 GetTicks() const { return Ticks; }
	FDateTime GetDate() const { return FDateTime(Ticks - Ticks % ETimespan::TicksPerDay); }
	void GetDate(int32& OutYear, int32& OutMonth, int32& OutDay) const;
	int32 GetYear() const;
	int32 GetMonth() const;
	EMonthOfYear::Type GetMonthOfYear() const { return (EMonthOfYear::Type)GetMonth(); }
	int32 GetDay() const;
	EDayOfWeek::Type GetDayOfWeek() const { return (EDayOfWeek::Type)((Ticks / ETimespan::TicksPerDay) % 7); }
	int32 GetDayOfYear() const;
	int32 GetHour() const { return (int32)((Ticks / ETimespan::TicksPerHour) % 24); }
	int32 GetHour12() const { const int32 Hour = GetHour(); return Hour < 1 ? 12 : (Hour > 12 ? Hour - 12 : Hour); }
	int32 GetMinute() const { return (int32)((Ticks / ETimespan::TicksPerMinute) % 60); }
	int32 GetSecond() const { return (int32)((Ticks / ETimespan::TicksPerSecond) % 60); }
	int32 GetMillisecond() const { return (int32)((Ticks / ETimespan::TicksPerMillisecond) % 1000); }
	FTimespan GetTimeOfDay() const { return FTimespan(Ticks % ETimespan::TicksPerDay); }
	bool IsAfternoon() const { return GetHour() >= 12; }
	bool IsMorning() const { return GetHour() < 12; }
	double GetJulianDay() const { return 1721425.5 + (double)Ticks / ETimespan::TicksPerDay; }
	double GetModifiedJulianDay() const { return GetJulianDay() - 2400000.5; }

	/** "2026-12-15T03:31:18.123Z": the value as UTC with milliseconds. */
	FString ToIso8601() const;
	/** "2026.12.15-03.31.18". */
	FString ToString() const;
	/**
	 * %a weekday (Sun), %A weekday (Sunday), %w weekday number (0-6 from Sunday), %y year (2 digits),
	 * %Y year, %b month (Jan), %B month (January), %m month (01-12), %d day (01-31), %e day (1-31),
	 * %l hour (1-12), %I or %h hour (01-12), %H hour (00-23), %M minute, %S second, %s milliseconds,
	 * %p AM/PM, %P am/pm, %j day of the year (001-366), %% a percent sign.
	 */
	FString ToString(const TCHAR* Format) const;
	/** "Tue, 15 Dec 2026 03:31:18 GMT". */
	FString ToHttpDate() const;
	int64 ToUnixTimestamp() const { return (Ticks - UnixEpochTicks) / ETimespan::TicksPerSecond; }
	double ToUnixTimestampDecimal() const { return (double)(Ticks - UnixEpochTicks) / ETimespan::TicksPerSecond; }
	static FDateTime FromUnixTimestamp(int64 UnixTime) { return FDateTime(UnixEpochTicks + UnixTime * ETimespan::TicksPerSecond); }
	static FDateTime FromUnixTimestampDecimal(double UnixTime) { return FDateTime(UnixEpochTicks + (int64)(UnixTime * ETimespan::TicksPerSecond)); }
	static FDateTime FromJulianDay(double JulianDay) { return FDateTime((int64)((JulianDay - 1721425.5) * ETimespan::TicksPerDay)); }

	/**
	 * Reads ISO 8601: "2026-12-15", "2026-12-15T03:31:18", with a fraction (".1" to ".9999999",
	 * kept to the millisecond) and with "Z" or an offset ("+02:00", "-0530", "+02"); an offset is
	 * applied, so the result is UTC. A space may stand for the "T". Anything else fails.
	 */
	static bool ParseIso8601(const TCHAR* DateTimeString, FDateTime& OutDateTime);
	/** Reads what ToString writes ("2026.12.15-03.31.18", optionally ":123"). */
	static bool Parse(const FString& DateTimeString, FDateTime& OutDateTime);
	/** Reads RFC 1123 ("Tue, 15 Dec 2026 03:31:18 GMT"). */
	static bool ParseHttpDate(const FString& HttpDate, FDateTime& OutDateTime);

	FDateTime operator+(const FTimespan& Other) const { return FDateTime(Ticks + Other.GetTicks()); }
	FDateTime& operator+=(const FTimespan& Other) { Ticks += Other.GetTicks(); return *this; }
	FDateTime operator-(const FTimespan& Other) const { return FDateTime(Ticks - Other.GetTicks()); }
	FDateTime& operator-=(const FTimespan& Other) { Ticks -= Other.GetTicks(); return *this; }
	FTimespan operator-(const FDateTime& Other) const { return FTimespan(Ticks - Other.Ticks); }
	constexpr bool operator==(const FDateTime& Other) const { return Ticks == Other.Ticks; }
	constexpr bool operator!=(const FDateTime& Other) const { return Ticks != Other.Ticks; }
	constexpr bool operator>(const FDateTime& Other) const { return Ticks > Other.Ticks; }
	constexpr bool operator>=(const FDateTime& Other) const { return Ticks >= Other.Ticks; }
	constexpr bool operator<(const FDateTime& Other) const { return Ticks < Other.Ticks; }
	constexpr bool operator<=(const FDateTime& Other) const { return Ticks <= Other.Ticks; }

private:
	static constexpr int64 UnixEpochTicks = 621355968000000000;

	int64 Ticks = 0;
};

inline uint32 GetTypeHash(const FDateTime& DateTime) { return GetTypeHash(DateTime.GetTicks()); }
CORE_API FString LexToString(const FDateTime& DateTime);
