// FTimespan: a signed length of time in ticks of 100 nanoseconds.
#pragma once

#include "HAL/Platform.h"
#include "Containers/UnrealString.h"
#include "Templates/TypeHash.h"

namespace ETimespan
{
	inline constexpr int64 NanosecondsPerTick = 100;
	// 24 x 60 x 60 seconds of 10,000,000 ticks each.
	inline constexpr int64 TicksPerDay = 864000000000;
	inline constexpr int64 TicksPerHour = 36000000000;
	inline constexpr int64 TicksPerMicrosecond = 10;
	inline constexpr int64 TicksPerMillisecond = 10000;
	inline constexpr int64 TicksPerMinute = 600000000;
	inline constexpr int64 TicksPerSecond = 10000000;
	inline constexpr int64 TicksPerWeek = 6048000000000;
	// A flat 365 days; leap days are not counted.
	inline constexpr int64 TicksPerYear = 365 * TicksPerDay;
	inline constexpr int64 MaxTicks = 9223372036854775807;
	// Written as a subtraction because 9223372036854775808 does not fit in int64 before the minus
	// sign is applied.
	inline constexpr int64 MinTicks = -9223372036854775807 - 1;
}

struct CORE_API FTimespan
{
	constexpr FTimespan() = default;
	// Explicit, so a bare integer is not silently taken as a count of ticks.
	constexpr explicit FTimespan(int64 InTicks) : Ticks(InTicks) {}
	// The number of arguments decides what the first one means: (1, 2, 3) is 1 hour 2 minutes 3
	// seconds, while (1, 2, 3, 4) is 1 day 2 hours 3 minutes 4 seconds.
	FTimespan(int32 Hours, int32 Minutes, int32 Seconds) { Assign(0, Hours, Minutes, Seconds, 0); }
	FTimespan(int32 Days, int32 Hours, int32 Minutes, int32 Seconds) { Assign(Days, Hours, Minutes, Seconds, 0); }
	FTimespan(int32 Days, int32 Hours, int32 Minutes, int32 Seconds, int32 FractionNano) { Assign(Days, Hours, Minutes, Seconds, FractionNano); }

	/** These round to the nearest tick. */
	static FTimespan FromDays(double Days);
	static FTimespan FromHours(double Hours);
	static FTimespan FromMinutes(double Minutes);
	static FTimespan FromSeconds(double Seconds);
	static FTimespan FromMilliseconds(double Milliseconds);
	static FTimespan FromMicroseconds(double Microseconds);
	static constexpr FTimespan Zero() { return FTimespan(0); }
	static constexpr FTimespan MaxValue() { return FTimespan(ETimespan::MaxTicks); }
	static constexpr FTimespan MinValue() { return FTimespan(ETimespan::MinTicks); }

	constexpr int64 GetTicks() const { return Ticks; }
	// Whole days, not wrapped; even MaxValue gives only 10,675,199, which fits in int32. Division
	// truncates toward zero, so a negative span has negative parts: -90 seconds reads as -1 minute
	// and -30 seconds.
	int32 GetDays() const { return (int32)(Ticks / ETimespan::TicksPerDay); }
	// The remainder drops what the next larger unit already holds: 26 hours reads as 1 day and 2
	// hours.
	int32 GetHours() const { return (int32)((Ticks / ETimespan::TicksPerHour) % 24); }
	int32 GetMinutes() const { return (int32)((Ticks / ETimespan::TicksPerMinute) % 60); }
	int32 GetSeconds() const { return (int32)((Ticks / ETimespan::TicksPerSecond) % 60); }
	// Each fraction getter returns the whole part below one second in its own unit, not successive
	// digits: 1.5 seconds gives 500 milliseconds, 500,000 microseconds or 5,000,000 ticks. These
	// values overlap and must not be added together.
	int32 GetFractionMilli() const { return (int32)((Ticks % ETimespan::TicksPerSecond) / ETimespan::TicksPerMillisecond); }
	int32 GetFractionMicro() const { return (int32)((Ticks % ETimespan::TicksPerSecond) / ETimespan::TicksPerMicrosecond); }
	int32 GetFractionNano() const { return (int32)((Ticks % ETimespan::TicksPerSecond) * ETimespan::NanosecondsPerTick); }
	int32 GetFractionTicks() const { return (int32)(Ticks % ETimespan::TicksPerSecond); }
	// The GetTotal methods express the entire span in one unit: for 90 minutes GetTotalHours gives
	// 1.5, where GetHours gives 1.
	double GetTotalDays() const { return (double)Ticks / ETimespan::TicksPerDay; }
	double GetTotalHours() const { return (double)Ticks / ETimespan::TicksPerHour; }
	double GetTotalMinutes() const { return (double)Ticks / ETimespan::TicksPerMinute; }
	double GetTotalSeconds() const { return (double)Ticks / ETimespan::TicksPerSecond; }
	double GetTotalMilliseconds() const { return (double)Ticks / ETimespan::TicksPerMillisecond; }
	double GetTotalMicroseconds() const { return (double)Ticks / ETimespan::TicksPerMicrosecond; }
	FTimespan GetDuration() const { return FTimespan(Ticks >= 0 ? Ticks : -Ticks); }
	bool IsZero() const { return Ticks == 0; }

