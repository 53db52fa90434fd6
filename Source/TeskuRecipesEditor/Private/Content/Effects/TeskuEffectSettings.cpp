/*
 * Turns one effect object of the manifest's JSON into a settings struct. Read starts from the
 * struct's defaults and lets a key overwrite its own field only when the value parses, so a
 * malformed key costs no other key. Pairs and colours both go through ReadNumbers, which collects
 * into a scratch array, so a target is assigned only once all its numbers have been read.
 */
#include "Content/Effects/TeskuEffectSettings.h"

#include "Dom/JsonValue.h"

namespace
{
	/** The first Count numbers of the array; false when it has fewer or one of them is no number. */
	bool ReadNumbers(const TArray<TSharedPtr<FJsonValue>>& Array, int32 Count, TArray<double>& OutNumbers)
	{
		// Extra elements are ignored: [1, 2, 3] read with a Count of 2 gives 1 and 2.
		if (Array.Num() < Count) { return false; }
		OutNumbers.Reset();
		for (int32 Index = 0; Index < Count; ++Index)
		{
			double Number = 0.0;
			if (!Array[Index].IsValid() || !Array[Index]->TryGetNumber(Number)) { return false; }
			OutNumbers.Add(Number);
		}
		return true;
	}

	void ReadPair(const FJsonObject& Effect, const TCHAR* Key, FVector2D& InOutPair)
	{
		const TArray<TSharedPtr<FJsonValue>>* Array = nullptr;
		TArray<double> Numbers;
		// The pair is replaced whole or not at all: a "size" of [3] keeps 2 and 4.
		if (Effect.TryGetArrayField(Key, Array) && ReadNumbers(*Array, 2, Numbers)) { InOutPair = FVector2D(Numbers[0], Numbers[1]); }
	}
}

bool FTeskuEffectSettings::ReadColour(const TSharedPtr<FJsonValue>& Value, FLinearColor& OutColour)
{
	const TArray<TSharedPtr<FJsonValue>>* Array = nullptr;
	TArray<double> Numbers;
	if (!Value.IsValid() || !Value->TryGetArray(Array) || !ReadNumbers(*Array, 3, Numbers)) { return false; }
	OutColour = FLinearColor((float)Numbers[0], (float)Numbers[1], (float)Numbers[2], 1.0f);
	return true;
}

FTeskuEffectSettings FTeskuEffectSettings::Read(const FJsonObject& Effect)
{
	FTeskuEffectSettings Settings;
	FString Template;
	if (Effect.TryGetStringField(TEXT("template"), Template) && !Template.IsEmpty()) { Settings.Template = Template; }
	// The result can be dropped because ReadColour writes only on success, so a malformed colour
	// stays white.
	if (const TSharedPtr<FJsonValue> Colour = Effect.TryGetField(TEXT("colour"))) { ReadColour(Colour, Settings.Colour); }
	ReadPair(Effect, TEXT("size"), Settings.Size);
	ReadPair(Effect, TEXT("speed"), Settings.Speed);
	ReadPair(Effect, TEXT("lifetime"), Settings.Lifetime);
	Effect.TryGetNumberField(TEXT("gravity"), Settings.Gravity);
	Effect.TryGetNumberField(TEXT("cone"), Settings.Cone);
	Effect.TryGetNumberField(TEXT("count"), Settings.Count);
	Effect.TryGetNumberField(TEXT("drag"), Settings.Drag);
	const TArray<TSharedPtr<FJsonValue>>* Gradient = nullptr;
	if (Effect.TryGetArrayField(TEXT("gradient"), Gradient))
	{
		for (const TSharedPtr<FJsonValue>& Element : *Gradient)
		{
			FLinearColor Colour;
			// A malformed entry is left out and the others keep their order.
			if (ReadColour(Element, Colour)) { Settings.Gradient.Add(Colour); }
		}
	}
	Effect.TryGetStringField(TEXT("mesh"), Settings.Mesh);
	ReadPair(Effect, TEXT("spin"), Settings.Spin);
	Effect.TryGetBoolField(TEXT("surface_colour"), Settings.bSurfaceColour);
	return Settings;
}
