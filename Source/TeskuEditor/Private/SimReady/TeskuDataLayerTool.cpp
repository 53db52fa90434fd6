// assign_data_layer: level actors (named, selected, or every actor showing an imported mesh) put
// into a World Partition Data Layer of the open level, the layer and its DL_ asset made when missing.
#include "Commands/TeskuCommandBuilder.h"
#include "Commands/TeskuCommandHelpers.h"
#include "Commands/TeskuParams.h"
#include "Commands/TeskuSchema.h"
#include "DataLayer/DataLayerEditorSubsystem.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Engine/StaticMesh.h"
#include "Engine/World.h"
#include "EngineUtils.h"
#include "GameFramework/Actor.h"
#include "Import/TeskuImportTags.h"
#include "SimReady/TeskuSimReadyAssets.h"
#include "SimReady/TeskuSimReadyTools.h"
#include "TeskuAssetUserData.h"
#include "WorldPartition/DataLayer/DataLayerAsset.h"
#include "WorldPartition/DataLayer/DataLayerInstance.h"

namespace Tesku::Private::DataLayerTool
{
	const TCHAR* const AssetFolder = TEXT("/Game/Tesku/DataLayers");

	// The asset user data is what marks a mesh as imported; a null mesh, as for an actor without
	// one, simply answers false.
	bool ShowsTeskuMesh(UStaticMesh* Mesh) { return Mesh && Mesh->GetAssetUserData<UTeskuAssetUserData>() != nullptr; }

	// Lookup and creation both build the name here, so a layer made for "Props A" is found again
	// by the same request instead of being made twice.
	FString AssetNameFor(const FString& Layer) { return TEXT("DL_") + FTeskuImportTags::MakeTagSafe(Layer); }

	/**
	 * By short name, full name, asset name, or asset name against "DL_" + the name as given or as
	 * this command names the asset it makes (so "Props A" finds the DL_Props_A it made); the first
	 * match in the subsystem's order.
	 */
	UDataLayerInstance* FindDataLayerByName(UDataLayerEditorSubsystem& Layers, const FString& Name)
	{
		// Each instance goes through its tests before the next one is looked at, so with "Props"
		// an earlier layer whose asset is DL_Props wins over a later one whose short name is
		// exactly "Props".
		for (UDataLayerInstance* Instance : Layers.GetAllDataLayers())
		{
			if (!Instance) { continue; }
			if (Instance->GetDataLayerShortName().Equals(Name, ESearchCase::IgnoreCase) || Instance->GetDataLayerFullName().Equals(Name, ESearchCase::IgnoreCase))
			{
				return Instance;
			}
			const UDataLayerAsset* Asset = Instance->GetAsset();
			if (!Asset) { continue; }
			const FString AssetName = Asset->GetName();
			// For "Props A" the three names tried are "Props A", "DL_Props A" and "DL_Props_A";
			// the last is the form CreateLayer gives its assets.
			if (AssetName.Equals(Name, ESearchCase::IgnoreCase) || AssetName.Equals(TEXT("DL_") + Name, ESearchCase::IgnoreCase)
				|| AssetName.Equals(AssetNameFor(Name), ESearchCase::IgnoreCase))
			{
				return Instance;
			}
		}
		return nullptr;
	}

	// Picks between two sources: ResolveTargets when actors are named or tesku_only is off, else a
	// walk over the level. The list holds no null and no actor twice. It may be empty without
	// being an error here; AssignDataLayer turns that into no_targets.
	TValueOrError<TArray<AActor*>, FTeskuError> CollectActors(const TSharedPtr<FJsonObject>& Params, UWorld& World, bool bTeskuOnly)
	{
		TArray<AActor*> Actors;
		const bool bActorsNamed = FTeskuParams::Has(Params, TEXT("actors")) || FTeskuParams::Has(Params, TEXT("actor")) || FTeskuParams::Has(Params, TEXT("object_names"));
		if (bActorsNamed || !bTeskuOnly)
		{
			TValueOrError<TArray<FTeskuCommandTarget>, FTeskuError> Targets = TeskuCommands::ResolveTargets(Params);
			if (Targets.HasError()) { return MakeError(Targets.StealError()); }
			for (const FTeskuCommandTarget& Target : Targets.GetValue())
			{
				// A target that resolved to an asset without an actor has nothing to put in a
				// layer and is dropped. With tesku_only, a named actor whose mesh is not imported
				// is dropped too, without an error.
				if (Target.Actor && (!bTeskuOnly || ShowsTeskuMesh(Target.Mesh))) { Actors.AddUnique(Target.Actor); }
			}
			return MakeValue(Actors);
		}
		// Every imported actor of the level; asset paths given alongside play no part here.
		for (FActorIterator It(&World); It; ++It)
		{
			AActor* Actor = *It;
			if (Actor && !Actor->IsPendingKillPending() && ShowsTeskuMesh(TeskuCommands::FindActorStaticMesh(Actor))) { Actors.AddUnique(Actor); }
		}
		return MakeValue(Actors);
	}