	/** "[-]d.hh:mm:ss.fff" with a leading "+" or "-"; the days only when there are any. */
	FString ToString() const;
	/** %d days, %D days (8 digits), %h hours, %m minutes, %s seconds, %f milliseconds, %u microseconds, %n sign, %N sign or nothing. */
	FString ToString(const TCHAR* Format) const;
	/** Reads what ToString writes: "[+|-][d.]hh:mm:ss[.fff]". */
	static bool Parse(const FString& TimespanString, FTimespan& OutTimespan);

	// Plain int64 arithmetic without clamping, so the result must stay between MinValue and
	// MaxValue.
	constexpr FTimespan operator+(const FTimespan& Other) const { return FTimespan(Ticks + Other.Ticks); }
	FTimespan& operator+=(const FTimespan& Other) { Ticks += Other.Ticks; return *this; }
	constexpr FTimespan operator-() const { return FTimespan(-Ticks); }
	constexpr FTimespan operator-(const FTimespan& Other) const { return FTimespan(Ticks - Other.Ticks); }
	FTimespan& operator-=(const FTimespan& Other) { Ticks -= Other.Ticks; return *this; }
	// Goes through double and truncates toward zero instead of rounding: 3 ticks x 0.5 gives 1
	// tick. Beyond 2^53 ticks, about 28.5 years, single ticks can be lost.
	FTimespan operator*(double Scalar) const { return FTimespan((int64)((double)Ticks * Scalar)); }
	FTimespan& operator*=(double Scalar) { Ticks = (int64)((double)Ticks * Scalar); return *this; }
	// Truncates as multiplication does; Scalar must not be zero, since the quotient has to fit in
	// int64.
	FTimespan operator/(double Scalar) const { return FTimespan((int64)((double)Ticks / Scalar)); }
	FTimespan& operator/=(double Scalar) { Ticks = (int64)((double)Ticks / Scalar); return *this; }
	// The remainder takes the sign of the left side: -90 minutes % 60 minutes is -30 minutes.
	// Other must not be zero.
	FTimespan operator%(const FTimespan& Other) const { return FTimespan(Ticks % Other.Ticks); }
	constexpr bool operator==(const FTimespan& Other) const { return Ticks == Other.Ticks; }
	constexpr bool operator!=(const FTimespan& Other) const { return Ticks != Other.Ticks; }
	constexpr bool operator>(const FTimespan& Other) const { return Ticks > Other.Ticks; }
	constexpr bool operator>=(const FTimespan& Other) const { return Ticks >= Other.Ticks; }
	constexpr bool operator<(const FTimespan& Other) const { return Ticks < Other.Ticks; }
	constexpr bool operator<=(const FTimespan& Other) const { return Ticks <= Other.Ticks; }

	friend FTimespan operator*(double Scalar, const FTimespan& Timespan) { return Timespan * Scalar; }

private:
	void Assign(int32 Days, int32 Hours, int32 Minutes, int32 Seconds, int32 FractionNano);

	int64 Ticks = 0;
};

// Hashes the ticks alone, the same value operator== compares, so equal spans get equal hashes.
inline uint32 GetTypeHash(const FTimespan& Timespan) { return GetTypeHash(Timespan.GetTicks()); }
