// make_breakable: every mesh is found, cut and saved before any actor changes, so a failure leaves
// the level as it was; collections already saved stay for the next call.
#include "Commands/TeskuParams.h"
#include "Commands/TeskuRecipeCommands.h"
#include "Commands/TeskuRecipeLookups.h"
#include "Components/StaticMeshComponent.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "EditorLoadingAndSavingUtils.h"
#include "Engine/StaticMesh.h"
#include "GameFramework/Actor.h"
#include "GeometryCollection/GeometryCollectionObject.h"
#include "TeskuBreakableComponent.h"
#include "Templates/Casts.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

namespace TeskuRecipes
{
	namespace
	{
		// One mesh to cut. Actor stays null when the mesh came from asset_path; such an item gets
		// a collection and a result entry, but nothing in the level is changed for it.
		struct FBreakableItem
		{
			UStaticMesh* Mesh = nullptr;
			AActor* Actor = nullptr;
		};

		FTeskuError Failed(const FString& Message)
		{
			return FTeskuError::Service(Message, TEXT("failed"));
		}
	}

	// Works in three passes: gather mesh and actor pairs from asset_path and targets together, cut
	// and save one collection per distinct mesh, then set up the actors. Errors return only from
	// the first two passes, so keep new checks that can fail ahead of the last loop.
	FTeskuCommandResult HandleMakeBreakable(const TSharedPtr<FJsonObject>& Params)
	{
		const int32 Pieces = FTeskuParams::Int(Params, TEXT("pieces"), 12);
		const int32 Seed = FTeskuParams::Int(Params, TEXT("seed"), 7);
		const bool bRebuild = FTeskuParams::Bool(Params, TEXT("rebuild"), false);
		const FString AssetPath = FTeskuParams::Str(Params, TEXT("asset_path"), FString());

		TArray<FBreakableItem> Items;
		if (!AssetPath.IsEmpty())
		{
			if (!IsContentPath(AssetPath))
			{
				return MakeError(FTeskuError::InvalidParams(TEXT("asset_path must be a content path such as /Game/Tesku/Project/Asset/SM_Asset.")));
			}
			// The quiet load flags leave a missing asset to be reported by the error below instead
			// of by loader warnings.
			UStaticMesh* const Mesh = Cast<UStaticMesh>(
				StaticLoadObject(UStaticMesh::StaticClass(), nullptr, *ToObjectPath(AssetPath), nullptr, LOAD_NoWarn | LOAD_Quiet));
			if (!Mesh)
			{
				return MakeError(NotFoundError(FString::Printf(TEXT("No Static Mesh at %s."), *AssetPath)));
			}
			Items.Add({Mesh, nullptr});
		}

		UWorld* const World = GetEditorWorld();
		for (const FString& Target : FTeskuParams::Strings(Params, TEXT("targets")))
		{
			// Checked inside the loop so that a call with only asset_path works without an editor
			// world.
			if (!World)
			{
				return MakeError(FTeskuError::Service(TEXT("No editor world."), TEXT("no_world")));
			}
			FString Message;
			AActor* const Actor = FindLevelActor(World, Target, Message);
			if (!Actor)
			{
				return MakeError(NotFoundError(Message));
			}
			// Only the root component is looked at: an actor whose static mesh sits on a child
			// component is refused.
			const UStaticMeshComponent* const Root = Cast<UStaticMeshComponent>(Actor->GetRootComponent());
			UStaticMesh* const Mesh = Root ? Root->GetStaticMesh() : nullptr;
			if (!Mesh)
			{
				return MakeError(NotFoundError(FString::Printf(TEXT("%s shows no static mesh."), *Target)));
			}
			Items.Add({Mesh, Actor});
		}

		if (Items.IsEmpty())
		{
			return MakeError(FTeskuError::InvalidParams(TEXT("Pass targets or asset_path.")));
		}

		// Every mesh is cut and saved once, before any actor is touched.
		TMap<UStaticMesh*, UGeometryCollection*> Collections;
		for (const FBreakableItem& Item : Items)
		{
			// Targets may share a mesh: three actors using two meshes make three items but two
			// cuts. Skipping repeats also keeps rebuild from cutting the same mesh twice in one
			// call.
			if (Collections.Contains(Item.Mesh))
			{
				continue;
			}
			FString Message;
			UGeometryCollection* const Collection = EnsureGeometryCollection(Item.Mesh, Pieces, Seed, bRebuild, Message);
			if (!Collection)
			{
				return MakeError(Failed(FString::Printf(TEXT("Could not fracture %s: %s"), *Item.Mesh->GetName(), *Message)));
			}
			UPackage* const Package = Collection->GetOutermost();
			// The false turns off the only-dirty filter, so the package is written even if the
			// call above left it unmarked.
			if (!UEditorLoadingAndSavingUtils::SavePackages({Package}, false))
			{
				return MakeError(Failed(FString::Printf(TEXT("Could not save %s."), *Package->GetName())));
			}
			Collections.Add(Item.Mesh, Collection);
		}

		// Presence is tested apart from the value: leaving break_speed out keeps the component's
		// present override, while an explicit 0 is written to it.
		const bool bBreakSpeed = FTeskuParams::Has(Params, TEXT("break_speed"));
		const float BreakSpeed = static_cast<float>(FTeskuParams::Num(Params, TEXT("break_speed"), 0.0));
		TArray<TSharedPtr<FJsonValue>> Results;
		for (const FBreakableItem& Item : Items)
		{
			// Cannot fail: the loop above either added each item's mesh or returned.
			UGeometryCollection* const Collection = Collections.FindChecked(Item.Mesh);
			TSharedPtr<FJsonObject> Entry = MakeShared<FJsonObject>();
			Entry->SetStringField(TEXT("asset_path"), Item.Mesh->GetPathName());
			Entry->SetStringField(TEXT("geometry_collection"), Collection->GetPathName());
			if (Item.Actor)
			{
				bool bCreated = false;
				UTeskuBreakableComponent* const Component = FindOrAddBreakable(Item.Actor, bCreated);
				Component->Modify();
				Component->GeometryCollection = TSoftObjectPtr<UGeometryCollection>(Collection);
				if (bBreakSpeed)
				{
					Component->BreakSpeedOverride = BreakSpeed;
				}
				// Never null here, because an item gets an actor only after its root was cast to a
				// static mesh component.
				USceneComponent* const Root = Item.Actor->GetRootComponent();
				Root->Modify();
				Root->SetMobility(EComponentMobility::Movable);
				Entry->SetStringField(TEXT("actor"), ActorLabelOf(Item.Actor));
				// Read after the override is set, so the entry reflects a break_speed passed in
				// this call.
				Entry->SetNumberField(TEXT("break_speed"), Component->GetBreakSpeed());
			}
			Results.Add(MakeShared<FJsonValueObject>(Entry));
		}

		TSharedPtr<FJsonObject> Result = MakeShared<FJsonObject>();
		Result->SetArrayField(TEXT("results"), Results);
		// The requested count (12 by default), not one read back from the collections.
		Result->SetNumberField(TEXT("pieces"), Pieces);
		return MakeValue(Result);
	}
}
