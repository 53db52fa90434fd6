// The package's density, shell thicknesses, the project's surface mapping and the asset's own
// physical material.
#include <gtest/gtest.h>
#include <limits>
#include "CoreMinimal.h"
#include "Engine/StaticMesh.h"
#include "Materials/MaterialInstanceConstant.h"
#include "PhysicsEngine/BodySetup.h"
#include "Templates/Casts.h"
#include "Import/TeskuPhysicsBuilder.h"
#include "Import/TeskuUsdAssetInfo.h"
#include "PhysicalMaterials/PhysicalMaterial.h"
#include "Settings/TeskuProjectSettings.h"
#include "TempFolder.h"
#include "TeskuPhysicalMaterial.h"
#include "TeskuSurfaceMappingAsset.h"
#include "Testing/ObjectTesting.h"
#include "Testing/PathsTesting.h"
#include "UObject/Package.h"

namespace
{
	FTeskuTerm PhysicsTerm(const TCHAR* Token, const TCHAR* Value = TEXT(""))
	{
		FTeskuTerm Term;
		Term.Token = Token;
		Term.Value = Value;
		return Term;
	}

	// The substrate is optional here and in the rules, so one pair of helpers covers both a match
	// on the class alone and one on class plus substrate.
	FTeskuMaterialInfo PhysicsMaterialInfo(const TCHAR* Class, const TCHAR* Substrate = TEXT(""))
	{
		FTeskuMaterialInfo Material;
		Material.MaterialClass = PhysicsTerm(Class);
		Material.Substrate = PhysicsTerm(Substrate);
		return Material;
	}

	FTeskuSurfaceRule PhysicsRule(const TCHAR* Class, const TCHAR* Substrate, uint8 Surface)
	{
		FTeskuSurfaceRule Rule;
		Rule.MaterialClass = Class;
		// An empty substrate becomes the none name, which makes the rule apply to its class as a
		// whole. Surfaces are given as plain numbers because only their identity matters to the
		// tests.
		Rule.Substrate = Substrate[0] ? FName(Substrate) : FName();
		Rule.SurfaceType = EPhysicalSurface(Surface);
		return Rule;
	}

	// The starting point for most cases: every physical value is authored and sane, so a test
	// changes one field of a copy and puts any difference down to that field.
	FTeskuUsdAssetInfo Brass()
	{
		FTeskuUsdAssetInfo Info;
		Info.Enrichment.bValid = true;
		Info.Enrichment.StaticFriction = 0.6f;
		Info.Enrichment.DynamicFriction = 0.5f;
		Info.Enrichment.Restitution = 0.2f;
		Info.Enrichment.DensityKgM3 = 8500.0f;
		Info.Enrichment.Materials = {PhysicsMaterialInfo(TEXT("metal"), TEXT("metal_brass"))};
		return Info;
	}

	// The tests change the project settings through the class default object, which outlives a
	// test. It is recreated in SetUp and again in TearDown, so no setting carries over in either
	// direction.
	class FPhysicalMaterialTest : public testing::Test
	{
	protected:
		void SetUp() override
		{
			UE::Testing::SetProjectDir(Project.Path());
			UE::Testing::RecreateDefaultObject(UTeskuProjectSettings::StaticClass());
		}
		void TearDown() override
		{
			UE::Testing::UnloadPackages();
			UE::Testing::ResetProjectDir();
			UE::Testing::RecreateDefaultObject(UTeskuProjectSettings::StaticClass());
		}
		UTeskuSurfaceMappingAsset* NewMapping()
		{
			UPackage* Package = CreatePackage(TEXT("/Game/Physics/SurfaceMapping"));
			UTeskuSurfaceMappingAsset* Mapping = NewObject<UTeskuSurfaceMappingAsset>(Package, UTeskuSurfaceMappingAsset::StaticClass(), TEXT("SurfaceMapping"),
				RF_Public | RF_Standalone);
			// The general rule comes first and the narrower one second, in another letter case.
			// Wood with oak has to reach surface 2 all the same, so neither rule order nor
			// capitals may decide the match.
			Mapping->Rules = {PhysicsRule(TEXT("wood"), TEXT(""), 1), PhysicsRule(TEXT("Wood"), TEXT("oak"), 2)};
			Mapping->DefaultSurfaceType = EPhysicalSurface(3);
			return Mapping;
		}
		// Uses one fixed folder, so the name alone decides which object is built: the same name
		// reaches the object of an earlier call, and a new name makes a separate one. Messages add
		// up in the fixture's list.
		UPhysicalMaterial* Build(const FTeskuUsdAssetInfo& Info, const TCHAR* Name = TEXT("PM_Lamp"), float Hollow = 0.1f)
		{
			return FTeskuPhysicsBuilder::BuildAssetPhysicalMaterial(TEXT("/Game/Tesku/Lamp"), Name, Info, Hollow, Warnings);
		}
		FTempFolder Project;
		TArray<FString> Warnings;
	};
}

