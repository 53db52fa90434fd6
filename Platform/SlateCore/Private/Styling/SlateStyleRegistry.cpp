/*
 * Keeps a list of style sets that can be found by name. It stores addresses and owns nothing, so a
 * set must be unregistered before it is destroyed.
 */
#include "Styling/SlateStyleRegistry.h"

#include "Styling/ISlateStyle.h"

namespace
{
	TArray<const ISlateStyle*>& SlateStyleRegistryEntries()
	{
		// Created on first use, so registering from another file's static initialiser works
		// whatever the initialisation order.
		static TArray<const ISlateStyle*> Entries;
		return Entries;
	}
}

bool FSlateStyleRegistry::RegisterSlateStyle(const ISlateStyle& InSlateStyle)
{
	// The first set registered under a name stays; a later one with that name is refused and false
	// is returned.
	if (FindSlateStyle(InSlateStyle.GetStyleSetName()) != nullptr)
	{
		return false;
	}
	SlateStyleRegistryEntries().Add(&InSlateStyle);
	return true;
}

void FSlateStyleRegistry::UnRegisterSlateStyle(const ISlateStyle& InSlateStyle)
{
	SlateStyleRegistryEntries().Remove(&InSlateStyle);
}

void FSlateStyleRegistry::UnRegisterSlateStyle(const FName StyleSetName)
{
	SlateStyleRegistryEntries().RemoveAll([&StyleSetName](const ISlateStyle* Style) { return Style->GetStyleSetName() == StyleSetName; });
}

const ISlateStyle* FSlateStyleRegistry::FindSlateStyle(const FName& InSlateStyleName)
{
	for (const ISlateStyle* Style : SlateStyleRegistryEntries())
	{
		if (Style->GetStyleSetName() == InSlateStyleName)
		{
			return Style;
		}
	}
	return nullptr;
}

TArray<FName> FSlateStyleRegistry::GetSlateStyleNames()
{
	TArray<FName> Names;
	for (const ISlateStyle* Style : SlateStyleRegistryEntries())
	{
		Names.Add(Style->GetStyleSetName());
	}
	return Names;
}
