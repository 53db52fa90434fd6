// FTeskuAssetUpdate: an asset imported into the project for which the library knows a newer
// minted version.
#pragma once

#include "CoreMinimal.h"
#include "Misc/DateTime.h"

struct TESKUCORE_API FTeskuAssetUpdate
{
	/** The imported (older) version's id ("asset_id"). */
	FString AssetId;
	/** Object path of the mesh that holds it ("mesh_path"); empty when the imported map gives none. */
	FString MeshPath;
	/** The newest minted version's id ("newer_asset_id"). */
	FString NewerAssetId;
	/** The newest version's display name, else its raw name ("name"). */
	FString Name;
	FDateTime ImportedCreatedAt;
	FDateTime NewerCreatedAt;
};
