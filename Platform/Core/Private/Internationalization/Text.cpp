/*
 * Keeps display text in shared constant data and formats numbers, percentages, dates and brace
 * patterns for a single English-style culture. Numbers are split into sign, integral digits and
 * fraction digits, which FormatParts pads, trims and groups. Format walks a pattern, looks up each
 * {name} through FArgumentSource, and sends a chosen plural or ordinal form back through the same
 * walk, so forms can hold arguments of their own. Operations on a text build a new one instead of
 * changing the data it shares.
 */
#include "Internationalization/Text.h"

#include <cmath>
#include <cstdio>
#include <string>
#include "Misc/Char.h"
#include "Misc/DateTime.h"

struct FText::FData
{
	FString Display;
	TOptional<FString> Namespace;
	// Set only by AsLocalizable_Advanced; its presence, even as an empty string, is what
	// ShouldGatherForLocalization reports.
	TOptional<FString> Key;
	bool bCultureInvariant = false;
};

namespace
{
	// The data is filled in while still mutable and handed out as const, so texts can share it
	// without seeing changes.
	TSharedRef<const FText::FData> MakeData(FString Display, bool bCultureInvariant)
	{
		TSharedRef<FText::FData> Data = MakeShared<FText::FData>();
		Data->Display = MoveTemp(Display);
		Data->bCultureInvariant = bCultureInvariant;
		return Data;
	}

	const TSharedRef<const FText::FData>& EmptyData()
	{
		// Allocated once and not freed, so empty texts stay usable while other static objects are
		// destroyed.
		static const TSharedRef<const FText::FData>* Empty = new TSharedRef<const FText::FData>(MakeData(FString(), true));
		return *Empty;
	}

	/** Digits with "," between groups of three. */
	FString GroupDigits(const std::string& Digits, bool bUseGrouping)
	{
		FString Out;
		const int32 Count = (int32)Digits.size();
		for (int32 Index = 0; Index < Count; ++Index)
		{
			// A comma goes in where the digits left are a multiple of three: in "1234567" that is
			// at index 1 (six left) and 4 (three left), giving 1,234,567. The Index test stops
			// "123" from starting with a comma.
			if (bUseGrouping && Index > 0 && (Count - Index) % 3 == 0) { Out.AppendChar(u','); }
			Out.AppendChar((TCHAR)Digits[(SIZE_T)Index]);
		}
		return Out;
	}

	FString FormatParts(bool bNegative, std::string IntegralDigits, std::string FractionDigits, const FNumberFormattingOptions& Options)
	{
		// Padding comes before grouping, so 7 with a minimum of four digits becomes 0,007.
		while ((int32)IntegralDigits.size() < Options.MinimumIntegralDigits) { IntegralDigits.insert(IntegralDigits.begin(), '0'); }
		// Trailing zeros are cut down to the minimum, then missing ones are added: 2.500 becomes
		// 2.5 with a minimum of 0 and 2.50 with a minimum of 2. An integer has no fraction digits,
		// so there the minimum alone decides whether a point appears.
		while ((int32)FractionDigits.size() > Options.MinimumFractionalDigits && !FractionDigits.empty() && FractionDigits.back() == '0') { FractionDigits.pop_back(); }
		while ((int32)FractionDigits.size() < Options.MinimumFractionalDigits) { FractionDigits.push_back('0'); }
		FString Out;
		if (bNegative) { Out.AppendChar(u'-'); }
		else if (Options.AlwaysSign) { Out.AppendChar(u'+'); }
		Out += GroupDigits(IntegralDigits, Options.UseGrouping);
		if (!FractionDigits.empty())
		{
			Out.AppendChar(u'.');
			for (const char Digit : FractionDigits) { Out.AppendChar((TCHAR)Digit); }
		}
		return Out;
	}

	FString FormatUnsigned(uint64 Magnitude, bool bNegative, const FNumberFormattingOptions& Options)
	{
		return FormatParts(bNegative, std::to_string(Magnitude), std::string(), Options);
	}

