/*
 * Turns a set of encoded images into textures and material instances and puts those on a mesh or
 * component. ApplyMapsToSlots groups the images by slot, matches the groups to the mesh's slot
 * names and calls BuildPbrMaterial for each match, which gathers paths, log lines and notes in one
 * shared FTeskuBuiltLook. Nothing on the mesh changes until ApplySlotMaterials is called with that
 * look. The two steps meet through the slot names, so both must be given names made in the same
 * way.
 */
#include "Texture/TeskuLookMaps.h"

#include "Components/StaticMeshComponent.h"
#include "Engine/StaticMesh.h"
#include "Engine/Texture2D.h"
#include "Import/TeskuMaterialBuilder.h"
#include "Import/TeskuParentKind.h"
#include "Import/TeskuTextureBuilder.h"
#include "Materials/MaterialInstanceConstant.h"
#include "Settings/TeskuProjectSettings.h"
#include "Texture/TeskuLookNames.h"

namespace Tesku::Private::LookMaps
{
	// Null means the slot has no such map. FString keys of a TMap compare without case, so
	// "Albedo" is found as "albedo".
	const TArray<uint8>* FindMap(const TeskuTexture::FMapBytes& Maps, const TCHAR* Name)
	{
		return Maps.Find(FString(Name));
	}

	/** The mean of the height map's red channel, 0 to 1; the middle when it does not decode. */
	float HeightCentre(const TArray<uint8>& Bytes)
	{
		int32 Width = 0;
		int32 Height = 0;
		TArray<uint8> Pixels;
		if (!FTeskuTextureBuilder::DecodeUsdTexture(Bytes, Width, Height, Pixels)) { return 0.5f; }
		const int64 Count = int64(Width) * int64(Height);
		// Each pixel takes four bytes; a shorter buffer would make the loop below read past its
		// end.
		if (Count <= 0 || int64(Pixels.Num()) < Count * 4) { return 0.5f; }
		// A 64-bit sum has room for large images. Two pixels with red 0 and 255 sum to 255, and
		// 255 / 2 / 255 gives 0.5.
		uint64 Sum = 0;
		// BGRA: red is the third byte of each pixel.
		for (int64 Pixel = 0; Pixel < Count; ++Pixel) { Sum += Pixels[(int32)(Pixel * 4 + 2)]; }
		return float(double(Sum) / double(Count) / 255.0);
	}

	// Decides which maps get an "unmapped pass" note, by name alone and not by whether a texture
	// was built. A displacement map counts as wired here when height is wanted, and is noted
	// otherwise.
	bool IsWiredKind(const FString& MapName, bool bHeightWanted)
	{
		static const TCHAR* const Known[] = {TEXT("albedo"), TEXT("normal"), TEXT("metallic"), TEXT("roughness"), TEXT("ior"), TEXT("occlusion"), TEXT("ao")};
		for (const TCHAR* Name : Known)
		{
			if (MapName.Equals(Name, ESearchCase::IgnoreCase)) { return true; }
		}
		return bHeightWanted && MapName.Equals(TEXT("displacement"), ESearchCase::IgnoreCase);
	}
}

FString TeskuTexture::NormaliseMapName(const FString& Name)
{
	// Two forms are kept: Compared, without separators, is for matching aliases, while Lowered is
	// what an unknown name returns. "Normal-GL" compares as "normalgl" and becomes "normal";
	// "Base_Color" matches no alias and stays "base_color".
	const FString Lowered = Name.TrimStartAndEnd().ToLower();
	FString Compared;
	for (const TCHAR Char : Lowered)
	{
		if (Char != TEXT(' ') && Char != TEXT('\t') && Char != TEXT('-') && Char != TEXT('.') && Char != TEXT('_')) { Compared.AppendChar(Char); }
	}
	// OpenGL-convention normal maps get no treatment of their own: every normal map is a normal map.
	for (const TCHAR* Alias : {TEXT("normal"), TEXT("normals"), TEXT("normalmap"), TEXT("normalgl"), TEXT("normalopengl"), TEXT("nrm"), TEXT("nor")})
	{
		if (Compared.Equals(Alias, ESearchCase::IgnoreCase)) { return TEXT("normal"); }
	}
	for (const TCHAR* Alias : {TEXT("displacement"), TEXT("height"), TEXT("disp")})
	{
		if (Compared.Equals(Alias, ESearchCase::IgnoreCase)) { return TEXT("displacement"); }
	}
	return Lowered;
}

