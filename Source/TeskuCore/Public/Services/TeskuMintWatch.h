// FTeskuMintWatch: one early copy imported before the service finished (minted) its asset, kept
// until the finished package replaces it.
#pragma once

#include "CoreMinimal.h"
#include "Misc/DateTime.h"

class FJsonObject;

struct TESKUCORE_API FTeskuMintWatch
{
	/** The textured asset whose package was imported early; a watch's identity. */
	FString PbrAssetId;
	/** The imported early copy in the project's content. */
	FString AssetPath;
	/** The studio project's name and id. */
	FString Project;
	FString ProjectId;
	/** The asset's name, used in every message. */
	FString Name;
	FString GraphId;
	/** The run's mesh node and the mesh before it was textured. */
	FString NodeId;
	FString MeshAssetId;
	/** When the watch was added (UTC). */
	FDateTime AddedAt;
	/** "minting" for every stored watch. */
	FString State;

	/** Missing texts are empty; a time that is not ISO 8601 leaves the zero date. */
	static FTeskuMintWatch FromJson(const TSharedPtr<FJsonObject>& Object);
	/** The ten keys in order; an empty state is written as "minting". */
	TSharedRef<FJsonObject> ToJson() const;
};
