// list_tesku_assets: the service's assets already in the project (the Static Meshes under the
// content root) or placed in the open level. Tagged meshes not in memory are listed from their
// registry tag alone, so nothing is loaded for them.
#include "AssetRegistry/ARFilter.h"
#include "AssetRegistry/IAssetRegistry.h"
#include "Commands/TeskuCommandBuilder.h"
#include "Commands/TeskuCommandHelpers.h"
#include "Commands/TeskuControlTools.h"
#include "Commands/TeskuLibraryTools.h"
#include "Commands/TeskuParams.h"
#include "Commands/TeskuSchema.h"
#include "Components/StaticMeshComponent.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Engine/StaticMesh.h"
#include "Engine/StaticMeshActor.h"
#include "Engine/World.h"
#include "EngineUtils.h"
#include "Search/TeskuSearchIndex.h"
#include "Templates/Casts.h"
#include "TeskuAssetUserData.h"
#include "UObject/Package.h"

namespace Tesku::Private::ImportedAssetsTool
{
	// Answers one tool that lists the service's meshes, either from the asset registry or from the
	// actors of the open level. ListTeskuAssets picks the source by the scope parameter, and
	// ProjectRows or LevelRows returns the rows it wraps with their count. Both take the fields of
	// a loaded mesh from its user data through RecordRow, so these rows agree between the scopes.
	// A project mesh that is tagged but not loaded gets a shorter row instead.
	TSharedPtr<FJsonObject> RecordRow(const UStaticMesh& Mesh, const UTeskuAssetUserData& Record)
	{
		TSharedPtr<FJsonObject> Row = MakeShared<FJsonObject>();
		Row->SetStringField(TEXT("asset_path"), Mesh.GetPathName());
		Row->SetStringField(TEXT("asset_id"), Record.AssetId);
		Row->SetStringField(TEXT("display_name"), Record.DisplayName);
		Row->SetStringField(TEXT("project_name"), Record.ProjectName);
		Row->SetBoolField(TEXT("minted"), Record.bMinted);
		Row->SetStringField(TEXT("sim_ready"), FTeskuSearchIndex::SimReadyValue(Record.SimReadyLevel));
		Row->SetStringField(TEXT("category"), Record.Category.Value);
		return Row;
	}

	TArray<TSharedPtr<FJsonValue>> ProjectRows(const FString& ContentRoot)
	{
		TArray<TSharedPtr<FJsonValue>> Rows;
		FARFilter Filter;
		// Subclasses are not asked for, so only assets whose class is exactly UStaticMesh match;
		// the recursive flag below concerns folders, not classes.
		Filter.ClassPaths.Add(FTopLevelAssetPath(UStaticMesh::StaticClass()));
		Filter.PackagePaths.Add(FName(*ContentRoot));
		Filter.bRecursivePaths = true;
		TArray<FAssetData> Assets;
		IAssetRegistry::GetChecked().GetAssets(Filter, Assets);
		for (const FAssetData& Asset : Assets)
		{
			const FString TaggedId = Asset.GetTagValueRef(FName(TEXT("TeskuAssetId")));
			// A loaded mesh takes the longer road even when it is tagged, since its record in
			// memory holds more than the tag. An untagged mesh takes it too, because only its user
			// data can tell whether it came from the service.
			if (!TaggedId.IsEmpty() && !Asset.IsAssetLoaded())
			{
				// Only three fields can be filled without loading, and display_name is the asset's
				// own name here, not the record's. Readers of the answer must not count on minted,
				// sim_ready, category or project_name being there.
				TSharedPtr<FJsonObject> Row = MakeShared<FJsonObject>();
				Row->SetStringField(TEXT("asset_path"), Asset.GetObjectPathString());
				Row->SetStringField(TEXT("asset_id"), TaggedId);
				Row->SetStringField(TEXT("display_name"), Asset.AssetName.ToString());
				Rows.Add(MakeShared<FJsonValueObject>(Row));
				continue;
			}
			// GetAsset loads the mesh when it is not in memory, so each untagged mesh under the
			// root costs a load. A mesh that fails to load, or carries no record, gives no row.
			const UStaticMesh* Mesh = Cast<UStaticMesh>(Asset.GetAsset());
			const UTeskuAssetUserData* Record = Mesh ? const_cast<UStaticMesh*>(Mesh)->GetAssetUserData<UTeskuAssetUserData>() : nullptr;
			if (Record) { Rows.Add(MakeShared<FJsonValueObject>(RecordRow(*Mesh, *Record))); }
		}
		return Rows;
	}

