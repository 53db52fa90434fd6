// The assets a mesh import makes beside its mesh, and the mesh itself, made or re-imported in place.
#include "Factories/MeshImportAssets.h"

#include "EditorFramework/AssetImportData.h"
#include "Engine/EngineContent.h"
#include "Engine/StaticMesh.h"
#include "Engine/Texture2D.h"
#include "HAL/FileManager.h"
#include "Factories/ImportAssetTarget.h"
#include "Factories/TextureFactory.h"
#include "MaterialEditingLibrary.h"
#include "Materials/Material.h"
#include "Materials/MaterialExpressionMultiply.h"
#include "Materials/MaterialExpressionScalarParameter.h"
#include "Materials/MaterialExpressionStaticSwitchParameter.h"
#include "Materials/MaterialExpressionTextureSampleParameter2D.h"
#include "Materials/MaterialExpressionVectorParameter.h"
#include "Materials/MaterialInstanceConstant.h"
#include "MeshDescription.h"
#include "Misc/PackageName.h"
#include "Misc/Paths.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

DEFINE_LOG_CATEGORY_STATIC(LogMeshImport, Log, All);

namespace UE::MeshImport::Private
{
	using namespace UE::MeshImport::SurfaceParameter;

	UTexture* LoadEngineTexture(const TCHAR* Path)
	{
		// With these flags a missing texture comes back as null without a load warning in the log.
		return LoadObject<UTexture>(nullptr, Path, nullptr, LOAD_NoWarn | LOAD_Quiet);
	}

	/** A texture parameter node sampling Fallback until an instance sets its own. */
	UMaterialExpressionTextureSampleParameter2D* AddMap(UMaterial& Material, const TCHAR* Name, UTexture* Fallback, int32 Row)
	{
		auto* Node = Cast<UMaterialExpressionTextureSampleParameter2D>(
			UMaterialEditingLibrary::CreateMaterialExpression(&Material, UMaterialExpressionTextureSampleParameter2D::StaticClass(), -600, Row * 200));
		Node->ParameterName = Name;
		Node->Texture = Fallback;
		// Reads the texture assigned just above, so it has to come after it. A sampler type that
		// disagrees with its texture, such as a colour sampler on a normal map, stops the material
		// from compiling.
		Node->AutoSetSampleType();
		return Node;
	}

	UMaterialExpression* AddScalar(UMaterial& Material, const TCHAR* Name, float Default, int32 Row)
	{
		// Placed 100 units below the map of the same row: in row 2 the map sits at 400 and the
		// factor at 500.
		auto* Node = Cast<UMaterialExpressionScalarParameter>(
			UMaterialEditingLibrary::CreateMaterialExpression(&Material, UMaterialExpressionScalarParameter::StaticClass(), -600, Row * 200 + 100));
		Node->ParameterName = Name;
		Node->DefaultValue = Default;
		return Node;
	}

	UMaterialExpression* AddColor(UMaterial& Material, const TCHAR* Name, const FLinearColor& Default, int32 Row)
	{
		auto* Node = Cast<UMaterialExpressionVectorParameter>(
			UMaterialEditingLibrary::CreateMaterialExpression(&Material, UMaterialExpressionVectorParameter::StaticClass(), -600, Row * 200 + 100));
		Node->ParameterName = Name;
		Node->DefaultValue = Default;
		return Node;
	}

