/*
 * Turns the maps of a retexture into material instances, sets them on the target and records the
 * look in user data. ApplyRetextureResult opens the transaction and then either hands a single
 * mesh target to ApplyLookToTarget or, for an assembly, builds one atlas material and sets it on
 * the parts itself. On both paths the original materials are remembered before new ones are set,
 * and the look is recorded afterwards. The pending entry goes only once the look is applied, and
 * the state's listeners are told last.
 */
#include "Texture/TeskuRetextureApply.h"

#include "Api/TeskuGraphRef.h"
#include "Api/TeskuTextureApi.h"
#include "Components/StaticMeshComponent.h"
#include "Dom/JsonObject.h"
#include "Engine/StaticMesh.h"
#include "Export/TeskuGlbExporter.h"
#include "GameFramework/Actor.h"
#include "Looks/TeskuLookOps.h"
#include "Materials/MaterialInstanceConstant.h"
#include "ScopedTransaction.h"
#include "Search/TeskuSearchIndex.h"
#include "Templates/Casts.h"
#include "TeskuAssetUserData.h"
#include "Texture/TeskuAssemblies.h"
#include "Texture/TeskuAssemblyPreparation.h"
#include "Texture/TeskuBaselineMaterials.h"
#include "Texture/TeskuBuiltLook.h"
#include "Texture/TeskuLookNames.h"
#include "Texture/TeskuMaterialFingerprint.h"
#include "Texture/TeskuMeshLookups.h"
#include "Texture/TeskuMeshTarget.h"
#include "Texture/TeskuRetexturePending.h"
#include "Texture/TeskuRetextureRequest.h"
#include "Texture/TeskuSavedJson.h"
#include "Texture/TeskuTextureState.h"
#include "UObject/Package.h"

namespace Tesku::Private::RetextureApply
{
	FTeskuError NotFound(const FString& Message) { return FTeskuError::Service(Message, TEXT("not_found")); }

	TSharedPtr<FJsonObject> Answer(const FTeskuBuiltLook& Look)
	{
		TSharedPtr<FJsonObject> Object = MakeShared<FJsonObject>();
		Object->SetArrayField(TEXT("materials"), TeskuTexture::JsonStringArray(Look.Materials));
		Object->SetArrayField(TEXT("warnings"), TeskuTexture::JsonStringArray(Look.Notes));
		return Object;
	}

	/** Where the service keeps the result, so an unchanged object branches from it next time; the fingerprint is taken as the object shows the look. */
	void WriteLineage(UObject* Holder, const FTeskuMeshTarget& Target, const FTeskuGraphRef& Graph, const FString& NodeId, const FString& MeshAssetId,
		const FString& PbrAssetId)
	{
		UTeskuAssetUserData* Record = TeskuTexture::FindOrAddAssetUserData(Holder, true);
		if (!Record) { return; }
		Record->Modify();
		// Built anew instead of using Target, because Target may carry a component even when the
		// look went to the asset. For a mesh asset the cast gives null, so Shown then has no
		// component.
		FTeskuMeshTarget Shown;
		Shown.Mesh = Target.Mesh;
		Shown.Actor = Target.Actor;
		Shown.Component = Cast<UStaticMeshComponent>(Holder);
		Record->Lineage.ProjectId = Graph.ProjectId;
		Record->Lineage.GraphId = Graph.GraphId;
		Record->Lineage.NodeId = NodeId;
		Record->Lineage.NodeType = FTeskuTextureApi::Node3dRetexture();
		Record->Lineage.MeshAssetId = MeshAssetId;
		Record->Lineage.PbrAssetId = PbrAssetId;
		Record->Lineage.Origin = TEXT("retexture");
		// Taken from what the object shows now, so the new materials must already be set;
		// ApplyLookToTarget calls this after its last ApplySlotMaterials.
		Record->Lineage.Fingerprint = Shown.MaterialFingerprint();
	}

	/** The maps of every slot as the one atlas slot's: "body/albedo" becomes "default/albedo". */
	TeskuTexture::FMapBytes ForAtlasSlot(const TeskuTexture::FMapBytes& Maps)
	{
		TeskuTexture::FMapBytes Rewritten;
		for (const TPair<FString, TArray<uint8>>& Map : Maps)
		{
			int32 Slash = INDEX_NONE;
			// Only the part after the last slash counts: "a/b/albedo" and a plain "albedo" both
			// become "default/albedo".
			const FString Name = Map.Key.FindLastChar(TEXT('/'), Slash) ? Map.Key.Mid(Slash + 1) : Map.Key;
			Rewritten.Add(TEXT("default/") + Name, Map.Value);
		}
		return Rewritten;
	}
}