	FString FormatDouble(double Value, const FNumberFormattingOptions& Options)
	{
		if (std::isnan(Value)) { return TEXT("NaN"); }
		// Infinity and NaN return before any option is applied, so AlwaysSign adds no plus here.
		if (std::isinf(Value)) { return Value < 0 ? TEXT("-\u221E") : TEXT("\u221E"); }
		// The digit count is held to 0 to 15, which also bounds the length of the text printed
		// below.
		const int32 Digits = Options.MaximumFractionalDigits < 0 ? 0 : (Options.MaximumFractionalDigits > 15 ? 15 : Options.MaximumFractionalDigits);
		double Rounded = Value;
		// The other modes move the wanted decimals in front of the point, round to a whole number
		// and scale back. HalfToEven skips this and leaves the rounding to printf.
		if (Options.RoundingMode != ERoundingMode::HalfToEven)
		{
			const double Scale = std::pow(10.0, Digits);
			double Scaled = Value * Scale;
			switch (Options.RoundingMode)
			{
			case ERoundingMode::HalfFromZero: Scaled = std::round(Scaled); break;
			// Exact halves go towards zero and the rest to the nearest: 2.5 gives ceil(2.0) = 2,
			// 2.6 gives ceil(2.1) = 3, and -2.5 gives floor(-2.0) = -2.
			case ERoundingMode::HalfToZero: Scaled = Scaled < 0 ? std::floor(Scaled + 0.5) : std::ceil(Scaled - 0.5); break;
			case ERoundingMode::FromZero: Scaled = Scaled < 0 ? std::floor(Scaled) : std::ceil(Scaled); break;
			case ERoundingMode::ToZero: Scaled = std::trunc(Scaled); break;
			case ERoundingMode::ToNegativeInfinity: Scaled = std::floor(Scaled); break;
			case ERoundingMode::ToPositiveInfinity: Scaled = std::ceil(Scaled); break;
			default: break;
			}
			Rounded = Scaled / Scale;
		}
		// printf rounds the exact binary value, ties to even, as the default mode asks.
		char Buffer[400];
		// The largest double has 309 integral digits; with the point and 15 decimals that is 325
		// characters, so Buffer holds any result. The sign is left off here and added by
		// FormatParts.
		std::snprintf(Buffer, sizeof(Buffer), "%.*f", Digits, std::fabs(Rounded));
		std::string Text(Buffer);
		const SIZE_T Dot = Text.find('.');
		std::string Integral = Dot == std::string::npos ? Text : Text.substr(0, Dot);
		std::string Fraction = Dot == std::string::npos ? std::string() : Text.substr(Dot + 1);
		// Tested on the rounded digits, so -0.0004 at three decimals prints as 0 and not as -0.
		const bool bZero = Integral.find_first_not_of('0') == std::string::npos && Fraction.find_first_not_of('0') == std::string::npos;
		return FormatParts(std::signbit(Rounded) && !bZero, Integral, Fraction, Options);
	}

	// ---- Format patterns ----

	struct FArgumentSource
	{
		// Both pointers borrow the caller's containers, which must outlive the formatting call.
		// Each Format overload sets one of them.
		const FFormatOrderedArguments* Ordered = nullptr;
		const FFormatNamedArguments* Named = nullptr;

		const FFormatArgumentValue* Find(const FString& Name) const
		{
			if (Named)
			{
				if (const FFormatArgumentValue* Found = Named->Find(Name)) { return Found; }
			}
			// Only a plain run of digits is taken as a position. Signs and points are ruled out
			// because Atoi would read "1.5" as 1 and pick the wrong argument.
			if (Ordered && !Name.IsEmpty() && Name.IsNumeric() && !Name.Contains(TEXT(".")) && !Name.StartsWith(TEXT("-")) && !Name.StartsWith(TEXT("+")))
			{
				const int32 Index = FCString::Atoi(*Name);
				if (Ordered->IsValidIndex(Index)) { return &(*Ordered)[Index]; }
			}
			return nullptr;
		}
	};

	// The zero check ends name scans at the string's terminator. Since '|' is excluded too, a
	// modifier has to follow the closing brace and cannot stand inside it.
	bool IsNameChar(TCHAR Char) { return Char != u'{' && Char != u'}' && Char != u'|' && Char != u'`' && Char != 0; }