	/** The switch "Use<Map>": on, the map's output times the factor; off, the factor alone (or Otherwise). */
	void Feed(UMaterial& Material, const TCHAR* MapName, UTexture* Fallback, const TCHAR* MapOutput, UMaterialExpression* Factor, const TCHAR* FactorOutput,
		EMaterialProperty Property, int32 Row)
	{
		UMaterialExpression* Map = AddMap(Material, MapName, Fallback, Row);
		auto* Switch = Cast<UMaterialExpressionStaticSwitchParameter>(
			UMaterialEditingLibrary::CreateMaterialExpression(&Material, UMaterialExpressionStaticSwitchParameter::StaticClass(), -150, Row * 200));
		Switch->ParameterName = FName(*UseSwitchName(MapName));
		// Off by default, so an instance that sets no map shows the plain factor. SurfaceMaterial
		// turns the switch on for each map it assigns.
		Switch->DefaultValue = false;
		if (Factor)
		{
			// The factor feeds both sides of the switch. With a roughness factor of 0.5 and a map
			// value of 0.8, the on side gives 0.4 and the off side 0.5.
			UMaterialExpression* Product = UMaterialEditingLibrary::CreateMaterialExpression(&Material, UMaterialExpressionMultiply::StaticClass(), -300, Row * 200);
			UMaterialEditingLibrary::ConnectMaterialExpressions(Map, MapOutput, Product, TEXT("A"));
			UMaterialEditingLibrary::ConnectMaterialExpressions(Factor, FactorOutput, Product, TEXT("B"));
			UMaterialEditingLibrary::ConnectMaterialExpressions(Product, TEXT(""), Switch, TEXT("True"));
			UMaterialEditingLibrary::ConnectMaterialExpressions(Factor, FactorOutput, Switch, TEXT("False"));
		}
		else
		{
			UMaterialEditingLibrary::ConnectMaterialExpressions(Map, MapOutput, Switch, TEXT("True"));
		}
		UMaterialEditingLibrary::ConnectMaterialProperty(Switch, TEXT(""), Property);
	}

	FString PrefixedName(const TCHAR* Prefix, const FString& Name)
	{
		// The check ignores case, so "Wall" becomes "T_Wall" while "t_wall" is kept as it is
		// instead of turning into "T_t_wall".
		return Name.StartsWith(Prefix, ESearchCase::IgnoreCase) ? Name : FString(Prefix) + Name;
	}

	void ApplyUse(UTexture2D& Texture, ETextureUse Use)
	{
		// Normals and masks hold data, not colour, so sRGB decoding would bend their values. Any
		// other use keeps the settings the texture factory chose.
		if (Use == ETextureUse::Normal)
		{
			Texture.CompressionSettings = TC_Normalmap;
			Texture.LODGroup = TEXTUREGROUP_WorldNormalMap;
			Texture.SRGB = false;
		}
		else if (Use == ETextureUse::Linear)
		{
			Texture.CompressionSettings = TC_Masks;
			Texture.SRGB = false;
		}
		// Comes last so that the rendered resource is rebuilt with the settings changed above.
		Texture.UpdateResource();
	}
}

void UE::MeshImport::BuildSurfaceParentMaterial(UPackage& Package, const TCHAR* Name)
{
	using namespace UE::MeshImport::Private;
	// Public lets instances in other packages refer to the material, and standalone keeps it alive
	// when nothing refers to it yet.
	UMaterial* Material = NewObject<UMaterial>(&Package, FName(Name), RF_Public | RF_Standalone);
	UTexture* White = LoadEngineTexture(UE::Engine::Content::DefaultTexture);
	UTexture* FlatNormal = LoadEngineTexture(UE::Engine::Content::DefaultNormal);

	Feed(*Material, BaseColorMap, White, TEXT("RGB"), AddColor(*Material, BaseColor, FLinearColor::White, 0), TEXT("RGB"), MP_BaseColor, 0);
	// Metallic reads blue, roughness green and occlusion red, so one packed texture can serve as
	// all three maps.
	Feed(*Material, MetallicMap, White, TEXT("B"), AddScalar(*Material, Metallic, 0.0f, 1), TEXT(""), MP_Metallic, 1);
	Feed(*Material, RoughnessMap, White, TEXT("G"), AddScalar(*Material, Roughness, 0.5f, 2), TEXT(""), MP_Roughness, 2);
	Feed(*Material, EmissiveMap, White, TEXT("RGB"), AddColor(*Material, EmissiveColor, FLinearColor::Black, 3), TEXT("RGB"), MP_EmissiveColor, 3);
	Feed(*Material, NormalMap, FlatNormal, TEXT("RGB"), nullptr, TEXT(""), MP_Normal, 4);
	Feed(*Material, OcclusionMap, White, TEXT("R"), nullptr, TEXT(""), MP_AmbientOcclusion, 5);
	UMaterialEditingLibrary::ConnectMaterialProperty(AddScalar(*Material, Opacity, 1.0f, 6), TEXT(""), MP_Opacity);
	Material->bUsedWithStaticLighting = true;
	// Has to follow the last change to the graph, since it compiles the nodes and links as they
	// stand.
	Material->ForceRecompileForRendering();
}

