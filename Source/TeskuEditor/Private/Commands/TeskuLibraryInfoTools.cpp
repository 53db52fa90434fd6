// get_asset_info: what the library's caches and this project know of one asset, with a summary of
// the imported mesh's record in metres; refresh=true also re-reads the asset in a job.
#include "Commands/TeskuLibraryTools.h"

#include "Commands/TeskuCommandHelpers.h"
#include "Commands/TeskuParams.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Engine/StaticMesh.h"
#include "Import/TeskuImportPipeline.h"
#include "Jobs/TeskuJob.h"
#include "Search/TeskuSearchIndex.h"
#include "TeskuAssetUserData.h"

// Answers a lookup for one asset by layering sources into a single JSON object. GetAssetInfo first
// settles which asset is meant, since a mesh path can supply the id that the cache lookup, the
// search for an imported mesh and the refresh depend on. It then takes the library service's entry
// and adds the mesh path and the mesh's record, which AssetDataSummary flattens without changing
// it. Bad input, or a path that leads to no Tesku mesh, ends the call with an error, while an id
// with no imported mesh still gets an answer with nulls.
TSharedPtr<FJsonObject> TeskuLibraryTools::AssetDataSummary(const UTeskuAssetUserData& Record)
{
	TSharedPtr<FJsonObject> Summary = MakeShared<FJsonObject>();
	Summary->SetStringField(TEXT("asset_id"), Record.AssetId);
	Summary->SetStringField(TEXT("project_id"), Record.ProjectId);
	Summary->SetStringField(TEXT("project_name"), Record.ProjectName);
	Summary->SetStringField(TEXT("display_name"), Record.DisplayName);
	Summary->SetBoolField(TEXT("minted"), Record.bMinted);
	Summary->SetStringField(TEXT("description_short"), Record.DescriptionShort);
	Summary->SetStringField(TEXT("category"), Record.Category.Value);
	Summary->SetStringField(TEXT("subcategory"), Record.Subcategory.Value);
	Summary->SetField(TEXT("tags"), TeskuCommands::StringsToJson(Record.Tags));
	TArray<FString> Materials;
	for (const FTeskuMaterialInfo& Material : Record.Materials)
	{
		// Each material contributes one string, in the record's order. The class wins and the
		// substrate stands in when the class is empty: class "" with substrate "oak" gives "oak".
		// When both are empty an empty string is still added, so the list keeps the length of
		// Record.Materials.
		Materials.Add(Material.MaterialClass.Value.IsEmpty() ? Material.Substrate.Value : Material.MaterialClass.Value);
	}
	Summary->SetField(TEXT("materials"), TeskuCommands::StringsToJson(Materials));
	Summary->SetArrayField(TEXT("dimensions_m"), {MakeShared<FJsonValueNumber>(Record.DimensionsM.X), MakeShared<FJsonValueNumber>(Record.DimensionsM.Y),
		MakeShared<FJsonValueNumber>(Record.DimensionsM.Z)});
	Summary->SetStringField(TEXT("sim_ready"), FTeskuSearchIndex::SimReadyValue(Record.SimReadyLevel));
	TSharedPtr<FJsonObject> Physics = MakeShared<FJsonObject>();
	Physics->SetStringField(TEXT("preset"), Record.Physics.Preset);
	Physics->SetNumberField(TEXT("density_kg_per_m3"), Record.Physics.DensityKgM3);
	Physics->SetNumberField(TEXT("static_friction"), Record.Physics.StaticFriction);
	Physics->SetNumberField(TEXT("dynamic_friction"), Record.Physics.DynamicFriction);
	Physics->SetNumberField(TEXT("restitution"), Record.Physics.Restitution);
	Physics->SetBoolField(TEXT("rigid_body"), Record.Physics.bRigidBody);
	Physics->SetBoolField(TEXT("hollow"), Record.Physics.bHollow);
	Physics->SetNumberField(TEXT("authored_mass_kg"), Record.Physics.AuthoredMassKg);
	Physics->SetNumberField(TEXT("estimated_mass_kg"), Record.Physics.EstimatedMassKg);
	Summary->SetObjectField(TEXT("physics"), Physics);
	Summary->SetStringField(TEXT("origin"), Record.Lineage.Origin);
	Summary->SetStringField(TEXT("enriched_at"), Record.Lineage.EnrichedAt);
	Summary->SetNumberField(TEXT("looks"), Record.Looks.Num());
	Summary->SetStringField(TEXT("units"), TEXT("m"));
	return Summary;
}

