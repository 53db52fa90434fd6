// FRegexPattern and FRegexMatcher: ICU regular expressions over UTF-16 text. Positions are indices
// of UTF-16 code units in the input, as FString counts them.
#pragma once

#include "HAL/Platform.h"
#include "Containers/UnrealString.h"
#include "Misc/EnumClassFlags.h"
#include "Templates/SharedPointer.h"

enum class ERegexPatternFlags : uint32
{
	None = 0,
	/** Letters match in either case, inside bracket ranges too. */
	CaseInsensitive = 1 << 0,
};
ENUM_CLASS_FLAGS(ERegexPatternFlags);

class CORE_API FRegexPattern
{
public:
	/** A pattern that does not compile matches nothing. */
	explicit FRegexPattern(const FString& SourceString, ERegexPatternFlags Flags = ERegexPatternFlags::None);
	FRegexPattern(const FRegexPattern&) = default;
	FRegexPattern& operator=(const FRegexPattern&) = default;
	~FRegexPattern();

	bool IsValid() const;
	const FString& GetSourceString() const { return Source; }

private:
	friend class FRegexMatcher;
	struct FImplementation;
	FString Source;
	TSharedPtr<FImplementation> Implementation;
};

class CORE_API FRegexMatcher
{
public:
	FRegexMatcher(const FRegexPattern& Pattern, const FString& Input);
	FRegexMatcher(const FRegexMatcher&) = delete;
	FRegexMatcher& operator=(const FRegexMatcher&) = delete;
	~FRegexMatcher();

	/** Finds the next match after the previous one (or from the start); false when there is none. */
	bool FindNext();
	int32 GetMatchBeginning();
	int32 GetMatchEnding();
	/** INDEX_NONE when the group did not take part in the match. */
	int32 GetCaptureGroupBeginning(int32 Index);
	int32 GetCaptureGroupEnding(int32 Index);
	/** The text of a group (0 is the whole match); empty when it did not take part. */
	FString GetCaptureGroup(int32 Index);
	int32 GetBeginLimit();
	int32 GetEndLimit();
	/** Restricts the search to [Begin, End) of the input and starts it over. */
	void SetLimits(int32 BeginIndex, int32 EndIndex);

private:
	struct FImplementation;
	FImplementation* Implementation = nullptr;
};