	/** Reads "name(...)" after a '|'; the body may hold quotes and nested parentheses. */
	bool ReadModifier(const TCHAR*& Char, FString& OutName, FString& OutBody)
	{
		// Works on a copy, so Char and the outputs change only when a complete modifier has been
		// read.
		const TCHAR* Start = Char;
		FString Name;
		while (FChar::IsAlpha(*Start)) { Name.AppendChar(*Start++); }
		if (Name.IsEmpty() || *Start != u'(') { return false; }
		++Start;
		int32 Depth = 1;
		bool bInQuotes = false;
		FString Body;
		while (*Start)
		{
			const TCHAR C = *Start;
			// The backtick stays in the body because ReadForms and FormatPattern parse it again.
			// Copying the pair whole keeps an escaped quote or parenthesis from being counted.
			if (C == u'`' && Start[1]) { Body.AppendChar(C); Body.AppendChar(Start[1]); Start += 2; continue; }
			if (C == u'"') { bInQuotes = !bInQuotes; }
			else if (!bInQuotes && C == u'(') { ++Depth; }
			else if (!bInQuotes && C == u')') { if (--Depth == 0) { break; } }
			Body.AppendChar(C);
			++Start;
		}
		// The text ended before the closing parenthesis, so this is not a modifier.
		if (Depth != 0) { return false; }
		Char = Start + 1;
		OutName = Name;
		OutBody = Body;
		return true;
	}

	/** Splits "one=x,other=\"y, z\"" into its forms. */
	TMap<FString, FString> ReadForms(const FString& Body)
	{
		TMap<FString, FString> Forms;
		const TCHAR* Char = *Body;
		while (*Char)
		{
			while (FChar::IsWhitespace(*Char) || *Char == u',') { ++Char; }
			FString Key;
			while (*Char && *Char != u'=' && *Char != u',') { Key.AppendChar(*Char++); }
			// A key without '=' ends the parse; forms read so far are kept.
			if (*Char != u'=') { break; }
			++Char;
			FString Value;
			if (*Char == u'"')
			{
				++Char;
				while (*Char && *Char != u'"')
				{
					// Keeps the backtick and the character after it, so an escaped quote does not
					// end the value. FormatPattern removes the backtick later.
					if (*Char == u'`' && Char[1]) { Value.AppendChar(*Char++); }
					Value.AppendChar(*Char++);
				}
				if (*Char == u'"') { ++Char; }
			}
			else
			{
				// Commas inside braces do not end an unquoted value. A nested modifier's
				// parentheses stand outside the braces, so a form that contains one needs quotes
				// to protect its commas.
				int32 Depth = 0;
				while (*Char && !(Depth == 0 && *Char == u','))
				{
					if (*Char == u'`' && Char[1]) { Value.AppendChar(*Char++); Value.AppendChar(*Char++); continue; }
					if (*Char == u'{') { ++Depth; }
					else if (*Char == u'}') { --Depth; }
					Value.AppendChar(*Char++);
				}
			}
			// Only the key is trimmed: "one = x" gives the key "one" and the value " x".
			Forms.Add(Key.TrimStartAndEnd(), Value);
		}
		return Forms;
	}

	// Picks the English form name for a number. Text arguments have no number and take "other".
	const TCHAR* PluralCategory(const FFormatArgumentValue& Value, bool bOrdinal)
	{
		double Number = 0.0;
		switch (Value.GetType())
		{
		case FFormatArgumentValue::EType::Int: Number = (double)Value.GetIntValue(); break;
		case FFormatArgumentValue::EType::UInt: Number = (double)Value.GetUIntValue(); break;
		case FFormatArgumentValue::EType::Double: Number = Value.GetDoubleValue(); break;
		default: return TEXT("other");
		}
		const bool bInteger = std::floor(Number) == Number;
		// Only exactly 1 is singular: 1.0 gives "one", while 0, -1 and 1.5 give "other".
		if (!bOrdinal) { return (bInteger && Number == 1.0) ? TEXT("one") : TEXT("other"); }
		if (!bInteger) { return TEXT("other"); }
		const int64 N = (int64)std::fabs(Number);
		// The last digit decides, except for 11, 12 and 13: 21 gives "one" (21st) but 11 and 111
		// give "other" (11th, 111th).
		if (N % 10 == 1 && N % 100 != 11) { return TEXT("one"); }
		if (N % 10 == 2 && N % 100 != 12) { return TEXT("two"); }
		if (N % 10 == 3 && N % 100 != 13) { return TEXT("few"); }
		return TEXT("other");
	}

