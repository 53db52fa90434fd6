// Slot names and base colours of uploads. Materials are free-form, so the base colour is found by
// convention: the configured parameter, then names that read as a base colour, then what feeds the
// Base Color input, then any sRGB texture.
#include "TeskuGlbExporter.h"

#include "Engine/StaticMesh.h"
#include "Engine/Texture.h"
#include "Materials/Material.h"
#include "Materials/MaterialExpressionConstant3Vector.h"
#include "Materials/MaterialExpressionTextureBase.h"
#include "Materials/MaterialInterface.h"
#include "Settings/TeskuProjectSettings.h"
#include "Templates/Casts.h"

namespace Tesku::Private::GlbSlots
{
	// Returned without a material, and when neither a parameter nor a constant on the Base Color
	// input gives a tint.
	const FLinearColor DefaultTint(0.8f, 0.8f, 0.8f, 1.0f);

	/** Placeholders of the master materials stand for "no texture". */
	bool CountsAsBaseColor(const UTexture* Texture)
	{
		// Compares the start of the name without case, so "t_tesku_default_white" is turned away
		// just as a null texture is.
		return Texture && !Texture->GetName().StartsWith(TEXT("T_Tesku_Default"), ESearchCase::IgnoreCase);
	}

	FName ConfiguredName(FName Setting, const TCHAR* Default) { return Setting.IsNone() ? FName(Default) : Setting; }

	/** What feeds the Base Color input of the material's base material; null when nothing does. */
	const UMaterialExpression* BaseColorInput(const UMaterialInterface& Material)
	{
		// Looks at the graph of the base material, so what an instance overrides does not show
		// here. Only the expression wired straight into the input comes back: with a multiply
		// between a texture and the input, the multiply is returned and the callers' casts to a
		// texture or a constant give null.
		const UMaterial* Base = Material.GetBaseMaterial();
		const FExpressionInput* Input = Base ? Base->GetExpressionInputForProperty(MP_BaseColor) : nullptr;
		return Input ? Input->Expression : nullptr;
	}

	TArray<FMaterialParameterInfo> TextureParameters(const UMaterialInterface& Material)
	{
		TArray<FMaterialParameterInfo> Infos;
		TArray<FGuid> Ids;
		// The engine call fills both arrays in step; the ids are dropped, as the callers look
		// values up by parameter info.
		Material.GetAllTextureParameterInfo(Infos, Ids);
		return Infos;
	}

	// With bOverriddenOnly a value counts only when a material instance sets it; a default left
	// untouched gives null.
	UTexture* TextureValue(const UMaterialInterface& Material, const FMaterialParameterInfo& Info, bool bOverriddenOnly)
	{
		UTexture* Texture = nullptr;
		return Material.GetTextureParameterValue(Info, Texture, bOverriddenOnly) ? Texture : nullptr;
	}

	UMaterialInterface* SlotMaterial(const UStaticMesh* Mesh, int32 Index)
	{
		return Mesh && Mesh->GetStaticMaterials().IsValidIndex(Index) ? Mesh->GetStaticMaterials()[Index].MaterialInterface : nullptr;
	}
}

TArray<FString> FTeskuGlbExporter::SlotNames(const UStaticMesh* Mesh)
{
	TArray<FString> Names;
	if (!Mesh) { return Names; }
	const TArray<FStaticMaterial>& Slots = Mesh->GetStaticMaterials();
	for (int32 Index = 0; Index < Slots.Num(); ++Index)
	{
		// Adds exactly one name per slot, because SlotForGroup indexes the result with a slot
		// index. Slots "Body", unnamed, "Trim" give "Body", "slot_1", "Trim"; a single unnamed
		// slot gives "default".
		const FString Name = Slots[Index].MaterialSlotName.IsNone() ? FString() : Slots[Index].MaterialSlotName.ToString();
		if (!Name.IsEmpty()) { Names.Add(Name); }
		else { Names.Add(Slots.Num() == 1 ? FString(TEXT("default")) : FString::Printf(TEXT("slot_%d"), Index)); }
	}
	return Names;
}

// Tries the slot's imported name, then its present name, then the group's position, so a group
// always ends up with a named slot. The working copy merges groups by that name.
FTeskuGlbSlot FTeskuGlbExporter::SlotForGroup(const FTeskuGlbPart& Part, FName ImportedSlotName, int32 GroupOrdinal)
{
	const UStaticMesh* Mesh = Part.Mesh;
	const int32 NumSlots = Mesh ? Mesh->GetStaticMaterials().Num() : 0;
	int32 Index = Mesh ? Mesh->GetMaterialIndexFromImportedMaterialSlotName(ImportedSlotName) : INDEX_NONE;
	if (Index == INDEX_NONE && Mesh)
	{
		Index = Mesh->GetStaticMaterials().IndexOfByPredicate([&](const FStaticMaterial& Slot) { return Slot.MaterialSlotName == ImportedSlotName; });
	}
	// With 3 slots a group of ordinal 5 lands on slot 2. Without a mesh or slots the index is 0,
	// and the name below becomes "slot_0".
	if (Index == INDEX_NONE) { Index = NumSlots > 0 ? FMath::Clamp(GroupOrdinal, 0, NumSlots - 1) : 0; }

	FTeskuGlbSlot Slot;
	const TArray<FString> Names = SlotNames(Mesh);
	Slot.Name = Names.IsValidIndex(Index) ? Names[Index] : FString::Printf(TEXT("slot_%d"), Index);
	// The part's own material list goes before the mesh's. An entry there counts even when it is
	// null; the mesh is asked only when the list is too short.
	Slot.Material = Part.Materials.IsValidIndex(Index) ? Part.Materials[Index] : Tesku::Private::GlbSlots::SlotMaterial(Mesh, Index);
	return Slot;
}