// Adds one density source at a time, each ranking above those before it, then spoils the best one
// to see the next take over. A result of 0 means that no source had a density.
TEST(FTeskuPackageDensity, SourcesInOrderAndUnits)
{
	FTeskuUsdAssetInfo Info;
	EXPECT_EQ(FTeskuPhysicsBuilder::ResolveDensityKgM3(Info), 0.0f);
	Info.Density = 2.0f;
	EXPECT_FLOAT_EQ(FTeskuPhysicsBuilder::ResolveDensityKgM3(Info), 2.0f);
	FTeskuUsdPhysicsMaterial Material;
	Material.Density = 0.001f;
	// The default material in front has no positive density and has to be passed over. The second
	// is in stage units: 0.001 kg per cubic unit, with a unit of 0.01 m, is 0.001 / 0.000001 =
	// 1000 kg/m^3. It also outranks the 2.0 set before.
	Info.PhysicsMaterials = {FTeskuUsdPhysicsMaterial(), Material};
	Info.MetersPerUnit = 0.01;
	Info.KilogramsPerUnit = 1.0;
	EXPECT_NEAR(FTeskuPhysicsBuilder::ResolveDensityKgM3(Info), 1000.0f, 0.01f) << "the first positive material, in stage units";
	Info.Enrichment.DensityKgM3 = 700.0f;
	EXPECT_FLOAT_EQ(FTeskuPhysicsBuilder::ResolveDensityKgM3(Info), 700.0f);
	// With NaN here the physics material is used again, and with an infinite unit length its 0.001
	// comes back unscaled, as if no stage unit had been given.
	Info.Enrichment.DensityKgM3 = std::numeric_limits<float>::quiet_NaN();
	Info.MetersPerUnit = std::numeric_limits<double>::infinity();
	EXPECT_NEAR(FTeskuPhysicsBuilder::ResolveDensityKgM3(Info), 0.001f, 1e-6f) << "numbers that are not finite count as absent";

	EXPECT_FLOAT_EQ(FTeskuPhysicsBuilder::ShellThicknessM(TEXT("Metal")), 0.0012f);
	// Classes are matched whole and in any letter case. A name that merely starts with metal gets
	// the general 3 mm and not metal's 1.2 mm, the same as no class at all.
	EXPECT_FLOAT_EQ(FTeskuPhysicsBuilder::ShellThicknessM(TEXT("metal_brass")), 0.003f);
	EXPECT_FLOAT_EQ(FTeskuPhysicsBuilder::ShellThicknessM(TEXT("")), 0.003f);
	EXPECT_FLOAT_EQ(FTeskuPhysicsBuilder::ShellThicknessM(TEXT("CONCRETE")), 0.03f);
}

