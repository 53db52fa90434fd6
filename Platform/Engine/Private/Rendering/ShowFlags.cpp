/*
 * Sets, reads and compares show flags by index or name. The name table and the two single-flag
 * accessors expand the same flag list, so an index means the same flag in each.
 */
#include "ShowFlags.h"

namespace Tesku::Private::ShowFlags
{
	// A flag's place in the list is its index; inserting one shifts those after it.
	const TCHAR* const Names[] = {
#define TESKU_SHOW_FLAG_NAME(Name) TEXT(#Name),
		TESKU_ENGINE_SHOW_FLAGS(TESKU_SHOW_FLAG_NAME)
#undef TESKU_SHOW_FLAG_NAME
	};
}

FEngineShowFlags::FEngineShowFlags(EShowFlagInitMode InitMode)
{
	const bool bAll = InitMode != ESFIM_All0;
	for (int32 Index = 0; Index < Num(); ++Index) { SetSingleFlag(Index, bAll); }
	if (InitMode == ESFIM_Game)
	{
		// The game's view leaves the editor's helpers out.
		SetEditor(false);
		SetGrid(false);
		SetBillboardSprites(false);
		SetSelection(false);
		SetSelectionOutline(false);
		SetModeWidgets(false);
		SetCameraFrustums(false);
		SetLightRadius(false);
		SetVolumes(false);
		SetSplines(false);
		SetNavigation(false);
		SetText(false);
	}
	// Runs after the blanket fill, which would otherwise switch these back on.
	if (InitMode != ESFIM_All0)
	{
		SetBounds(false);
		SetCollision(false);
		SetWireframe(false);
		SetHitProxies(false);
		SetGame(InitMode == ESFIM_Game);
	}
}

int32 FEngineShowFlags::Num()
{
	return UE_ARRAY_COUNT(Tesku::Private::ShowFlags::Names);
}

int32 FEngineShowFlags::FindIndexByName(const TCHAR* Name)
{
	for (int32 Index = 0; Index < Num(); ++Index)
	{
		if (FString(Name).Equals(Tesku::Private::ShowFlags::Names[Index], ESearchCase::IgnoreCase)) { return Index; }
	}
	return INDEX_NONE;
}

FString FEngineShowFlags::FindNameByIndex(int32 Index)
{
	return Index >= 0 && Index < Num() ? FString(Tesku::Private::ShowFlags::Names[Index]) : FString();
}

bool FEngineShowFlags::GetSingleFlag(int32 Index) const
{
	int32 At = 0;
// At counts the expansions: for Index 2 the tests against 0 and 1 fail and the third flag is
// returned. An index out of range gives false.
#define TESKU_SHOW_FLAG_GET(Name) if (At++ == Index) { return Name != 0; }
	TESKU_ENGINE_SHOW_FLAGS(TESKU_SHOW_FLAG_GET)
#undef TESKU_SHOW_FLAG_GET
	return false;
}

void FEngineShowFlags::SetSingleFlag(int32 Index, bool bSet)
{
	int32 At = 0;
// Pastes the setter's name, so Grid calls SetGrid; an index out of range changes nothing.
#define TESKU_SHOW_FLAG_SET(Name) if (At++ == Index) { Set##Name(bSet); return; }
	TESKU_ENGINE_SHOW_FLAGS(TESKU_SHOW_FLAG_SET)
#undef TESKU_SHOW_FLAG_SET
}

bool FEngineShowFlags::operator==(const FEngineShowFlags& Other) const
{
	for (int32 Index = 0; Index < Num(); ++Index)
	{
		if (GetSingleFlag(Index) != Other.GetSingleFlag(Index)) { return false; }
	}
	return true;
}
