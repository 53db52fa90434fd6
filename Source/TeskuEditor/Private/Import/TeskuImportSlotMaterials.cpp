/*
 * Gives the slots of freshly imported meshes their package names and materials.
 * AssignSlotMaterials first plans the slots of all meshes through MatchPackageSlot and marks the
 * first slot of each name not yet cached as the one to build. In a second walk, a marked slot
 * without pixels makes PrepareFrom gather a group of them, from the pixels made ahead or from a
 * worker, and BuildSlotMaterial turns them into textures and a material instance. The caller's
 * cache, keyed by slot name, lets later slots and meshes share the result. The plan runs parallel
 * to the mesh array, so both walks must keep the same order.
 */
#include "TeskuImportSlotMaterials.h"

#include "Engine/StaticMesh.h"
#include "Engine/Texture2D.h"
#include "Import/TeskuImportPipeline.h"
#include "Import/TeskuImportResult.h"
#include "Import/TeskuUsdAssetInfo.h"
#include "Materials/MaterialInstanceConstant.h"
#include "Settings/TeskuProjectSettings.h"
#include "TeskuMaterialBuilder.h"
#include "TeskuSlotPixels.h"
#include "TeskuSlotPixelsAhead.h"
#include "TeskuTextureBuilder.h"

namespace Tesku::Private::TeskuImportSlotMaterials
{
	const TArray<uint8>* ChannelBytes(const FTeskuUsdMaterialSlot& Slot, const TCHAR* Channel) { return FTeskuSlotPixels::ChannelBytes(Slot, Channel); }

	/** One mesh slot as the assignment sees it: its package slot (or a slot named after it) and whether its material is built here. */
	struct FPlannedSlot
	{
		// A copy of the package slot when one matched; otherwise a default slot with nothing but a
		// name, so the later steps need no separate case for unmatched slots.
		FTeskuUsdMaterialSlot Working;
		bool bMatched = false;
		/** The matched package slot's index. */
		int32 PackageSlot = INDEX_NONE;
		// Set on one slot per name. The other slots of that name find the finished material in the
		// cache.
		bool bBuild = false;
		/** Into the prepared pixels, for a slot built here. */
		int32 Prepared = INDEX_NONE;
	};

	// Index counts within one mesh. In entity mode several meshes share the package's slot list,
	// so a mesh's own index says nothing about the package slot and the index fallback is switched
	// off.
	FPlannedSlot PlanSlot(const FStaticMaterial& MeshSlot, int32 Index, const FTeskuUsdAssetInfo& Info, bool bEntityMode)
	{
		FPlannedSlot Planned;
		const int32 Match = FTeskuImportSlotMaterials::MatchPackageSlot(MeshSlot, Index, Info, !bEntityMode);
		Planned.bMatched = Match >= 0;
		if (Planned.bMatched)
		{
			Planned.Working = Info.MaterialSlots[Match];
			Planned.PackageSlot = Match;
		}
		else { Planned.Working.SlotName = MeshSlot.MaterialSlotName.IsNone() ? FString::Printf(TEXT("slot%d"), Index) : MeshSlot.MaterialSlotName.ToString(); }
		return Planned;
	}

