// import_assets, place_asset and the library import callback: a call's placement choices, the three
// roads of an import (a placeholder, the queue, a job at once), and each downloaded package turned
// into import options for the pipeline and placed where its placeholder stands.
#include "Commands/TeskuLibraryTools.h"

#include "Commands/TeskuCommandHelpers.h"
#include "Commands/TeskuCommandRegistry.h"
#include "Commands/TeskuControlTools.h"
#include "Commands/TeskuParams.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Editor.h"
#include "GameFramework/Actor.h"
#include "Import/TeskuImportOptions.h"
#include "Import/TeskuImportPipeline.h"
#include "Import/TeskuImportResult.h"
#include "Place/TeskuDropPlacement.h"
#include "Place/TeskuPlaceDropList.h"
#include "Place/TeskuPlaceDrops.h"
#include "Place/TeskuPlaceImport.h"
#include "Place/TeskuPlaceholder.h"
#include "Services/TeskuLibraryImportChoices.h"
#include "Services/TeskuLibraryImportRequest.h"
#include "Settings/TeskuProjectSettings.h"
#include "Templates/Casts.h"

namespace Tesku::Private::LibraryImportTools
{
	// Reads placement choices, starts imports, and places meshes now or once they have been
	// downloaded. ImportAssets and PlaceAsset run at the tool call; ImportLibraryAsset runs later,
	// once per downloaded package, and hands its options to the import pipeline. A placeholder
	// actor links the two stages: it is spawned at the call, and its position is read again when
	// the package arrives. Tool parameters are in metres, while everything kept in a transform or
	// in the choices is in centimetres.
	TSharedPtr<FJsonObject> WithPlaced(TSharedPtr<FJsonObject> Answer, const TCHAR* Placed)
	{
		if (!Answer.IsValid()) { Answer = MakeShared<FJsonObject>(); }
		Answer->SetStringField(TEXT("placed"), Placed);
		return Answer;
	}

	void SelectOnly(const TArray<FString>& ActorPaths)
	{
		if (!GEditor) { return; }
		// Neither this call nor the SelectActor calls below announce a change; the single
		// NoteSelectionChange at the end does it once for the whole set. A path that no longer
		// finds an actor is skipped.
		GEditor->SelectNone(false, true);
		for (const FString& Path : ActorPaths)
		{
			if (AActor* Actor = FindObject<AActor>(nullptr, *Path)) { GEditor->SelectActor(Actor, true, false); }
		}
		GEditor->NoteSelectionChange();
	}
}

TValueOrError<FTeskuLibraryImportChoices, FTeskuError> TeskuLibraryTools::ReadImportChoices(const TSharedPtr<FJsonObject>& Params)
{
	TValueOrError<FTeskuTransformParams, FTeskuError> Given = TeskuCommands::ReadTransformParams(Params);
	if (Given.HasError()) { return MakeError(Given.StealError()); }
	const UTeskuProjectSettings& Settings = UTeskuProjectSettings::Get();
	FTeskuLibraryImportChoices Choices;
	// A parameter left out takes the project's setting, here and for keep_parts. The choice is
	// settled at the call, so changing the setting while the import waits has no effect on it.
	Choices.bSetGround = FTeskuParams::Bool(Params, TEXT("set_ground"), Settings.bSetGroundOnImport);
	Choices.bKeepParts = FTeskuParams::Bool(Params, TEXT("keep_parts"), Settings.bKeepPartsOnImport);
	Choices.bAlignToSurface = FTeskuParams::Bool(Params, TEXT("align_to_surface"), false);
	// Metres to centimetres: 1.5 becomes 150. Without the parameter the location stays unset,
	// which is not the same as the origin: ImportAssets then looks for a point in front of the
	// camera.
	if (Given.GetValue().LocationM) { Choices.Location = *Given.GetValue().LocationM * 100.0; }
	if (Given.GetValue().Rotation) { Choices.Rotation = *Given.GetValue().Rotation; }
	return MakeValue(MoveTemp(Choices));
}