// Goes from the surest sign to the weakest and returns the first hit. Each step passes over
// placeholders, so an instance that still holds one can get its texture from a later step.
UTexture* FTeskuGlbExporter::FindBaseColorTexture(const UMaterialInterface* Material)
{
	using namespace Tesku::Private::GlbSlots;
	if (!Material) { return nullptr; }
	const FName Configured = ConfiguredName(UTeskuProjectSettings::Get().ParameterNames.BaseColor, TEXT("BaseColor"));
	if (UTexture* Texture = TextureValue(*Material, FMaterialParameterInfo(Configured), true); CountsAsBaseColor(Texture)) { return Texture; }

	const TArray<FMaterialParameterInfo> Parameters = TextureParameters(*Material);
	for (const FMaterialParameterInfo& Info : Parameters)
	{
		if (!IsBaseColorName(Info.Name.ToString())) { continue; }
		if (UTexture* Texture = TextureValue(*Material, Info, true); CountsAsBaseColor(Texture)) { return Texture; }
	}
	// Reads the texture stored in the expression itself. This is how a default texture is found,
	// since the parameter lookups here accept overrides only.
	if (const UMaterialExpressionTextureBase* Sampled = Cast<UMaterialExpressionTextureBase>(BaseColorInput(*Material)))
	{
		if (CountsAsBaseColor(Sampled->Texture)) { return Sampled->Texture; }
	}
	for (const FMaterialParameterInfo& Info : Parameters)
	{
		// The sRGB flag keeps out data maps such as normals or roughness, which are normally
		// stored as linear. Among several sRGB textures the first in parameter order wins.
		if (UTexture* Texture = TextureValue(*Material, Info, true); CountsAsBaseColor(Texture) && Texture->SRGB) { return Texture; }
	}
	return nullptr;
}

FLinearColor FTeskuGlbExporter::FindBaseColorTint(const UMaterialInterface* Material)
{
	using namespace Tesku::Private::GlbSlots;
	if (!Material) { return DefaultTint; }
	FLinearColor Tint;
	const FName Configured = ConfiguredName(UTeskuProjectSettings::Get().ParameterNames.BaseColorTint, TEXT("BaseColorTint"));
	// Unlike the texture lookups, this accepts a parameter's default value too, so a material that
	// merely has the parameter settles the tint here.
	if (Material->GetVectorParameterValue(FMaterialParameterInfo(Configured), Tint)) { return Tint; }

	TArray<FMaterialParameterInfo> Parameters;
	TArray<FGuid> Ids;
	Material->GetAllVectorParameterInfo(Parameters, Ids);
	for (const FMaterialParameterInfo& Info : Parameters)
	{
		if (IsBaseColorName(Info.Name.ToString()) && Material->GetVectorParameterValue(Info, Tint)) { return Tint; }
	}
	if (const UMaterialExpressionConstant3Vector* Constant = Cast<UMaterialExpressionConstant3Vector>(BaseColorInput(*Material))) { return Constant->Constant; }
	return DefaultTint;
}

bool FTeskuGlbExporter::IsBaseColorName(const FString& Name)
{
	const FString Lower = Name.ToLower();
	// The bare "color" makes the match broad: "TrimColor" counts as well as "Base Color". Among
	// several matching parameters, their order decides which one the callers take.
	for (const TCHAR* Word : {TEXT("base color"), TEXT("basecolor"), TEXT("base_color"), TEXT("albedo"), TEXT("diffuse"), TEXT("color")})
	{
		if (Lower.Contains(Word, ESearchCase::CaseSensitive)) { return true; }
	}
	return false;
}

bool FTeskuGlbExporter::HasBaseColorTexture(const TArray<UMaterialInterface*>& Materials)
{
	return Materials.ContainsByPredicate([](const UMaterialInterface* Material) { return FindBaseColorTexture(Material) != nullptr; });
}

int32 FTeskuGlbExporter::TextureSize(const UTexture* Texture)
{
	if (!Texture) { return 0; }
	// The source is asked first because the built surface can be smaller than it. The longer side
	// counts: 4096 x 2048 gives 4096.
	if (Texture->Source.IsValid()) { return FMath::Max(Texture->Source.GetSizeX(), Texture->Source.GetSizeY()); }
	return FMath::RoundToInt(FMath::Max(Texture->GetSurfaceWidth(), Texture->GetSurfaceHeight()));
}

TArray<FString> FTeskuGlbExporter::OversizeTextures(const TArray<UMaterialInterface*>& Materials, int32 Limit)
{
	using namespace Tesku::Private::GlbSlots;
	TArray<FString> Names;
	for (const UMaterialInterface* Material : Materials)
	{
		if (!Material) { continue; }
		for (const FMaterialParameterInfo& Info : TextureParameters(*Material))
		{
			// Defaults count here as well as overrides, and placeholders are not passed over,
			// unlike in the base colour search.
			const UTexture* Texture = TextureValue(*Material, Info, false);
			// A texture exactly at the limit passes. Textures are told apart by name alone, so one
			// shared by several materials is listed once.
			if (Texture && TextureSize(Texture) > Limit) { Names.AddUnique(Texture->GetName()); }
		}
	}
	return Names;
}