	/** The pixels of the planned slots from First on, as many as AheadBytes allows (one at least): those
	 *  made ahead taken from there, the others made on a job worker. */
	TValueOrError<void, FTeskuError> PrepareFrom(TArray<TArray<FPlannedSlot>>& Plan, int32 FirstMesh, int32 FirstSlot, bool bPackOrm,
		FTeskuSlotPixelsAhead* Ahead, TArray<FTeskuSlotPixels>& OutPixels)
	{
		// Points into the inner arrays of Plan, which must not grow while this runs;
		// AssignSlotMaterials finishes the plan before it asks for pixels.
		TArray<FPlannedSlot*> Group;
		int64 Bytes = 0;
		for (int32 Mesh = FirstMesh; Mesh < Plan.Num(); ++Mesh)
		{
			for (int32 Slot = Mesh == FirstMesh ? FirstSlot : 0; Slot < Plan[Mesh].Num(); ++Slot)
			{
				FPlannedSlot& Planned = Plan[Mesh][Slot];
				if (!Planned.bBuild) { continue; }
				const int64 More = FTeskuSlotPixels::EstimateBytes(Planned.Working, bPackOrm);
				if (!Group.IsEmpty() && Bytes + More > FTeskuSlotPixels::AheadBytes) { break; }
				Bytes += More;
				Group.Add(&Planned);
			}
		}
		if (Group.IsEmpty()) { return MakeValue(); }
		TArray<FTeskuSlotPixels> Made;
		Made.SetNum(Group.Num());
		// Indices into Group whose pixels still have to be made. Made stays parallel to Group,
		// whichever way an entry is filled.
		TArray<int32> Left;
		for (int32 Index = 0; Index < Group.Num(); ++Index)
		{
			const FPlannedSlot& Planned = *Group[Index];
			if (!Ahead) { Left.Add(Index); }
			else if (Planned.PackageSlot != INDEX_NONE && Ahead->Covers(Planned.PackageSlot, bPackOrm))
			{
				// Made from the same slot's bytes, the same way: the same pixels.
				TValueOrError<FTeskuSlotPixels, FTeskuError> Taken = Ahead->Take(Planned.PackageSlot);
				if (Taken.HasError()) { return MakeError(Taken.StealError()); }
				Made[Index] = Taken.StealValue();
			}
			// A slot with no map to decode has empty pixels, as the work would give it.
			else if (FTeskuSlotPixels::HasWork(Planned.Working, bPackOrm)) { Left.Add(Index); }
		}
		if (!Left.IsEmpty())
		{
			TArray<const FTeskuUsdMaterialSlot*> Slots;
			for (const int32 Index : Left) { Slots.Add(&Group[Index]->Working); }
			TArray<FTeskuSlotPixels> LeftMade;
			// The work writes LeftMade by reference and it is read right after the call, so the
			// wait has to outlast the job. An error or a cancellation leaves here before OutPixels
			// or a Prepared index has changed.
			TValueOrError<void, FTeskuError> Done = FTeskuTexturePixels::MakeOnWorker(FString::Printf(TEXT("Decoding the textures of %d materials"), Slots.Num()),
				[&Slots, &LeftMade, bPackOrm](FTeskuJobContext* Context) -> TValueOrError<void, FTeskuError>
				{
					TValueOrError<TArray<FTeskuSlotPixels>, FTeskuError> All = FTeskuSlotPixels::MakeAll(Slots, bPackOrm, Context);
					if (All.HasError()) { return MakeError(All.StealError()); }
					LeftMade = All.StealValue();
					return MakeValue();
				});
			if (Done.HasError()) { return Done; }
			// LeftMade is parallel to Left, not to Group: with Left = [1, 3], LeftMade[1] belongs
			// in Made[3].
			for (int32 Index = 0; Index < Left.Num(); ++Index) { Made[Left[Index]] = MoveTemp(LeftMade[Index]); }
		}
		for (int32 Index = 0; Index < Group.Num(); ++Index)
		{
			// OutPixels grows over several calls and its entries are never removed, so an index
			// handed out earlier stays right.
			Group[Index]->Prepared = OutPixels.Num();
			OutPixels.Add(MoveTemp(Made[Index]));
		}
		return MakeValue();
	}

	// A candidate matches by the slot's name, by its whole material path, or by a last path
	// segment equal to the name: "/Root/Looks/wood" matches a slot "Wood". The last two need a
	// slot that has a material path. The "/" in front keeps "Driftwood" from matching "Wood".
	bool MatchesSlot(const FString& Candidate, const FTeskuUsdMaterialSlot& Slot)
	{
		if (Slot.SlotName.IsEmpty()) { return false; }
		if (Candidate.Equals(Slot.SlotName, ESearchCase::IgnoreCase)) { return true; }
		if (Slot.MaterialPath.IsEmpty()) { return false; }
		return Candidate.Equals(Slot.MaterialPath, ESearchCase::IgnoreCase) || Candidate.EndsWith(TEXT("/") + Slot.SlotName, ESearchCase::IgnoreCase);
	}
}