	// Declared early because ApplyModifier and FormatPattern call each other.
	FString FormatPattern(const FString& Pattern, const FArgumentSource& Arguments, int32 Depth);

	FString ApplyModifier(const FFormatArgumentValue& Value, const FString& Modifier, const FString& Body, const FArgumentSource& Arguments, int32 Depth)
	{
		if (Modifier == TEXT("plural") || Modifier == TEXT("ordinal"))
		{
			const TMap<FString, FString> Forms = ReadForms(Body);
			const FString* Chosen = Forms.Find(PluralCategory(Value, Modifier == TEXT("ordinal")));
			// A missing form falls back to "other"; without that one too, the argument prints as
			// nothing.
			if (!Chosen) { Chosen = Forms.Find(TEXT("other")); }
			// The form replaces the number, so it must name the argument itself to show it, as in
			// "other={n} items".
			return Chosen ? FormatPattern(*Chosen, Arguments, Depth + 1) : FString();
		}
		// An unknown modifier is dropped and the plain value is printed.
		return Value.ToFormattedString();
	}

	FString FormatPattern(const FString& Pattern, const FArgumentSource& Arguments, int32 Depth)
	{
		FString Out;
		const TCHAR* Char = *Pattern;
		while (*Char)
		{
			// A backtick makes the next character literal. One at the very end has nothing to
			// escape and is printed as it is.
			if (*Char == u'`' && Char[1]) { Out.AppendChar(Char[1]); Char += 2; continue; }
			if (*Char != u'{') { Out.AppendChar(*Char++); continue; }

			const TCHAR* NameStart = Char + 1;
			const TCHAR* NameEnd = NameStart;
			while (IsNameChar(*NameEnd)) { ++NameEnd; }
			// A brace that opens no valid name is plain text, and scanning goes on right behind
			// it: "{a{b}" prints "{a" followed by the value of b.
			if (*NameEnd != u'}' || NameEnd == NameStart)
			{
				Out.AppendChar(*Char++);
				continue;
			}
			const FString Name((int32)(NameEnd - NameStart), NameStart);
			const TCHAR* After = NameEnd + 1;
			const FFormatArgumentValue* Value = Arguments.Find(Name);
			FString Modifier, Body;
			const TCHAR* AfterModifier = After;
			// If the modifier cannot be read, the walk goes on from After, so the '|' and what
			// follows it print as ordinary text.
			const bool bHasModifier = *After == u'|' && ReadModifier(++AfterModifier, Modifier, Body);
			if (!Value)
			{
				// An argument nobody supplied stays visible, so the gap shows.
				Out.Append(Char, (int32)((bHasModifier ? AfterModifier : After) - Char));
				Char = bHasModifier ? AfterModifier : After;
				continue;
			}
			// Stops runaway nesting of forms. At depth 8 the value prints plain, and its modifier
			// then goes through the walk as ordinary text.
			if (bHasModifier && Depth < 8)
			{
				Out += ApplyModifier(*Value, Modifier, Body, Arguments, Depth);
				Char = AfterModifier;
			}
			else
			{
				Out += Value->ToFormattedString();
				Char = After;
			}
		}
		return Out;
	}
}

const FNumberFormattingOptions& FNumberFormattingOptions::DefaultWithGrouping()
{
	static const FNumberFormattingOptions Options;
	return Options;
}

const FNumberFormattingOptions& FNumberFormattingOptions::DefaultNoGrouping()
{
	static const FNumberFormattingOptions Options = FNumberFormattingOptions().SetUseGrouping(false);
	return Options;
}

FText::FText() : Data(EmptyData()) {}

const FText& FText::GetEmpty()
{
	static const FText* Empty = new FText();
	return *Empty;
}

FText FText::FromString(const FString& String) { return FText(MakeData(String, false)); }
FText FText::FromString(FString&& String) { return FText(MakeData(MoveTemp(String), false)); }
FText FText::FromName(const FName& Name) { return FromString(Name.ToString()); }
FText FText::AsCultureInvariant(const FString& String) { return FText(MakeData(String, true)); }
FText FText::AsCultureInvariant(FString&& String) { return FText(MakeData(MoveTemp(String), true)); }