TeskuTexture::FGroupedMaps TeskuTexture::GroupMapsBySlot(const FMapBytes& MapSet)
{
	FGroupedMaps Groups;
	for (const TPair<FString, TArray<uint8>>& Entry : MapSet)
	{
		int32 Slash = INDEX_NONE;
		// The last slash divides the key, so a slot name may contain slashes itself:
		// "Wood/Trim/albedo" is the map "albedo" of slot "Wood/Trim". A key that ends in a slash
		// has no map name and is passed over.
		if (!Entry.Key.FindLastChar(TEXT('/'), Slash) || Slash == Entry.Key.Len() - 1) { continue; }
		// Add replaces an equal key, so if a slot brings both "normal" and "normals", the one
		// visited later stays.
		Groups.FindOrAdd(Entry.Key.Left(Slash)).Add(NormaliseMapName(Entry.Key.Mid(Slash + 1)), Entry.Value);
	}
	return Groups;
}

bool TeskuTexture::BuildPbrMaterial(const FMapBytes& Maps, const FString& Folder, const FString& BaseName, UMaterialInterface* Parent,
	FTeskuBuiltLook& Look, UMaterialInstanceConstant*& OutInstance, float DisplacementScale)
{
	using namespace Tesku::Private::LookMaps;
	// Cleared first so that a false return never leaves the caller with an earlier slot's
	// instance.
	OutInstance = nullptr;
	const int32 MaxSize = UTeskuProjectSettings::Get().MaxTextureSize;
	TArray<FString> Wired;

	// A map made into a texture of its own joins the wired list under its name.
	auto MakeTexture = [&](const TCHAR* MapName, const TCHAR* Suffix, ETeskuTextureRole Role) -> UTexture2D* {
		const TArray<uint8>* Bytes = FindMap(Maps, MapName);
		UTexture2D* Made = Bytes ? FTeskuTextureBuilder::CreateTextureFromUsd(*Bytes, Folder, FString::Printf(TEXT("T_%s_%s"), *BaseName, Suffix), Role, MaxSize,
			Look.Notes) : nullptr;
		// A missing map and a failed build both give null, and neither is listed as wired. The
		// build goes on with the remaining maps.
		if (Made)
		{
			Wired.Add(MapName);
			Look.Textures.Add(Made->GetPathName());
		}
		return Made;
	};
	UTexture2D* BaseColor = MakeTexture(TEXT("albedo"), TEXT("BC"), ETeskuTextureRole::Color);
	UTexture2D* Normal = MakeTexture(TEXT("normal"), TEXT("N"), ETeskuTextureRole::Normal);

	const TArray<uint8>* Metallic = FindMap(Maps, TEXT("metallic"));
	const TArray<uint8>* Roughness = FindMap(Maps, TEXT("roughness"));
	const TArray<uint8>* Occlusion = FindMap(Maps, TEXT("occlusion"));
	// "ao" is a second name for the same map and is read when "occlusion" is absent.
	if (!Occlusion) { Occlusion = FindMap(Maps, TEXT("ao")); }
	const TArray<uint8>* Ior = FindMap(Maps, TEXT("ior"));
	UTexture2D* Orm = nullptr;
	// One of the three is enough to build the packed texture; the builder receives null for those
	// that are missing.
	if (Metallic || Roughness || Occlusion)
	{
		// The service's ior maps already hold the specular level: the standard encoding passes them unchanged.
		Orm = FTeskuTextureBuilder::BuildOrmTexture(Metallic, Roughness, Occlusion, Folder, FString::Printf(TEXT("T_%s_ORM"), *BaseName), MaxSize, Look.Notes,
			Ior, FTeskuTextureBuilder::StandardIorScale, FTeskuTextureBuilder::StandardIorBias);
		if (Orm)
		{
			Look.Textures.Add(Orm->GetPathName());
			if (Metallic) { Wired.Add(TEXT("metallic")); }
			if (Roughness) { Wired.Add(TEXT("roughness")); }
		}
	}
	if (Ior) { Wired.Add(TEXT("ior")); }

	// Zero still wires the height map; a negative scale turns it off.
	const bool bHeightWanted = DisplacementScale >= 0.0f;
	UTexture2D* HeightTexture = nullptr;
	UMaterialInterface* SlotParent = Parent;
	float Centre = 0.5f;
	const TArray<uint8>* Displacement = bHeightWanted ? FindMap(Maps, TEXT("displacement")) : nullptr;
	if (Displacement)
	{
		UTexture2D* Made = FTeskuTextureBuilder::CreateTextureFromUsd(*Displacement, Folder, FString::Printf(TEXT("T_%s_H"), *BaseName),
			ETeskuTextureRole::Roughness, MaxSize, Look.Notes);
		// The displaced parent is looked up after the height texture exists. Unless both are
		// there, the slot stays on the ordinary parent, HeightTexture stays null and the centre
		// keeps its 0.5.
		UMaterialInterface* Displaced = Made ? FTeskuMaterialBuilder::ResolveParentMaterial(ETeskuParentKind::Displaced, Look.Notes) : nullptr;
		if (Displaced)
		{
			HeightTexture = Made;
			SlotParent = Displaced;
			// Measured on the delivered image, so the map's own average height becomes the centre
			// handed to the instance.
			Centre = HeightCentre(*Displacement);
			Wired.Add(TEXT("displacement"));
			Look.Textures.Add(Made->GetPathName());
			Look.bDisplaced = true;
		}
	}

	for (const TPair<FString, TArray<uint8>>& Map : Maps)
	{
		if (!IsWiredKind(Map.Key, bHeightWanted)) { Look.Notes.Add(FString::Printf(TEXT("  %s: unmapped pass '%s'"), *BaseName, *Map.Key)); }
	}
	// Without a wired map an instance would show nothing of the look, so the slot is reported as
	// not built.
	if (Wired.IsEmpty()) { return false; }

	// The ior flag needs Orm as well, because the ior data is packed into that texture. The scale
	// is raised to at least 0 because a negative one is just the caller's "no height", which the
	// null HeightTexture already expresses.
	UMaterialInstanceConstant* Instance = FTeskuMaterialBuilder::BuildSlotMaterialInstance(Folder, FString::Printf(TEXT("MI_%s"), *BaseName), SlotParent,
		BaseColor, Orm, nullptr, nullptr, Normal, 0.5f, FLinearColor::White, Look.Notes, Orm ? 1.0f : 0.0f, Orm ? 1.0f : 0.5f, Orm && Ior, HeightTexture,
		FMath::Max(DisplacementScale, 0.0f), FMath::Clamp(Centre, 0.0f, 1.0f));
	if (!Instance) { return false; }
	Look.Materials.Add(Instance->GetPathName());
	Look.Log.Add(FString::Printf(TEXT("%s: wired %s"), *BaseName, *FString::Join(Wired, TEXT(", "))));
	OutInstance = Instance;
	return true;
}

