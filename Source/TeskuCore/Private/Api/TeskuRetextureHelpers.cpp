// Retexture prompts and results: reference labels and their @mentions, the prompt with its
// enhancement, the quality warning of a finished retexture, and the size sent for image PBR.
#include "Api/TeskuTextureApi.h"

#include <cmath>
#include "Dom/JsonObject.h"
#include "TeskuApiJson.h"

using namespace UE::Tesku::Api;

namespace
{
	// Treats letters, digits and the underscore as parts of a word. The hyphen is left out, and
	// FindMentions tests it separately because it only matters after a mention.
	bool IsWordChar(TCHAR Char)
	{
		return FChar::IsAlnum(Char) || Char == TEXT('_');
	}

	/** Where "@label" stands alone in the prompt: not inside a word, a link or a longer label. */
	TArray<int32> FindMentions(const FString& Prompt, const FString& CleanLabel)
	{
		const FString Needle = TEXT("@") + CleanLabel;
		TArray<int32> Positions;
		// The search ignores case and resumes one character after each hit, so a rejected hit does
		// not hide a later one. Hits cannot overlap, because a cleaned label holds no further "@".
		for (int32 Hit = Prompt.Find(Needle, ESearchCase::IgnoreCase, ESearchDir::FromStart, 0); Hit != INDEX_NONE;
			 Hit = Prompt.Find(Needle, ESearchCase::IgnoreCase, ESearchDir::FromStart, Hit + 1))
		{
			// A mention at position 0 has nothing before it to test. Otherwise a word character
			// before the "@" rejects it, as in "me@ref", and so does an opening bracket.
			const bool bStartsAlone = Hit == 0 || (!IsWordChar(Prompt[Hit - 1]) && Prompt[Hit - 1] != TEXT('['));
			const int32 After = Hit + Needle.Len();
			// The hyphen counts here because labels may contain it: for the label "ref", "@ref-2"
			// and "@ref2" are other labels, while "@ref." and "@ref" at the end of the prompt
			// match.
			const bool bEndsAlone = After >= Prompt.Len() || (!IsWordChar(Prompt[After]) && Prompt[After] != TEXT('-'));
			if (bStartsAlone && bEndsAlone) { Positions.Add(Hit); }
		}
		return Positions;
	}

	/** Halves up, held inside int64. */
	int64 RoundHalfUp(double Value)
	{
		// Adding a half before the floor sends 2.5 to 3 and -2.5 to -2.
		const double Rounded = std::floor(Value + 0.5);
		// NaN has to be caught first: it fails both range checks below and would reach the cast,
		// whose result is then undefined.
		if (std::isnan(Rounded)) { return 0; }
		// The limit lies just under 2^63, about 9.223e18, so what passes both checks fits the
		// cast. Infinities end here too.
		if (Rounded >= 9.2e18) { return MAX_int64; }
		if (Rounded <= -9.2e18) { return MIN_int64; }
		return (int64)Rounded;
	}

	FString JoinStrings(const TArray<TSharedPtr<FJsonValue>>* Values)
	{
		TArray<FString> Texts;
		if (Values)
		{
			for (const TSharedPtr<FJsonValue>& Value : *Values)
			{
				if (Value.IsValid() && Value->Type == EJson::String) { Texts.Add(PlainText(Value)); }
			}
		}
		return FString::Join(Texts, TEXT(", "));
	}
}

// Keeps ASCII letters, digits, underscores and hyphens, and drops the rest instead of replacing
// it: " @My Ref! " becomes "MyRef".
FString FTeskuTextureApi::CleanReferenceLabel(const FString& Label)
{
	FString Trimmed = Label.TrimStartAndEnd();
	int32 Start = 0;
	while (Start < Trimmed.Len() && Trimmed[Start] == TEXT('@')) { ++Start; }
	FString Clean;
	// The length limit counts characters kept, not characters read, so dropped ones use up none of
	// it.
	for (int32 Index = Start; Index < Trimmed.Len() && Clean.Len() < ReferenceLabelMaxLength; ++Index)
	{
		const TCHAR Char = Trimmed[Index];
		const bool bAsciiAlnum = (Char >= TEXT('a') && Char <= TEXT('z')) || (Char >= TEXT('A') && Char <= TEXT('Z')) || (Char >= TEXT('0') && Char <= TEXT('9'));
		if (bAsciiAlnum || Char == TEXT('_') || Char == TEXT('-')) { Clean.AppendChar(Char); }
	}
	return Clean.IsEmpty() ? FString(ReferenceLabelDefault()) : Clean;
}

// Shares FindMentions with SubstituteReference, so the count equals the number of links that would
// be written for the same prompt and label.
int32 FTeskuTextureApi::CountMentions(const FString& Prompt, const FString& Label)
{
	return FindMentions(Prompt, CleanReferenceLabel(Label)).Num();
}

bool FTeskuTextureApi::MentionsReference(const FString& Prompt, const FString& Label)
{
	return CountMentions(Prompt, Label) > 0;
}

