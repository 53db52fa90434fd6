/*
 * Puts static mesh actors where blockout actors stand, at once when the mesh is in the project, or
 * through a placeholder while an asset downloads. ReplaceBlockouts first sorts the requests into
 * swaps, downloads and failures, and only then changes the level. Immediate swaps and finished
 * imports both go through SwapIn, which gets its pose from FitTransform. SwapIn destroys the
 * blockout, so callers measure its box and read its label beforehand.
 */
#include "Commands/TeskuCommandHelpers.h"
#include "Commands/TeskuCommandRegistry.h"
#include "Components/StaticMeshComponent.h"
#include "Dom/JsonObject.h"
#include "Editor.h"
#include "Engine/Brush.h"
#include "Engine/Level.h"
#include "Engine/StaticMesh.h"
#include "Engine/StaticMeshActor.h"
#include "Engine/World.h"
#include "Import/TeskuImportResult.h"
#include "Place/TeskuBlockouts.h"
#include "Place/TeskuPlaceDropList.h"
#include "Place/TeskuPlaceDrops.h"
#include "Place/TeskuPlaceholder.h"
#include "ScopedTransaction.h"
#include "TeskuAssetUserData.h"
#include "TeskuBlueprintLibrary.h"

#define LOCTEXT_NAMESPACE "TeskuBlockouts"

namespace Tesku::Private::BlockoutReplace
{
	// The longer side must exceed the shorter by more than 15% before a footprint counts as having
	// a direction; nearly square ones get no extra turn.
	constexpr double Elongated = 1.15;
	// Sides thinner than this, on the box or the mesh, take no part in the fit. A flat plane would
	// otherwise pull the scale towards zero, and a flat mesh would divide by zero.
	constexpr double MinFitSideCm = 0.1;
	constexpr double MinScale = 0.01;
	constexpr double MaxScale = 100.0;
	constexpr double MinShownSideCm = 1.0;
	constexpr double LookTimeoutSeconds = 120.0;

	// Also turns down actors whose destruction has begun, which a plain null test would let
	// through.
	bool IsLive(const AActor* Actor) { return Actor && IsValid(Actor) && !Actor->IsPendingKillPending(); }

	// The divisor is at least 1 cm, so a zero side cannot divide by zero. 200 by 80 gives 2.5; 0.5
	// by 0.2 gives 0.5 and so never counts as elongated.
	double Elongation(double A, double B) { return FMath::Max(A, B) / FMath::Max(FMath::Min(A, B), 1.0); }

	/** The mesh's record says it is a rigid body. */
	bool IsRigidBody(UStaticMesh* Mesh)
	{
		const UTeskuAssetUserData* Record = Mesh ? Mesh->GetAssetUserData<UTeskuAssetUserData>() : nullptr;
		return Record && Record->Physics.bRigidBody;
	}

	// Label is the blockout's and comes in as text, because the blockout has been destroyed by the
	// time this entry is built.
	TSharedPtr<FJsonObject> ReplacedEntry(const FString& Label, AActor& NewActor, UStaticMesh& Mesh)
	{
		TSharedPtr<FJsonObject> Entry = MakeShared<FJsonObject>();
		Entry->SetStringField(TEXT("actor"), Label);
		Entry->SetStringField(TEXT("placed"), TEXT("now"));
		Entry->SetStringField(TEXT("new_actor"), NewActor.GetActorLabel());
		Entry->SetStringField(TEXT("actor_path"), NewActor.GetPathName());
		Entry->SetStringField(TEXT("asset_path"), Mesh.GetPathName());
		Entry->SetField(TEXT("scale"), TeskuCommands::VectorToJson(NewActor.GetActorScale3D()));
		return Entry;
	}
}

// The record's display name wins; otherwise the asset name serves without its prefix, so "SM_Oak"
// becomes "Oak". A null mesh gives an empty label.
FString FTeskuBlockouts::MeshLabel(const UStaticMesh* Mesh)
{
	if (!Mesh) { return FString(); }
	if (const UTeskuAssetUserData* Record = const_cast<UStaticMesh*>(Mesh)->GetAssetUserData<UTeskuAssetUserData>(); Record && !Record->DisplayName.IsEmpty())
	{
		return Record->DisplayName;
	}
	FString Name = Mesh->GetName();
	if (Name.StartsWith(TEXT("SM_"), ESearchCase::IgnoreCase)) { Name.RightChopInline(3); }
	return Name;
}