	// Gets the asset first, because the instance is created from it; an error from either step
	// goes back to AssignDataLayer, which then assigns nothing.
	TValueOrError<UDataLayerInstance*, FTeskuError> CreateLayer(UDataLayerEditorSubsystem& Layers, const FString& Layer)
	{
		const FString AssetName = AssetNameFor(Layer);
		// A DL_ asset left by an earlier session is reused for the new instance.
		bool bCreated = false;
		TValueOrError<UDataLayerAsset*, FTeskuError> Asset = TeskuSimReadyAssets::FindOrMake<UDataLayerAsset>(AssetFolder, AssetName, bCreated);
		if (Asset.HasError()) { return MakeError(Asset.StealError()); }
		FDataLayerCreationParameters Parameters;
		Parameters.DataLayerAsset = Asset.GetValue();
		UDataLayerInstance* Instance = Layers.CreateDataLayerInstance(Parameters);
		if (!Instance) { return MakeError(FTeskuError::Service(FString::Printf(TEXT("The Data Layer %s could not be created."), *Layer), TEXT("data_layer_failed"))); }
		return MakeValue(Instance);
	}

	// Runs from cheap checks to lasting changes: level, World Partition, subsystem and parameters
	// first, then the actors, and the layer after them. Keep that order, so that a request without
	// a usable actor does not leave an empty new layer behind.
	FTeskuCommandResult AssignDataLayer(const TSharedPtr<FJsonObject>& Params)
	{
		UWorld* World = TeskuCommands::GetEditorWorld();
		if (!World) { return MakeError(FTeskuError::Service(TEXT("No level is open."), TEXT("no_level"))); }
		if (!World->GetWorldPartition())
		{
			return MakeError(FTeskuError::Service(TEXT("Data Layers need a World Partition level; this level is not partitioned (Tools > Convert Level, or create an Open "
														"World level). Outliner folders (set_folder) work in any level."),
				TEXT("not_partitioned")));
		}
		UDataLayerEditorSubsystem* Layers = UDataLayerEditorSubsystem::Get();
		if (!Layers) { return MakeError(FTeskuError::Service(TEXT("The Data Layer editor is unavailable."), TEXT("unavailable"))); }
		// Trimming comes before the empty test, so a name of blanks is refused as missing, and "
		// Props " looks up "Props".
		const FString Layer = FTeskuParams::Str(Params, TEXT("layer"), FString()).TrimStartAndEnd();
		if (Layer.IsEmpty()) { return MakeError(FTeskuError::InvalidParams(TEXT("layer is required."))); }
		const bool bTeskuOnly = FTeskuParams::Bool(Params, TEXT("tesku_only"), false);

		TValueOrError<TArray<AActor*>, FTeskuError> Collected = CollectActors(Params, *World, bTeskuOnly);
		if (Collected.HasError()) { return MakeError(Collected.StealError()); }
		const TArray<AActor*> Actors = Collected.StealValue();
		if (Actors.IsEmpty())
		{
			return MakeError(FTeskuError::Service(TEXT("No actors to assign: name actors, select some, or pass tesku_only=true."), TEXT("no_targets")));
		}

		UDataLayerInstance* Instance = FindDataLayerByName(*Layers, Layer);
		// Taken before Instance is filled in below, where the null that tells a found layer from a
		// made one is lost.
		const bool bCreated = Instance == nullptr;
		if (!Instance)
		{
			TValueOrError<UDataLayerInstance*, FTeskuError> Made = CreateLayer(*Layers, Layer);
			if (Made.HasError()) { return MakeError(Made.StealError()); }
			Instance = Made.GetValue();
		}
		// False when the call altered nothing, as when the actors were already in the layer; that
		// is reported as changed=false, not as a failure.
		const bool bChanged = Layers->AddActorsToDataLayer(Actors, Instance);

		TArray<TSharedPtr<FJsonValue>> Labels;
		for (const AActor* Actor : Actors) { Labels.Add(MakeShared<FJsonValueString>(Actor->GetActorLabel())); }
		const TSharedPtr<FJsonObject> Out = MakeShared<FJsonObject>();
		// The name is read back from the instance, so it can differ from the request, for example
		// when the layer was matched by its asset name.
		Out->SetStringField(TEXT("layer"), Instance->GetDataLayerShortName());
		Out->SetBoolField(TEXT("created"), bCreated);
		Out->SetBoolField(TEXT("changed"), bChanged);
		Out->SetArrayField(TEXT("actors"), Labels);
		Out->SetNumberField(TEXT("count"), Actors.Num());
		// A layer found by name may have no asset; asset_path is then left out.
		if (const UDataLayerAsset* Asset = Instance->GetAsset()) { Out->SetStringField(TEXT("asset_path"), Asset->GetPathName()); }
		return MakeValue(Out);
	}
}

void TeskuSimReadyTools::RegisterDataLayer()
{
	// Of all these parameters just layer is required, because the actors can also come from the
	// selection or from the level walk.
	TArray<FTeskuSchemaProperty> Properties = TeskuCommands::TargetParamsSchema(true);
	Properties.Add(MakeTuple(FString(TEXT("tesku_only")),
		FTeskuSchema::Bool(TEXT("only actors showing Tesku meshes; with no actors named, every Tesku actor in the level"))));
	Properties.Add(MakeTuple(FString(TEXT("layer")),
		FTeskuSchema::String(TEXT("Data Layer name; created (with a DL_<name> asset in /Game/Tesku/DataLayers) when missing"), 1, 120)));
	FTeskuCommandBuilder(TEXT("assign_data_layer"))
		.Group(TEXT("sim_ready"))
		.Desc(TEXT("Put actors (named, selected, or every Tesku actor with tesku_only=true) into a World Partition Data Layer, creating it when missing. Needs a "
				   "World Partition level; other levels answer not_partitioned. One undo step."))
		.Params(FTeskuSchema::Object(Properties, {TEXT("layer")}))
		.Handler(&Tesku::Private::DataLayerTool::AssignDataLayer)
		.Undoable(true)
		.Register();
}
