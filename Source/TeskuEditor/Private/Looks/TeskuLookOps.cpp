/*
 * Switches, renames, describes and deletes the looks kept in a mesh's UTeskuAssetUserData record.
 * Operations look up that record first and treat a mesh without one as having no looks. A switch
 * resolves the name to a look, or to null for the original, and the helpers read null as "use the
 * recorded originals". The originals must therefore be recorded before the first look touches the
 * mesh, and an empty ActiveLook is what says the asset still shows them. Deleting builds on
 * switching: what shows the look is put back first, then the entry is removed, and its folder goes
 * last.
 */
#include "Looks/TeskuLookOps.h"

#include "AssetRegistry/IAssetRegistry.h"
#include "Components/StaticMeshComponent.h"
#include "Editor.h"
#include "Editor/EditorEngine.h"
#include "EditorAssetSubsystem.h"
#include "Engine/StaticMesh.h"
#include "Engine/World.h"
#include "GameFramework/Actor.h"
#include "Materials/MaterialInterface.h"
#include "Misc/PackageName.h"
#include "PhysicalMaterials/PhysicalMaterial.h"
#include "PhysicsEngine/BodySetup.h"
#include "ScopedTransaction.h"
#include "Search/TeskuSearchIndex.h"
#include "TeskuAssetUserData.h"
#include "TeskuLooks.h"
#include "Texture/TeskuBaselineMaterials.h"
#include "UObject/Package.h"
#include "UObject/UObjectIterator.h"

namespace Tesku::Private::TeskuLookOps
{
	using FResult = TValueOrError<void, FTeskuError>;

	TFunction<FResult(UStaticMesh*)>& SwitchBackForTesting()
	{
		// One function-local static shared by the setter and DeleteLook. It starts unset, and what
		// is put in it stays in force for later deletions until it is replaced.
		static TFunction<FResult(UStaticMesh*)> SwitchBack;
		return SwitchBack;
	}

	// Null covers both a null mesh and a mesh without a record, so callers need one test; once a
	// record is returned the mesh is known to be non-null too.
	UTeskuAssetUserData* RecordOf(const UStaticMesh* Mesh)
	{
		// Reading the record changes nothing; the holder's lookup is simply not const.
		return Mesh ? const_cast<UStaticMesh*>(Mesh)->GetAssetUserData<UTeskuAssetUserData>() : nullptr;
	}

	FTeskuError NotATeskuMesh()
	{
		return FTeskuError::InvalidParams(TEXT("Not a Tesku mesh: it has no looks."));
	}

	// Needs a non-null mesh: callers get here only after RecordOf found a record on it. The
	// message lists the names that would have worked, "Original" included.
	FTeskuError UnknownLook(const UStaticMesh* Mesh, const FString& LookName)
	{
		return FTeskuError::InvalidParams(FString::Printf(TEXT("%s has no look named \"%s\" (it has: %s)."), *Mesh->GetName(), *LookName,
			*FString::Join(FTeskuLookOps::Names(Mesh), TEXT(", "))));
	}

	/** An empty name or "Original" asks for the mesh's own look, which is never looked up. */
	bool MeansOriginal(const FString& LookName)
	{
		return LookName.IsEmpty() || LookName.Equals(UTeskuLooksLibrary::OriginalLook, ESearchCase::IgnoreCase);
	}

	// The result points into the look's own map, so it is good only until the look is changed or
	// removed.
	const TSoftObjectPtr<UMaterialInterface>* MaterialForSlot(const FTeskuLook& Look, FName SlotName, int32 NumSlots)
	{
		if (const TSoftObjectPtr<UMaterialInterface>* Found = Look.MaterialsBySlot.Find(SlotName)) { return Found; }
		// With a single slot there is no doubt which one "default" means. A look holding only
		// "default" dresses a mesh whose one slot is called "Body", but on a mesh with slots
		// "Body" and "Legs" both get null and are left alone.
		return NumSlots == 1 ? Look.MaterialsBySlot.Find(FName(TEXT("default"))) : nullptr;
	}

	/** Whether the package lies in the folder or below it. */
	bool IsInFolder(const FString& PackageName, const FString& Folder)
	{
		// The added slash keeps sibling folders apart: "/Game/Looks/Red2/M" is not in
		// "/Game/Looks/Red", though it starts with the same letters. The folder's own path is not
		// in it either.
		return PackageName.StartsWith(Folder + TEXT("/"), ESearchCase::IgnoreCase);
	}