FTeskuCommandResult TeskuLibraryTools::ImportAssets(const TSharedPtr<FJsonObject>& Params)
{
	const TArray<FString> AssetIds = FTeskuParams::Strings(Params, TEXT("asset_ids"));
	TValueOrError<FTeskuLibraryImportChoices, FTeskuError> Read = ReadImportChoices(Params);
	if (Read.HasError()) { return MakeError(Read.StealError()); }
	const FTeskuLibraryImportChoices Choices = Read.StealValue();
	if (FTeskuParams::Bool(Params, TEXT("placeholder"), false))
	{
		// One placeholder has one transform and one asset, so both an empty list and a longer one
		// are refused; AssetIds[0] below relies on this.
		if (AssetIds.Num() != 1)
		{
			return MakeError(FTeskuError::Service(TEXT("A placeholder stands for one asset: give exactly one asset_id."), TEXT("one_asset")));
		}
		// The location comes from the call if given, else from the trace in front of the camera,
		// else it stays at the origin. Only the position of the trace is used; the rotation is the
		// caller's.
		FTransform Transform;
		if (Choices.Location.IsSet()) { Transform.SetTranslation(Choices.Location.GetValue()); }
		else if (const TOptional<FTransform> InFront = TeskuPlace::TraceInFrontOfCamera()) { Transform.SetTranslation(InFront->GetTranslation()); }
		Transform.SetRotation(Choices.Rotation.Quaternion());
		return TeskuPlace::SpawnDropPlaceholder(PendingPlaceDrops(), TeskuPlace::FindDropAsset(AssetIds[0]), Transform);
	}

	const bool bForce = FTeskuParams::Bool(Params, TEXT("force_redownload"), false);
	const bool bAutoPlace = FTeskuParams::Bool(Params, TEXT("auto_place"), false);
	const bool bSpawn = FTeskuParams::Bool(Params, TEXT("spawn"), true);
	const FString Folder = FTeskuParams::Str(Params, TEXT("folder"), FString());
	const bool bReimport = FTeskuParams::Bool(Params, TEXT("reimport"), false);
	const bool bAsLook = FTeskuParams::Bool(Params, TEXT("as_look"), true);
	FTeskuLibraryService& Library = FTeskuLibraryService::Get();
	// Asking for the queue is not enough: the service must also say that the import has to wait.
	// Otherwise the call starts a job at once, just as it does without the parameter.
	if (FTeskuParams::Bool(Params, TEXT("queue"), false) && Library.MustQueueImport())
	{
		return Library.QueueImport(AssetIds, bForce, bAutoPlace, bSpawn, Folder, bReimport, bAsLook, Choices, nullptr);
	}
	return JobAnswer(Library.ImportAssets(AssetIds, bForce, bAutoPlace, bSpawn, Folder, bReimport, bAsLook, Choices));
}

TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> TeskuLibraryTools::ImportLibraryAsset(const FTeskuLibraryImportRequest& Request)
{
	const UTeskuProjectSettings& Settings = UTeskuProjectSettings::Get();
	FTeskuImportOptions Options;
	Options.AssetId = Request.AssetId;
	Options.LibraryAssetId = Request.LibraryAssetId;
	Options.ProjectId = Request.ProjectId;
	// The pipeline makes each folder level a plain name, so a project name cannot leave the root.
	Options.ProjectName = Request.ProjectName.IsEmpty() ? FString(TEXT("Ungrouped")) : Request.ProjectName;
	Options.DisplayName = Request.Name;
	Options.ContentRoot = TeskuCommands::GetTeskuContentRoot();
	Options.Origin = TEXT("library");
	Options.bSpawn = Request.bSpawn;
	Options.Location = Request.Location;
	Options.Rotation = Request.Rotation;
	// Uses the project name as settled above, so an asset without a project lands in
	// Tesku/Ungrouped. This line must stay after that one.
	Options.OutlinerFolder = Request.Folder.IsEmpty() ? FString::Printf(TEXT("Tesku/%s"), *Options.ProjectName) : Request.Folder;
	Options.bSave = Settings.bAutoSaveImportedAssets;
	Options.bReimportExisting = Request.bReimport;
	Options.ReimportTarget = Request.ReimportTarget;
	// Only the last of a batch takes the selection and the view; a rebuild in place takes neither.
	Options.bSelectAndFocus = Request.Index >= Request.Count - 1 && Request.ReimportTarget.IsEmpty();
	Options.bMergeAsLook = Request.bAsLook;
	// Taken from the request, not from the settings read above, because ReadImportChoices has
	// already weighed the call's parameters against them.
	Options.bKeepParts = Request.bKeepParts;
	Options.bSetOnGround = Request.bSetGround;
	Options.bAlignToSurface = Request.bAlignToSurface;

	AActor* Placeholder = nullptr;
	bool bForBlockout = false;
	// A request that does not spawn skips the placeholder altogether, even when it names one.
	if (!Request.Placeholder.IsEmpty() && Request.bSpawn)
	{
		Placeholder = TeskuPlace::FindPlaceholderActor(Request.Placeholder);
		if (!Placeholder)
		{
			// Deleted before the package arrived: the asset comes into the project unplaced.
			Options.bSpawn = false;
		}
		else
		{
			// Where it stands now: the user may have moved it while it waited.
			Options.Location = Placeholder->GetActorLocation();
			Options.Rotation = Placeholder->GetActorRotation();
			const ATeskuPlaceholder* Box = Cast<ATeskuPlaceholder>(Placeholder);
			if (Box && Box->bHasBlockout)
			{
				// The blockout's swap places it, as one mesh on the blockout's base.
				bForBlockout = true;
				Options.bSpawn = false;
				Options.bKeepParts = false;
			}
		}
		// The pipeline must not select here, since the placeholder still stands at that point.
		// SelectOnly does it after the placeholder is gone; in the other two cases, a deleted
		// placeholder or a blockout, this method selects nothing.
		Options.bSelectAndFocus = false;
	}

	// The options must be complete by now. On failure the method returns before anything touches
	// the placeholder, so it stays in the level.
	TValueOrError<FTeskuImportResult, FTeskuError> Imported = FTeskuImportPipeline::ImportUsdz(Request.PackagePath, Options);
	if (Imported.HasError()) { return MakeError(Imported.StealError()); }
	FTeskuImportResult& Result = Imported.GetValue();
	if (bForBlockout)
	{
		// The pipeline was told not to spawn, so its result lists no actors from spawning. The
		// swapped-in actors and any warning are added to it here, or the reply would leave them
		// out.
		const TeskuPlace::FPlaceImportOutcome Outcome = TeskuPlace::PlaceAtPlaceholder(Request.Placeholder, Result, Request.bSetGround);
		for (AActor* Actor : Outcome.Actors)
		{
			Result.ActorPaths.Add(Actor->GetPathName());
			Result.Actors.Add(Actor->GetActorLabel(true));
		}
		if (!Outcome.Warning.IsEmpty()) { Result.Warnings.Add(Outcome.Warning); }
	}
	else if (Placeholder && !Result.ActorPaths.IsEmpty())
	{
		// Reached only when the import did produce actors; if it made none, the placeholder is
		// kept as the mark of where the asset belongs. It goes first, so that the selection is
		// made among the actors that remain.
		TeskuPlace::DiscardPlaceholder(Placeholder);
		Tesku::Private::LibraryImportTools::SelectOnly(Result.ActorPaths);
	}
	TSharedPtr<FJsonObject> Reply = Result.ToJson();
	Reply->SetStringField(TEXT("asset_id"), Request.AssetId);
	Reply->SetStringField(TEXT("project_id"), Request.ProjectId);
	return MakeValue(Reply);
}