void FTeskuBlockouts::AddFailure(TArray<TSharedPtr<FJsonValue>>& Failed, const FString& Actor, const FString& Message)
{
	TSharedPtr<FJsonObject> Entry = MakeShared<FJsonObject>();
	Entry->SetStringField(TEXT("actor"), Actor);
	Entry->SetStringField(TEXT("error"), Message);
	Failed.Add(MakeShared<FJsonValueObject>(Entry));
}

// Works out the world transform that stands the mesh on the box's base. The scale is uniform, so
// the mesh keeps its proportions, and with bFit off it stays 1.
FTransform FTeskuBlockouts::FitTransform(const FTeskuBlockoutBox& Box, const FBox& MeshBounds, bool bFit)
{
	using namespace Tesku::Private::BlockoutReplace;
	const FVector S = Box.Size;
	// A mesh without valid bounds is treated as a 100 cm cube.
	FVector M = MeshBounds.IsValid ? MeshBounds.Max - MeshBounds.Min : FVector(100.0);
	double ExtraTurn = 0.0;
	// Footprints that run across each other: a quarter turn more.
	if (Elongation(S.X, S.Y) > Elongated && Elongation(M.X, M.Y) > Elongated && (S.X >= S.Y) != (M.X >= M.Y))
	{
		// A 200 by 80 box and a 50 by 100 mesh run across each other, so the mesh turns. M is
		// swapped to 100 by 50 so that the ratios below compare sides that will lie along each
		// other.
		ExtraTurn = 90.0;
		Swap(M.X, M.Y);
	}
	double Scale = 1.0;
	if (bFit)
	{
		// The smallest ratio wins, so no counted side outgrows the box before the clamp. A 200 x
		// 80 x 90 box and a turned 100 x 50 x 60 mesh give 2, 1.6 and 1.5, so the scale is 1.5.
		bool bCounted = false;
		double Smallest = 0.0;
		for (int32 Axis = 0; Axis < 3; ++Axis)
		{
			if (S[Axis] < MinFitSideCm || M[Axis] < MinFitSideCm) { continue; }
			const double Ratio = S[Axis] / M[Axis];
			Smallest = bCounted ? FMath::Min(Smallest, Ratio) : Ratio;
			bCounted = true;
		}
		// With every axis left out there is nothing to fit to, and the scale stays 1.
		if (bCounted) { Scale = FMath::Clamp(Smallest, MinScale, MaxScale); }
	}
	const FRotator Rotation(0.0, Box.Yaw + ExtraTurn, 0.0);
	// Taken from the unswapped bounds, since the rotation below already includes the quarter turn.
	// Using the swapped M here would count that turn twice.
	FVector Pivot = FVector::ZeroVector;
	if (MeshBounds.IsValid)
	{
		const FVector Centre = MeshBounds.GetCenter();
		Pivot = FVector(Centre.X, Centre.Y, MeshBounds.Min.Z);
	}
	// The middle of the mesh's bottom face lands on the middle of the blockout's base.
	const FVector Location = Box.Base - Rotation.RotateVector(Pivot * Scale);
	return FTransform(Rotation, Location, FVector(Scale));
}