	bool RefersInto(const FSoftObjectPath& Path, const FString& Folder)
	{
		return !Path.IsNull() && IsInFolder(Path.GetLongPackageName(), Folder);
	}

	/** Whether what the record still holds (its other looks, its originals) points into the folder. */
	bool RecordUsesFolder(const UTeskuAssetUserData& Record, const FString& Folder)
	{
		// Looks at the references by path and loads nothing. DeleteLook calls this after removing
		// the entry, since the deleted look's own materials would otherwise count as a use and
		// keep the folder.
		for (const FTeskuLook& Look : Record.Looks)
		{
			for (const TPair<FName, TSoftObjectPtr<UMaterialInterface>>& Slot : Look.MaterialsBySlot)
			{
				if (RefersInto(Slot.Value.ToSoftObjectPath(), Folder)) { return true; }
			}
			if (RefersInto(Look.Data.PhysicalMaterial.ToSoftObjectPath(), Folder)) { return true; }
		}
		for (const TSoftObjectPtr<UMaterialInterface>& Material : Record.OriginalMaterials)
		{
			if (RefersInto(Material.ToSoftObjectPath(), Folder)) { return true; }
		}
		return RefersInto(Record.OriginalPhysicalMaterial.ToSoftObjectPath(), Folder);
	}

	/** Whether a package outside the folder, other than the mesh's own, refers to an asset in it. */
	bool OthersUseFolder(const UEditorAssetSubsystem& Assets, const FString& Folder, const FName MeshPackage)
	{
		for (const FString& AssetPath : Assets.ListAssets(Folder, true, false))
		{
			TArray<FName> Referencers;
			// The registry is asked by package name, while the listing gives object paths, hence
			// the conversion.
			IAssetRegistry::GetChecked().GetReferencers(FName(*FPackageName::ObjectPathToPackageName(AssetPath)), Referencers);
			for (const FName Referencer : Referencers)
			{
				// The mesh's own package is skipped because the registry may still know its saved
				// reference to the deleted look; RecordUsesFolder answers for the mesh from the
				// live record. References between assets inside the folder don't count, as they
				// would go together.
				if (Referencer != MeshPackage && !IsInFolder(Referencer.ToString(), Folder)) { return true; }
			}
		}
		return false;
	}

	/** The placed components of the editor world that show the mesh; class defaults and components being destroyed are left out. */
	TArray<UStaticMeshComponent*> EditorComponentsOf(const UStaticMesh* Mesh)
	{
		TArray<UStaticMeshComponent*> Found;
		UWorld* EditorWorld = GEditor ? GEditor->GetEditorWorldContext().World() : nullptr;
		if (!EditorWorld) { return Found; }
		// The iterator walks the loaded components of all worlds, so the world test below is what
		// keeps out those of previews and play sessions.
		for (TObjectIterator<UStaticMeshComponent> It(RF_ClassDefaultObject | RF_MirroredGarbage); It; ++It)
		{
			UStaticMeshComponent* Component = *It;
			const AActor* Owner = Component->GetOwner();
			if (Component->IsBeingDestroyed() || (Owner && Owner->IsPendingKillPending())) { continue; }
			if (Component->GetStaticMesh() == Mesh && Component->GetWorld() == EditorWorld) { Found.Add(Component); }
		}
		return Found;
	}

	/** The material the look (the recorded original for none) gives the mesh's slot, or none for a slot it leaves alone. */
	const TSoftObjectPtr<UMaterialInterface>* SlotReference(const UStaticMesh& Mesh, const UTeskuAssetUserData& Record, const FTeskuLook* Look, int32 Slot)
	{
		const int32 NumSlots = Mesh.GetStaticMaterials().Num();
		// Slot must be a valid index of the mesh's materials; both callers loop over exactly that
		// range.
		if (Look) { return MaterialForSlot(*Look, Mesh.GetStaticMaterials()[Slot].MaterialSlotName, NumSlots); }
		// A slot added after the originals were recorded has no entry: with two recorded materials
		// and three slots, slot 2 gives null and is left as it is.
		return Record.OriginalMaterials.IsValidIndex(Slot) ? &Record.OriginalMaterials[Slot] : nullptr;
	}

