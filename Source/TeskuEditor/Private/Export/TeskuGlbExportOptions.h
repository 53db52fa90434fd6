// FTeskuGlbExportOptions: how an upload GLB is made: its name, the texture limit and the repairs
// and checks it runs on the working copy.
#pragma once

#include "CoreMinimal.h"

class UTexture;

struct FTeskuGlbExportOptions
{
	/** For messages, notes and the temporary file; empty means the first part's name. */
	FString Name;
	/** Textures may be at most 4096 px instead of 8192 px. */
	bool bRetextureLimits = true;
	/** Unwrap the working copy when it has no usable UVs. */
	bool bAutoUv = true;
	/** Refuse UV layouts that cannot be textured. */
	bool bValidateUvs = true;
	/** Every polygon group of every part goes into one slot, "default". */
	bool bSingleSlot = false;
	/** The base colour of that single slot. */
	UTexture* SingleSlotTexture = nullptr;
	/** Centre the geometry when its origin lies away from it. */
	bool bCentre = true;
};
