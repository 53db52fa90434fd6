// The regular expressions on ICU, which reads UTF-16 text as it is and keeps its own backtracking
// stack on the heap (with a cap), so long inputs do not overflow the thread's stack.
#include "Internationalization/Regex.h"

#include <memory>
#include <unicode/regex.h>
#include <unicode/unistr.h>

// The compiled form, shared with the matchers made from it. A null Pattern marks an expression
// that did not compile.
struct FRegexPattern::FImplementation
{
	std::unique_ptr<icu::RegexPattern> Pattern;
};

FRegexPattern::FRegexPattern(const FString& SourceString, ERegexPatternFlags Flags)
	: Source(SourceString), Implementation(MakeShared<FImplementation>())
{
	UErrorCode Status = U_ZERO_ERROR;
	UParseError ParseError;
	// Wraps the string's buffer without copying it; the explicit length makes a terminator
	// unnecessary.
	const icu::UnicodeString Text(false, (const UChar*)*SourceString, SourceString.Len());
	uint32_t IcuFlags = 0;
	if (EnumHasAnyFlags(Flags, ERegexPatternFlags::CaseInsensitive)) { IcuFlags |= UREGEX_CASE_INSENSITIVE; }
	Implementation->Pattern.reset(icu::RegexPattern::compile(Text, IcuFlags, ParseError, Status));
	if (U_FAILURE(Status)) { Implementation->Pattern.reset(); }
}

FRegexPattern::~FRegexPattern() = default;

bool FRegexPattern::IsValid() const { return Implementation && Implementation->Pattern; }

struct FRegexMatcher::FImplementation
{
	// The matcher reads the input in place: the copy here outlives it.
	FString Input;
	// Wraps Input's buffer, and Matcher refers to this object in turn, so neither may change or
	// move while Matcher is in use.
	icu::UnicodeString Text;
	std::unique_ptr<icu::RegexMatcher> Matcher;
	// Keeps the compiled pattern available to Matcher after the caller's FRegexPattern is gone.
	TSharedPtr<FRegexPattern::FImplementation> Pattern;
	int32 BeginLimit = 0;
	int32 EndLimit = 0;
	bool bHasMatch = false;
};

FRegexMatcher::FRegexMatcher(const FRegexPattern& Pattern, const FString& Input)
	: Implementation(new FImplementation())
{
	Implementation->Input = Input;
	Implementation->Text = icu::UnicodeString(false, (const UChar*)*Implementation->Input, Implementation->Input.Len());
	Implementation->Pattern = Pattern.Implementation;
	Implementation->EndLimit = Input.Len();
	if (Pattern.IsValid())
	{
		UErrorCode Status = U_ZERO_ERROR;
		Implementation->Matcher.reset(Pattern.Implementation->Pattern->matcher(Implementation->Text, Status));
		if (U_FAILURE(Status)) { Implementation->Matcher.reset(); }
	}
}

FRegexMatcher::~FRegexMatcher() { delete Implementation; }

// Each call goes on from the end of the previous match. A run-time error, such as reaching the
// backtracking cap, counts as no match, and an invalid pattern gives false on each call.
bool FRegexMatcher::FindNext()
{
	if (!Implementation->Matcher) { return false; }
	UErrorCode Status = U_ZERO_ERROR;
	Implementation->bHasMatch = Implementation->Matcher->find(Status) && U_SUCCESS(Status);
	return Implementation->bHasMatch;
}

int32 FRegexMatcher::GetMatchBeginning() { return GetCaptureGroupBeginning(0); }
int32 FRegexMatcher::GetMatchEnding() { return GetCaptureGroupEnding(0); }

int32 FRegexMatcher::GetCaptureGroupBeginning(int32 Index)
{
	// bHasMatch can be true only when Matcher exists, so it is tested first. Group 0 is the whole
	// match and is not in groupCount: "(a)(b)" reports 2 and accepts 0 to 2.
	if (!Implementation->bHasMatch || Index < 0 || Index > Implementation->Matcher->groupCount()) { return INDEX_NONE; }
	UErrorCode Status = U_ZERO_ERROR;
	const int32 Start = Implementation->Matcher->start(Index, Status);
	// A group that took no part has a negative start: with "(a)|(b)" on "b", group 1 gives
	// INDEX_NONE.
	return U_SUCCESS(Status) && Start >= 0 ? Start : INDEX_NONE;
}

int32 FRegexMatcher::GetCaptureGroupEnding(int32 Index)
{
	if (!Implementation->bHasMatch || Index < 0 || Index > Implementation->Matcher->groupCount()) { return INDEX_NONE; }
	UErrorCode Status = U_ZERO_ERROR;
	const int32 End = Implementation->Matcher->end(Index, Status);
	return U_SUCCESS(Status) && End >= 0 ? End : INDEX_NONE;
}

// The end is exclusive: "ab" found in "xab" has Begin 1 and End 3, so two characters are taken. An
// absent group and an empty one both give an empty string; the group's beginning tells them apart.
FString FRegexMatcher::GetCaptureGroup(int32 Index)
{
	const int32 Begin = GetCaptureGroupBeginning(Index);
	const int32 End = GetCaptureGroupEnding(Index);
	if (Begin == INDEX_NONE || End == INDEX_NONE) { return FString(); }
	return Implementation->Input.Mid(Begin, End - Begin);
}

int32 FRegexMatcher::GetBeginLimit() { return Implementation->BeginLimit; }
int32 FRegexMatcher::GetEndLimit() { return Implementation->EndLimit; }

void FRegexMatcher::SetLimits(int32 BeginIndex, int32 EndIndex)
{
	const int32 Len = Implementation->Input.Len();
	// Begin is clamped first because End is clamped against it. For an input of 10, (-2, 99)
	// becomes 0 to 10 and (8, 3) becomes the empty range 8 to 8.
	BeginIndex = BeginIndex < 0 ? 0 : (BeginIndex > Len ? Len : BeginIndex);
	EndIndex = EndIndex < BeginIndex ? BeginIndex : (EndIndex > Len ? Len : EndIndex);
	Implementation->BeginLimit = BeginIndex;
	Implementation->EndLimit = EndIndex;
	Implementation->bHasMatch = false;
	if (!Implementation->Matcher) { return; }
	UErrorCode Status = U_ZERO_ERROR;
	// Restarts the search at BeginIndex, which is why the old match was dropped above. Later
	// positions still count from the start of the input, not of the region.
	Implementation->Matcher->region(BeginIndex, EndIndex, Status);
}
