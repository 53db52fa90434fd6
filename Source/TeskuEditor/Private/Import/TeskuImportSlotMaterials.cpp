#include "TeskuImportSlotMaterials.h"

#include "Engine/StaticMesh.h"
#include "Engine/Texture2D.h"
#include "Import/TeskuImportPipeline.h"
#include "Import/TeskuImportResult.h"
#include "Import/TeskuUsdAssetInfo.h"
#include "Materials/MaterialInstanceConstant.h"
#include "Settings/TeskuProjectSettings.h"
#include "TeskuMaterialBuilder.h"
#include "TeskuTextureBuilder.h"

namespace Tesku::Private::TeskuImportSlotMaterials
{
	/** The first texture of the channel, when it has bytes; a later one of the same channel is not tried. */
	const TArray<uint8>* ChannelBytes(const FTeskuUsdMaterialSlot& Slot, const TCHAR* Channel)
	{
		const FTeskuUsdTexture* Texture = Slot.FindTexture(Channel);
		return Texture && Texture->Bytes.Num() > 0 ? &Texture->Bytes : nullptr;
	}

	bool MatchesSlot(const FString& Candidate, const FTeskuUsdMaterialSlot& Slot)
	{
		if (Slot.SlotName.IsEmpty()) { return false; }
		if (Candidate.Equals(Slot.SlotName, ESearchCase::IgnoreCase)) { return true; }
		if (Slot.MaterialPath.IsEmpty()) { return false; }
		return Candidate.Equals(Slot.MaterialPath, ESearchCase::IgnoreCase) || Candidate.EndsWith(TEXT("/") + Slot.SlotName, ESearchCase::IgnoreCase);
	}
}

int32 FTeskuImportSlotMaterials::MatchPackageSlot(const FStaticMaterial& Slot, int32 FallbackIndex, const FTeskuUsdAssetInfo& Info, bool bAllowIndexFallback)
{
	TArray<FString> Candidates;
	for (const FName& Name : {Slot.MaterialSlotName, Slot.ImportedMaterialSlotName})
	{
		const FString Text = Name.IsNone() ? FString() : Name.ToString();
		if (!Text.IsEmpty() && !Text.Equals(TEXT("None"), ESearchCase::IgnoreCase)) { Candidates.Add(Text); }
	}
	for (int32 Index = 0; Index < Info.MaterialSlots.Num(); ++Index)
	{
		for (const FString& Candidate : Candidates)
		{
			if (Tesku::Private::TeskuImportSlotMaterials::MatchesSlot(Candidate, Info.MaterialSlots[Index])) { return Index; }
		}
	}
	return bAllowIndexFallback && FallbackIndex >= 0 && FallbackIndex < Info.MaterialSlots.Num() ? FallbackIndex : -1;
}

