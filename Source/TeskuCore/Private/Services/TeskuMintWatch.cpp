/*
 * Converts one mint watch record to and from JSON under the same field names, so a saved list can
 * be read back. Reading is tolerant: a null object or a missing text field leaves that member at
 * its default, and the caller has to check the asset id itself.
 */
#include "Services/TeskuMintWatch.h"

#include "Dom/JsonObject.h"

FTeskuMintWatch FTeskuMintWatch::FromJson(const TSharedPtr<FJsonObject>& Object)
{
	FTeskuMintWatch Watch;
	if (!Object.IsValid())
	{
		return Watch;
	}
	Object->TryGetStringField(TEXT("pbr_asset_id"), Watch.PbrAssetId);
	Object->TryGetStringField(TEXT("asset_path"), Watch.AssetPath);
	Object->TryGetStringField(TEXT("project"), Watch.Project);
	Object->TryGetStringField(TEXT("project_id"), Watch.ProjectId);
	Object->TryGetStringField(TEXT("name"), Watch.Name);
	Object->TryGetStringField(TEXT("graph_id"), Watch.GraphId);
	Object->TryGetStringField(TEXT("node_id"), Watch.NodeId);
	Object->TryGetStringField(TEXT("mesh_asset_id"), Watch.MeshAssetId);
	FString AddedAt;
	// A missing or unreadable time becomes tick 0, the value FTeskuMintWatcher::Add takes to mean
	// that no time was given.
	if (!Object->TryGetStringField(TEXT("added_at"), AddedAt) || !FDateTime::ParseIso8601(*AddedAt, Watch.AddedAt))
	{
		Watch.AddedAt = FDateTime(0);
	}
	Object->TryGetStringField(TEXT("state"), Watch.State);
	return Watch;
}

TSharedRef<FJsonObject> FTeskuMintWatch::ToJson() const
{
	const TSharedRef<FJsonObject> Object = MakeShared<FJsonObject>();
	Object->SetStringField(TEXT("pbr_asset_id"), PbrAssetId);
	Object->SetStringField(TEXT("asset_path"), AssetPath);
	Object->SetStringField(TEXT("project"), Project);
	Object->SetStringField(TEXT("project_id"), ProjectId);
	Object->SetStringField(TEXT("name"), Name);
	Object->SetStringField(TEXT("graph_id"), GraphId);
	Object->SetStringField(TEXT("node_id"), NodeId);
	Object->SetStringField(TEXT("mesh_asset_id"), MeshAssetId);
	Object->SetStringField(TEXT("added_at"), AddedAt.ToIso8601());
	// A record without a state is written as "minting", so the file does not carry an empty one.
	Object->SetStringField(TEXT("state"), State.IsEmpty() ? FString(TEXT("minting")) : State);
	return Object;
}