	/** The mesh's material slots as the record's look shows them, or the recorded originals for the original. */
	void ShowMaterials(UStaticMesh& Mesh, const UTeskuAssetUserData& Record, const FTeskuLook* Look)
	{
		for (int32 Slot = 0; Slot < Mesh.GetStaticMaterials().Num(); ++Slot)
		{
			const TSoftObjectPtr<UMaterialInterface>* Reference = SlotReference(Mesh, Record, Look, Slot);
			if (!Reference) { continue; }
			// A slot that was empty before the first look is empty again in the original.
			if (!Look && Reference->IsNull()) { Mesh.SetMaterial(Slot, nullptr); }
			// A material that does not load leaves the slot showing what it shows.
			else if (UMaterialInterface* Material = Reference->LoadSynchronous()) { Mesh.SetMaterial(Slot, Material); }
		}
	}

	/** Whether every slot the look gives a material already shows it: by path, so nothing is loaded to find out. */
	bool ShowsAlready(const UStaticMesh& Mesh, const UTeskuAssetUserData& Record, const FTeskuLook* Look)
	{
		// Has to skip the same slots as ShowMaterials. If it counted a slot the look says nothing
		// about, the look would never seem to be shown and each request would apply it again.
		for (int32 Slot = 0; Slot < Mesh.GetStaticMaterials().Num(); ++Slot)
		{
			const TSoftObjectPtr<UMaterialInterface>* Reference = SlotReference(Mesh, Record, Look, Slot);
			if (!Reference) { continue; }
			const UMaterialInterface* Shown = Mesh.GetStaticMaterials()[Slot].MaterialInterface;
			if (Reference->IsNull())
			{
				// An empty reference means different things: in the originals the slot must be
				// empty, while in a look it asks for nothing, so whatever is shown will do.
				if (!Look && Shown) { return false; }
				continue;
			}
			if (!Shown || FSoftObjectPath(Shown) != Reference->ToSoftObjectPath()) { return false; }
		}
		return true;
	}

	// Gives the body the physical material and mass that belong to the look, or the recorded ones
	// when Look is null. A mesh without a body is left alone.
	void ShowBody(UStaticMesh& Mesh, const UTeskuAssetUserData& Record, const FTeskuLook* Look)
	{
		UBodySetup* Body = Mesh.GetBodySetup();
		if (!Body) { return; }
		UPhysicalMaterial* Physical = Body->PhysMaterial;
		float MassKg = 0.0f;
		if (!Look)
		{
			Physical = Record.OriginalPhysicalMaterial.LoadSynchronous();
			MassKg = Record.OriginalMassKg;
		}
		else if (Look->bHasData)
		{
			Physical = Look->Data.PhysicalMaterial.LoadSynchronous();
			MassKg = Look->Data.MassKg;
		}
		// Comes before the first write so that the transaction opened by SetAssetLook holds the
		// body's earlier state.
		Body->Modify();
		Body->PhysMaterial = Physical;
		// No mass known: the body keeps the mass settings it has.
		if (MassKg > 0.0f) { Body->DefaultInstance.SetMassOverride(MassKg, true); }
		// The physics data is dropped before it is built again; building alone could keep what was
		// made for the earlier settings.
		Body->InvalidatePhysicsData();
		Body->CreatePhysicsMeshes();
	}
}

void FTeskuLookOps::SetSwitchBackForTesting(TFunction<TValueOrError<void, FTeskuError>(UStaticMesh*)> SwitchBack)
{
	Tesku::Private::TeskuLookOps::SwitchBackForTesting() = MoveTemp(SwitchBack);
}

TArray<FString> FTeskuLookOps::Names(const UStaticMesh* Mesh)
{
	TArray<FString> Out;
	const UTeskuAssetUserData* Record = Tesku::Private::TeskuLookOps::RecordOf(Mesh);
	if (!Record) { return Out; }
	Out.Add(UTeskuLooksLibrary::OriginalLook);
	for (const FTeskuLook& Look : Record->Looks) { Out.Add(Look.Name); }
	return Out;
}

