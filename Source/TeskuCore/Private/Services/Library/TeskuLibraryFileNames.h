// How the library names files after asset ids.
#pragma once

#include "CoreMinimal.h"

namespace UE::Tesku::Library
{
	/** An id that names no file of its own: empty, or dots only ("." and ".." name folders). */
	inline bool NamesNoFile(const FString& AssetId)
	{
		for (const TCHAR Char : AssetId)
		{
			if (Char != TEXT('.')) { return false; }
		}
		return true;
	}
}
