// FText: text shown to users. It keeps its source text and, when localizable, its namespace and
// key; the display string is the source text (only the English culture exists here). Numbers are
// formatted as the engine's en culture does: "1,234" and "1,234.568".
#pragma once

#include "HAL/Platform.h"
#include "Containers/Array.h"
#include "Containers/Map.h"
#include "Containers/UnrealString.h"
#include "Misc/Optional.h"
#include "Templates/SharedPointer.h"
#include <type_traits>
#include "UObject/NameTypes.h"

class FText;
class FFormatArgumentValue;
struct FDateTime;

/** How much of a date (or time) a text spells out. */
namespace EDateTimeStyle
{
	enum Type : uint8
	{
		Default,
		Short,
		Medium,
		Long,
		Full,
	};
}

using FFormatNamedArguments = TMap<FString, FFormatArgumentValue>;
using FFormatOrderedArguments = TArray<FFormatArgumentValue>;

namespace ETextComparisonLevel
{
	enum Type { Default, Primary, Secondary, Tertiary, Quaternary, Quinary };
}

enum ERoundingMode : uint8
{
	HalfToEven,
	HalfFromZero,
	HalfToZero,
	FromZero,
	ToZero,
	ToNegativeInfinity,
	ToPositiveInfinity,
};

struct CORE_API FNumberFormattingOptions
{
	bool AlwaysSign = false;
	bool UseGrouping = true;
	ERoundingMode RoundingMode = ERoundingMode::HalfToEven;
	int32 MinimumIntegralDigits = 1;
	int32 MaximumIntegralDigits = 324;
	int32 MinimumFractionalDigits = 0;
	int32 MaximumFractionalDigits = 3;

	FNumberFormattingOptions& SetAlwaysSign(bool InValue) { AlwaysSign = InValue; return *this; }
	FNumberFormattingOptions& SetUseGrouping(bool InValue) { UseGrouping = InValue; return *this; }
	FNumberFormattingOptions& SetRoundingMode(ERoundingMode InValue) { RoundingMode = InValue; return *this; }
	FNumberFormattingOptions& SetMinimumIntegralDigits(int32 InValue) { MinimumIntegralDigits = InValue; return *this; }
	FNumberFormattingOptions& SetMaximumIntegralDigits(int32 InValue) { MaximumIntegralDigits = InValue; return *this; }
	FNumberFormattingOptions& SetMinimumFractionalDigits(int32 InValue) { MinimumFractionalDigits = InValue; return *this; }
	FNumberFormattingOptions& SetMaximumFractionalDigits(int32 InValue) { MaximumFractionalDigits = InValue; return *this; }

	static const FNumberFormattingOptions& DefaultWithGrouping();
	static const FNumberFormattingOptions& DefaultNoGrouping();
};

class CORE_API FText
{
public:
	/** The empty text. */
	FText();
	FText(const FText&) = default;
	FText(FText&&) = default;
	FText& operator=(const FText&) = default;
	FText& operator=(FText&&) = default;

	static const FText& GetEmpty();
	/** Text that is not localizable (it has no key). */
	static FText FromString(const FString& String);
	static FText FromString(FString&& String);
	static FText FromName(const FName& Name);
	static FText FromStringView(const FString& String) { return FromString(String); }
	/** Text that reads the same in every culture. */
	static FText AsCultureInvariant(const FString& String);
	static FText AsCultureInvariant(FString&& String);
	/** What NSLOCTEXT and LOCTEXT make: localizable text with its namespace and key. */
	static FText AsLocalizable_Advanced(const TCHAR* Namespace, const TCHAR* Key, const TCHAR* String);