FTeskuBuiltSlotMaterial FTeskuImportSlotMaterials::BuildSlotMaterial(const FTeskuUsdMaterialSlot& Slot, const FString& Folder, const FString& AssetName,
	UMaterialInterface* Parent, const UTeskuProjectSettings& Settings, TArray<FString>& Warnings)
{
	using namespace Tesku::Private::TeskuImportSlotMaterials;
	const FString SlotWord = Slot.SlotName.IsEmpty() ? FString(TEXT("default")) : FTeskuImportPipeline::SanitizeAssetName(Slot.SlotName);
	const FString Base = FString::Printf(TEXT("%s_%s"), *AssetName, *SlotWord);
	for (const FTeskuUsdTexture& Texture : Slot.Textures)
	{
		if (Texture.Bytes.Num() == 0)
		{
			Warnings.Add(FString::Printf(TEXT("Slot %s: the %s texture (%s) could not be read from the package."), *Slot.SlotName, *Texture.Channel, *Texture.Path));
		}
	}

	const int32 MaxSize = Settings.MaxTextureSize;
	UTexture2D* BaseColor = nullptr;
	UTexture2D* Normal = nullptr;
	UTexture2D* Orm = nullptr;
	UTexture2D* Metallic = nullptr;
	UTexture2D* Roughness = nullptr;
	if (const TArray<uint8>* Bytes = ChannelBytes(Slot, TEXT("albedo")))
	{
		BaseColor = FTeskuTextureBuilder::CreateTextureFromUsd(*Bytes, Folder, FString::Printf(TEXT("T_%s_BC"), *Base), ETeskuTextureRole::Color, MaxSize, Warnings);
	}
	if (const TArray<uint8>* Bytes = ChannelBytes(Slot, TEXT("normal")))
	{
		Normal = FTeskuTextureBuilder::CreateTextureFromUsd(*Bytes, Folder, FString::Printf(TEXT("T_%s_N"), *Base), ETeskuTextureRole::Normal, MaxSize, Warnings);
	}

	float IorScale = FTeskuTextureBuilder::StandardIorScale;
	float IorBias = FTeskuTextureBuilder::StandardIorBias;
	for (const FTeskuUsdTexture& Texture : Slot.Textures)
	{
		if (Texture.bHasScaleBias && Texture.Channel.Equals(TEXT("ior"), ESearchCase::IgnoreCase))
		{
			IorScale = Texture.Scale;
			IorBias = Texture.Bias;
		}
	}
	const TArray<uint8>* MetallicBytes = ChannelBytes(Slot, TEXT("metallic"));
	const TArray<uint8>* RoughnessBytes = ChannelBytes(Slot, TEXT("roughness"));
	const TArray<uint8>* OcclusionBytes = ChannelBytes(Slot, TEXT("occlusion"));
	const TArray<uint8>* IorBytes = ChannelBytes(Slot, TEXT("ior"));
	if (Settings.bPackOrm)
	{
		if (MetallicBytes || RoughnessBytes || OcclusionBytes || IorBytes)
		{
			Orm = FTeskuTextureBuilder::BuildOrmTexture(MetallicBytes, RoughnessBytes, OcclusionBytes, Folder, FString::Printf(TEXT("T_%s_ORM"), *Base), MaxSize,
				Warnings, IorBytes, IorScale, IorBias);
		}
	}
	else
	{
		if (MetallicBytes)
		{
			Metallic = FTeskuTextureBuilder::CreateTextureFromUsd(*MetallicBytes, Folder, FString::Printf(TEXT("T_%s_M"), *Base), ETeskuTextureRole::Metallic, MaxSize,
				Warnings);
		}
		if (RoughnessBytes)
		{
			Roughness = FTeskuTextureBuilder::CreateTextureFromUsd(*RoughnessBytes, Folder, FString::Printf(TEXT("T_%s_R"), *Base), ETeskuTextureRole::Roughness,
				MaxSize, Warnings);
		}
	}

	FTeskuBuiltSlotMaterial Built;
	for (UTexture2D* Texture : {BaseColor, Normal, Orm, Metallic, Roughness})
	{
		if (Texture) { Built.Textures.Add(Texture); }
	}
	const FLinearColor Tint = BaseColor ? FLinearColor::White : Slot.BaseColor;
	Built.Material = FTeskuMaterialBuilder::BuildSlotMaterialInstance(Folder, FString::Printf(TEXT("MI_%s"), *Base), Parent, BaseColor, Orm, Metallic, Roughness,
		Normal, FTeskuMaterialBuilder::SpecularFromIor(Slot.Ior), Tint, Warnings, Metallic ? 1.0f : Slot.Metallic, Roughness ? 1.0f : Slot.Roughness,
		Orm && IorBytes, nullptr, 0.0f, 0.5f);
	return Built;
}

void FTeskuImportSlotMaterials::AssignSlotMaterials(UStaticMesh* Mesh, const FTeskuUsdAssetInfo& Info, bool bEntityMode, const FString& Folder,
	const FString& AssetName, UMaterialInterface* Parent, const UTeskuProjectSettings& Settings, FTeskuSlotMaterialCache& Cache, FTeskuImportResult& Result,
	TArray<UObject*>& SaveList)
{
	if (!Mesh) { return; }
	TArray<FStaticMaterial> Slots = Mesh->GetStaticMaterials();
	if (!bEntityMode && Slots.Num() != Info.MaterialSlots.Num())
	{
		Result.Warnings.Add(FString::Printf(TEXT("The mesh has %d material slots but the package binds %d materials; slots matched by name, then by index."),
			Slots.Num(), Info.MaterialSlots.Num()));
	}
	for (int32 Index = 0; Index < Slots.Num(); ++Index)
	{
		FStaticMaterial& MeshSlot = Slots[Index];
		const int32 Match = MatchPackageSlot(MeshSlot, Index, Info, !bEntityMode);
		FTeskuUsdMaterialSlot Working;
		if (Match >= 0)
		{
			Working = Info.MaterialSlots[Match];
			MeshSlot.MaterialSlotName = FName(*Working.SlotName);
			MeshSlot.ImportedMaterialSlotName = FName(*Working.SlotName);
		}
		else
		{
			Working.SlotName = MeshSlot.MaterialSlotName.IsNone() ? FString::Printf(TEXT("slot%d"), Index) : MeshSlot.MaterialSlotName.ToString();
		}
		if (!Parent) { continue; }

		const FTeskuBuiltSlotMaterial* Built = Cache.Find(Working.SlotName);
		if (!Built)
		{
			FTeskuBuiltSlotMaterial Made = BuildSlotMaterial(Working, Folder, AssetName, Parent, Settings, Result.Warnings);
			if (Made.Material) { SaveList.AddUnique(Made.Material); }
			for (UTexture2D* Texture : Made.Textures)
			{
				Result.TexturePaths.AddUnique(Texture->GetPathName());
				SaveList.AddUnique(Texture);
			}
			Built = &Cache.Add(Working.SlotName, MoveTemp(Made));
		}
		if (Built->Material) { MeshSlot.MaterialInterface = Built->Material; }
	}
	Mesh->Modify();
	Mesh->SetStaticMaterials(Slots);
}