// Tries both names of the mesh slot against the package slots, in package order. The first package
// slot that fits either name wins: a mesh slot named "Metal" and imported as "Wood" gives 0 for
// the package slots [Wood, Metal], because Wood is tested first.
int32 FTeskuImportSlotMaterials::MatchPackageSlot(const FStaticMaterial& Slot, int32 FallbackIndex, const FTeskuUsdAssetInfo& Info, bool bAllowIndexFallback)
{
	TArray<FString> Candidates;
	for (const FName& Name : {Slot.MaterialSlotName, Slot.ImportedMaterialSlotName})
	{
		const FString Text = Name.IsNone() ? FString() : Name.ToString();
		// "None" is the text of an empty name and would otherwise match a package slot that
		// happens to be called that.
		if (!Text.IsEmpty() && !Text.Equals(TEXT("None"), ESearchCase::IgnoreCase)) { Candidates.Add(Text); }
	}
	for (int32 Index = 0; Index < Info.MaterialSlots.Num(); ++Index)
	{
		for (const FString& Candidate : Candidates)
		{
			if (Tesku::Private::TeskuImportSlotMaterials::MatchesSlot(Candidate, Info.MaterialSlots[Index])) { return Index; }
		}
	}
	// The fallback must lie inside the package's list: the third slot of a mesh (index 2) gets -1
	// when the package has two materials.
	return bAllowIndexFallback && FallbackIndex >= 0 && FallbackIndex < Info.MaterialSlots.Num() ? FallbackIndex : -1;
}