TValueOrError<FTeskuBuiltLook, FTeskuError> TeskuTexture::ApplyMapsToSlots(const FMapBytes& MapSet, const TArray<FString>& SlotNames, const FString& Folder,
	const FString& MeshName, const FString& LookName, UMaterialInterface* Parent)
{
	FTeskuBuiltLook Look;
	Look.Name = LookName;
	Look.Folder = Folder;
	// Resolved once here, so the slots share one parent and a note about it is not repeated per
	// slot.
	if (!Parent) { Parent = FTeskuMaterialBuilder::ResolveParentMaterial(ETeskuParentKind::Base, Look.Notes); }

	// Pairs below points into this map, so Groups must stay alive and unchanged until the slot
	// loop has finished.
	const FGroupedMaps Groups = GroupMapsBySlot(MapSet);
	// A set whose keys all lack a slash ends here too, since grouping drops such keys.
	if (Groups.IsEmpty()) { return MakeError(FTeskuError::Service(TEXT("No generated textures were returned for this mesh."), TEXT("no_maps"))); }

	// Slot name and maps of each group that has a slot to go to.
	TArray<TPair<FString, const FMapBytes*>> Pairs;
	TArray<FString> GroupNames;
	for (const TPair<FString, FMapBytes>& Group : Groups) { GroupNames.Add(Group.Key); }
	if (Groups.Num() == 1 && SlotNames.Num() == 1)
	{
		// The service may name its only material after itself ("ps_01") while the mesh's only slot is "default".
		for (const TPair<FString, FMapBytes>& Only : Groups) { Pairs.Emplace(SlotNames[0], &Only.Value); }
	}
	else
	{
		for (const TPair<FString, FMapBytes>& Group : Groups)
		{
			// Case is ignored to agree with SlotMaterials, whose FName keys also compare without
			// case. The pair may therefore keep the service's spelling and still be found under
			// the mesh's.
			const bool bHasSlot = SlotNames.ContainsByPredicate([&Group](const FString& Slot) { return Slot.Equals(Group.Key, ESearchCase::IgnoreCase); });
			if (bHasSlot) { Pairs.Emplace(Group.Key, &Group.Value); }
			else { Look.Notes.Add(FString::Printf(TEXT("No material slot named '%s' on '%s'; skipping."), *Group.Key, *MeshName)); }
		}
	}

	for (const TPair<FString, const FMapBytes*>& Pair : Pairs)
	{
		// Each part is cleaned on its own: mesh "Crate", slot "Wood Top" and look "Old brick" give
		// "Crate_Wood_Top_Old_brick", hence the instance "MI_Crate_Wood_Top_Old_brick".
		const FString BaseName = FString::Printf(TEXT("%s_%s_%s"), *CleanLookName(MeshName), *CleanLookName(Pair.Key), *CleanLookName(LookName));
		UMaterialInstanceConstant* Instance = nullptr;
		// The -1 leaves height out on this path. A slot whose build fails is not added and so
		// appears among the untextured slots below.
		if (BuildPbrMaterial(*Pair.Value, Folder, BaseName, Parent, Look, Instance, -1.0f)) { Look.SlotMaterials.Add(FName(*Pair.Key), Instance); }
	}

	// Only a look without a single instance is an error; one built slot is enough for success,
	// with the gaps reported as notes.
	if (Look.SlotMaterials.IsEmpty())
	{
		return MakeError(FTeskuError::Service(FString::Printf(TEXT("Could not apply the textures: no result matched a slot of %s (results for %s)."), *MeshName,
			*FString::Join(GroupNames, TEXT(", "))), TEXT("apply_failed")));
	}
	TArray<FString> Untextured;
	for (const FString& Slot : SlotNames)
	{
		if (!Look.SlotMaterials.Contains(FName(*Slot))) { Untextured.Add(Slot); }
	}
	if (!Untextured.IsEmpty()) { Look.Notes.Add(FString::Printf(TEXT("Slots not textured (no matching result): %s"), *FString::Join(Untextured, TEXT(", ")))); }
	return MakeValue(MoveTemp(Look));
}