// The first half passes the mapping in and checks which rule wins. The second half leaves it out,
// so that it has to come from the project settings.
TEST_F(FPhysicalMaterialTest, SurfaceMapping)
{
	UTeskuSurfaceMappingAsset* Mapping = NewMapping();
	struct FCase
	{
		const TCHAR* Name;
		TArray<FTeskuMaterialInfo> Materials;
		TArray<FString> Labels;
		uint8 Surface;
		const TCHAR* MatchedBy;
	};
	// NewMapping gives wood surface 1, wood with oak surface 2 and everything else surface 3. In
	// the last case the first material already fits the class rule, yet the answer is 2, so
	// substrate rules are tried over all the materials before class rules. A label stands in for a
	// class when there are no materials.
	const FCase Cases[] = {
		{TEXT("wood and oak"), {PhysicsMaterialInfo(TEXT("Wood"), TEXT("oak"))}, {}, 2, TEXT("material_class+substrate")},
		{TEXT("wood and pine"), {PhysicsMaterialInfo(TEXT("wood"), TEXT("pine"))}, {}, 1, TEXT("material_class")},
		{TEXT("metal"), {PhysicsMaterialInfo(TEXT("metal"))}, {}, 3, TEXT("default")},
		{TEXT("a label"), {}, {TEXT("wood")}, 1, TEXT("material_class")},
		{TEXT("a substrate alone"), {PhysicsMaterialInfo(TEXT(""), TEXT("oak"))}, {}, 3, TEXT("default")},
		{TEXT("a later material's substrate rule beats an earlier class rule"), {PhysicsMaterialInfo(TEXT("wood")), PhysicsMaterialInfo(TEXT("wood"), TEXT("oak"))},
			{}, 2, TEXT("material_class+substrate")},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(FString(Case.Name).ToUtf8());
		FTeskuUsdAssetInfo Info;
		Info.Enrichment.Materials = Case.Materials;
		Info.MaterialLabels = Case.Labels;
		const FTeskuSurfaceMatch Match = FTeskuPhysicsBuilder::ResolveSurfaceMapping(Info, Mapping);
		EXPECT_EQ(Match.SurfaceType, Case.Surface);
		EXPECT_EQ(Match.MatchedBy, FString(Case.MatchedBy));
		EXPECT_EQ(Match.MappingPath, FString(TEXT("/Game/Physics/SurfaceMapping.SurfaceMapping")));
		// No rule has an override yet, so a match yields a surface type and no material.
		EXPECT_EQ(Match.PhysicalMaterial, nullptr);
	}

	UPhysicalMaterial* Shared = NewObject<UPhysicalMaterial>(CreatePackage(TEXT("/Game/Physics/PM_Wood")), UPhysicalMaterial::StaticClass(), TEXT("PM_Wood"),
		RF_Public | RF_Standalone);
	// Rule 0 is the one for wood as a whole. Pine has no rule of its own and falls back to it, and
	// so also gets its override.
	Mapping->Rules[0].PhysicalMaterialOverride = TSoftObjectPtr<UPhysicalMaterial>(Shared);
	FTeskuUsdAssetInfo Pine;
	Pine.Enrichment.Materials = {PhysicsMaterialInfo(TEXT("wood"), TEXT("pine"))};
	EXPECT_EQ(FTeskuPhysicsBuilder::ResolveSurfaceMapping(Pine, Mapping).PhysicalMaterial, Shared);

	// No mapping is set in the fresh settings. The result is none with surface 0, which differs
	// from a mapping that has no fitting rule: that one answers default with its own surface 3.
	const FTeskuSurfaceMatch Unmapped = FTeskuPhysicsBuilder::ResolveSurfaceMapping(Pine);
	EXPECT_EQ(Unmapped.MatchedBy, FString(TEXT("none")));
	EXPECT_EQ(Unmapped.SurfaceType, 0);
	// The path leads to an object that does exist, so this tests the check on its class and not a
	// failed load.
	GetMutableDefault<UTeskuProjectSettings>()->SurfaceMapping = TSoftObjectPtr<UTeskuSurfaceMappingAsset>(FSoftObjectPath(TEXT("/Game/Physics/PM_Wood.PM_Wood")));
	EXPECT_EQ(FTeskuPhysicsBuilder::ResolveSurfaceMapping(Pine).MatchedBy, FString(TEXT("none"))) << "a mapping setting of another class";
	GetMutableDefault<UTeskuProjectSettings>()->SurfaceMapping = TSoftObjectPtr<UTeskuSurfaceMappingAsset>(Mapping);
	EXPECT_EQ(FTeskuPhysicsBuilder::SurfaceTypeFor(Pine), 1);
}