void TeskuTexture::RecordLook(UObject* Object, const FTeskuBuiltLook& Look)
{
	UTeskuAssetUserData* Record = FindOrAddAssetUserData(Object, true);
	if (!Record) { return; }
	Record->Modify();
	// Null for a component, which skips the steps below that concern only an asset: its kept
	// original, its active look and its search tags.
	UStaticMesh* Mesh = Cast<UStaticMesh>(Object);
	// The asset's body still has the physics of its own look: kept for a later switch back to it.
	if (Mesh && !Record->OriginalMaterials.IsEmpty()) { FTeskuLookOps::KeepOriginal(Mesh, *Record); }
	FTeskuLook Entry;
	Entry.Name = Look.Name;
	Entry.PbrAssetId = Look.PbrAssetId;
	for (const TPair<FName, UMaterialInstanceConstant*>& Slot : Look.SlotMaterials)
	{
		// A soft pointer stores the path, so the record does not keep the materials of every look
		// in memory.
		Entry.MaterialsBySlot.Add(Slot.Key, TSoftObjectPtr<UMaterialInterface>(Slot.Value));
	}
	// The entry is moved from here, which is why the active look below takes its name from Look.
	Record->Looks.Add(MoveTemp(Entry));
	Object->MarkPackageDirty();
	if (Mesh)
	{
		// The asset now shows the look: it is its default, which the look commands read and switch from.
		Record->ActiveLook = Look.Name;
		FTeskuSearchIndex::WriteTags(Mesh);
	}
}

TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> TeskuTexture::ApplyLookToTarget(const FTeskuMeshTarget& Target, bool bApplyToActor,
	const TArray<TWeakObjectPtr<AActor>>& CopyActors, const FMapBytes& Maps, const FString& PbrAssetId, const FTeskuGraphRef& Graph, const FString& EditNodeId,
	const FString& EditMeshAssetId, const FString& LookName)
{
	using namespace Tesku::Private::RetextureApply;
	UStaticMesh* Mesh = Target.Mesh.Get();
	if (!Mesh) { return MakeError(NotFound(TEXT("The mesh no longer exists."))); }
	// From here on a null Component means the look goes on the asset. ApplyRetextureResult turns
	// away an actor request whose component is gone before calling this, so such a request does
	// not end up changing the shared asset.
	UStaticMeshComponent* Component = bApplyToActor ? Target.LiveComponent() : nullptr;
	if (!Component)
	{
		// A read-only mesh matters only when the asset itself is to change; an actor's look is set
		// on its component.
		if (TOptional<FTeskuError> ReadOnly = ReadOnlyMeshError(Mesh)) { return MakeError(ReadOnly.GetValue()); }
	}
	UObject* Holder = Component ? static_cast<UObject*>(Component) : static_cast<UObject*>(Mesh);
	// Has to run before ApplySlotMaterials, or the new look would be kept as the original.
	RememberOriginalMaterials(Holder);
	FString BaseName = Mesh->GetName();
	// Drops the usual static mesh prefix in any case: "SM_Chair" gives "Chair", and "Chair" stays
	// as it is.
	if (BaseName.StartsWith(TEXT("SM_"), ESearchCase::IgnoreCase)) { BaseName.RightChopInline(3); }
	TValueOrError<FTeskuBuiltLook, FTeskuError> Built =
		ApplyMapsToSlots(Maps, FTeskuGlbExporter::SlotNames(Mesh), LookFolder(Mesh, LookName), BaseName, LookName, nullptr);
	if (Built.HasError()) { return MakeError(Built.StealError()); }
	FTeskuBuiltLook Look = Built.StealValue();
	// Filled in before RecordLook, which copies it into the stored entry.
	Look.PbrAssetId = PbrAssetId;
	ApplySlotMaterials(Look, Mesh, Component);
	RecordLook(Holder, Look);
	TArray<UObject*> Received = {Holder};
	if (Component)
	{
		// The copies share the material instances built above, so nothing is built twice. A copy
		// that was deleted or has no mesh component is skipped without an error.
		for (const TWeakObjectPtr<AActor>& Copy : CopyActors)
		{
			UStaticMeshComponent* CopyComponent = Copy.IsValid() ? FindMeshComponent(Copy.Get()) : nullptr;
			if (!CopyComponent) { continue; }
			RememberOriginalMaterials(CopyComponent);
			ApplySlotMaterials(Look, Mesh, CopyComponent);
			RecordLook(CopyComponent, Look);
			Received.Add(CopyComponent);
		}
	}
	for (UObject* Object : Received)
	{
		FTeskuMeshTarget Shown = Target;
		// A copy's own actor replaces the target's, so that its fingerprint describes the copy.
		// For the mesh asset the cast fails and Target is used unchanged.
		if (UStaticMeshComponent* Shows = Cast<UStaticMeshComponent>(Object)) { Shown.Actor = Shows->GetOwner(); }
		WriteLineage(Object, Shown, Graph, EditNodeId, EditMeshAssetId, PbrAssetId);
	}
	return MakeValue(Answer(Look));
}

TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> TeskuTexture::ApplyRetextureResult(const FTeskuRetextureRequest& Request, const FMapBytes& Maps,
	const FString& PbrAssetId, const FTeskuGraphRef& Graph, const FString& EditNodeId, const FString& EditMeshAssetId)
{
	using namespace Tesku::Private::RetextureApply;
	// Stays open until the function returns, so the single undo step covers the target, its copies
	// and all parts.
	const FScopedTransaction Transaction(FText::FromString(FString::Printf(TEXT("Tesku: Retexture %s"), *Request.ObjectName)));
	TSharedPtr<FJsonObject> Result;
	if (!Request.Assembly.IsSet())
	{
		if (!Request.Target.Mesh.IsValid() || (Request.ApplyTo && !Request.Target.LiveComponent()))
		{
			return MakeError(NotFound(FString::Printf(TEXT("'%s' no longer exists."), *Request.ObjectName)));
		}
		TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Applied = ApplyLookToTarget(Request.Target, Request.ApplyTo, Request.CopyActors, Maps, PbrAssetId,
			Graph, EditNodeId, EditMeshAssetId, Request.LookName);
		// Failures return before RemovePendingRetextures, so the run's entry stays and the same
		// request can use its finished result again.
		if (Applied.HasError()) { return Applied; }
		Result = Applied.StealValue();
	}
	else
	{
		// The parts are collected afresh from the root, since the assembly may have changed after
		// the request was made.
		const TOptional<FTeskuAssembly> Assembly = Request.Assembly->Root.IsValid() ? TeskuAssembly::CollectParts(Request.Assembly->Root.Get()) : TOptional<FTeskuAssembly>();
		if (!Assembly.IsSet()) { return MakeError(NotFound(FString::Printf(TEXT("'%s' is no longer an assembly."), *Request.ObjectName))); }
		TArray<FString> Warnings;
		UMaterialInterface* Parent = TeskuAssembly::AtlasParentMaterial(Warnings);
		const FString Folder = TeskuAssembly::ContentFolder(Assembly.GetValue()) + TEXT("/Looks/") + CleanLookName(Request.LookName);
		// The one slot name here has to match the prefix ForAtlasSlot writes and the key looked up
		// in SlotMaterials below.
		TValueOrError<FTeskuBuiltLook, FTeskuError> Built =
			ApplyMapsToSlots(ForAtlasSlot(Maps), {TEXT("default")}, Folder, TeskuAssembly::DisplayName(Assembly.GetValue()), Request.LookName, Parent);
		if (Built.HasError()) { return MakeError(Built.StealError()); }
		FTeskuBuiltLook Look = Built.StealValue();
		Look.PbrAssetId = PbrAssetId;
		Look.Notes.Append(Warnings);
		UMaterialInstanceConstant* const* Found = Look.SlotMaterials.Find(FName(TEXT("default")));
		UMaterialInterface* Material = Found ? *Found : nullptr;
		for (const FTeskuAssemblyPart& Part : Assembly->Parts)
		{
			UStaticMeshComponent* Component = Part.Component.Get();
			if (!Component) { continue; }
			RememberOriginalMaterials(Component);
			Component->Modify();
			// All slots of a part get the same material, because the whole assembly shares one
			// atlas.
			for (int32 Slot = 0; Slot < Component->GetNumMaterials(); ++Slot) { Component->SetMaterial(Slot, Material); }
		}
		// The look is recorded once, on the first part's component if it still exists, and not on
		// each part. The material is recorded separately for the root, and no lineage is written
		// on this path.
		if (!Assembly->Parts.IsEmpty() && Assembly->Parts[0].Component.IsValid()) { RecordLook(Assembly->Parts[0].Component.Get(), Look); }
		TeskuAssembly::RecordMaterial(Assembly->Root, Material);
		Result = Answer(Look);
	}
	// The look is already applied, so a failure here only adds a warning. Both branches set Result
	// through Answer, so the "warnings" array is there to extend.
	if (!RemovePendingRetextures({Request.PendingKey}))
	{
		TArray<TSharedPtr<FJsonValue>> Warnings = Result->GetArrayField(TEXT("warnings"));
		Warnings.Add(MakeShared<FJsonValueString>(TEXT("Could not remove this run from retexture_pending.json; the same request again re-uses its finished retexture.")));
		Result->SetArrayField(TEXT("warnings"), Warnings);
	}
	FTeskuTextureState::Get().OnChanged.Broadcast();
	return MakeValue(Result);
}
