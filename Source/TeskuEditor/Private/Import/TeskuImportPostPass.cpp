/*
 * Stores a retextured import as a named look on a mesh the project already has. The staged mesh
 * serves as a workbench: the new materials and asset record are put on it, then copied into a look
 * that goes into the holder's record. Material slots are paired by index, so both meshes must have
 * the same number. The error returns come before the holder is marked as modified, and later
 * trouble with saving is reported as a warning.
 */
#include "TeskuImportPostPass.h"

#include "EditorAssetSubsystem.h"
#include "Engine/StaticMesh.h"
#include "Import/TeskuImportOptions.h"
#include "Import/TeskuImportResult.h"
#include "Import/TeskuUsdAssetInfo.h"
#include "Looks/TeskuLookOps.h"
#include "Materials/MaterialInterface.h"
#include "PhysicalMaterials/PhysicalMaterial.h"
#include "Search/TeskuSearchIndex.h"
#include "Settings/TeskuProjectSettings.h"
#include "TeskuAssetRecordWriter.h"
#include "TeskuAssetUserData.h"
#include "TeskuImportReuse.h"
#include "TeskuImportSlotMaterials.h"
#include "TeskuLooks.h"
#include "TeskuMaterialBuilder.h"
#include "TeskuParentKind.h"
#include "TeskuPhysicsBuilder.h"
#include "TeskuSlotMaterialRecords.h"
#include "Texture/TeskuLookNames.h"

// Trims the proposed name, falls back to "Look" when nothing is left, and counts up from 2 until
// the name is free: with "Red" and "Red 2" taken the result is "Red 3".
FString FTeskuImportPostPass::NewLookName(const UTeskuAssetUserData& Record, const FString& Proposed)
{
	FString Base = Proposed.TrimStartAndEnd();
	if (Base.IsEmpty()) { Base = TEXT("Look"); }
	const auto Taken = [&Record](const FString& Name) {
		// The name of the original look and the asset's own display name are reserved as well,
		// whatever their case.
		return Record.FindLook(Name) || Name.Equals(UTeskuLooksLibrary::OriginalLook, ESearchCase::IgnoreCase) || Name.Equals(Record.DisplayName, ESearchCase::IgnoreCase);
	};
	FString Candidate = Base;
	for (int32 Counter = 2; Taken(Candidate); ++Counter) { Candidate = FString::Printf(TEXT("%s %d"), *Base, Counter); }
	return Candidate;
}

// Starts from the folder the look's name leads to and adds a number while another look of the
// record uses it, ignoring case.
FString FTeskuImportPostPass::NewLookFolder(const UStaticMesh* Holder, const UTeskuAssetUserData& Record, const FString& LookName)
{
	const FString Wanted = TeskuTexture::LookFolder(Holder, LookName);
	// Names that sanitise alike ("Red!", "Red?") would share one folder and overwrite each other's files.
	const auto Used = [&Record](const FString& Folder) {
		return Record.Looks.ContainsByPredicate([&Folder](const FTeskuLook& Look) { return FTeskuLookOps::FolderOf(Look).Equals(Folder, ESearchCase::IgnoreCase); });
	};
	FString Stem = Wanted;
	// Drops the underscores at the end before a number is added: if a folder ending in "Red_" is
	// taken, the next try ends in "Red_2", not "Red__2". An unused folder keeps its underscore.
	while (Stem.EndsWith(TEXT("_"), ESearchCase::CaseSensitive)) { Stem.LeftChopInline(1); }
	FString Folder = Wanted;
	for (int32 Counter = 2; Used(Folder); ++Counter) { Folder = FString::Printf(TEXT("%s_%d"), *Stem, Counter); }
	return Folder;
}