// Checks the values written for the brass package, then the clamps and fallbacks one field at a
// time, and last how conditions weaken the material.
TEST_F(FPhysicalMaterialTest, TheAssetsPhysicalMaterial)
{
	UTeskuPhysicalMaterial* Material = Cast<UTeskuPhysicalMaterial>(Build(Brass()));
	ASSERT_NE(Material, nullptr);
	EXPECT_EQ(Material->GetPathName(), FString(TEXT("/Game/Tesku/Lamp/PM_Lamp.PM_Lamp")));
	EXPECT_FLOAT_EQ(Material->StaticFriction, 0.6f);
	// Friction holds the dynamic value, while the static one has a field of its own.
	EXPECT_FLOAT_EQ(Material->Friction, 0.5f);
	EXPECT_FLOAT_EQ(Material->Restitution, 0.2f);
	// 8500 kg/m^3 is divided by 1000 for Unreal's g/cm^3.
	EXPECT_FLOAT_EQ(Material->Density, 8.5f);
	EXPECT_FLOAT_EQ(Material->RaiseMassToPower, 1.0f);
	EXPECT_FALSE(Material->bOverrideFrictionCombineMode);
	EXPECT_FLOAT_EQ(Material->Strength.TensileStrength, 350.0f);
	EXPECT_FLOAT_EQ(Material->DamageModifier.DamageThresholdMultiplier, 1.0f);
	EXPECT_EQ(Material->MaterialClass, FString(TEXT("metal")));
	EXPECT_EQ(Material->Substrate, FString(TEXT("metal_brass")));
	EXPECT_GT(Material->PenetrationDepthCm, 0.0f);
	EXPECT_TRUE(Warnings.IsEmpty());
	// Rebuilding must keep the object, so that meshes and material instances that already point at
	// it stay valid.
	EXPECT_EQ(Build(Brass()), Material) << "the same name gives the same object";

	struct FCase
	{
		const TCHAR* Name;
		TFunction<void(FTeskuUsdAssetInfo&)> Change;
		float Hollow;
		float Friction;
		float Restitution;
		float Density;
	};
	// A dynamic friction that is 0, or clamped to 0 from -2, gives way to the static 0.6.
	// Restitution 1.4 is held at 1. The hollow factor scales only hollow assets: 1000 kg/m^3 * 0.1
	// is 100 kg/m^3, or 0.1 g/cm^3, and a factor of 1.5 is held at 1, which leaves 1.0.
	const FCase Cases[] = {
		{TEXT("dynamic friction 0 uses the static"), [](FTeskuUsdAssetInfo& Info) { Info.Enrichment.DynamicFriction = 0.0f; }, 0.1f, 0.6f, 0.2f, 8.5f},
		{TEXT("restitution over 1"), [](FTeskuUsdAssetInfo& Info) { Info.Enrichment.Restitution = 1.4f; }, 0.1f, 0.5f, 1.0f, 8.5f},
		{TEXT("hollow"), [](FTeskuUsdAssetInfo& Info) { Info.Enrichment.bHollow = true; Info.Enrichment.DensityKgM3 = 1000.0f; }, 0.1f, 0.5f, 0.2f, 0.1f},
		{TEXT("hollow factor over 1"), [](FTeskuUsdAssetInfo& Info) { Info.Enrichment.bHollow = true; Info.Enrichment.DensityKgM3 = 1000.0f; }, 1.5f, 0.5f, 0.2f, 1.0f},
		{TEXT("solid ignores the factor"), [](FTeskuUsdAssetInfo& Info) { Info.Enrichment.DensityKgM3 = 1000.0f; }, 0.5f, 0.5f, 0.2f, 1.0f},
		{TEXT("negative friction is 0"), [](FTeskuUsdAssetInfo& Info) { Info.Enrichment.DynamicFriction = -2.0f; }, 0.1f, 0.6f, 0.2f, 8.5f},
	};
	int32 Index = 0;
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(FString(Case.Name).ToUtf8());
		FTeskuUsdAssetInfo Info = Brass();
		Case.Change(Info);
		// Each case has its own name and so its own object. Reusing PM_Lamp would overwrite
		// Material, whose penetration depth is needed again at the end.
		UPhysicalMaterial* Made = Build(Info, *FString::Printf(TEXT("PM_Case%d"), Index++), Case.Hollow);
		ASSERT_NE(Made, nullptr);
		EXPECT_FLOAT_EQ(Made->Friction, Case.Friction);
		EXPECT_FLOAT_EQ(Made->Restitution, Case.Restitution);
		EXPECT_FLOAT_EQ(Made->Density, Case.Density);
	}

	FTeskuUsdAssetInfo Worn = Brass();
	// One condition has its word in the token and the other only in the value, and both forms have
	// to be accepted. Together they give a factor of 0.4: strength drops from 350 to 140 and the
	// damage threshold from 1 to 0.4, while penetration grows by 1 / 0.4 = 2.5.
	Worn.Enrichment.Conditions = {PhysicsTerm(TEXT("cracked")), PhysicsTerm(TEXT(""), TEXT("worn"))};
	UTeskuPhysicalMaterial* Cracked = Cast<UTeskuPhysicalMaterial>(Build(Worn, TEXT("PM_Worn")));
	ASSERT_NE(Cracked, nullptr);
	EXPECT_FLOAT_EQ(Cracked->Strength.TensileStrength, 350.0f * 0.4f);
	EXPECT_FLOAT_EQ(Cracked->DamageModifier.DamageThresholdMultiplier, 0.4f);
	EXPECT_FLOAT_EQ(Cracked->PenetrationDepthCm, 2.5f * Material->PenetrationDepthCm);
}