FText FText::AsLocalizable_Advanced(const TCHAR* Namespace, const TCHAR* Key, const TCHAR* String)
{
	TSharedRef<FData> NewData = MakeShared<FData>();
	NewData->Display = String ? String : TEXT("");
	// Null becomes an empty string, so namespace and key are set even when the caller gives none.
	NewData->Namespace = FString(Namespace ? Namespace : TEXT(""));
	NewData->Key = FString(Key ? Key : TEXT(""));
	return FText(TSharedRef<const FData>(NewData));
}

FText FText::AsNumber(double Value, const FNumberFormattingOptions* Options)
{
	return FromString(FormatDouble(Value, Options ? *Options : FNumberFormattingOptions::DefaultWithGrouping()));
}

FText FText::AsNumber(int64 Value, const FNumberFormattingOptions* Options)
{
	// Negating as unsigned also works for the lowest int64, whose magnitude 9223372036854775808
	// does not fit in an int64.
	const uint64 Magnitude = Value < 0 ? (uint64)0 - (uint64)Value : (uint64)Value;
	return FromString(FormatUnsigned(Magnitude, Value < 0, Options ? *Options : FNumberFormattingOptions::DefaultWithGrouping()));
}

FText FText::AsNumber(uint64 Value, const FNumberFormattingOptions* Options)
{
	return FromString(FormatUnsigned(Value, false, Options ? *Options : FNumberFormattingOptions::DefaultWithGrouping()));
}

FText FText::AsPercent(double Value, const FNumberFormattingOptions* Options)
{
	FNumberFormattingOptions PercentOptions = Options ? *Options : FNumberFormattingOptions();
	// Without options a percentage has no decimals, so 0.256 gives 26%. A caller's own options
	// keep their limit.
	if (!Options) { PercentOptions.MaximumFractionalDigits = 0; }
	return FromString(FormatDouble(Value * 100.0, PercentOptions) + TEXT("%"));
}

FText FText::AsDate(const FDateTime& DateTime, EDateTimeStyle::Type DateStyle, const FString& /*TimeZone*/)
{
	// The one culture of this build writes dates as en-US does.
	static const TCHAR* const Months[] = {TEXT("January"), TEXT("February"), TEXT("March"), TEXT("April"), TEXT("May"), TEXT("June"),
		TEXT("July"), TEXT("August"), TEXT("September"), TEXT("October"), TEXT("November"), TEXT("December")};
	static const TCHAR* const Days[] = {TEXT("Monday"), TEXT("Tuesday"), TEXT("Wednesday"), TEXT("Thursday"), TEXT("Friday"), TEXT("Saturday"),
		TEXT("Sunday")};
	const int32 Year = DateTime.GetYear();
	const int32 Month = DateTime.GetMonth();
	const int32 Day = DateTime.GetDay();
	// The clamp keeps the index inside the table.
	const FString MonthName = Months[FMath::Clamp(Month, 1, 12) - 1];
	switch (DateStyle)
	{
	case EDateTimeStyle::Short:
		// March 5, 2007 gives 3/5/07: the year alone is padded to two digits.
		return FromString(FString::Printf(TEXT("%d/%d/%02d"), Month, Day, Year % 100));
	case EDateTimeStyle::Long:
		return FromString(FString::Printf(TEXT("%s %d, %d"), *MonthName, Day, Year));
	case EDateTimeStyle::Full:
		// The table starts on Monday, so it relies on GetDayOfWeek counting Monday as 0.
		return FromString(FString::Printf(TEXT("%s, %s %d, %d"), Days[(int32)DateTime.GetDayOfWeek() % 7], *MonthName, Day, Year));
	default:
		// Other styles shorten the month to three letters, as in "Mar 5, 2007".
		return FromString(FString::Printf(TEXT("%s %d, %d"), *MonthName.Left(3), Day, Year));
	}
}

FText FText::Format(const FText& Pattern, const FFormatOrderedArguments& Arguments)
{
	FArgumentSource Source;
	Source.Ordered = &Arguments;
	// The result is a plain text: the pattern's namespace and key are not carried over.
	return FromString(FormatPattern(Pattern.ToString(), Source, 0));
}

FText FText::Format(const FText& Pattern, const FFormatNamedArguments& Arguments)
{
	FArgumentSource Source;
	Source.Named = &Arguments;
	return FromString(FormatPattern(Pattern.ToString(), Source, 0));
}