// Spawns the mesh actor, hands it the blockout's folder and parent, then destroys the blockout.
// Returns null with OutError set when it fails, and each failure leaves before the blockout is
// touched. Blockout may be null: Box alone then says where the mesh goes.
AActor* FTeskuBlockouts::SwapIn(AActor* Blockout, const FTeskuBlockoutBox& Box, UStaticMesh* Mesh, bool bFit, FString& OutError)
{
	using namespace Tesku::Private::BlockoutReplace;
	if (!Mesh)
	{
		OutError = TEXT("there is no Static Mesh to put there.");
		return nullptr;
	}
	if (!IsLive(Blockout)) { Blockout = nullptr; }
	UWorld* World = Blockout ? Blockout->GetWorld() : TeskuCommands::GetEditorWorld();
	if (!World)
	{
		OutError = TEXT("no level is open.");
		return nullptr;
	}
	const FString Name = MeshLabel(Mesh);
	const FText What = Blockout ? FText::FromString(Blockout->GetActorLabel()) : LOCTEXT("PlaceholderWord", "placeholder");
	// Inside a caller's open transaction this one joins it, so the swap adds no undo step of its
	// own.
	const FScopedTransaction Transaction(FText::Format(LOCTEXT("Swap", "Tesku: Replace {0} with {1}"), What, FText::FromString(Name)));
	// The new actor goes into the blockout's own level, which need not be the current one.
	ULevel* Level = Blockout && Blockout->GetLevel() ? Blockout->GetLevel() : World->GetCurrentLevel();
	// Recorded before the spawn, so undo can restore the level's actor list.
	if (Level) { Level->Modify(); }
	const FTransform Transform = FitTransform(Box, Mesh->GetBoundingBox(), bFit);

	FActorSpawnParameters Parameters;
	Parameters.OverrideLevel = Level;
	// The blockout still fills this spot, so a spawn that checked for collisions could be moved or
	// refused.
	Parameters.SpawnCollisionHandlingOverride = ESpawnActorCollisionHandlingMethod::AlwaysSpawn;
	AStaticMeshActor* NewActor = World->SpawnActor<AStaticMeshActor>(AStaticMeshActor::StaticClass(), Transform, Parameters);
	if (!NewActor)
	{
		OutError = TEXT("the actor could not be spawned.");
		return nullptr;
	}
	NewActor->Modify();
	// Read now, while the blockout still exists.
	AActor* Parent = Blockout ? Blockout->GetAttachParentActor() : nullptr;
	const USceneComponent* ParentRoot = Parent ? Parent->GetRootComponent() : nullptr;
	// A rigid body has to be movable to simulate, and the engine does not attach a static
	// component to a movable parent.
	const bool bMovable = IsRigidBody(Mesh) || (ParentRoot && ParentRoot->IsMovable());
	NewActor->SetMobility(bMovable ? EComponentMobility::Movable : EComponentMobility::Static);
	UStaticMeshComponent* Component = NewActor->GetStaticMeshComponent();
	Component->SetStaticMesh(Mesh);
	(void)UTeskuBlueprintLibrary::ApplyTeskuBodySettings(Component);
	// Applied once more after the mesh and body settings, so the final pose is the fitted one.
	NewActor->SetActorTransform(Transform, false, nullptr, ETeleportType::None);
	NewActor->SetActorLabel(Name);

	if (Blockout)
	{
		// The fit was worked out in world space, so attaching keeps the world transform; relative
		// rules would shift the mesh by the parent's pose.
		NewActor->SetFolderPath(Blockout->GetFolderPath());
		if (Parent) { NewActor->AttachToActor(Parent, FAttachmentTransformRules::KeepWorldTransform); }
		// A waiting placeholder hides its blockout, so the flag is cleared before the actor goes.
		Blockout->SetIsTemporarilyHiddenInEditor(false);
		// The class is read before the destroy, as the blockout must not be used afterwards.
		const bool bWasBrush = Blockout->IsA(ABrush::StaticClass());
		if (GEditor) { GEditor->EditorDestroyActor(Blockout, true); }
		else { World->DestroyActor(Blockout, false, true); }
		// The level's BSP no longer matches its brushes.
		if (bWasBrush && GEditor)
		{
			// Marking the level comes first: RebuildAlteredBSP rebuilds only levels that are
			// marked.
			ABrush::SetNeedRebuild(Level);
			GEditor->RebuildAlteredBSP();
		}
	}
	NewActor->PostEditChange();
	(void)NewActor->MarkPackageDirty();
	return NewActor;
}

