// STeskuAssetCard: the Library's detail card of one library asset. For now its JSON builder,
// which the card window and the asset_card tool share so they always agree.
#pragma once

#include "CoreMinimal.h"

class FJsonObject;

class TESKUEDITOR_API STeskuAssetCard
{
public:
	/**
	 * The card of the asset: found among the open project's or view's assets, else in the projects
	 * cache, else in the All view; null when none of them knows the id. Game thread (it may load the
	 * imported Static Mesh to read its mass).
	 */
	static TSharedPtr<FJsonObject> CardJson(const FString& AssetId);
};