FText FText::Join(const FText& Delimiter, const TArray<FText>& Args)
{
	FString Out;
	for (int32 Index = 0; Index < Args.Num(); ++Index)
	{
		// The delimiter goes in front of each item but the first, so an empty array gives an empty
		// text and a single item stands alone.
		if (Index > 0) { Out += Delimiter.ToString(); }
		Out += Args[Index].ToString();
	}
	return FromString(MoveTemp(Out));
}

const FString& FText::ToString() const { return Data->Display; }
FString FText::BuildSourceString() const { return Data->Display; }

bool FText::IsEmptyOrWhitespace() const
{
	// An empty text has no character to fail the test, so it counts as whitespace too.
	for (const TCHAR Char : ToString()) { if (!FChar::IsWhitespace(Char)) { return false; } }
	return true;
}

bool FText::IsCultureInvariant() const { return Data->bCultureInvariant; }
bool FText::ShouldGatherForLocalization() const { return Data->Key.IsSet(); }

bool FText::EqualTo(const FText& Other, ETextComparisonLevel::Type ComparisonLevel) const
{
	// The two loosest levels ignore case; the others compare exactly.
	const bool bIgnoreCase = ComparisonLevel == ETextComparisonLevel::Primary || ComparisonLevel == ETextComparisonLevel::Secondary;
	return ToString().Equals(Other.ToString(), bIgnoreCase ? ESearchCase::IgnoreCase : ESearchCase::CaseSensitive);
}

int32 FText::CompareTo(const FText& Other) const { return ToString().Compare(Other.ToString(), ESearchCase::CaseSensitive); }
int32 FText::CompareToCaseIgnored(const FText& Other) const { return ToString().Compare(Other.ToString(), ESearchCase::IgnoreCase); }
FText FText::ToUpper() const { return FromString(ToString().ToUpper()); }
FText FText::ToLower() const { return FromString(ToString().ToLower()); }
FText FText::TrimPreceding(const FText& Text) { return FromString(Text.ToString().TrimStart()); }
FText FText::TrimTrailing(const FText& Text) { return FromString(Text.ToString().TrimEnd()); }
FText FText::TrimPrecedingAndTrailing(const FText& Text) { return FromString(Text.ToString().TrimStartAndEnd()); }

// Numbers use the default options, so an argument of 1234 shows as 1,234 inside a pattern.
FString FFormatArgumentValue::ToFormattedString() const
{
	switch (Type)
	{
	case EType::Int: return FText::AsNumber(IntValue).ToString();
	case EType::UInt: return FText::AsNumber(UIntValue).ToString();
	case EType::Double: return FText::AsNumber(DoubleValue).ToString();
	case EType::Text: return TextValue.ToString();
	}
	return FString();
}

// Follows FormatPattern's escape and brace rules without evaluating modifiers. Their bodies are
// scanned like other text, so "{n}|plural(one={a},other={b})" lists n, a and b. A repeated name is
// listed once, where it first appears.
void FTextFormat::GetFormatArgumentNames(TArray<FString>& OutArgumentNames) const
{
	const FString& Text = Pattern.ToString();
	const TCHAR* Char = *Text;
	while (*Char)
	{
		if (*Char == u'`' && Char[1]) { Char += 2; continue; }
		if (*Char++ != u'{') { continue; }
		const TCHAR* NameEnd = Char;
		while (IsNameChar(*NameEnd)) { ++NameEnd; }
		// When no name closes, Char stays just behind the brace, so the inner argument of "{a{b}"
		// is still found.
		if (*NameEnd == u'}' && NameEnd != Char) { OutArgumentNames.AddUnique(FString((int32)(NameEnd - Char), Char)); Char = NameEnd + 1; }
	}
}

// Unset unless the text came from AsLocalizable_Advanced.
TOptional<FString> FTextInspector::GetNamespace(const FText& Text) { return Text.Data->Namespace; }
TOptional<FString> FTextInspector::GetKey(const FText& Text) { return Text.Data->Key; }
// Points into the text's shared data, so it is valid only while some text still holds that data.
const FString* FTextInspector::GetSourceString(const FText& Text) { return &Text.Data->Display; }

FString LexToString(const FText& Text) { return Text.ToString(); }
