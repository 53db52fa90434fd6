// FEditorDelegates: the editor's events: actors dropped into the level, maps opened and saved,
// play sessions beginning and ending, assets about to be deleted.
#pragma once

#include "CoreMinimal.h"

class AActor;
class UObject;
class UWorld;

struct UNREALED_API FEditorDelegates
{
	/** New actors were dropped into the level: the dropped objects and the actors made for them. */
	static TMulticastDelegate<void(const TArray<UObject*>&, const TArray<AActor*>&)> OnNewActorsDropped;
	/** A map became the editor's: its package name and whether it was made from a template. */
	static TMulticastDelegate<void(const FString&, bool)> OnMapOpened;
	/** Before and after a map is saved (save flags, world; and whether it was written). */
	static TMulticastDelegate<void(uint32, UWorld*)> PreSaveWorld;
	static TMulticastDelegate<void(uint32, UWorld*, bool)> PostSaveWorld;
	/** Play sessions: whether the session simulates. */
	static TMulticastDelegate<void(const bool)> PreBeginPIE;
	static TMulticastDelegate<void(const bool)> BeginPIE;
	static TMulticastDelegate<void(const bool)> PostPIEStarted;
	static TMulticastDelegate<void(const bool)> PrePIEEnded;
	static TMulticastDelegate<void(const bool)> EndPIE;
	/** Before assets are deleted. */
	static TMulticastDelegate<void(const TArray<UObject*>&)> OnAssetsPreDelete;
};