// Separates a package with no physical data, which makes no material and stays silent, from one
// that has friction but no density, which makes a material and warns.
TEST_F(FPhysicalMaterialTest, NothingToMakeOneFromAndNoDensity)
{
	FTeskuUsdAssetInfo Empty;
	EXPECT_EQ(Build(Empty), nullptr);
	EXPECT_TRUE(Warnings.IsEmpty());

	FTeskuUsdAssetInfo FrictionOnly;
	FTeskuUsdPhysicsMaterial Package;
	Package.StaticFriction = 0.4f;
	Package.DynamicFriction = 0.3f;
	// Not a finite number, so it counts as absent and the restitution ends up as 0 instead of
	// passing NaN on to the physics.
	Package.Restitution = std::numeric_limits<float>::quiet_NaN();
	FrictionOnly.PhysicsMaterials = {Package};
	UPhysicalMaterial* Made = Build(FrictionOnly);
	ASSERT_NE(Made, nullptr);
	EXPECT_FLOAT_EQ(Made->StaticFriction, 0.4f);
	EXPECT_FLOAT_EQ(Made->Friction, 0.3f);
	EXPECT_FLOAT_EQ(Made->Restitution, 0.0f);
	EXPECT_FLOAT_EQ(Made->Density, 1.0f) << "the engine's default stays";
	EXPECT_EQ(Warnings, TArray<FString>({TEXT("No density authored; the physical material keeps Unreal's default density.")}));
}

