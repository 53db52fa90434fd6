// FTeskuImportPostPass: a retexture of a mesh already in the project becomes one of its looks: the
// new materials and physical material in a folder of the look's own, and the look with the
// package's data in the mesh's record. The mesh keeps its geometry, materials and path. Game thread.
#pragma once

#include "CoreMinimal.h"
#include "Misc/Optional.h"
#include "TeskuError.h"

class FTeskuSlotPixelsAhead;
class UStaticMesh;
class UTeskuAssetUserData;
class UTeskuProjectSettings;
struct FTeskuImportOptions;
struct FTeskuImportResult;
struct FTeskuUsdAssetInfo;

class TESKUEDITOR_API FTeskuImportPostPass
{
public:
	/** Adds (or replaces) the look made from the staged mesh on the holder, its textures from the
	 *  pixels Ahead made when given; an error changes nothing. */
	static TOptional<FTeskuError> MergeRetextureAsLook(UStaticMesh* Holder, UStaticMesh* Staged, const FTeskuUsdAssetInfo& Info, const FTeskuImportOptions& Options,
		const FString& PackagePath, const FString& DisplayName, const FString& ProjectFolder, const UTeskuProjectSettings& Settings, FTeskuImportResult& Result,
		FTeskuSlotPixelsAhead* Ahead = nullptr);
	/** The proposed name (trimmed, "Look" when empty), with " 2", " 3" ... until no look, "Original" or the display name has it. */
	static FString NewLookName(const UTeskuAssetUserData& Record, const FString& Proposed);
	/** The folder of a new look: the mesh's Looks folder of its name, with "_2", "_3" ... while another look's materials are there. */
	static FString NewLookFolder(const UStaticMesh* Holder, const UTeskuAssetUserData& Record, const FString& LookName);
};
