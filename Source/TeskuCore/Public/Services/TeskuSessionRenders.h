// FTeskuSessionRenders: the image files rendered during this editor process in the renders
// folder, so tools can pick the last render or one by name, and check that a path given to them
// is one of this session's renders. Any thread; kept in memory only.
#pragma once

#include "CoreMinimal.h"

struct TESKUCORE_API FTeskuSessionRenders
{
	/** <Saved>/Tesku/Renders in normal form; not created here. */
	static FString Dir();
	/** Records a file under the renders folder as the latest render; others are ignored. */
	static void Add(const FString& Path);
	/** Oldest first. */
	static TArray<FString> All();
	static bool Contains(const FString& Path);
	/** The latest render whose file name (with or without extension) is Name; empty when none. */
	static FString Find(const FString& Name);
	static void Reset();

	FTeskuSessionRenders& operator=(const FTeskuSessionRenders&) { return *this; }
	FTeskuSessionRenders& operator=(FTeskuSessionRenders&&) { return *this; }
};