// Makes the textures first and the material instance last, because the instance refers to them.
// With asset name "Chair" and a slot word "Wood", the assets are T_Chair_Wood_BC, T_Chair_Wood_N
// and so on, and MI_Chair_Wood.
FTeskuBuiltSlotMaterial FTeskuImportSlotMaterials::BuildSlotMaterial(const FTeskuUsdMaterialSlot& Slot, const FString& Folder, const FString& AssetName,
	UMaterialInterface* Parent, const UTeskuProjectSettings& Settings, TArray<FString>& Warnings, FTeskuSlotPixels* Pixels)
{
	using namespace Tesku::Private::TeskuImportSlotMaterials;
	const FString SlotWord = Slot.SlotName.IsEmpty() ? FString(TEXT("default")) : FTeskuImportPipeline::SanitizeAssetName(Slot.SlotName);
	const FString Base = FString::Printf(TEXT("%s_%s"), *AssetName, *SlotWord);
	// An unreadable texture costs a warning and not the import; the slot's other textures and
	// values are still used.
	for (const FTeskuUsdTexture& Texture : Slot.Textures)
	{
		if (Texture.Bytes.Num() == 0)
		{
			Warnings.Add(FString::Printf(TEXT("Slot %s: the %s texture (%s) could not be read from the package."), *Slot.SlotName, *Texture.Channel, *Texture.Path));
		}
	}

	const int32 MaxSize = Settings.MaxTextureSize;
	FTeskuSlotPixels MadeHere;
	if (!Pixels)
	{
		TValueOrError<TArray<FTeskuSlotPixels>, FTeskuError> Made = FTeskuSlotPixels::MakeAll({&Slot}, Settings.bPackOrm, nullptr);
		MadeHere = MoveTemp(Made.GetValue()[0]);
		Pixels = &MadeHere;
	}
	UTexture2D* BaseColor = nullptr;
	UTexture2D* Normal = nullptr;
	UTexture2D* Orm = nullptr;
	UTexture2D* Metallic = nullptr;
	UTexture2D* Roughness = nullptr;
	// The decoded pixels are moved into the texture, so Pixels is spent afterwards. The size of
	// the encoded bytes is passed beside them.
	if (const TArray<uint8>* Bytes = ChannelBytes(Slot, TEXT("albedo")))
	{
		BaseColor = FTeskuTextureBuilder::CreateTextureFromDecoded(MoveTemp(Pixels->BaseColor), Bytes->Num(), Folder, FString::Printf(TEXT("T_%s_BC"), *Base),
			ETeskuTextureRole::Color, MaxSize, Warnings);
	}
	if (const TArray<uint8>* Bytes = ChannelBytes(Slot, TEXT("normal")))
	{
		Normal = FTeskuTextureBuilder::CreateTextureFromDecoded(MoveTemp(Pixels->Normal), Bytes->Num(), Folder, FString::Printf(TEXT("T_%s_N"), *Base),
			ETeskuTextureRole::Normal, MaxSize, Warnings);
	}

	const TArray<uint8>* MetallicBytes = ChannelBytes(Slot, TEXT("metallic"));
	const TArray<uint8>* RoughnessBytes = ChannelBytes(Slot, TEXT("roughness"));
	const TArray<uint8>* OcclusionBytes = ChannelBytes(Slot, TEXT("occlusion"));
	const TArray<uint8>* IorBytes = ChannelBytes(Slot, TEXT("ior"));
	if (Settings.bPackOrm)
	{
		// One of the four channels is enough for a packed texture. Without packing, metallic and
		// roughness get textures of their own, while occlusion and ior get none.
		if (MetallicBytes || RoughnessBytes || OcclusionBytes || IorBytes)
		{
			Orm = FTeskuTextureBuilder::CreateOrmTexture(MoveTemp(Pixels->Orm), Folder, FString::Printf(TEXT("T_%s_ORM"), *Base), MaxSize, Warnings);
		}
	}
	else
	{
		if (MetallicBytes)
		{
			Metallic = FTeskuTextureBuilder::CreateTextureFromDecoded(MoveTemp(Pixels->Metallic), MetallicBytes->Num(), Folder, FString::Printf(TEXT("T_%s_M"), *Base),
				ETeskuTextureRole::Metallic, MaxSize, Warnings);
		}
		if (RoughnessBytes)
		{
			Roughness = FTeskuTextureBuilder::CreateTextureFromDecoded(MoveTemp(Pixels->Roughness), RoughnessBytes->Num(), Folder, FString::Printf(TEXT("T_%s_R"), *Base),
				ETeskuTextureRole::Roughness, MaxSize, Warnings);
		}
	}

	FTeskuBuiltSlotMaterial Built;
	// Unmade textures are null here and are left out, so callers can use the list without checking
	// its entries.
	for (UTexture2D* Texture : {BaseColor, Normal, Orm, Metallic, Roughness})
	{
		if (Texture) { Built.Textures.Add(Texture); }
	}
	// A base colour texture carries the colour itself, so the tint becomes white. In the same way,
	// a separate metallic or roughness texture is passed with a factor of 1.0 instead of the
	// slot's own value.
	const FLinearColor Tint = BaseColor ? FLinearColor::White : Slot.BaseColor;
	Built.Material = FTeskuMaterialBuilder::BuildSlotMaterialInstance(Folder, FString::Printf(TEXT("MI_%s"), *Base), Parent, BaseColor, Orm, Metallic, Roughness,
		Normal, FTeskuMaterialBuilder::SpecularFromIor(Slot.Ior), Tint, Warnings, Metallic ? 1.0f : Slot.Metallic, Roughness ? 1.0f : Slot.Roughness,
		Orm && IorBytes, nullptr, 0.0f, 0.5f);
	return Built;
}