FTeskuCommandResult TeskuLibraryTools::PlaceAsset(const TSharedPtr<FJsonObject>& Params)
{
	using namespace Tesku::Private::LibraryImportTools;
	FString AssetPath = FTeskuParams::Str(Params, TEXT("asset_path"), FString());
	const FString AssetId = FTeskuParams::Str(Params, TEXT("asset_id"), FString());
	// One of the two is enough, and asset_path wins when both are given: the id is then not looked
	// up at all.
	if (AssetPath.IsEmpty() && AssetId.IsEmpty())
	{
		return MakeError(FTeskuError::Service(TEXT("Say what to place: asset_id (a Tesku asset) or asset_path (a Static Mesh)."), TEXT("missing_asset")));
	}
	const FTeskuLibraryService& Library = FTeskuLibraryService::Get();
	// From here on an empty AssetPath means that an asset_id was given but no imported mesh is
	// known for it, or that no hook is set. That is what decides between the two roads below.
	if (AssetPath.IsEmpty() && Library.FindImportedAssetHook) { AssetPath = Library.FindImportedAssetHook(AssetId); }

	TValueOrError<FTeskuTransformParams, FTeskuError> Given = TeskuCommands::ReadTransformParams(Params);
	if (Given.HasError()) { return MakeError(Given.StealError()); }
	// Starts from the drop position and replaces only the parts that were given: a call with a
	// rotation alone keeps the drop's location.
	FTransform Transform = TeskuPlace::DropTransform();
	if (Given.GetValue().LocationM) { Transform.SetTranslation(*Given.GetValue().LocationM * 100.0); }
	if (Given.GetValue().Rotation) { Transform.SetRotation(Given.GetValue().Rotation->Quaternion()); }

	if (AssetPath.IsEmpty())
	{
		TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Dropped =
			TeskuPlace::SpawnDropPlaceholder(PendingPlaceDrops(), TeskuPlace::FindDropAsset(AssetId), Transform);
		// A placeholder that could not be spawned is returned as the error, without a placed
		// field.
		if (Dropped.HasError()) { return MakeError(Dropped.StealError()); }
		return MakeValue(WithPlaced(Dropped.GetValue(), TEXT("after_download")));
	}
	TSharedPtr<FJsonObject> Spawn = MakeShared<FJsonObject>();
	Spawn->SetStringField(TEXT("asset_path"), AssetPath);
	// Converted back, because the spawn tool is given metres: 250 cm goes out as 2.5. The division
	// must match the factor of 100 used on the way in.
	Spawn->SetField(TEXT("location"), TeskuCommands::VectorToJson(Transform.GetTranslation() / 100.0));
	Spawn->SetField(TEXT("rotation_deg"), TeskuCommands::RotatorToJson(Transform.Rotator()));
	Spawn->SetBoolField(TEXT("select"), true);
	// Goes through the registry rather than calling the handler directly, so spawn_static_mesh
	// must be registered before this tool can place an imported mesh.
	FTeskuCommandResult Spawned = FTeskuCommandRegistry::Get().Call(FName(TEXT("spawn_static_mesh")), Spawn, ETeskuScope::Local, 120.0);
	if (Spawned.HasError()) { return Spawned; }
	// The placed field tells the caller which road was taken: "now" for an actor that already
	// stands in the level, "after_download" for a placeholder still waiting for its package.
	return MakeValue(WithPlaced(Spawned.GetValue(), TEXT("now")));
}