	static FText AsNumber(double Value, const FNumberFormattingOptions* Options = nullptr);
	static FText AsNumber(float Value, const FNumberFormattingOptions* Options = nullptr) { return AsNumber((double)Value, Options); }
	static FText AsNumber(int64 Value, const FNumberFormattingOptions* Options = nullptr);
	static FText AsNumber(uint64 Value, const FNumberFormattingOptions* Options = nullptr);
	static FText AsNumber(int32 Value, const FNumberFormattingOptions* Options = nullptr) { return AsNumber((int64)Value, Options); }
	static FText AsNumber(uint32 Value, const FNumberFormattingOptions* Options = nullptr) { return AsNumber((uint64)Value, Options); }
	static FText AsNumber(int16 Value, const FNumberFormattingOptions* Options = nullptr) { return AsNumber((int64)Value, Options); }
	static FText AsNumber(uint16 Value, const FNumberFormattingOptions* Options = nullptr) { return AsNumber((uint64)Value, Options); }
	static FText AsNumber(int8 Value, const FNumberFormattingOptions* Options = nullptr) { return AsNumber((int64)Value, Options); }
	static FText AsNumber(uint8 Value, const FNumberFormattingOptions* Options = nullptr) { return AsNumber((uint64)Value, Options); }
	static FText AsNumber(long long Value, const FNumberFormattingOptions* Options = nullptr) { return AsNumber((int64)Value, Options); }
	static FText AsNumber(unsigned long long Value, const FNumberFormattingOptions* Options = nullptr) { return AsNumber((uint64)Value, Options); }
	/** 0.25 gives "25%". */
	static FText AsPercent(double Value, const FNumberFormattingOptions* Options = nullptr);
	/** The date in the culture's style ("Dec 16, 2026" for Medium and Default), in the given time zone
	 *  (empty or "UTC": as stamped; only UTC is known). */
	static FText AsDate(const FDateTime& DateTime, EDateTimeStyle::Type DateStyle = EDateTimeStyle::Default, const FString& TimeZone = FString());

	/** Fills {0}, {1}, ... ; "`{" is a literal brace; {0}|plural(one=...,other=...) picks a form. */
	static FText Format(const FText& Pattern, const FFormatOrderedArguments& Arguments);
	/** Fills {Name} arguments. */
	static FText Format(const FText& Pattern, const FFormatNamedArguments& Arguments);
	template <typename... ArgTypes>
		requires(!(sizeof...(ArgTypes) == 1 && (... && (std::is_same_v<std::decay_t<ArgTypes>, FFormatOrderedArguments> || std::is_same_v<std::decay_t<ArgTypes>, FFormatNamedArguments>))))
	static FText Format(const FText& Pattern, ArgTypes&&... Args);
	template <typename... ArgTypes>
	static FText FormatOrdered(const FText& Pattern, ArgTypes&&... Args);
	/** FormatNamed(Pattern, TEXT("Name"), Value, TEXT("Other"), Value2, ...). */
	template <typename... ArgTypes>
	static FText FormatNamed(const FText& Pattern, ArgTypes&&... Args);
	static FText Join(const FText& Delimiter, const TArray<FText>& Args);

	/** The display string. */
	const FString& ToString() const;
	/** The source string (equal to the display string here). */
	FString BuildSourceString() const;
	bool IsEmpty() const { return ToString().IsEmpty(); }
	bool IsEmptyOrWhitespace() const;
	bool IsNumeric() const { return ToString().IsNumeric(); }
	bool IsTransient() const { return false; }
	bool IsCultureInvariant() const;
	bool IsFromStringTable() const { return false; }
	bool ShouldGatherForLocalization() const;
	/** Compares the display strings (ignoring case at the Primary level and below Default). */
	bool EqualTo(const FText& Other, ETextComparisonLevel::Type ComparisonLevel = ETextComparisonLevel::Default) const;
	bool EqualToCaseIgnored(const FText& Other) const { return EqualTo(Other, ETextComparisonLevel::Secondary); }
	/** The same text object (a copy shares it). */
	bool IdenticalTo(const FText& Other) const { return Data == Other.Data; }
	int32 CompareTo(const FText& Other) const;
	int32 CompareToCaseIgnored(const FText& Other) const;
	FText ToUpper() const;
	FText ToLower() const;
	static FText TrimPreceding(const FText& Text);
	static FText TrimTrailing(const FText& Text);
	static FText TrimPrecedingAndTrailing(const FText& Text);

	/** What a text holds; defined where texts are made. */
	struct FData;

private:
	friend class FTextInspector;
	explicit FText(TSharedRef<const FData> InData) : Data(MoveTemp(InData)) {}

	TSharedRef<const FData> Data;
};

/** One value of a formatted text: a number or a text. */
class CORE_API FFormatArgumentValue
{
public:
	enum class EType : uint8 { Int, UInt, Double, Text };