TOptional<FTeskuError> FTeskuImportPostPass::MergeRetextureAsLook(UStaticMesh* Holder, UStaticMesh* Staged, const FTeskuUsdAssetInfo& Info,
	const FTeskuImportOptions& Options, const FString& PackagePath, const FString& DisplayName, const FString& ProjectFolder, const UTeskuProjectSettings& Settings,
	FTeskuImportResult& Result,
	FTeskuSlotPixelsAhead* Ahead)
{
	UTeskuAssetUserData* Record = Holder ? Holder->GetAssetUserData<UTeskuAssetUserData>() : nullptr;
	if (!Record) { return FTeskuError::Internal(TEXT("The matching mesh has no Tesku data.")); }
	const TArray<FStaticMaterial> HolderSlots = Holder->GetStaticMaterials();
	// The loops below read LookSlots by the holder's slot index, so a staged mesh with fewer slots
	// would be read past its end.
	if (!Staged || Staged->GetStaticMaterials().Num() != HolderSlots.Num())
	{
		return FTeskuError::Internal(FString::Printf(TEXT("%s has %d material slots, the retexture %d."), *Holder->GetName(), HolderSlots.Num(),
			Staged ? Staged->GetStaticMaterials().Num() : 0));
	}
	TArray<FString> Warnings;
	UMaterialInterface* Parent = FTeskuMaterialBuilder::ResolveParentMaterial(ETeskuParentKind::Base, Warnings);
	// A look whose slots kept the staging folder's materials would lose them when that folder goes.
	if (!Parent) { return FTeskuError::Internal(TEXT("No parent material to build the look's materials from; nothing was changed.")); }

	const FTeskuLook* Existing = Record->FindLookByAssetId(Options.AssetId);
	// Importing an asset id again keeps that look's name and, if it has one, its folder, so the
	// look is replaced further down instead of being added twice.
	const FString LookName = Existing ? Existing->Name : NewLookName(*Record, DisplayName);
	FString Folder = Existing ? FTeskuLookOps::FolderOf(*Existing) : FString();
	if (Folder.IsEmpty()) { Folder = NewLookFolder(Holder, *Record, LookName); }
	const FString Base = FTeskuImportReuse::ExistingAssetBaseName(Holder, FString()) + TEXT("_") + TeskuTexture::CleanLookName(LookName);
	Result.Warnings.Append(Warnings);

	FTeskuSlotMaterialCache Cache;
	TArray<UObject*> SaveList;
	{
		// The materials are assigned to the staged mesh, so the holder keeps the ones it shows
		// now.
		TValueOrError<void, FTeskuError> Assigned = FTeskuImportSlotMaterials::AssignSlotMaterials({Staged}, Info, false, Folder, Base, Parent, Settings, Cache, Result, SaveList, Ahead);
		if (Assigned.HasError()) { return Assigned.StealError(); }
	}
	// Has to be read after the assignment, since these slots supply the look's materials.
	const TArray<FStaticMaterial> LookSlots = Staged->GetStaticMaterials();

	bool bShell = false;
	// Mass is worked out on the holder's geometry, as that is the mesh that will wear the look.
	const float MassKg = FTeskuPhysicsBuilder::ComputeMassKg(Holder, Info, &bShell);
	UPhysicalMaterial* PM = FTeskuPhysicsBuilder::ResolveSurfaceMapping(Info).PhysicalMaterial;
	// A physical material found by the surface mapping is used as it is; one is built for this
	// look only when there is none and the settings allow it.
	if (!PM && Settings.bCreatePhysicalMaterials)
	{
		PM = FTeskuPhysicsBuilder::BuildAssetPhysicalMaterial(Folder, TEXT("PM_") + Base, Info, Settings.HollowDensityFactor, Result.Warnings);
		if (PM)
		{
			SaveList.AddUnique(PM);
			FTeskuPhysicsBuilder::SetDensityForMass(PM, Holder, MassKg);
		}
	}

	FTeskuImportOptions RecordOptions = Options;
	RecordOptions.ProjectName = ProjectFolder;
	RecordOptions.DisplayName = DisplayName;
	// The record is written on the staged mesh just to be copied from; when none comes back, the
	// look still gets its ids, name, mass and slot materials.
	const UTeskuAssetUserData* Source = FTeskuAssetRecordWriter::WriteAssetRecord(Staged, Info, RecordOptions, PackagePath, MassKg, Settings.bAddGameplayTags, Result.Warnings);

	TArray<FName> StagedNames;
	for (const FStaticMaterial& Slot : LookSlots) { StagedNames.Add(Slot.MaterialSlotName); }
	TArray<FTeskuSlotMaterial> SlotRecords = FTeskuSlotMaterialRecords::BuildSlotMaterialRecords(Info, StagedNames);
	for (FTeskuSlotMaterial& SlotRecord : SlotRecords)
	{
		const int32 Index = StagedNames.IndexOfByKey(SlotRecord.SlotName);
		// Looks are keyed by the holder's slot names, which may differ from the staged ones: if
		// slot 1 is "Wood" on the staged mesh and "Body" on the holder, the record for "Wood" is
		// renamed to "Body".
		if (Index != INDEX_NONE && Index < HolderSlots.Num()) { SlotRecord.SlotName = HolderSlots[Index].MaterialSlotName; }
	}

	FTeskuLook Look;
	Look.Name = LookName;
	Look.PbrAssetId = Options.AssetId;
	for (int32 Index = 0; Index < HolderSlots.Num(); ++Index) { Look.MaterialsBySlot.Add(HolderSlots[Index].MaterialSlotName, TSoftObjectPtr<UMaterialInterface>(LookSlots[Index].MaterialInterface)); }
	Look.bHasData = true;
	FTeskuLookData& Data = Look.Data;
	Data.AssetId = Options.AssetId;
	Data.LibraryAssetId = Options.LibraryAssetId;
	Data.DisplayName = DisplayName;
	if (Source)
	{
		Data.DescriptionShort = Source->DescriptionShort;
		Data.Materials = Source->Materials;
		Data.Conditions = Source->Conditions;
		Data.Cleanliness = Source->Cleanliness;
		Data.Physics = Source->Physics;
		Data.DimensionsM = Source->DimensionsM;
		Data.GameplayTags = Source->GameplayTags;
		Data.RawEnrichmentJson = Source->RawEnrichmentJson;
	}
	// Replaces the estimate copied from the staged record, so it agrees with MassKg below.
	Data.Physics.EstimatedMassKg = MassKg;
	Data.SlotMaterials = SlotRecords;
	Data.MassKg = MassKg;
	Data.bShellInertia = bShell;
	Data.PhysicalMaterial = TSoftObjectPtr<UPhysicalMaterial>(PM);

	// Both objects are recorded before the look list changes, so that an open transaction can
	// restore them.
	Holder->Modify();
	Record->Modify();
	FTeskuLookOps::KeepOriginal(Holder, *Record);
	// A look with the same name is overwritten in place, which keeps its position in the list.
	FTeskuLook* Same = Record->Looks.FindByPredicate([&LookName](const FTeskuLook& Known) { return Known.Name.Equals(LookName, ESearchCase::IgnoreCase); });
	if (Same) { *Same = Look; }
	else { Record->Looks.Add(Look); }
	(void)Holder->MarkPackageDirty();
	// Runs after the look is stored and before saving, so the tags can take in the new look and
	// are saved with the mesh.
	FTeskuSearchIndex::WriteTags(Holder);

	if (Options.bSave)
	{
		SaveList.AddUnique(Holder);
		UEditorAssetSubsystem* Assets = UEditorAssetSubsystem::Get();
		if (!Assets || !Assets->SaveLoadedAssets(SaveList, false)) { Result.Warnings.Add(TEXT("Some of the look's assets could not be saved; they are left dirty.")); }
	}

	// Describes the holder first; the assignments after it then put the look's own name, materials
	// and physical material in the result.
	FTeskuImportReuse::DescribeMeshInResult(Holder, Result);
	Result.DisplayName = DisplayName;
	Result.bAddedAsLook = true;
	Result.Look = LookName;
	Result.MaterialPaths.Reset();
	// A slot without a material adds an empty path, so positions in the list still match slot
	// indices.
	for (const FStaticMaterial& Slot : LookSlots) { Result.MaterialPaths.Add(Slot.MaterialInterface ? Slot.MaterialInterface->GetPathName() : FString()); }
	Result.PhysicalMaterialPath = PM ? PM->GetPathName() : FString();
	Result.AssetPaths.Add(Holder->GetPathName());
	Result.bMinted = Info.IsMinted();
	Result.SimReadyLevel = Info.SimReadyLevel;
	return {};
}