// Each request ends in exactly one of the three lists: replaced, waiting or failed. One failure
// does not stop the others, and an answer always comes back.
TSharedPtr<FJsonObject> FTeskuBlockouts::ReplaceBlockouts(const TArray<FTeskuBlockoutReplacement>& Replacements, bool bFit)
{
	using namespace Tesku::Private::BlockoutReplace;
	const TMap<FString, FString> Imported = ImportedAssets();
	TArray<TPair<AActor*, UStaticMesh*>> PlaceNow;
	TArray<TPair<AActor*, FString>> Download;
	// Filled only when a request is accepted. If the first choice for a blockout names a missing
	// mesh, a later choice for the same blockout can still be used.
	TSet<AActor*> Taken;
	TArray<TSharedPtr<FJsonValue>> Replaced, WaitingList, Failed;

	for (const FTeskuBlockoutReplacement& Replacement : Replacements)
	{
		AActor* Blockout = Replacement.Actor.Get();
		if (!IsLive(Blockout))
		{
			AddFailure(Failed, TEXT("?"), TEXT("the blockout is no longer in the level."));
			continue;
		}
		const FString Label = Blockout->GetActorLabel();
		if (Taken.Contains(Blockout))
		{
			AddFailure(Failed, Label, TEXT("it was chosen twice; the first choice is used."));
			continue;
		}
		// A placeholder without an asset id is an ordinary blockout and passes.
		if (const ATeskuPlaceholder* Placeholder = Cast<ATeskuPlaceholder>(Blockout); Placeholder && !Placeholder->AssetId.IsEmpty())
		{
			AddFailure(Failed, Label, TEXT("it is a placeholder already bringing in an asset."));
			continue;
		}
		// The path is settled in order: the given path, then the path of an asset already imported
		// under this id, then a download.
		FString Path = Replacement.AssetPath;
		if (Path.IsEmpty() && !Replacement.AssetId.IsEmpty())
		{
			if (const FString* Found = Imported.Find(Replacement.AssetId)) { Path = *Found; }
		}
		if (Path.IsEmpty())
		{
			if (Replacement.AssetId.IsEmpty())
			{
				AddFailure(Failed, Label, TEXT("say what goes there: an asset_id or an asset_path."));
				continue;
			}
			Taken.Add(Blockout);
			Download.Emplace(Blockout, Replacement.AssetId);
			continue;
		}
		// Loaded during sorting, so a bad path fails before anything in the level changes.
		UStaticMesh* Mesh = LoadObject<UStaticMesh>(nullptr, *TeskuCommands::ToObjectPath(Path));
		if (!Mesh)
		{
			AddFailure(Failed, Label, FString::Printf(TEXT("there is no Static Mesh at %s."), *Path));
			continue;
		}
		Taken.Add(Blockout);
		PlaceNow.Emplace(Blockout, Mesh);
	}

	TArray<AActor*> NewActors;
	if (!PlaceNow.IsEmpty())
	{
		// All swaps of one request, and the deletion of their blockouts, are one undo step.
		const FScopedTransaction Transaction(FText::Format(
			LOCTEXT("ReplaceMany", "Tesku: Replace {0}|plural(one=1 blockout,other={0} blockouts)"), PlaceNow.Num()));
		for (const TPair<AActor*, UStaticMesh*>& Pair : PlaceNow)
		{
			// Label and box are read before SwapIn destroys the actor they come from.
			const FString Label = Pair.Key->GetActorLabel();
			const FTeskuBlockoutBox Box = BoxOf(Pair.Key);
			FString Error;
			AActor* NewActor = SwapIn(Pair.Key, Box, Pair.Value, bFit, Error);
			if (!NewActor)
			{
				AddFailure(Failed, Label, Error);
				continue;
			}
			NewActors.Add(NewActor);
			Replaced.Add(MakeShared<FJsonValueObject>(ReplacedEntry(Label, *NewActor, *Pair.Value)));
		}
	}
	for (const TPair<AActor*, FString>& Pair : Download)
	{
		const FString Label = Pair.Key->GetActorLabel();
		const FTeskuBlockoutBox Box = BoxOf(Pair.Key);
		const FTeskuDropAsset Asset = TeskuPlace::FindDropAsset(Pair.Value);
		// Scale stays one, because the size is handed to the placeholder through SetAsset below.
		const FTransform Transform(FRotator(0.0, Box.Yaw, 0.0), Box.Base, FVector::OneVector);
		const TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Spawned = TeskuPlace::SpawnDropPlaceholder(PendingPlaceDrops(), Asset, Transform);
		if (Spawned.HasError())
		{
			AddFailure(Failed, Label, Spawned.GetError().Message);
			continue;
		}
		const TSharedPtr<FJsonObject> Entry = Spawned.GetValue();
		// The spawn answers with JSON, so the placeholder is found again by the object path in it.
		if (ATeskuPlaceholder* Placeholder = FindObject<ATeskuPlaceholder>(nullptr, *Entry->GetStringField(TEXT("placeholder"))))
		{
			// It shows the blockout's size and hides the blockout until it goes.
			Placeholder->SetAsset(Asset.DisplayName, Box.Size.GetMax() >= MinShownSideCm ? TOptional<FVector>(Box.Size) : TOptional<FVector>());
			// ReplaceWithImport later reads the blockout and the fit choice back from the
			// placeholder.
			Placeholder->SetBlockout(Pair.Key, bFit);
			Entry->SetBoolField(TEXT("size_known"), Placeholder->bSizeKnown);
		}
		Entry->SetStringField(TEXT("actor"), Label);
		Entry->SetStringField(TEXT("placed"), TEXT("after_download"));
		WaitingList.Add(MakeShared<FJsonValueObject>(Entry));
	}

	if (GEditor && !NewActors.IsEmpty())
	{
		// Notifications are held back while the selection is rebuilt, so listeners hear of it
		// once, from NoteSelectionChange.
		GEditor->SelectNone(false, true);
		for (AActor* NewActor : NewActors) { GEditor->SelectActor(NewActor, true, false); }
		GEditor->NoteSelectionChange();
	}

	FString Message = FString::Printf(TEXT("Replaced %d blockout%s."), Replaced.Num(), Replaced.Num() == 1 ? TEXT("") : TEXT("s"));
	if (WaitingList.Num() == 1) { Message += TEXT(" 1 downloads first and takes its blockout's place when it arrives."); }
	else if (WaitingList.Num() > 1) { Message += FString::Printf(TEXT(" %d download first; each takes its blockout's place when it arrives."), WaitingList.Num()); }
	if (!Failed.IsEmpty()) { Message += FString::Printf(TEXT(" %d could not be replaced."), Failed.Num()); }

	TSharedPtr<FJsonObject> Answer = MakeShared<FJsonObject>();
	Answer->SetArrayField(TEXT("replaced"), Replaced);
	Answer->SetArrayField(TEXT("waiting"), WaitingList);
	Answer->SetArrayField(TEXT("failed"), Failed);
	Answer->SetBoolField(TEXT("fit_to_box"), bFit);
	Answer->SetStringField(TEXT("message"), Message);
	return Answer;
}

