/*
 * Builds time spans from numbers, writes them as text and reads them back, all on one signed count
 * of ticks. The From functions share one helper that rounds and saturates. ToString formats the
 * magnitude and writes the sign apart; Parse likewise collects unsigned parts and applies the sign
 * to the total. The default text stops at milliseconds, so finer ticks are lost on a round trip.
 */
#include "Misc/Timespan.h"

#include <cmath>
#include "Misc/AssertionMacros.h"

namespace
{
	FTimespan FromUnits(double Value, int64 TicksPerUnit)
	{
		// Rounds to the nearest tick, halves upward: 2.5 becomes 3, and -2.5 becomes -2.
		const double RawTicks = std::floor(Value * (double)TicksPerUnit + 0.5);
		// Values past the range saturate rather than wrap.
		if (!(RawTicks < 9.2233720368547758e18)) { return FTimespan::MaxValue(); }
		// The limit is 2 to the 63rd, beyond which the cast below is undefined. Since both tests
		// are negated, NaN is caught by the first one and gives MaxValue.
		if (!(RawTicks > -9.2233720368547758e18)) { return FTimespan::MinValue(); }
		return FTimespan((int64)RawTicks);
	}

	void AppendNumber(FString& Out, int64 Value, int32 Digits)
	{
		// Digits is a minimum width: at width 2, 5 prints as 05 and 123 prints in full.
		Out += FString::Printf(TEXT("%0*lld"), Digits, Value);
	}
}

// Parts larger than a clock field carry over, so 90 minutes equals one hour and 30; nanoseconds
// short of a whole tick are dropped.
void FTimespan::Assign(int32 Days, int32 Hours, int32 Minutes, int32 Seconds, int32 FractionNano)
{
	const int64 TotalTicks = ETimespan::TicksPerDay * (int64)Days + ETimespan::TicksPerHour * (int64)Hours
		+ ETimespan::TicksPerMinute * (int64)Minutes + ETimespan::TicksPerSecond * (int64)Seconds
		+ (int64)FractionNano / ETimespan::NanosecondsPerTick;
	Ticks = TotalTicks;
}

FTimespan FTimespan::FromDays(double Days) { return FromUnits(Days, ETimespan::TicksPerDay); }
FTimespan FTimespan::FromHours(double Hours) { return FromUnits(Hours, ETimespan::TicksPerHour); }
FTimespan FTimespan::FromMinutes(double Minutes) { return FromUnits(Minutes, ETimespan::TicksPerMinute); }
FTimespan FTimespan::FromSeconds(double Seconds) { return FromUnits(Seconds, ETimespan::TicksPerSecond); }
FTimespan FTimespan::FromMilliseconds(double Milliseconds) { return FromUnits(Milliseconds, ETimespan::TicksPerMillisecond); }
FTimespan FTimespan::FromMicroseconds(double Microseconds) { return FromUnits(Microseconds, ETimespan::TicksPerMicrosecond); }

FString FTimespan::ToString() const
{
	return ToString(GetDays() == 0 ? TEXT("%n%h:%m:%s.%f") : TEXT("%n%d.%h:%m:%s.%f"));
}

FString FTimespan::ToString(const TCHAR* Format) const
{
	FString Out;
	if (!Format) { return Out; }
	// Work on the magnitude; the sign is its own specifier. MinValue has no positive twin, so it is clamped.
	const int64 Magnitude = Ticks == ETimespan::MinTicks ? ETimespan::MaxTicks : (Ticks < 0 ? -Ticks : Ticks);
	const FTimespan Abs(Magnitude);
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
		case u'n': Out.AppendChar(Ticks < 0 ? u'-' : u'+'); break;
		case u'N': if (Ticks < 0) { Out.AppendChar(u'-'); } break;
		case u'd': AppendNumber(Out, Abs.GetDays(), 1); break;
		case u'D': AppendNumber(Out, Abs.GetDays(), 8); break;
		case u'h': AppendNumber(Out, Abs.GetHours(), 2); break;
		case u'm': AppendNumber(Out, Abs.GetMinutes(), 2); break;
		case u's': AppendNumber(Out, Abs.GetSeconds(), 2); break;
		case u'f': AppendNumber(Out, Abs.GetFractionMilli(), 3); break;
		case u'u': AppendNumber(Out, Abs.GetFractionMicro(), 6); break;
		case u't': AppendNumber(Out, Abs.GetFractionTicks(), 7); break;
		case u'%': Out.AppendChar(u'%'); break;
		default: Out.AppendChar(u'%'); Out.AppendChar(*Char); break;
		}
	}
	return Out;
}

bool FTimespan::Parse(const FString& TimespanString, FTimespan& OutTimespan)
{
	const TCHAR* Char = *TimespanString;
	bool bNegative = false;
	if (*Char == u'+' || *Char == u'-') { bNegative = *Char == u'-'; ++Char; }

	// Eighteen digits always fit in an int64. A nineteenth stays unread and then fails the
	// separator or end check.
	auto ReadNumber = [&Char](int64& OutValue, int32& OutDigits) {
		OutValue = 0;
		OutDigits = 0;
		while (*Char >= u'0' && *Char <= u'9' && OutDigits < 18) { OutValue = OutValue * 10 + (*Char - u'0'); ++Char; ++OutDigits; }
		return OutDigits > 0;
	};

	int64 Days = 0, Hours = 0, Minutes = 0, Seconds = 0, Fraction = 0;
	int32 Digits = 0, FractionDigits = 0;
	int64 First = 0;
	if (!ReadNumber(First, Digits)) { return false; }
	// A dot after the first number makes it days, otherwise it is hours: "1.02:00:00" is 26 hours.
	if (*Char == u'.')
	{
		Days = First;
		++Char;
		if (!ReadNumber(Hours, Digits)) { return false; }
	}
	else
	{
		Hours = First;
	}
	if (*Char++ != u':' || !ReadNumber(Minutes, Digits)) { return false; }
	if (*Char++ != u':' || !ReadNumber(Seconds, Digits)) { return false; }
	if (*Char == u'.')
	{
		++Char;
		if (!ReadNumber(Fraction, FractionDigits) || FractionDigits > 7) { return false; }
		// Pads to seven digits, which turns the fraction into ticks: .25 becomes 2500000.
		for (int32 Pad = FractionDigits; Pad < 7; ++Pad) { Fraction *= 10; }
	}
	// Hours stop at 23 even without a day part, so "25:00:00" is refused and has to be written
	// "1.01:00:00".
	if (*Char != 0 || Hours > 23 || Minutes > 59 || Seconds > 59) { return false; }
	const int64 Total = Days * ETimespan::TicksPerDay + Hours * ETimespan::TicksPerHour + Minutes * ETimespan::TicksPerMinute
		+ Seconds * ETimespan::TicksPerSecond + Fraction;
	OutTimespan = FTimespan(bNegative ? -Total : Total);
	return true;
}