TSharedPtr<FJsonObject> FTeskuLookOps::Describe(const UStaticMesh* Mesh, const UStaticMeshComponent* Component)
{
	TSharedPtr<FJsonObject> Out = MakeShared<FJsonObject>();
	const UTeskuAssetUserData* Record = Tesku::Private::TeskuLookOps::RecordOf(Mesh);
	if (!Record) { return Out; }
	Out->SetStringField(TEXT("asset_path"), Mesh->GetPathName());
	// The record stores the original as an empty name; readers of the JSON get the word "Original"
	// instead.
	Out->SetStringField(TEXT("asset_default"), Record->ActiveLook.IsEmpty() ? UTeskuLooksLibrary::OriginalLook : Record->ActiveLook);
	if (Component) { Out->SetStringField(TEXT("actor_look"), UTeskuLooksLibrary::GetActiveTeskuLook(Component)); }

	TArray<TSharedPtr<FJsonValue>> Looks;
	// The original has no entry in Record->Looks, so its own is built here from the record's
	// fields and put first, the same order as in Names.
	TSharedPtr<FJsonObject> Original = MakeShared<FJsonObject>();
	Original->SetStringField(TEXT("name"), UTeskuLooksLibrary::OriginalLook);
	Original->SetStringField(TEXT("asset_id"), Record->AssetId);
	Original->SetStringField(TEXT("display_name"), Record->DisplayName);
	Looks.Add(MakeShared<FJsonValueObject>(Original));
	for (const FTeskuLook& Look : Record->Looks)
	{
		TSharedPtr<FJsonObject> Entry = MakeShared<FJsonObject>();
		Entry->SetStringField(TEXT("name"), Look.Name);
		// Without data of its own a look is known only by its PbrAssetId.
		Entry->SetStringField(TEXT("asset_id"), Look.bHasData ? Look.Data.AssetId : Look.PbrAssetId);
		Entry->SetStringField(TEXT("library_asset_id"), Look.Data.LibraryAssetId);
		Entry->SetStringField(TEXT("display_name"), Look.Data.DisplayName);
		Entry->SetBoolField(TEXT("has_physics"), Look.bHasData);
		Entry->SetNumberField(TEXT("mass_kg"), Look.Data.MassKg);
		Entry->SetStringField(TEXT("folder"), FolderOf(Look));
		TArray<TSharedPtr<FJsonValue>> Classes;
		for (const FTeskuMaterialInfo& Material : Look.Data.Materials)
		{
			const FTeskuTerm& Class = Material.MaterialClass;
			// The class's token is preferred; its value stands in when there is no token.
			Classes.Add(MakeShared<FJsonValueString>(Class.Token.IsEmpty() ? Class.Value : Class.Token));
		}
		Entry->SetArrayField(TEXT("materials"), Classes);
		TSharedPtr<FJsonObject> Slots = MakeShared<FJsonObject>();
		for (const TPair<FName, TSoftObjectPtr<UMaterialInterface>>& Slot : Look.MaterialsBySlot)
		{
			Slots->SetStringField(Slot.Key.ToString(), Slot.Value.ToSoftObjectPath().ToString());
		}
		Entry->SetObjectField(TEXT("slots"), Slots);
		Looks.Add(MakeShared<FJsonValueObject>(Entry));
	}
	Out->SetArrayField(TEXT("looks"), Looks);
	return Out;
}

FString FTeskuLookOps::FolderOf(const FTeskuLook& Look)
{
	for (const TPair<FName, TSoftObjectPtr<UMaterialInterface>>& Slot : Look.MaterialsBySlot)
	{
		// Slots without a path are passed over. A first material in package
		// "/Game/Chair/Looks/Red/M_Red" gives "/Game/Chair/Looks/Red".
		const FString PackageName = Slot.Value.GetLongPackageName();
		if (!PackageName.IsEmpty()) { return FPackageName::GetLongPackagePath(PackageName); }
	}
	return FString();
}

void FTeskuLookOps::KeepOriginal(UStaticMesh* Mesh, UTeskuAssetUserData& Record)
{
	// While a look is active the mesh shows that look's materials and body, and recording them now
	// would lose the real originals.
	if (!Mesh || !Record.ActiveLook.IsEmpty()) { return; }
	// Filled only while empty, so materials changed by hand later don't replace the recorded ones.
	// The body's values below are read afresh on each call that gets this far.
	if (Record.OriginalMaterials.IsEmpty()) { Record.OriginalMaterials = TeskuTexture::CurrentBaseline(Mesh); }
	if (const UBodySetup* Body = Mesh->GetBodySetup())
	{
		Record.OriginalPhysicalMaterial = TSoftObjectPtr<UPhysicalMaterial>(Body->PhysMaterial);
		// 0 stands for "no override", which ShowBody takes as no mass to set; an override of 12.5
		// kg is recorded as 12.5.
		Record.OriginalMassKg = Body->DefaultInstance.bOverrideMass ? Body->DefaultInstance.GetMassOverride() : 0.0f;
	}
}