TArray<FString> TeskuTexture::ApplySlotMaterials(const FTeskuBuiltLook& Look, UStaticMesh* Mesh, UStaticMeshComponent* Component)
{
	TArray<FString> Applied;
	if (!Mesh) { return Applied; }
	// The list has one name per material slot in slot order, so a position in it is also the index
	// that SetMaterial takes.
	const TArray<FString> SlotNames = SlotNamesOf(Mesh);
	// Modify must run before the first SetMaterial, or undo would record the new materials as the
	// old state. It is called on the one object about to change.
	if (Component) { Component->Modify(); }
	else { Mesh->Modify(); }
	for (int32 Slot = 0; Slot < SlotNames.Num(); ++Slot)
	{
		UMaterialInstanceConstant* const* Instance = Look.SlotMaterials.Find(FName(*SlotNames[Slot]));
		// A slot without an instance in the look keeps the material it has.
		if (!Instance || !*Instance) { continue; }
		// An override on the component leaves the mesh asset and its other users as they are.
		if (Component) { Component->SetMaterial(Slot, *Instance); }
		else { Mesh->SetMaterial(Slot, *Instance); }
		Applied.Add(SlotNames[Slot]);
	}
	if (!Component) { Mesh->MarkPackageDirty(); }
	return Applied;
}