// Replaces each mention with a link to the asset. With label "ref" and asset "A1", "use @ref now"
// has its mention at 4; copying resumes at 8 and gives "use @[ref](asset:A1) now". The link no
// longer contains "@ref", so a second pass does not replace it again.
FString FTeskuTextureApi::SubstituteReference(const FString& Prompt, const FString& Label, const FString& AssetId)
{
	const FString Clean = CleanReferenceLabel(Label);
	const FString Link = FString::Printf(TEXT("@[%s](asset:%s)"), *Clean, *AssetId);
	const int32 MentionLength = 1 + Clean.Len();
	FString Out;
	int32 Copied = 0;
	// Positions refer to the untouched prompt, so the text is copied from there into a new string;
	// editing in place would shift the later positions.
	for (const int32 Position : FindMentions(Prompt, Clean))
	{
		Out += Prompt.Mid(Copied, Position - Copied);
		Out += Link;
		Copied = Position + MentionLength;
	}
	Out += Prompt.Mid(Copied);
	return Out;
}

FString FTeskuTextureApi::ComposeEditPrompt(const FString& Prompt, const FString& Enhancement)
{
	FString Base = Prompt.TrimStartAndEnd();
	const FString Extra = Enhancement.TrimStartAndEnd();
	if (Extra.IsEmpty()) { return Base; }
	if (Base.IsEmpty()) { return Extra; }
	// Trailing separators go before the comma is added, so "Red wood." with "high detail" gives
	// "Red wood, high detail".
	while (!Base.IsEmpty())
	{
		const TCHAR Last = Base[Base.Len() - 1];
		if (Last != TEXT(' ') && Last != TEXT(',') && Last != TEXT('.') && Last != TEXT(';')) { break; }
		Base.LeftChopInline(1);
	}
	return FString::Printf(TEXT("%s, %s"), *Base, *Extra);
}

// An empty result means there is nothing to warn about. The retexture status is looked at first,
// and the general quality status counts only when that one gives no warning.
FString FTeskuTextureApi::RetextureQualityNote(const TSharedPtr<FJsonObject>& Properties)
{
	if (!Properties.IsValid()) { return FString(); }
	const FString RetextureStatus = PlainText(Properties, TEXT("retexture_quality_status"));
	const bool bPartial = RetextureStatus == TEXT("partial");
	if (bPartial || RetextureStatus == TEXT("needs_review"))
	{
		TArray<FString> Details;
		double Created = 0.0;
		double Total = 0.0;
		// TryGetNumberField also converts numeric strings, so the type tests are what limits this
		// to real JSON numbers. A total of zero leaves the count out.
		if (bPartial && Properties->HasTypedField<EJson::Number>(TEXT("retexture_created_map_count")) &&
			Properties->HasTypedField<EJson::Number>(TEXT("retexture_map_count")) &&
			Properties->TryGetNumberField(TEXT("retexture_created_map_count"), Created) &&
			Properties->TryGetNumberField(TEXT("retexture_map_count"), Total) && Total > 0.0)
		{
			Details.Add(FString::Printf(TEXT("%lld of %lld maps made"), RoundHalfUp(Created), RoundHalfUp(Total)));
		}
		const FString Reasons = JoinStrings(ArrayField(Properties, TEXT("retexture_quality_reasons")));
		if (!Reasons.IsEmpty()) { Details.Add(Reasons); }
		const TCHAR* Lead = bPartial ? TEXT("only some maps were retextured") : TEXT("check the result before using it");
		if (Details.Num() == 0) { return FString::Printf(TEXT("Retexture quality warning: %s"), Lead); }
		// A partial result with 3 of 5 maps and the reason "blur" ends in "(3 of 5 maps made;
		// blur)".
		return FString::Printf(TEXT("Retexture quality warning: %s (%s)"), Lead, *FString::Join(Details, TEXT("; ")));
	}
	if (PlainText(Properties, TEXT("quality_status")) == TEXT("warning"))
	{
		FString Detail = PlainText(Properties, TEXT("quality_message")).TrimStartAndEnd();
		// The codes stand in only when the message is blank, and the fixed hint only when there
		// are no codes either.
		if (Detail.IsEmpty()) { Detail = JoinStrings(ArrayField(Properties, TEXT("quality_codes"))); }
		if (Detail.IsEmpty()) { Detail = TEXT("see Tesku Studio"); }
		return FString::Printf(TEXT("Retexture quality warning: %s"), *Detail);
	}
	return FString();
}

// Sizes within the limit come back unchanged. Larger ones shrink so that the longer side meets the
// limit, with the other side rounded half up: at a limit of 2048, 4096 x 1001 becomes 2048 x 501.
// A very thin image keeps at least one pixel, so 10000 x 1 becomes 2048 x 1.
FIntPoint FTeskuTextureApi::SentSize(int32 Width, int32 Height)
{
	const int32 Longer = FMath::Max(FMath::Max(Width, Height), 1);
	if (Longer <= MaxImagePbrSidePx) { return FIntPoint(Width, Height); }
	// In 64 bits: side times 2048 overflows int32 for sides above a million.
	const auto Scale = [Longer](int32 Side) { return (int32)FMath::Max<int64>(((int64)Side * MaxImagePbrSidePx * 2 + Longer) / (2 * (int64)Longer), 1); };
	return FIntPoint(Scale(Width), Scale(Height));
}