TValueOrError<void, FTeskuError> FTeskuLookOps::SetAssetLook(UStaticMesh* Mesh, const FString& LookName)
{
	using namespace Tesku::Private::TeskuLookOps;
	UTeskuAssetUserData* Record = RecordOf(Mesh);
	if (!Record) { return MakeError(NotATeskuMesh()); }
	const FTeskuLook* Look = nullptr;
	if (!MeansOriginal(LookName))
	{
		Look = Record->FindLook(LookName);
		if (!Look) { return MakeError(UnknownLook(Mesh, LookName)); }
	}
	// Takes the record's spelling, not the caller's: asking for "red" stores "Red" if that is the
	// look's name. The original is stored as an empty string.
	const FString Target = Look ? Look->Name : FString();
	// Only a look the asset both records and shows is left alone: something else may have changed its materials since.
	if (Target.Equals(Record->ActiveLook, ESearchCase::IgnoreCase) && ShowsAlready(*Mesh, *Record, Look)) { return MakeValue(); }

	const FScopedTransaction Transaction(FText::Format(NSLOCTEXT("TeskuLookOps", "SetAssetLook", "Show look {0} on {1}"),
		FText::FromString(Look ? Look->Name : UTeskuLooksLibrary::OriginalLook), FText::FromString(Mesh->GetName())));
	// Mesh and record are both saved for undo before anything is written, as materials and
	// ActiveLook must come back together.
	Mesh->Modify();
	Record->Modify();
	// Must run before the two calls below and before ActiveLook is set: afterwards the mesh no
	// longer shows its originals, or the early return in KeepOriginal stops it.
	KeepOriginal(Mesh, *Record);
	ShowMaterials(*Mesh, *Record, Look);
	ShowBody(*Mesh, *Record, Look);
	Record->ActiveLook = Target;
	Mesh->PostEditChange();
	(void)Mesh->MarkPackageDirty();
	// Comes last so that it sees the mesh and record in their new state.
	FTeskuSearchIndex::WriteTags(Mesh);
	return MakeValue();
}

TValueOrError<void, FTeskuError> FTeskuLookOps::SetComponentLook(UStaticMeshComponent* Component, const FString& LookName)
{
	using namespace Tesku::Private::TeskuLookOps;
	UStaticMesh* Mesh = Component ? Component->GetStaticMesh() : nullptr;
	UTeskuAssetUserData* Record = RecordOf(Mesh);
	if (!Record) { return MakeError(NotATeskuMesh()); }
	const FTeskuLook* Look = nullptr;
	if (!MeansOriginal(LookName))
	{
		Look = Record->FindLook(LookName);
		// A component can carry looks of its own (a variant placed from the library before it was merged).
		const UTeskuAssetUserData* Own = Look ? nullptr : Component->GetAssetUserData<UTeskuAssetUserData>();
		// The mesh's record wins when both know the name. Look may then point into the component's
		// record, while ApplyLook is still given the mesh's.
		if (Own) { Look = Own->FindLook(LookName); }
		if (!Look) { return MakeError(UnknownLook(Mesh, LookName)); }
	}
	const AActor* Owner = Component->GetOwner();
	const FString Label = Owner ? Owner->GetActorLabel() : Component->GetName();

	const FScopedTransaction Transaction(FText::Format(NSLOCTEXT("TeskuLookOps", "SetActorLook", "Show look {0} on {1}"),
		FText::FromString(Look ? Look->Name : UTeskuLooksLibrary::OriginalLook), FText::FromString(Label)));
	// Only the component is changed; the mesh, its record and its package stay untouched, so other
	// placed copies keep what they show.
	Component->Modify();
	(void)UTeskuLooksLibrary::ApplyLook(Component, *Record, Look);
	return MakeValue();
}

TValueOrError<void, FTeskuError> FTeskuLookOps::RenameLook(UStaticMesh* Mesh, const FString& LookName, const FString& NewName)
{
	using namespace Tesku::Private::TeskuLookOps;
	UTeskuAssetUserData* Record = RecordOf(Mesh);
	if (!Record) { return MakeError(NotATeskuMesh()); }
	const FString Trimmed = NewName.TrimStartAndEnd();
	if (!Record->FindLook(LookName)) { return MakeError(UnknownLook(Mesh, LookName)); }
	// Trimming comes first, so a name of nothing but spaces is empty by now and refused here as
	// well. A look called "Original" could never be shown, because that name always leads to the
	// mesh's own look.
	if (MeansOriginal(Trimmed)) { return MakeError(FTeskuError::InvalidParams(TEXT("Give the look a name other than Original."))); }
	// Names are compared without case, so "red" to "Red" would find the look itself; the first
	// test lets such a change of case through.
	if (!Trimmed.Equals(LookName, ESearchCase::IgnoreCase) && Record->FindLook(Trimmed))
	{
		return MakeError(FTeskuError::InvalidParams(FString::Printf(TEXT("%s already has a look named \"%s\"."), *Mesh->GetName(), *Trimmed)));
	}

	const FScopedTransaction Transaction(NSLOCTEXT("TeskuLookOps", "RenameLook", "Rename look"));
	Record->Modify();
	for (FTeskuLook& Look : Record->Looks)
	{
		if (!Look.Name.Equals(LookName, ESearchCase::IgnoreCase)) { continue; }
		// Compared before the name is overwritten: ActiveLook refers to the look by name and would
		// otherwise point to one that is gone.
		if (Record->ActiveLook.Equals(Look.Name, ESearchCase::IgnoreCase)) { Record->ActiveLook = Trimmed; }
		Look.Name = Trimmed;
	}
	(void)Mesh->MarkPackageDirty();
	return MakeValue();
}