// Returns an empty string when the file may be imported, otherwise the reason to show. The limit
// is inclusive: a file of exactly MaxBytes passes. A missing file reports a negative size and so
// counts as unreadable.
FString UE::MeshImport::CheckModelFile(const FString& Filename, int64 MaxBytes)
{
	const int64 Size = IFileManager::Get().FileSize(*Filename);
	if (Size < 0) { return TEXT("the file cannot be read."); }
	if (Size == 0) { return TEXT("the file is empty."); }
	if (Size > MaxBytes)
	{
		return FString::Printf(TEXT("the file is %lld bytes; files over %lld bytes are not imported."), (long long)Size, (long long)MaxBytes);
	}
	return FString();
}

// The result has the same length and order as Names, so an index into one fits the other. "Wood",
// "Wood", "", " Wood_2" become Wood, Wood_2, Material, Wood_2_2: the last is trimmed, found taken,
// and gets a suffix of its own. FString sets and FName both ignore case, so "wood" also clashes
// with "Wood".
TArray<FName> UE::MeshImport::UniqueSlotNames(const TArray<FString>& Names)
{
	TArray<FName> Unique;
	TSet<FString> Taken;
	for (const FString& Name : Names)
	{
		const FString Base = Name.TrimStartAndEnd().IsEmpty() ? FString(TEXT("Material")) : Name.TrimStartAndEnd();
		FString Candidate = Base;
		for (int32 Suffix = 2; Taken.Contains(Candidate); ++Suffix) { Candidate = FString::Printf(TEXT("%s_%d"), *Base, Suffix); }
		Taken.Add(Candidate);
		Unique.Add(FName(*Candidate));
	}
	return Unique;
}

// Feed names the switch and SurfaceMaterial sets it through this one function. If the two names
// differed, an assigned map would never show.
FString UE::MeshImport::UseSwitchName(const TCHAR* MapParameter)
{
	return FString(TEXT("Use")) + MapParameter;
}

// Assets go beside the parent: a parent in package /Game/Props/Chair gives the folder /Game/Props.
// A null parent gives an empty folder.
UE::MeshImport::FMeshImportAssets::FMeshImportAssets(const UObject* InParent)
	: Folder(InParent ? FPackageName::GetLongPackagePath(InParent->GetPackage()->GetName()) : FString())
{
}

UE::AssetTools::FImportAssetTarget UE::MeshImport::FMeshImportAssets::Place(const FString& Name, UClass* Class)
{
	// Two things of one import never share an asset: the second of a name gets the next free one.
	for (int32 Suffix = 1;; ++Suffix)
	{
		UE::AssetTools::FImportAssetTarget Target =
			UE::AssetTools::FindImportAssetTarget(Folder, Suffix == 1 ? Name : FString::Printf(TEXT("%s_%d"), *Name, Suffix), Class);
		// A target without a package ends the search at once and is returned unrecorded, with its
		// Error for the caller to report. A usable target whose name this import already took
		// moves on: after T_Wood comes T_Wood_2.
		if (!Target.Package || !UsedNames.Contains(Target.AssetName))
		{
			if (Target.Package) { UsedNames.Add(Target.AssetName); }
			return Target;
		}
	}
}

void UE::MeshImport::FMeshImportAssets::Warn(const FString& Warning)
{
	UE_LOG(LogMeshImport, Warning, TEXT("%s"), *Warning);
	Warnings.Add(Warning);
}