// Three situations at one asset path: the setting names another usable class, it names a class of
// the wrong kind, or an asset of another type already holds the name.
TEST_F(FPhysicalMaterialTest, TheClassSettingAndTheNameAtThePath)
{
	UPhysicalMaterial* First = Build(Brass());
	ASSERT_NE(First, nullptr);
	// The object at the path has the plugin's class, and an object can't change its class, so this
	// build has to put a new one there under the same path.
	GetMutableDefault<UTeskuProjectSettings>()->PhysicalMaterialClass = FSoftClassPath(UPhysicalMaterial::StaticClass());
	UPhysicalMaterial* Engine = Build(Brass());
	ASSERT_NE(Engine, nullptr);
	EXPECT_NE(Engine, First) << "a changed class replaces the object at the path";
	EXPECT_EQ(Engine->GetClass(), UPhysicalMaterial::StaticClass());
	EXPECT_EQ(Engine->GetPathName(), FString(TEXT("/Game/Tesku/Lamp/PM_Lamp.PM_Lamp")));
	EXPECT_FLOAT_EQ(Engine->Density, 8.5f);

	// This class exists and loads, but it isn't a physical material. The build warns and goes on
	// with the plugin's class rather than failing.
	GetMutableDefault<UTeskuProjectSettings>()->PhysicalMaterialClass = FSoftClassPath(TEXT("/Script/Engine.StaticMesh"));
	UPhysicalMaterial* Fallback = Build(Brass());
	ASSERT_NE(Fallback, nullptr);
	EXPECT_EQ(Fallback->GetClass(), UTeskuPhysicalMaterial::StaticClass());
	// The list holds only this message, so the two builds before it, one of them replacing an
	// object, were silent.
	EXPECT_EQ(Warnings, TArray<FString>({TEXT("Physical material class /Script/Engine.StaticMesh is not a usable Physical Material subclass; using Tesku Physical Material.")}));

	Warnings.Reset();
	GetMutableDefault<UTeskuProjectSettings>()->PhysicalMaterialClass.Reset();
	// Takes the name with an unrelated asset first. The build must give up with null, because
	// replacing the object would destroy something the user made.
	UObject* Squatter = NewObject<UTeskuSurfaceMappingAsset>(CreatePackage(TEXT("/Game/Tesku/Lamp/PM_Taken")), UTeskuSurfaceMappingAsset::StaticClass(),
		TEXT("PM_Taken"), RF_Public | RF_Standalone);
	EXPECT_EQ(Build(Brass(), TEXT("PM_Taken")), nullptr);
	EXPECT_TRUE(IsValid(Squatter)) << "another kind of asset stays";
	EXPECT_EQ(Warnings, TArray<FString>({TEXT("/Game/Tesku/Lamp/PM_Taken exists and is not a PhysicalMaterial.")}));
}

TEST_F(FPhysicalMaterialTest, AClassThatMayNotBeMadeFallsBackToThePluginsClass)
{
	GetMutableDefault<UTeskuProjectSettings>()->PhysicalMaterialClass = FSoftClassPath(UPhysicalMaterial::StaticClass());
	UClass* EngineClass = UPhysicalMaterial::StaticClass();
	// The flags belong to the one class object that the whole process shares, so they are saved
	// here and put back after each call.
	const EClassFlags Before = EngineClass->ClassFlags;
	for (const EClassFlags Flag : {CLASS_Abstract, CLASS_Deprecated, CLASS_NewerVersionExists})
	{
		Warnings.Reset();
		EngineClass->ClassFlags = EClassFlags(Before | Flag);
		UClass* Chosen = FTeskuPhysicsBuilder::ResolvePhysicalMaterialClass(Warnings);
		// Restored before anything is checked, so that no later code, in this test or another,
		// meets a class marked as unusable.
		EngineClass->ClassFlags = Before;
		EXPECT_EQ(Chosen, UTeskuPhysicalMaterial::StaticClass()) << "flag " << (uint32)Flag;
		EXPECT_EQ(Warnings, TArray<FString>({TEXT("Physical material class /Script/PhysicsCore.PhysicalMaterial is not a usable Physical Material subclass; using Tesku Physical Material.")}));
	}
	Warnings.Reset();
	// The same setting without an added flag is accepted in silence, which shows that the flags
	// alone caused the fallback above.
	EXPECT_EQ(FTeskuPhysicsBuilder::ResolvePhysicalMaterialClass(Warnings), EngineClass);
	EXPECT_TRUE(Warnings.IsEmpty());
}

