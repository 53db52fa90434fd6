// Where a look's assets go: a folder of its own beside the mesh, named after the look.
#pragma once

#include "CoreMinimal.h"

class UStaticMesh;

namespace TeskuTexture
{
	/** At most this many characters of a look name go into folder and asset names. */
	inline constexpr int32 MaxLookNameLength = 48;

	/** Trimmed; every character but ASCII letters and digits an "_", runs of "_" one, at most 48 long; "Look" when empty. */
	TESKUEDITOR_API FString SanitizeLookName(const FString& LookName);
	/** "<mesh folder>/Looks/<sanitised look name>"; without a mesh, under "/Game/Tesku/Looks". */
	TESKUEDITOR_API FString LookFolderForMesh(const UStaticMesh* Mesh, const FString& LookName);
}