UTexture2D* UE::MeshImport::FMeshImportAssets::Texture(const FString& Key, const FString& Name, ETextureUse Use,
	TFunctionRef<bool(TArray<uint8>&, FString&)> ReadBytes)
{
	using namespace UE::MeshImport::Private;
	// The key alone identifies a texture. A later call with the same key gets the first result,
	// whatever Name and Use it passes.
	if (UTexture2D* const* Known = TexturesByKey.Find(Key)) { return *Known; }
	// The null entry stays in place on every failure below, so a bad texture used by ten materials
	// is read once and warned about once.
	TexturesByKey.Add(Key, nullptr);
	TArray<uint8> Bytes;
	FString Reason;
	// Reading comes before Place, so an unreadable image takes up no asset name.
	if (!ReadBytes(Bytes, Reason))
	{
		Warn(FString::Printf(TEXT("The texture %s is left out: %s"), *Key, *Reason));
		return nullptr;
	}
	const UE::AssetTools::FImportAssetTarget Target = Place(PrefixedName(TEXT("T_"), Name), UTexture2D::StaticClass());
	if (!Target.Package)
	{
		Warn(FString::Printf(TEXT("The texture %s is left out: %s"), *Key, *Target.Error));
		return nullptr;
	}
	// The factory is only a helper for this call, so it lives in the transient package and is not
	// saved with the asset.
	UTextureFactory* Factory = NewObject<UTextureFactory>(GetTransientPackage());
	UTexture2D* Made = Cast<UTexture2D>(Factory->FactoryCreateBinary(UTexture2D::StaticClass(), Target.Package, FName(*Target.AssetName),
		RF_Public | RF_Standalone | RF_Transactional, Bytes, Key));
	if (!Made)
	{
		Warn(FString::Printf(TEXT("The texture %s is left out: %s"), *Key, *Factory->GetLastError()));
		return nullptr;
	}
	ApplyUse(*Made, Use);
	Made->MarkPackageDirty();
	TexturesByKey[Key] = Made;
	Assets.AddUnique(Made);
	return Made;
}

UMaterialInstanceConstant* UE::MeshImport::FMeshImportAssets::SurfaceMaterial(const FString& Name, UMaterialInterface* Parent, const FImportedSurface& Surface)
{
	using namespace UE::MeshImport::Private;
	const UE::AssetTools::FImportAssetTarget Target = Place(PrefixedName(TEXT("MI_"), Name), UMaterialInstanceConstant::StaticClass());
	if (!Target.Package)
	{
		Warn(FString::Printf(TEXT("The material %s is left out: %s"), *Name, *Target.Error));
		return nullptr;
	}
	UMaterialInstanceConstant* Instance = Cast<UMaterialInstanceConstant>(Target.Existing);
	if (Instance)
	{
		// A re-import: the file's values replace the old ones on the same instance.
		Instance->Modify();
		// Maps the file lacks are skipped further down, so without this a texture override from
		// the previous import would remain.
		UMaterialEditingLibrary::ClearAllMaterialInstanceParameters(Instance);
	}
	else
	{
		Instance = NewObject<UMaterialInstanceConstant>(Target.Package, FName(*Target.AssetName), RF_Public | RF_Standalone | RF_Transactional);
	}
	if (!Instance)
	{
		Warn(FString::Printf(TEXT("The material %s is left out: it could not be made."), *Name));
		return nullptr;
	}
	// The parent must declare the parameters set below under the same names, as the material from
	// BuildSurfaceParentMaterial does.
	UMaterialEditingLibrary::SetMaterialInstanceParent(Instance, Parent);
	UMaterialEditingLibrary::SetMaterialInstanceVectorParameterValue(Instance, SurfaceParameter::BaseColor, Surface.BaseColor);
	UMaterialEditingLibrary::SetMaterialInstanceScalarParameterValue(Instance, SurfaceParameter::Metallic, Surface.Metallic);
	UMaterialEditingLibrary::SetMaterialInstanceScalarParameterValue(Instance, SurfaceParameter::Roughness, Surface.Roughness);
	UMaterialEditingLibrary::SetMaterialInstanceScalarParameterValue(Instance, SurfaceParameter::Opacity, Surface.Opacity);
	UMaterialEditingLibrary::SetMaterialInstanceVectorParameterValue(Instance, SurfaceParameter::EmissiveColor, Surface.EmissiveColor);
	const TPair<const TCHAR*, UTexture*> Maps[] = {{SurfaceParameter::BaseColorMap, Surface.BaseColorMap}, {SurfaceParameter::NormalMap, Surface.NormalMap},
		{SurfaceParameter::MetallicMap, Surface.MetallicMap}, {SurfaceParameter::RoughnessMap, Surface.RoughnessMap},
		{SurfaceParameter::OcclusionMap, Surface.OcclusionMap}, {SurfaceParameter::EmissiveMap, Surface.EmissiveMap}};
	for (const TPair<const TCHAR*, UTexture*>& Map : Maps)
	{
		// Without a map the switch is left alone and the surface shows its factor value.
		if (!Map.Value) { continue; }
		UMaterialEditingLibrary::SetMaterialInstanceTextureParameterValue(Instance, Map.Key, Map.Value);
		// The last argument puts off the instance update, so up to six switches are covered by the
		// single UpdateMaterialInstance call after the loop.
		UMaterialEditingLibrary::SetMaterialInstanceStaticSwitchParameterValue(Instance, FName(*UseSwitchName(Map.Key)), true, GlobalParameter, false);
	}
	UMaterialEditingLibrary::UpdateMaterialInstance(Instance);
	Assets.AddUnique(Instance);
	return Instance;
}

