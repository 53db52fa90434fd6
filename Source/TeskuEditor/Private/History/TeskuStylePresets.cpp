/*
 * Builds the list of prompt styles and swaps the style phrase in a prompt. The list is made afresh
 * on each call from the built-in presets and the project settings, so a changed setting counts
 * from the next call. ApplyStylePreset goes through that same list to find phrases left by an
 * earlier choice, has RemoveWholeParts cut them out, then tidies the commas and appends the new
 * phrase.
 */
#include "History/TeskuStylePresets.h"

#include "Settings/TeskuProjectSettings.h"

namespace Tesku::Private::StylePresets
{
	FTeskuStylePreset MakePreset(const TCHAR* Name, const TCHAR* Text)
	{
		FTeskuStylePreset Preset;
		Preset.Name = Name;
		Preset.Text = Text;
		return Preset;
	}

	bool IsBlank(TCHAR Character) { return FChar::IsWhitespace(Character); }

	/** Removes every place where Text stands as a whole comma-separated part of the prompt, with
	 *  the comma before it; matching keeps letter case. */
	void RemoveWholeParts(FString& Prompt, const FString& Text)
	{
		int32 From = 0;
		// The bound is worked out again on each pass because Prompt shrinks, and it is negative
		// when Text is the longer one, which ends the loop at once.
		while (From <= Prompt.Len() - Text.Len())
		{
			const int32 At = Prompt.Find(Text, ESearchCase::CaseSensitive, ESearchDir::FromStart, From);
			if (At == INDEX_NONE) { return; }
			int32 Before = At;
			while (Before > 0 && IsBlank(Prompt[Before - 1])) { --Before; }
			int32 After = At + Text.Len();
			while (After < Prompt.Len() && IsBlank(Prompt[After])) { ++After; }
			const bool bStartsPart = Before == 0 || Prompt[Before - 1] == TEXT(',');
			const bool bEndsPart = After == Prompt.Len() || Prompt[After] == TEXT(',');
			if (!bStartsPart || !bEndsPart)
			{
				// The match is only a piece of a longer part, so it stays and the search goes on
				// one character further.
				From = At + 1;
				continue;
			}
			// The part goes with the comma before it and the blanks around it; the comma after stays.
			int32 Start = Before == 0 ? 0 : Before - 1;
			while (Start > 0 && IsBlank(Prompt[Start - 1])) { --Start; }
			// Taking "crisp" out of "oak chair, crisp, old" removes 7 characters from index 9, the
			// comma before it, and leaves "oak chair, old". A part at the very start leaves its
			// following comma, which ApplyStylePreset strips.
			Prompt.RemoveAt(Start, After - Start);
			From = Start;
		}
	}
}

TArray<FTeskuStylePreset> BuiltInStylePresets()
{
	using namespace Tesku::Private::StylePresets;
	// The number of presets must equal TeskuBuiltInStylePresetCount, by which ListStylePresets
	// tells them from the project's.
	return {
		MakePreset(TEXT("Photoreal"), TEXT("photorealistic, physically accurate materials, true-to-life scale and wear")),
		MakePreset(TEXT("Weathered"), TEXT("weathered and well used, scuffed edges, faded finish, dust in the crevices")),
		MakePreset(TEXT("Brand new"), TEXT("brand new, clean factory finish, crisp edges")),
		MakePreset(TEXT("Rustic wood"), TEXT("rustic hand-worked wood, visible grain and knots, oiled finish")),
		MakePreset(TEXT("Brushed metal"), TEXT("brushed stainless steel, fine directional scratches, soft reflections")),
		MakePreset(TEXT("Mid-century"), TEXT("mid-century modern, walnut veneer and brass details")),
		MakePreset(TEXT("Industrial"), TEXT("industrial, raw steel, exposed bolts and welds, matte paint")),
		MakePreset(TEXT("Antique"), TEXT("antique, aged patina, tarnished metal, worn lacquer")),
	};
}

TArray<FTeskuStylePreset> StylePresets()
{
	TArray<FTeskuStylePreset> Presets = BuiltInStylePresets();
	for (const FTeskuStylePreset& Preset : UTeskuProjectSettings::Get().StylePresets)
	{
		if (!Preset.Name.TrimStartAndEnd().IsEmpty() && !Preset.Text.TrimStartAndEnd().IsEmpty()) { Presets.Add(Preset); }
	}
	return Presets;
}

FString ApplyStylePreset(const FString& Prompt, const FString& Phrase)
{
	using namespace Tesku::Private::StylePresets;
	FString Result = Prompt.TrimStartAndEnd();
	const FString Style = Phrase.TrimStartAndEnd();
	if (Style.IsEmpty()) { return Result; }

	for (const FTeskuStylePreset& Preset : StylePresets())
	{
		const FString Other = Preset.Text.TrimStartAndEnd();
		// A phrase contained in the new style is spared; removing it could break up that style
		// where the prompt already has it.
		if (Other.IsEmpty() || Other.Equals(Style, ESearchCase::IgnoreCase) || Style.Contains(Other, ESearchCase::IgnoreCase)) { continue; }
		RemoveWholeParts(Result, Other);
	}

	Result.TrimStartAndEndInline();
	while (Result.StartsWith(TEXT(","), ESearchCase::CaseSensitive))
	{
		Result.RightChopInline(1);
		Result.TrimStartInline();
	}
	// Choosing the same style twice does not add it twice.
	if (Result.Contains(Style, ESearchCase::IgnoreCase)) { return Result; }
	if (Result.IsEmpty()) { return Style; }
	// A comma or full stop at the end already separates, so "A chair." gets only a space, while "A
	// chair" gets a comma and a space.
	if (Result.EndsWith(TEXT(","), ESearchCase::CaseSensitive) || Result.EndsWith(TEXT("."), ESearchCase::CaseSensitive))
	{
		return Result + TEXT(" ") + Style;
	}
	return Result + TEXT(", ") + Style;
}
