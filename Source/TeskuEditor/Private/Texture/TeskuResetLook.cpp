/*
 * Puts a mesh target back to its kept original materials and reports the outcome as JSON.
 * ResetLook resolves the target and then takes one of two ways: an actor that belongs to an
 * assembly goes through RestoreOriginals, which handles parts, UV channels and the record, while
 * anything else has its live component and its mesh asset restored separately. Both ways end in
 * the no_baseline error when there was nothing to reset. Only after a successful restore are the
 * target's pending entries dropped and the state's listeners told.
 */
#include "Texture/TeskuResetLook.h"

#include "Components/StaticMeshComponent.h"
#include "Dom/JsonValue.h"
#include "Engine/StaticMesh.h"
#include "GameFramework/Actor.h"
#include "Jobs/TeskuJobManager.h"
#include "Looks/TeskuLookOps.h"
#include "MeshDescription.h"
#include "StaticMeshAttributes.h"
#include "StaticMeshOperations.h"
#include "Templates/Casts.h"
#include "TeskuLooks.h"
#include "Texture/TeskuAssemblies.h"
#include "Texture/TeskuBaselineMaterials.h"
#include "Texture/TeskuMeshLookups.h"
#include "Texture/TeskuSavedJson.h"
#include "Texture/TeskuTextureJobs.h"
#include "Texture/TeskuTextureState.h"
#include "UObject/UObjectGlobals.h"

namespace Tesku::Private::ResetLook
{
	FString CouldNotSave(const TCHAR* FileName) { return FString::Printf(TEXT("Could not save %s."), FileName); }

	/** Removes UV channels from the end until the mesh has Keep (channel 0 always stays); true when one went. */
	bool TrimUvChannels(UStaticMesh* Mesh, int32 Keep)
	{
		// Works on LOD 0 alone; a mesh without a description for it is left as it is and counts as
		// not trimmed.
		FMeshDescription* Description = Mesh->GetMeshDescription(0);
		if (!Description) { return false; }
		Mesh->Modify();
		bool bRemoved = false;
		for (;;)
		{
			// The count is read again on each pass because a removal changes it. With four
			// channels and Keep 2, channel 3 goes, then channel 2, and the loop stops at two. A
			// refused removal also ends it, or it would spin forever.
			const int32 Channels = FStaticMeshConstAttributes(*Description).GetVertexInstanceUVs().GetNumChannels();
			if (Channels <= Keep || Channels <= 1 || !FStaticMeshOperations::RemoveUVChannel(*Description, Channels - 1)) { break; }
			bRemoved = true;
		}
		if (bRemoved)
		{
			// The edited description has to be committed before Build, which makes the render data
			// from it. A mesh that lost no channel skips the rebuild.
			Mesh->CommitMeshDescription(0);
			Mesh->Build(true);
			Mesh->PostEditChange();
			(void)Mesh->MarkPackageDirty();
		}
		return bRemoved;
	}

	bool ContainsName(const TArray<FString>& Names, const FString& Name)
	{
		return Names.ContainsByPredicate([&Name](const FString& Other) { return Other.Equals(Name, ESearchCase::IgnoreCase); });
	}

	FTeskuError NoBaseline(const FString& Name)
	{
		return FTeskuError::Service(FString::Printf(TEXT("No original look is kept for %s: Tesku has not changed it, or changed it before this version of the plugin kept originals."),
			*Name), TEXT("no_baseline"));
	}
}

bool TeskuAssembly::RestoreOriginals(const FTeskuAssembly& Assembly, TArray<FString>& Restored, TArray<FString>* OutWarnings)
{
	using namespace Tesku::Private::ResetLook;
	const TSharedPtr<FJsonObject> Record = Load(Assembly.Root);
	bool bAny = false;
	for (const FTeskuAssemblyPart& Part : Assembly.Parts)
	{
		// Parts without a live component or without kept materials are passed over and stay out of
		// Restored, from which ResetLook works out what it lists as kept without an original.
		UStaticMeshComponent* Component = Part.AsTarget().LiveComponent();
		if (!Component || !TeskuTexture::RestoreOriginalMaterials(Component)) { continue; }
		const AActor* Actor = Part.Actor.Get();
		Restored.Add(Actor ? Actor->GetActorLabel() : Component->GetName());
		bAny = true;
	}
	const TSharedPtr<FJsonObject>* UvBefore = nullptr;
	if (Record && Record->TryGetObjectField(TEXT("uv_before"), UvBefore) && UvBefore && UvBefore->IsValid())
	{
		for (const TPair<FString, TSharedPtr<FJsonValue>>& Entry : (*UvBefore)->Values)
		{
			double Count = 0.0;
			if (Entry.Value.IsValid()) { Entry.Value->TryGetNumber(Count); }
			// Clamped while still a double, since casting an out-of-range value to int32 is
			// undefined. A stored 2 keeps two channels, 1000 becomes 64, and 0, a negative, a
			// non-number or NaN becomes 1.
			const int32 Keep = FMath::Max(1, FMath::IsFinite(Count) ? int32(FMath::Clamp(Count, -1.0, 64.0)) : 1);
			// The keys are asset paths. One that no longer loads gives null without a log warning,
			// and that mesh is skipped.
			UStaticMesh* Mesh = Cast<UStaticMesh>(StaticLoadObject(UStaticMesh::StaticClass(), nullptr, *Entry.Key, nullptr, LOAD_NoWarn | LOAD_Quiet));
			if (Mesh && IsValid(Mesh)) { TrimUvChannels(Mesh, Keep); }
		}
	}
	if (Record)
	{
		// A failed write costs only a warning; that a record existed is enough for the result to
		// be true, even if no part had materials to restore.
		if (!Save(Assembly.Root, nullptr) && OutWarnings) { OutWarnings->Add(CouldNotSave(RecordFileName)); }
		bAny = true;
	}
	return bAny;
}

TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> TeskuTexture::ResetLook(FTeskuTextureState& State, const FString& ObjectName, const FString& AssetPath,
	const FString& ActorName)
{
	using namespace Tesku::Private::ResetLook;
	if (FTeskuJobManager::Get().IsBusy(FName(RetextureBusyKey())))
	{
		return MakeError(FTeskuError::Busy(TEXT("A Retexture run is changing it; reset it once that finishes.")));
	}
	TValueOrError<FTeskuMeshTarget, FTeskuError> Resolved = ResolveMeshTarget(ObjectName, AssetPath, ActorName, true);
	if (Resolved.HasError())
	{
		// The resolver's code for an empty selection becomes not_found with a message that fits a
		// reset; other errors pass through unchanged.
		if (Resolved.GetError().Code.Equals(TEXT("nothing_selected"), ESearchCase::IgnoreCase))
		{
			return MakeError(FTeskuError::Service(TEXT("Select the mesh or asset to reset."), TEXT("not_found")));
		}
		return MakeError(Resolved.StealError());
	}
	const FTeskuMeshTarget Target = Resolved.StealValue();
	FString Name = Target.Label();
	TArray<FString> Restored;
	TArray<FString> KeptWithout;
	TArray<FString> Warnings;
	const TOptional<FTeskuAssembly> Assembly = Target.Actor.IsValid() ? TeskuAssembly::CollectParts(Target.Actor.Get()) : TOptional<FTeskuAssembly>();
	if (Assembly)
	{
		Name = TeskuAssembly::DisplayName(*Assembly);
		const bool bReset = TeskuAssembly::RestoreOriginals(*Assembly, Restored, &Warnings);
		// A part that could not be restored does not fail the reset: with parts A and B and only A
		// restored, the call succeeds and lists B.
		for (const FTeskuAssemblyPart& Part : Assembly->Parts)
		{
			const AActor* Actor = Part.Actor.Get();
			const FString Label = Actor ? Actor->GetActorLabel() : FString();
			if (!ContainsName(Restored, Label)) { KeptWithout.Add(Label); }
		}
		if (!bReset) { return MakeError(NoBaseline(Name)); }
	}
	else
	{
		// Component and asset are tried independently, as either or both may hold originals. When
		// both do, the name is still listed once.
		if (UStaticMeshComponent* Component = Target.LiveComponent(); Component && RestoreOriginalMaterials(Component)) { Restored.Add(Name); }
		if (UStaticMesh* Mesh = Target.Mesh.Get(); Mesh && HasOriginalMaterials(Mesh))
		{
			// The asset's default look goes back to the original with the materials (and the body with it), so the look
			// commands read what it shows and can switch to any look again.
			(void)FTeskuLookOps::SetAssetLook(Mesh, UTeskuLooksLibrary::OriginalLook);
			if (RestoreOriginalMaterials(Mesh) && !ContainsName(Restored, Name)) { Restored.Add(Name); }
		}
		if (Restored.IsEmpty()) { return MakeError(NoBaseline(Name)); }
	}

	// A later retexture of the target starts afresh instead of resuming a run from before the reset.
	const TSharedPtr<FJsonObject> Pending = ReadSavedJson(PendingFileName);
	// The mesh's and the component's paths are separate keys, so both are removed; an absent key
	// is no error.
	if (const UStaticMesh* Mesh = Target.Mesh.Get()) { Pending->RemoveField(Mesh->GetPathName()); }
	if (const UStaticMeshComponent* Component = Target.Component.Get()) { Pending->RemoveField(Component->GetPathName()); }
	// The materials are already back by now, so a failed write is reported as a warning and not as
	// an error.
	if (!WriteSavedJson(PendingFileName, Pending)) { Warnings.Add(CouldNotSave(PendingFileName)); }

	TSharedPtr<FJsonObject> Result = MakeShared<FJsonObject>();
	Result->SetStringField(TEXT("object"), Name);
	Result->SetObjectField(TEXT("target"), Target.ToJson());
	Result->SetArrayField(TEXT("restored"), JsonStringArray(Restored));
	Result->SetArrayField(TEXT("kept_without_original"), JsonStringArray(KeptWithout));
	if (!Warnings.IsEmpty()) { Result->SetStringField(TEXT("warning"), FString::Join(Warnings, TEXT(" "))); }
	State.OnChanged.Broadcast();
	return MakeValue(Result);
}