// Runs BuildSlotPhysicalMaterials over one mesh in three states: slots with different surfaces,
// slots that share the asset's surface and have a mask, and no asset material at all. Each state
// starts from what the one before left, so the order of the calls matters.
TEST_F(FPhysicalMaterialTest, SlotPhysicalMaterials)
{
	UTeskuSurfaceMappingAsset* Mapping = NewMapping();
	// Metal and glass get different surfaces, so at first the glass slot needs a material of its
	// own.
	Mapping->Rules = {PhysicsRule(TEXT("metal"), TEXT(""), 1), PhysicsRule(TEXT("glass"), TEXT(""), 2)};
	GetMutableDefault<UTeskuProjectSettings>()->SurfaceMapping = TSoftObjectPtr<UTeskuSurfaceMappingAsset>(Mapping);
	FTeskuUsdAssetInfo Info = Brass();
	Info.Enrichment.Materials.Add(PhysicsMaterialInfo(TEXT("glass")));
	UPhysicalMaterial* AssetMaterial = Build(Info);
	ASSERT_NE(AssetMaterial, nullptr);
	// The slots are compared with this surface. It is metal's because metal is the first material
	// in the info, with glass added behind it.
	ASSERT_EQ(AssetMaterial->SurfaceType, 1);

	UStaticMesh* Mesh = NewObject<UStaticMesh>(CreatePackage(TEXT("/Game/Tesku/Lamp/SM_Lamp")), UStaticMesh::StaticClass(), TEXT("SM_Lamp"), RF_Public | RF_Standalone);
	Mesh->CreateBodySetup();
	auto Instance = [](const TCHAR* Folder, const TCHAR* Name)
	{
		return NewObject<UMaterialInstanceConstant>(CreatePackage(*(FString(Folder) + TEXT("/") + Name)), UMaterialInstanceConstant::StaticClass(), Name,
			RF_Public | RF_Standalone);
	};
	UMaterialInstanceConstant* Body = Instance(TEXT("/Game/Tesku/Lamp"), TEXT("MI_Lamp_Body"));
	UMaterialInstanceConstant* Shade = Instance(TEXT("/Game/Tesku/Lamp"), TEXT("MI_Lamp_Shade"));
	// The folder begins with the same characters as the import's folder, /Game/Tesku/Lamp. A plain
	// prefix test without the closing slash would take this instance for one of the import's own.
	UMaterialInstanceConstant* Elsewhere = Instance(TEXT("/Game/Tesku/LampOther"), TEXT("MI_Elsewhere"));
	Mesh->SetStaticMaterials({FStaticMaterial(Body, TEXT("body")), FStaticMaterial(Shade, TEXT("glass shade")), FStaticMaterial(Elsewhere, TEXT("other"))});

	FTeskuSlotMaterial BodyRecord;
	BodyRecord.SlotName = TEXT("body");
	BodyRecord.MaterialClass = TEXT("metal");
	BodyRecord.MaterialIndex = 0;
	FTeskuSlotMaterial ShadeRecord;
	ShadeRecord.SlotName = TEXT("glass shade");
	ShadeRecord.MaterialClass = TEXT("glass");
	ShadeRecord.MaterialIndex = 1;
	// A full copy of the glass record under another slot name. It would earn a material just as
	// the shade does, so only the folder of its instance can keep it out.
	FTeskuSlotMaterial OtherRecord = ShadeRecord;
	OtherRecord.SlotName = TEXT("other");
	const TArray<FTeskuSlotMaterial> Records = {BodyRecord, ShadeRecord, OtherRecord};

	TArray<UPhysicalMaterial*> Created;
	// Created lives outside the loop, so the second run gets the list as the first one left it and
	// must neither make a second object nor list the same one again.
	for (int32 Run = 0; Run < 2; ++Run)
	{
		FTeskuPhysicsBuilder::BuildSlotPhysicalMaterials(Mesh, Records, Info, AssetMaterial, TEXT("/Game/Tesku/Lamp"), TEXT("Lamp"), 0.1f, Created, Warnings);
	}
	ASSERT_EQ(Created.Num(), 1) << "made once, listed once";
	// The slot is named "glass shade"; its space becomes an underscore in the asset name.
	EXPECT_EQ(Created[0]->GetPathName(), FString(TEXT("/Game/Tesku/Lamp/PM_Lamp_glass_shade.PM_Lamp_glass_shade")));
	EXPECT_EQ(Created[0]->SurfaceType, 2);
	EXPECT_EQ(Shade->PhysMaterial, Created[0]);
	// The body slot's class gives surface 1, the same as the asset, so it takes the asset's
	// material and no PM_ for it appears in Created.
	EXPECT_EQ(Body->PhysMaterial, AssetMaterial);
	EXPECT_EQ(Elsewhere->PhysMaterial, nullptr) << "an instance outside the import's folder is left alone";
	EXPECT_FALSE(Mesh->bSupportPhysicalMaterialMasks) << "slots named by their class need no mask";
	EXPECT_FALSE(Mesh->GetBodySetup()->bSupportUVsAndFaceRemap);

	// Glass now has the metal's surface, so its own material is no longer needed and the shade has
	// to switch to the asset's.
	Mapping->Rules[1].SurfaceType = EPhysicalSurface(1);
	TArray<FTeskuSlotMaterial> Masked = Records;
	Masked[0].ClassMaskSize = 2;
	// A size of 2 stands for a square of 2 x 2, so four entries, each naming a class for one cell.
	Masked[0].ClassMask = {0, 1, 1, 0};
	// Taken before the call, because only the difference matters: turning UV support on has to
	// rebuild the collision once, or the flag would be set while the cooked data still had no UVs.
	const int32 Rebuilds = Mesh->GetBodySetup()->CreatePhysicsMeshesCount;
	FTeskuPhysicsBuilder::BuildSlotPhysicalMaterials(Mesh, Masked, Info, AssetMaterial, TEXT("/Game/Tesku/Lamp"), TEXT("Lamp"), 0.1f, Created, Warnings);
	EXPECT_EQ(Shade->PhysMaterial, AssetMaterial) << "glass on the same surface as the asset takes the asset's material";
	EXPECT_EQ(Created.Num(), 1);
	EXPECT_TRUE(Mesh->bSupportPhysicalMaterialMasks);
	EXPECT_TRUE(Mesh->GetBodySetup()->bSupportUVsAndFaceRemap) << "hits need the UV to read the mask";
	EXPECT_EQ(Mesh->GetBodySetup()->CreatePhysicsMeshesCount, Rebuilds + 1);

	// The plain records come back together with a null asset material, so this one call has to
	// clear the slots and also switch off the mask support that the previous call turned on.
	FTeskuPhysicsBuilder::BuildSlotPhysicalMaterials(Mesh, Records, Info, nullptr, TEXT("/Game/Tesku/Lamp"), TEXT("Lamp"), 0.1f, Created, Warnings);
	EXPECT_EQ(Body->PhysMaterial, nullptr) << "no body material clears the slots'";
	EXPECT_EQ(Shade->PhysMaterial, nullptr);
	EXPECT_FALSE(Mesh->bSupportPhysicalMaterialMasks);
	EXPECT_TRUE(Warnings.IsEmpty()) << FString::Join(Warnings, TEXT("\n")).ToUtf8();
}
