// FTeskuGlbExport: a finished upload GLB and what was done to make it.
#pragma once

#include "CoreMinimal.h"

struct FTeskuGlbExport
{
	TArray<uint8> Bytes;
	/** For the user, in the order they arose. */
	TArray<FString> Notes;
	/** In slot order; also the names of the glTF materials. */
	TArray<FString> Slots;
	/** Slots sent with a blank base colour, in slot order. */
	TArray<FString> BlankSlots;
	bool bCentred = false;
	bool bUnwrapped = false;
	/** Distinct base-colour textures, plus one when any slot is blank. */
	int32 ColourTextures = 0;
	int32 Triangles = 0;
};