TValueOrError<void, FTeskuError> FTeskuImportSlotMaterials::AssignSlotMaterials(const TArray<UStaticMesh*>& Meshes, const FTeskuUsdAssetInfo& Info,
	bool bEntityMode, const FString& Folder, const FString& AssetName, UMaterialInterface* Parent, const UTeskuProjectSettings& Settings,
	FTeskuSlotMaterialCache& Cache, FTeskuImportResult& Result, TArray<UObject*>& SaveList, FTeskuSlotPixelsAhead* Ahead)
{
	using namespace Tesku::Private::TeskuImportSlotMaterials;
	// Planned first, so that the pixels of every material built here are made ahead, off the game thread.
	TArray<TArray<FStaticMaterial>> MeshSlots;
	// One row per mesh, with an empty row for a null mesh, so that a mesh's index finds its plan
	// in the second walk.
	TArray<TArray<FPlannedSlot>> Plan;
	// Names already promised to an earlier slot of this plan. The cache alone cannot tell, since
	// it is filled only in the second walk.
	TSet<FString> Building;
	for (UStaticMesh* Mesh : Meshes)
	{
		TArray<FStaticMaterial>& Slots = MeshSlots.Add_GetRef(Mesh ? Mesh->GetStaticMaterials() : TArray<FStaticMaterial>());
		TArray<FPlannedSlot>& Planned = Plan.AddDefaulted_GetRef();
		for (int32 Index = 0; Index < Slots.Num(); ++Index)
		{
			FPlannedSlot& Slot = Planned.Add_GetRef(PlanSlot(Slots[Index], Index, Info, bEntityMode));
			bool bAlready = false;
			// With two meshes that both have a "Wood" slot, the first sets bAlready to false and
			// is built; for the second it comes back true and bBuild stays false.
			if (Parent && !Cache.Contains(Slot.Working.SlotName)) { Building.Add(Slot.Working.SlotName, &bAlready); }
			Slot.bBuild = Parent && !Cache.Contains(Slot.Working.SlotName) && !bAlready;
		}
	}

	TArray<FTeskuSlotPixels> Pixels;
	for (int32 MeshIndex = 0; MeshIndex < Meshes.Num(); ++MeshIndex)
	{
		UStaticMesh* Mesh = Meshes[MeshIndex];
		if (!Mesh) { continue; }
		TArray<FStaticMaterial>& Slots = MeshSlots[MeshIndex];
		// Not reported in entity mode, where one mesh may well use just some of the package's
		// materials.
		if (!bEntityMode && Slots.Num() != Info.MaterialSlots.Num())
		{
			Result.Warnings.Add(FString::Printf(TEXT("The mesh has %d material slots but the package binds %d materials; slots matched by name, then by index."),
				Slots.Num(), Info.MaterialSlots.Num()));
		}
		for (int32 Index = 0; Index < Slots.Num(); ++Index)
		{
			FStaticMaterial& MeshSlot = Slots[Index];
			FPlannedSlot& Planned = Plan[MeshIndex][Index];
			// The names are set even when there is no parent material, so a matched slot is named
			// after the package although nothing is built for it.
			if (Planned.bMatched)
			{
				MeshSlot.MaterialSlotName = FName(*Planned.Working.SlotName);
				MeshSlot.ImportedMaterialSlotName = FName(*Planned.Working.SlotName);
			}
			if (!Parent) { continue; }

			const FTeskuBuiltSlotMaterial* Built = Cache.Find(Planned.Working.SlotName);
			if (!Built)
			{
				// Pixels are asked for when the first slot needs them, and a group covers further
				// slots too, so most builds find theirs ready while the decoded images held at
				// once stay limited.
				if (Planned.bBuild && Planned.Prepared == INDEX_NONE)
				{
					TValueOrError<void, FTeskuError> Prepared = PrepareFrom(Plan, MeshIndex, Index, Settings.bPackOrm, Ahead, Pixels);
					if (Prepared.HasError()) { return Prepared; }
				}
				// Taken after PrepareFrom, since adding to Pixels may move its entries. The
				// pointer is not kept beyond this slot.
				FTeskuSlotPixels* Ready = Pixels.IsValidIndex(Planned.Prepared) ? &Pixels[Planned.Prepared] : nullptr;
				FTeskuBuiltSlotMaterial Made = BuildSlotMaterial(Planned.Working, Folder, AssetName, Parent, Settings, Result.Warnings, Ready);
				// Each texture's pixels are given to its asset once.
				if (Ready) { Pixels[Planned.Prepared] = FTeskuSlotPixels(); }
				if (Made.Material) { SaveList.AddUnique(Made.Material); }
				for (UTexture2D* Texture : Made.Textures)
				{
					Result.TexturePaths.AddUnique(Texture->GetPathName());
					SaveList.AddUnique(Texture);
				}
				// Cached even when no material came out, so a failed slot is not built again for
				// the next mesh. The pointer into the map is used before the next Add, which could
				// move it.
				Built = &Cache.Add(Planned.Working.SlotName, MoveTemp(Made));
			}
			// A slot without a new material keeps the one it came with.
			if (Built->Material) { MeshSlot.MaterialInterface = Built->Material; }
		}
		// Recorded before the change, so that an open undo step can restore the old slots.
		Mesh->Modify();
		Mesh->SetStaticMaterials(Slots);
	}
	return MakeValue();
}