UStaticMesh* UE::MeshImport::FMeshImportAssets::StaticMesh(UObject* InParent, FName InName, EObjectFlags Flags, FMeshDescription&& Description,
	const TArray<FImportedMeshSlot>& Slots, const FString& SourceFile)
{
	// Reusing the mesh object keeps references from levels and other assets valid across a
	// re-import. Flags apply only to a newly made mesh.
	UStaticMesh* Mesh = FindObject<UStaticMesh>(InParent, *InName.ToString());
	TArray<FStaticMaterial> Before;
	if (Mesh)
	{
		Mesh->Modify();
		// Copied here because SetStaticMaterials replaces the list further down, and the loop
		// needs the old slots to match against.
		Before = Mesh->GetStaticMaterials();
		// The file has one level of detail; the old build's section settings no longer fit.
		Mesh->SetNumSourceModels(1);
		Mesh->GetSectionInfoMap().Clear();
		Mesh->GetOriginalSectionInfoMap().Clear();
	}
	else
	{
		Mesh = NewObject<UStaticMesh>(InParent, InName, Flags);
	}
	if (!Mesh) { return nullptr; }
	TArray<FStaticMaterial> Materials;
	for (const FImportedMeshSlot& Slot : Slots)
	{
		UMaterialInterface* Material = Slot.Material;
		// Matching on the imported name as well finds a slot that was renamed in the editor: one
		// imported as "Wood" and now called "Oak" still matches "Wood" from the file.
		const FStaticMaterial* Kept = Before.FindByPredicate([&Slot](const FStaticMaterial& Old) {
			return Old.ImportedMaterialSlotName == Slot.Name || Old.MaterialSlotName == Slot.Name;
		});
		// A material already assigned to the slot wins over the one from the file, so choices made
		// in the editor survive a re-import. An old slot with no material takes the file's.
		if (Kept && Kept->MaterialInterface) { Material = Kept->MaterialInterface; }
		// The slot name is stored as the imported name too, which is what the next re-import
		// matches on. Old slots absent from the file are dropped.
		Materials.Add(FStaticMaterial(Material, Slot.Name, Slot.Name));
	}
	Mesh->SetStaticMaterials(Materials);
	// The description is moved into the mesh, so the caller's copy must not be used afterwards.
	// The commit stores it as source data, which Build then reads.
	Mesh->CreateMeshDescription(0, MoveTemp(Description));
	Mesh->CommitMeshDescription(0);
	if (Mesh->AssetImportData && !SourceFile.IsEmpty()) { Mesh->AssetImportData->Update(FPaths::ConvertRelativePathToFull(SourceFile)); }
	// Needs both the slots and the committed description, because polygon groups find their slot
	// by its imported name. Passing true builds silently.
	Mesh->Build(true);
	Mesh->MarkPackageDirty();
	return Mesh;
}