	TArray<TSharedPtr<FJsonValue>> LevelRows(UWorld& World)
	{
		TArray<TSharedPtr<FJsonValue>> Rows;
		// Only Static Mesh actors and their subclasses are visited; other actors that merely hold
		// a static mesh component are not listed, though list_objects would show them. Two actors
		// sharing one mesh give two rows with the same asset_path and different actor_path.
		for (TActorIterator<AStaticMeshActor> It(&World); It; ++It)
		{
			AStaticMeshActor* Actor = *It;
			UStaticMeshComponent* Component = Actor->GetStaticMeshComponent();
			UStaticMesh* Mesh = Component ? Component->GetStaticMesh() : nullptr;
			const UTeskuAssetUserData* Record = Mesh ? Mesh->GetAssetUserData<UTeskuAssetUserData>() : nullptr;
			if (!Record) { continue; }
			TSharedPtr<FJsonObject> Row = RecordRow(*Mesh, *Record);
			Row->SetStringField(TEXT("actor"), Actor->GetActorLabel());
			Row->SetStringField(TEXT("actor_path"), Actor->GetPathName());
			const FVector Location = Actor->GetRootComponent() ? Actor->GetActorLocation() : FVector::ZeroVector;
			// Centimetres to metres: an actor at X = 150 is listed at 1.5.
			Row->SetField(TEXT("location_m"), TeskuCommands::VectorToJson(Location / 100.0));
			Rows.Add(MakeShared<FJsonValueObject>(Row));
		}
		return Rows;
	}

	FTeskuCommandResult ListTeskuAssets(const TSharedPtr<FJsonObject>& Params)
	{
		const FString Scope = FTeskuParams::Str(Params, TEXT("scope"), TEXT("project"));
		TSharedPtr<FJsonObject> Result = MakeShared<FJsonObject>();
		Result->SetStringField(TEXT("scope"), Scope);
		TArray<TSharedPtr<FJsonValue>> Rows;
		// Anything but "level", in any case, is answered as the project scope, while the scope
		// field above repeats the caller's own word.
		if (Scope.Equals(TEXT("level"), ESearchCase::IgnoreCase))
		{
			UWorld* World = TeskuCommands::GetEditorWorld();
			// Having no level is an error only in this scope; the project scope never asks for a
			// world.
			if (!World) { return MakeError(TeskuCommands::MakeError(TEXT("No level is open."), TEXT("no_level"))); }
			Rows = LevelRows(*World);
			Result->SetStringField(TEXT("level"), World->GetPackage() ? World->GetPackage()->GetName() : FString());
		}
		else
		{
			// The root is read on each call and returned with the rows, so an empty list still
			// shows which folder was searched.
			const FString ContentRoot = TeskuCommands::GetTeskuContentRoot();
			Rows = ProjectRows(ContentRoot);
			Result->SetStringField(TEXT("content_root"), ContentRoot);
		}
		Result->SetArrayField(TEXT("assets"), Rows);
		Result->SetNumberField(TEXT("count"), Rows.Num());
		return MakeValue(Result);
	}
}

void TeskuLibraryTools::RegisterImportedAssets()
{
	FTeskuCommandBuilder(TEXT("list_tesku_assets"))
		.Group(TEXT("library"))
		.Desc(TEXT("Tesku assets in this Unreal project: scope=project (default) lists the Static Meshes under the Tesku content root; scope=level lists the "
				   "Static Mesh actors in the open level whose mesh came from Tesku, with locations in metres."))
		.Params(FTeskuSchema::Object({MakeTuple(FString(TEXT("scope")), FTeskuSchema::Enum({TEXT("project"), TEXT("level")}, TEXT("project (default) or level")))}, {}))
		.Handler(&Tesku::Private::ImportedAssetsTool::ListTeskuAssets)
		.Register();
}
