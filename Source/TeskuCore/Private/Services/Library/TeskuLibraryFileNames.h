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

	/** Each asset's picture in the folder by its base name: of several, the first name in order
	 *  without case (a ".png" before a ".webp"), then with case. */
	void ReadThumbnailNames(const FString& Folder, TMap<FString, FString>& OutIndex);

	/** True when a folder's stamp, read now, is old enough that any later change of its names
	 *  gives it a new one: a change within the same tick of the file system's clock would not. */
	bool IsStampSettled(const FDateTime& Stamp);
}