TValueOrError<void, FTeskuError> FTeskuLookOps::DeleteLook(UStaticMesh* Mesh, const FString& LookName)
{
	using namespace Tesku::Private::TeskuLookOps;
	UTeskuAssetUserData* Record = RecordOf(Mesh);
	if (!Record) { return MakeError(NotATeskuMesh()); }
	const FTeskuLook* Look = Record->FindLook(LookName);
	if (!Look) { return MakeError(UnknownLook(Mesh, LookName)); }
	// Name and folder are copied out now because Look points into Record->Looks and dangles once
	// the entry is removed.
	const FString Deleted = Look->Name;
	const FString Folder = FolderOf(*Look);
	const bool bAssetShowsIt = Record->ActiveLook.Equals(Deleted, ESearchCase::IgnoreCase);

	// Components that follow the mesh change with it below; those that chose the look go back one by one.
	if (!bAssetShowsIt)
	{
		for (UStaticMeshComponent* Component : EditorComponentsOf(Mesh))
		{
			const FTeskuLook* Shown = Record->ActiveLookOf(Component);
			if (Shown && Shown->Name.Equals(Deleted, ESearchCase::IgnoreCase)) { (void)SetComponentLook(Component, UTeskuLooksLibrary::OriginalLook); }
		}
	}
	if (bAssetShowsIt)
	{
		const TFunction<FResult(UStaticMesh*)>& SwitchBack = SwitchBackForTesting();
		FResult Switched = SwitchBack ? SwitchBack(Mesh) : SetAssetLook(Mesh, UTeskuLooksLibrary::OriginalLook);
		// Stops before anything is removed: the look stays in the record and its folder on disk,
		// so the asset never shows a look it no longer records.
		if (Switched.HasError()) { return MakeError(Switched.StealError()); }
	}

	{
		// The block closes the transaction before the tags are written and the folder is dealt
		// with.
		const FScopedTransaction Transaction(NSLOCTEXT("TeskuLookOps", "DeleteLook", "Delete look"));
		Record->Modify();
		Record->Looks.RemoveAll([&Deleted](const FTeskuLook& Each) { return Each.Name.Equals(Deleted, ESearchCase::IgnoreCase); });
		(void)Mesh->MarkPackageDirty();
	}
	FTeskuSearchIndex::WriteTags(Mesh);

	UEditorAssetSubsystem* Assets = GEditor ? UEditorAssetSubsystem::Get() : nullptr;
	// The look is gone from the record by now, so from here on each way out reports success,
	// whether or not the folder goes.
	if (Folder.IsEmpty() || !Assets) { return MakeValue(); }
	// Only a folder the look owns goes: one under the mesh's Looks folder that nothing else still uses.
	const FString LooksFolder = FPackageName::GetLongPackagePath(Mesh->GetPackage()->GetName()) + TEXT("/Looks");
	// For a mesh in "/Game/Chair" only folders below "/Game/Chair/Looks" qualify. Materials shared
	// from elsewhere stay, and so does the Looks folder itself, which may hold other looks.
	if (!IsInFolder(Folder, LooksFolder) || !Assets->DoesDirectoryExist(Folder)) { return MakeValue(); }
	// The record is asked first because it is in memory; the registry search lists each asset in
	// the folder and runs only if the record has no use for it.
	if (RecordUsesFolder(*Record, Folder) || OthersUseFolder(*Assets, Folder, Mesh->GetPackage()->GetFName())) { return MakeValue(); }
	(void)Assets->DeleteDirectory(Folder);
	return MakeValue();
}
