// The Style menu's presets and the prompt rewrite that keeps one style phrase.
#include <gtest/gtest.h>
#include "CoreMinimal.h"
#include "History/TeskuStylePresets.h"
#include "Settings/TeskuProjectSettings.h"
#include "TeskuTestHelpers.h"

namespace
{
	// Checks how a style phrase is worked into a prompt and how the project's presets join the
	// built-in ones. Project presets live in the settings class's default object, which the whole
	// process shares, so the list is emptied before and after each test to keep one test's presets
	// out of the next. ApplyStylePreset is given only a prompt and a phrase; the presets it
	// recognises come from that shared list and the built-in one.
	class FStylePresetTest : public testing::Test
	{
	protected:
		void SetUp() override { Settings().StylePresets.Reset(); }
		void TearDown() override { Settings().StylePresets.Reset(); }

		static UTeskuProjectSettings& Settings() { return *GetMutableDefault<UTeskuProjectSettings>(); }

		static void AddProjectPreset(const TCHAR* Name, const TCHAR* Text)
		{
			FTeskuStylePreset Preset;
			Preset.Name = Name;
			Preset.Text = Text;
			Settings().StylePresets.Add(Preset);
		}

		// Fetches a built-in preset's wording by name, so the cases hold when the wording changes.
		// An unknown name fails the test and returns empty text, as gtest's fatal assertions
		// cannot be used in a function that returns a value.
		static FString Phrase(const TCHAR* Name)
		{
			for (const FTeskuStylePreset& Preset : BuiltInStylePresets())
			{
				if (Preset.Name == Name) { return Preset.Text; }
			}
			ADD_FAILURE() << Utf8(Name);
			return FString();
		}
	};
}

TEST_F(FStylePresetTest, ApplyingAPresetKeepsTheUsersWordsAndOnePhrase)
{
	AddProjectPreset(TEXT("Oak"), TEXT("oak"));
	// This text has a comma of its own, so it covers two parts of a prompt, and removing it has to
	// match both in a row.
	AddProjectPreset(TEXT("Glossy"), TEXT("glossy, lacquered"));
	const FString Weathered = Phrase(TEXT("Weathered"));
	const FString BrandNew = Phrase(TEXT("Brand new"));
	struct FCase
	{
		FString Prompt;
		FString Phrase;
		FString Expected;
	};
	// A prompt is taken as parts between commas. Parts that equal a known preset exactly are
	// dropped, then the phrase is added after a comma, or after a space when the prompt ends in a
	// full stop. "oak, a barrel" loses "oak", while "an oak barrel" is one part and stays. Case
	// counts when dropping, so upper-case Weathered remains, but not when looking for the phrase
	// itself, so upper-case Brand new is not doubled. A blank phrase only trims the prompt.
	const FCase Cases[] = {
		{TEXT("an oak barrel"), TEXT("weathered"), TEXT("an oak barrel, weathered")},
		{TEXT("an oak barrel, weathered"), TEXT("weathered"), TEXT("an oak barrel, weathered")},
		{TEXT(""), TEXT("weathered"), TEXT("weathered")},
		{TEXT("a copper kettle, ") + Weathered, BrandNew, TEXT("a copper kettle, ") + BrandNew},
		{Weathered, BrandNew, BrandNew},
		{TEXT("a copper kettle, on a stove"), BrandNew, TEXT("a copper kettle, on a stove, ") + BrandNew},
		{TEXT("a copper kettle."), BrandNew, TEXT("a copper kettle. ") + BrandNew},
		{TEXT("  a copper kettle  "), TEXT("  "), TEXT("a copper kettle")},
		{TEXT("a kettle, ") + Weathered.ToUpper(), BrandNew, TEXT("a kettle, ") + Weathered.ToUpper() + TEXT(", ") + BrandNew},
		{TEXT("a kettle, ") + BrandNew.ToUpper(), BrandNew, TEXT("a kettle, ") + BrandNew.ToUpper()},
		// Another preset's text inside the user's own words stays; only whole parts go.
		{TEXT("an oak barrel"), BrandNew, TEXT("an oak barrel, ") + BrandNew},
		{TEXT("oak, a barrel"), BrandNew, TEXT("a barrel, ") + BrandNew},
		{TEXT("a barrel ,  oak  , with hoops"), BrandNew, TEXT("a barrel, with hoops, ") + BrandNew},
		{TEXT("a glossy, lacquered box"), BrandNew, TEXT("a glossy, lacquered box, ") + BrandNew},
		{TEXT("a box, glossy, lacquered"), BrandNew, TEXT("a box, ") + BrandNew},
		{Weathered + TEXT(", a stool, ") + Weathered, TEXT("antique"), TEXT("a stool, antique")},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(ApplyStylePreset(Case.Prompt, Case.Phrase), Case.Expected) << Utf8(Case.Prompt) << " + " << Utf8(Case.Phrase);
	}
}

TEST_F(FStylePresetTest, ProjectPresetsFollowTheBuiltInOnesAndBlankOnesAreLeftOut)
{
	AddProjectPreset(TEXT("House style"), TEXT("muted greens, soft daylight"));
	AddProjectPreset(TEXT("  "), TEXT("nameless"));
	AddProjectPreset(TEXT("Empty"), TEXT(" \n "));
	// Sharing a built-in preset's name does not replace that one; both are listed.
	AddProjectPreset(TEXT("Photoreal"), TEXT(" our own photoreal "));
	const TArray<FTeskuStylePreset> Presets = StylePresets();
	// Four presets were added; the one with a blank name and the one with blank text drop out,
	// leaving two.
	ASSERT_EQ(Presets.Num(), TeskuBuiltInStylePresetCount + 2);
	// The menu order is fixed here. A new built-in preset needs its name in this array and moves
	// the indexes 8 and 9 used below.
	const char* const BuiltIn[] = {"Photoreal", "Weathered", "Brand new", "Rustic wood", "Brushed metal", "Mid-century", "Industrial", "Antique"};
	for (int32 Index = 0; Index < TeskuBuiltInStylePresetCount; ++Index) { EXPECT_EQ(Utf8(Presets[Index].Name), BuiltIn[Index]); }
	EXPECT_EQ(Utf8(Presets[8].Name), "House style");
	EXPECT_EQ(Utf8(Presets[9].Text), " our own photoreal ") << "kept as stored";
	EXPECT_EQ(BuiltInStylePresets().Num(), TeskuBuiltInStylePresetCount);
}