	FFormatArgumentValue() : Type(EType::Int) {}
	FFormatArgumentValue(int32 Value) : Type(EType::Int), IntValue(Value) {}
	FFormatArgumentValue(uint32 Value) : Type(EType::UInt), UIntValue(Value) {}
	FFormatArgumentValue(int64 Value) : Type(EType::Int), IntValue(Value) {}
	FFormatArgumentValue(uint64 Value) : Type(EType::UInt), UIntValue(Value) {}
	FFormatArgumentValue(long long Value) : Type(EType::Int), IntValue((int64)Value) {}
	FFormatArgumentValue(unsigned long long Value) : Type(EType::UInt), UIntValue((uint64)Value) {}
	FFormatArgumentValue(float Value) : Type(EType::Double), DoubleValue(Value) {}
	FFormatArgumentValue(double Value) : Type(EType::Double), DoubleValue(Value) {}
	FFormatArgumentValue(const FText& Value) : Type(EType::Text), TextValue(Value) {}
	FFormatArgumentValue(FText&& Value) : Type(EType::Text), TextValue(MoveTemp(Value)) {}

	EType GetType() const { return Type; }
	int64 GetIntValue() const { return IntValue; }
	uint64 GetUIntValue() const { return UIntValue; }
	double GetDoubleValue() const { return DoubleValue; }
	const FText& GetTextValue() const { return TextValue; }
	/** The value as it appears in a formatted text. */
	FString ToFormattedString() const;

private:
	EType Type;
	int64 IntValue = 0;
	uint64 UIntValue = 0;
	double DoubleValue = 0.0;
	FText TextValue;
};

/** A pattern for FText::Format. */
class CORE_API FTextFormat
{
public:
	FTextFormat() = default;
	FTextFormat(const FText& InText) : Pattern(InText) {}
	static FTextFormat FromString(const FString& InString) { return FTextFormat(FText::FromString(InString)); }
	const FText& GetSourceText() const { return Pattern; }
	/** The names (or indices) of the arguments the pattern uses, in order of first use. */
	void GetFormatArgumentNames(TArray<FString>& OutArgumentNames) const;

private:
	FText Pattern;
};

/** Reads what an FText keeps beside its display string. */
class CORE_API FTextInspector
{
public:
	/** The namespace of a localizable text; unset for others. */
	static TOptional<FString> GetNamespace(const FText& Text);
	static TOptional<FString> GetKey(const FText& Text);
	static const FString* GetSourceString(const FText& Text);
	static const FString& GetDisplayString(const FText& Text) { return Text.ToString(); }
};

template <typename... ArgTypes>
	requires(!(sizeof...(ArgTypes) == 1 && (... && (std::is_same_v<std::decay_t<ArgTypes>, FFormatOrderedArguments> || std::is_same_v<std::decay_t<ArgTypes>, FFormatNamedArguments>))))
FText FText::Format(const FText& Pattern, ArgTypes&&... Args)
{
	FFormatOrderedArguments Arguments;
	Arguments.Reserve((int32)sizeof...(ArgTypes));
	(Arguments.Add(FFormatArgumentValue(Forward<ArgTypes>(Args))), ...);
	return Format(Pattern, Arguments);
}

template <typename... ArgTypes>
FText FText::FormatOrdered(const FText& Pattern, ArgTypes&&... Args)
{
	return Format(Pattern, Forward<ArgTypes>(Args)...);
}

namespace UE::Text::Private
{
	inline void AddNamed(FFormatNamedArguments&) {}
	template <typename NameType, typename ValueType, typename... RestTypes>
	void AddNamed(FFormatNamedArguments& Out, NameType&& Name, ValueType&& Value, RestTypes&&... Rest)
	{
		Out.Add(FString(Name), FFormatArgumentValue(Forward<ValueType>(Value)));
		AddNamed(Out, Forward<RestTypes>(Rest)...);
	}
}

template <typename... ArgTypes>
FText FText::FormatNamed(const FText& Pattern, ArgTypes&&... Args)
{
	static_assert(sizeof...(ArgTypes) % 2 == 0, "FormatNamed takes pairs of name and value");
	FFormatNamedArguments Arguments;
	UE::Text::Private::AddNamed(Arguments, Forward<ArgTypes>(Args)...);
	return Format(Pattern, Arguments);
}

CORE_API FString LexToString(const FText& Text);

#define NSLOCTEXT(InNamespace, InKey, InTextLiteral) FText::AsLocalizable_Advanced(TEXT(InNamespace), TEXT(InKey), TEXT(InTextLiteral))
#define LOCTEXT(InKey, InTextLiteral) FText::AsLocalizable_Advanced(TEXT(LOCTEXT_NAMESPACE), TEXT(InKey), TEXT(InTextLiteral))
#define INVTEXT(InTextLiteral) FText::AsCultureInvariant(TEXT(InTextLiteral))
#define LOCGEN_NUMBER(InNumber, InCultureName) FText::AsNumber(InNumber)