FTeskuCommandResult TeskuLibraryTools::GetAssetInfo(const TSharedPtr<FJsonObject>& Params)
{
	FString AssetId = FTeskuParams::Str(Params, TEXT("asset_id"), FString());
	const FString AssetPath = FTeskuParams::Str(Params, TEXT("asset_path"), FString());
	// Either parameter is enough, which the tool's schema does not express because it marks
	// neither as required, so the check is made here.
	if (AssetId.IsEmpty() && AssetPath.IsEmpty()) { return MakeError(FTeskuError::InvalidParams(TEXT("Give asset_id or asset_path."))); }

	UStaticMesh* Mesh = nullptr;
	if (!AssetPath.IsEmpty())
	{
		Mesh = LoadObject<UStaticMesh>(nullptr, *TeskuCommands::ToObjectPath(AssetPath));
		if (!Mesh) { return MakeError(FTeskuError::Service(FString::Printf(TEXT("No Static Mesh at %s."), *AssetPath), TEXT("not_found"))); }
		const UTeskuAssetUserData* Record = Mesh->GetAssetUserData<UTeskuAssetUserData>();
		if (!Record) { return MakeError(FTeskuError::Service(FString::Printf(TEXT("%s is not a Tesku asset."), *AssetPath), TEXT("not_tesku"))); }
		// The record's id only fills a gap: an asset_id given by the caller is kept.
		if (AssetId.IsEmpty()) { AssetId = Record->AssetId; }
	}

	TSharedPtr<FJsonObject> Info = FTeskuLibraryService::Get().AssetInfo(AssetId);
	// The fields below are set on this object, so an id the service has no entry for gets an empty
	// one instead of ending the call.
	if (!Info.IsValid()) { Info = MakeShared<FJsonObject>(); }
	if (!Mesh)
	{
		const FString Imported = FTeskuImportPipeline::FindImportedAsset(AssetId);
		Mesh = Imported.IsEmpty() ? nullptr : LoadObject<UStaticMesh>(nullptr, *Imported);
	}
	if (Mesh)
	{
		Info->SetStringField(TEXT("asset_path"), Mesh->GetPathName());
		// A mesh found by id has not had its record checked, unlike one given by path. A missing
		// record therefore becomes a JSON null here, not an error.
		const UTeskuAssetUserData* Record = Mesh->GetAssetUserData<UTeskuAssetUserData>();
		if (Record) { Info->SetObjectField(TEXT("tesku_data"), AssetDataSummary(*Record)); }
		else { Info->SetField(TEXT("tesku_data"), MakeShared<FJsonValueNull>()); }
	}
	else
	{
		Info->SetField(TEXT("asset_path"), MakeShared<FJsonValueNull>());
		Info->SetField(TEXT("tesku_data"), MakeShared<FJsonValueNull>());
	}

	// The id can still be empty here if the mesh's record holds none, and then no refresh is
	// started.
	if (FTeskuParams::Bool(Params, TEXT("refresh"), false) && !AssetId.IsEmpty())
	{
		const FTeskuLibraryService::FJobResult Started = FTeskuLibraryService::Get().RefreshAsset(AssetId);
		// A refresh that cannot start fails the whole call, and the information gathered above is
		// not returned.
		if (Started.HasError()) { return MakeError(Started.GetError()); }
		Info->SetStringField(TEXT("job_id"), Started.GetValue()->Id);
		Info->SetObjectField(TEXT("job"), Started.GetValue()->Snapshot(-1, false));
	}
	else
	{
		// job_id is present in both cases so that callers can test it for null, while job exists
		// only when a refresh was started.
		Info->SetField(TEXT("job_id"), MakeShared<FJsonValueNull>());
	}
	return MakeValue(Info);
}