// Lands a finished import and returns the new actor's path, or an empty string with OutError set.
// The placeholder itself is not removed here.
FString FTeskuBlockouts::ReplaceWithImport(ATeskuPlaceholder* Placeholder, const FTeskuImportResult& Result, FString& OutError)
{
	using namespace Tesku::Private::BlockoutReplace;
	if (!Placeholder)
	{
		OutError = TEXT("there is no Static Mesh to put there.");
		return FString();
	}
	AActor* Blockout = Placeholder->HiddenBlockout.Get();
	if (!IsLive(Blockout)) { Blockout = nullptr; }
	// Without its blockout the asset lands where the placeholder stands, at its size.
	const FTeskuBlockoutBox Box = BoxOf(Blockout ? Blockout : static_cast<AActor*>(Placeholder));
	// An empty or unloadable path leaves this null, and SwapIn turns that into the error.
	UStaticMesh* Mesh = Result.AssetPath.IsEmpty() ? nullptr : LoadObject<UStaticMesh>(nullptr, *TeskuCommands::ToObjectPath(Result.AssetPath));
	// Opened before SwapIn so that the swap and the look call below share one undo step.
	const FScopedTransaction Transaction(FText::Format(LOCTEXT("Land", "Tesku: Replace with {0}"), FText::FromString(Result.DisplayName)));
	AActor* NewActor = SwapIn(Blockout, Box, Mesh, Placeholder->bFitToBlockout, OutError);
	if (!NewActor) { return FString(); }
	// Needs the spawned actor, since the command finds its target by path.
	if (Result.bAddedAsLook && !Result.Look.IsEmpty())
	{
		TSharedPtr<FJsonObject> Params = MakeShared<FJsonObject>();
		Params->SetStringField(TEXT("look"), Result.Look);
		Params->SetArrayField(TEXT("actors"), TArray<TSharedPtr<FJsonValue>>{MakeShared<FJsonValueString>(NewActor->GetPathName())});
		// A look that cannot be shown leaves the asset with its default look.
		(void)FTeskuCommandRegistry::Get().Call(FName(TEXT("set_look")), Params, ETeskuScope::Local, LookTimeoutSeconds);
	}
	return NewActor->GetPathName();
}

#undef LOCTEXT_NAMESPACE
