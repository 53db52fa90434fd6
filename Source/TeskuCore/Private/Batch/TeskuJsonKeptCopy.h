// FTeskuJsonKeptCopy: a deep copy of a JSON value (as FTeskuJson::DeepCopy makes it) kept with the
// nodes it was made of, so that copying the value again copies only the nodes that changed. A
// string, number, boolean or null never changes once made, so a value all of whose nodes are
// still the ones copied holds what its copy holds.
#pragma once

#include "CoreMinimal.h"

class FJsonObject;
class FJsonValue;

class TESKUCORE_API FTeskuJsonKeptCopy
{
public:
	/** A copy of Value: Earlier itself when it still is one, else a new one keeping the parts of
	 *  Earlier (a copy made before, or null) that still hold. */
	static TSharedRef<FTeskuJsonKeptCopy> Make(const TSharedPtr<FJsonValue>& Value, const TSharedPtr<FTeskuJsonKeptCopy>& Earlier);

	/** True when Value is the value copied and none of its nodes was changed or replaced since. */
	bool IsOf(const TSharedPtr<FJsonValue>& Value) const;
	/** The copy; nobody changes it. */
	const TSharedPtr<FJsonValue>& Copy() const { return Made; }

private:
	struct FPart
	{
		/** The member's name; empty for an element. */
		FString Name;
		TSharedPtr<FTeskuJsonKeptCopy> Kept;
	};

	TSharedPtr<FJsonValue> Source;
	/** The object the source held when it was copied (a source's object may be swapped in place). */
	TSharedPtr<FJsonObject> SourceObject;
	TSharedPtr<FJsonValue> Made;
	/** The members in order, or the elements. */
	TArray<FPart> Parts;
};
