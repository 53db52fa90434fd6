// The handlers of the asset tools and the pieces of list_assets that tests read on their own.
#pragma once

#include "Commands/TeskuCommand.h"
#include "CoreMinimal.h"

class FJsonObject;
struct FAssetData;

namespace TeskuAssetTools
{
	/** {"name", "asset_path", "class"[, "tesku": {tag: value} of the tags starting "Tesku"]}. */
	TSharedPtr<FJsonObject> AssetDataToJson(const FAssetData& Asset);
	/** "*" takes anything; else the stored value equals the wanted one, or one of its comma-separated parts does (without case). */
	bool TagValueMatches(const FString& Stored, const FString& Wanted);

	FTeskuCommandResult ListAssets(const TSharedPtr<FJsonObject>& Params);
	FTeskuCommandResult SaveAssets(const TSharedPtr<FJsonObject>& Params);
	FTeskuCommandResult DeleteAssets(const TSharedPtr<FJsonObject>& Params);
	FTeskuCommandResult ImportFile(const TSharedPtr<FJsonObject>& Params);
}
