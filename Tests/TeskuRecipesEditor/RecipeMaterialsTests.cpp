// The recipe content's decals, materials and meshes: the material graphs and their settings, the
// instances' values, the decal textures imported once per build, the debris and recipe meshes with
// their metadata records, and what a missing basic shape or source file leaves out.
#include "Content/Materials/TeskuRecipeMaterials.h"
#include "Content/TeskuRecipeBuild.h"
#include "Dom/JsonObject.h"
#include "Components/StaticMeshComponent.h"
#include "Engine/HitResult.h"
#include "Engine/StaticMesh.h"
#include "Engine/Texture2D.h"
#include "IImageWrapper.h"
#include "IImageWrapperModule.h"
#include "MaterialEditingLibrary.h"
#include "Materials/Material.h"
#include "Materials/MaterialExpressionParticleColor.h"
#include "Materials/MaterialExpressionScalarParameter.h"
#include "Materials/MaterialExpressionTextureSampleParameter2D.h"
#include "Materials/MaterialExpressionVectorParameter.h"
#include "Materials/MaterialInstanceConstant.h"
#include "Modules/ModuleManager.h"
#include "RecipesEditorTest.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "TeskuAssetUserData.h"
#include "TeskuImpactLibrary.h"
#include "TeskuRecipesContentLibrary.h"
#include "Templates/Casts.h"
#include "Testing/MaterialEditingTesting.h"
#include "Testing/ObjectTesting.h"
#include "Testing/PackageTesting.h"
#include "UObject/Package.h"
#include "UObject/SavePackage.h"

using namespace TeskuRecipeContent;

namespace
{
	/** A small RGBA PNG the texture factory decodes. */
	TArray<uint8> Png()
	{
		IImageWrapperModule& Images = FModuleManager::LoadModuleChecked<IImageWrapperModule>(TEXT("ImageWrapper"));
		TSharedPtr<IImageWrapper> Writer = Images.CreateImageWrapper(EImageFormat::PNG);
		TArray<uint8> Pixels;
		// Four by four pixels of four bytes each make 64 bytes, all 128: an even grey, half
		// transparent.
		Pixels.Init(128, 4 * 4 * 4);
		Writer->SetRaw(Pixels.GetData(), Pixels.Num(), 4, 4, ERGBFormat::RGBA, 8);
		return Writer->GetCompressed();
	}

	// The checksum PNG chunks carry, worked out bit by bit. The oversized header needs a correct
	// one, or a decoder could turn the file down for damage before it looks at the picture's size.
	uint32 Crc32(const uint8* Bytes, int32 Num)
	{
		uint32 Crc = 0xFFFFFFFFu;
		for (int32 Index = 0; Index < Num; ++Index)
		{
			Crc ^= Bytes[Index];
			// Subtracting the low bit from zero gives a mask of all ones when the bit is 1 and of
			// zeros when it is 0, so the constant is mixed in only after a 1 has been shifted out.
			for (int32 Bit = 0; Bit < 8; ++Bit) { Crc = (Crc >> 1) ^ (0xEDB88320u & (0u - (Crc & 1u))); }
		}
		return ~Crc;
	}

	/** A PNG whose header claims a picture far over the image caps, with no pixels behind it. */
	TArray<uint8> OversizedPng()
	{
		TArray<uint8> Bytes = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
		// PNG numbers are stored with the highest byte first: the shifts 24, 16, 8 and 0 turn 13
		// into 00 00 00 0D.
		auto Put32 = [&Bytes](uint32 Value) {
			for (int32 Shift = 24; Shift >= 0; Shift -= 8) { Bytes.Add((uint8)(Value >> Shift)); }
		};
		// A chunk's length counts its data alone: 4 bytes of width, 4 of height and 5 more make
		// 13. The type name and the checksum are left out.
		Put32(13);
		// Taken after the length and before the type, because a chunk's checksum covers the type
		// and the data but not the length.
		const int32 ChunkStart = Bytes.Num();
		Bytes.Append({'I', 'H', 'D', 'R'});
		// 60000 by 60000 pixels at four bytes each would need 14.4 billion bytes, so an importer
		// has to refuse on the header before it sets memory aside.
		Put32(60000);
		Put32(60000);
		Bytes.Append({8, 6, 0, 0, 0});
		Put32(Crc32(Bytes.GetData() + ChunkStart, Bytes.Num() - ChunkStart));
		// The closing chunk holds no data, so its length is zero and its checksum is the same in
		// any PNG; that is why it can be written out below.
		Put32(0);
		Bytes.Append({'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82});
		return Bytes;
	}

	// Text that does not parse is reported as a test failure, yet an empty object is returned, so
	// callers can dereference the result without checking it.
	TSharedRef<FJsonObject> Json(const TCHAR* Text)
	{
		TSharedPtr<FJsonObject> Object;
		const TSharedRef<TJsonReader<>> Reader = TJsonReaderFactory<>::Create(Text);
		EXPECT_TRUE(FJsonSerializer::Deserialize(Reader, Object)) << TCHAR_TO_UTF8(Text);
		return Object.IsValid() ? Object.ToSharedRef() : MakeShared<FJsonObject>();
	}

	const TCHAR* PropertyName(EMaterialProperty Property)
	{
		switch (Property)
		{
		case MP_BaseColor: return TEXT("BaseColor");
		case MP_Metallic: return TEXT("Metallic");
		case MP_Specular: return TEXT("Specular");
		case MP_Roughness: return TEXT("Roughness");
		case MP_Normal: return TEXT("Normal");
		case MP_Opacity: return TEXT("Opacity");
		default: return TEXT("?");
		}
	}

	/**
	 * Each node of the graph as one line: its kind, parameter and value, place, and the material inputs
	 * it feeds with the output used ("Scalar Roughness 0.45 (-400,100) ->Roughness").
	 */
	TArray<FString> DescribeGraph(UMaterial* Material)
	{
		// The arrows on a line follow this order and not the order of wiring, so a texture feeding
		// both reads 'RGB->BaseColor A->Opacity'. A material input missing from this list would go
		// unnoticed by the graph checks.
		const EMaterialProperty Inputs[] = {MP_BaseColor, MP_Metallic, MP_Specular, MP_Roughness, MP_Normal, MP_Opacity};
		TArray<FString> Lines;
		// Lines come out in the order the material holds its nodes. Comparing the whole array
		// therefore also fixes the order in which the nodes are made: moving one in the content
		// code breaks the expected graphs.
		for (UMaterialExpression* Node : Material->GetExpressions())
		{
			FString Line;
			if (const auto* Scalar = Cast<UMaterialExpressionScalarParameter>(Node))
			{
				// %g drops trailing zeros, so the expected lines read 0.45 and 0 rather than
				// 0.450000 and 0.000000.
				Line = FString::Printf(TEXT("Scalar %s %g"), *Scalar->ParameterName.ToString(), Scalar->DefaultValue);
			}
			else if (const auto* Vector = Cast<UMaterialExpressionVectorParameter>(Node))
			{
				const FLinearColor& C = Vector->DefaultValue;
				Line = FString::Printf(TEXT("Vector %s (%g,%g,%g,%g)"), *Vector->ParameterName.ToString(), C.R, C.G, C.B, C.A);
			}
			else if (const auto* Sample = Cast<UMaterialExpressionTextureSampleParameter2D>(Node))
			{
				Line = FString::Printf(TEXT("Texture %s %s %s"), *Sample->ParameterName.ToString(),
					Sample->SamplerType == SAMPLERTYPE_Normal ? TEXT("normal") : Sample->SamplerType == SAMPLERTYPE_Color ? TEXT("colour") : TEXT("other"),
					Sample->Texture ? *Sample->Texture->GetName() : TEXT("none"));
			}
			else if (Node->IsA(UMaterialExpressionParticleColor::StaticClass()))
			{
				Line = TEXT("ParticleColour");
			}
			else
			{
				// A kind of node not handled above is still listed, under its class name, so an
				// unexpected node makes the comparison fail instead of slipping through.
				Line = Node->GetClass()->GetName();
			}
			Line += FString::Printf(TEXT(" (%d,%d)"), Node->MaterialExpressionEditorX, Node->MaterialExpressionEditorY);
			for (const EMaterialProperty Property : Inputs)
			{
				const FExpressionInput* Input = Material->GetExpressionInputForProperty(Property);
				// Wires are stored on the material's inputs and not on the nodes, so the node's
				// connections are found by asking each input which expression feeds it.
				if (!Input || Input->Expression != Node) { continue; }
				// The index is checked before use, and an output without a name prints as nothing,
				// which gives ' ->Roughness' for a scalar.
				const FName Output = Node->GetOutputs().IsValidIndex(Input->OutputIndex) ? Node->GetOutputs()[Input->OutputIndex].OutputName : NAME_None;
				Line += FString::Printf(TEXT(" %s->%s"), Output.IsNone() ? TEXT("") : *Output.ToString(), PropertyName(Property));
			}
			Lines.Add(Line);
		}
		return Lines;
	}

	// Counts the entries in the array itself. Asking the mesh for its record by class would return
	// a single one and hide a duplicate left by a second build.
	int32 CountRecords(UStaticMesh* Mesh)
	{
		int32 Count = 0;
		for (const UAssetUserData* Data : *Mesh->GetAssetUserDataArray())
		{
			if (Data && Data->IsA(UTeskuAssetUserData::StaticClass())) { ++Count; }
		}
		return Count;
	}

	// The true limits the query to values set on the instance itself. A value merely inherited
	// from the parent comes back as -1, which none of the expected values uses, so a forgotten
	// override cannot pass.
	float OverriddenScalar(UMaterialInterface* Instance, const TCHAR* Name)
	{
		float Value = -1.0f;
		return Instance->GetScalarParameterValue(FMaterialParameterInfo(Name), Value, true) ? Value : -1.0f;
	}

	// The texture form of the same question: null means the instance does not set the parameter,
	// even if its parent shows a texture there.
	UTexture* OverriddenTexture(UMaterialInterface* Instance, const TCHAR* Name)
	{
		UTexture* Value = nullptr;
		return Instance->GetTextureParameterValue(FMaterialParameterInfo(Name), Value, true) ? Value : nullptr;
	}

	// Gives the full object path with the name repeated: Materials and M_Tesku_Water make
	// /Tesku/Recipes/Materials/M_Tesku_Water.M_Tesku_Water. The tests use it for meshes and decals
	// as well.
	FString MaterialPath(const TCHAR* Folder, const TCHAR* Name)
	{
		return FString::Printf(TEXT("/Tesku/Recipes/%s/%s.%s"), Folder, Name, Name);
	}
}

// Gives each test a build record that starts empty and a source folder inside the fixture's
// project. The content functions read files from that folder and leave assets, warnings and lookup
// tables in the record, which is what the tests inspect. Order matters: instances need their
// parent materials, and meshes look for their instances, so MakeMaterials goes before
// MakeRecipeMeshes.
class FRecipeMaterialsTest : public FRecipesEditorTest
{
protected:
	FTeskuRecipeBuild NewBuild() const
	{
		FTeskuRecipeBuild Build;
		// Decal paths in a manifest row are relative to this folder, the same one WriteDecal
		// writes to; if the two differed, the imports would report missing files.
		Build.SourceDir = Project.Path() / TEXT("Source");
		return Build;
	}

	FString WriteDecal(const TCHAR* Relative) const { return WriteFile(FString(TEXT("Source/")) + Relative, Png()); }

	/** The materials the meshes and decals need, as the content build makes them before its rows. */
	void MakeMaterials(FTeskuRecipeBuild& Build) const
	{
		// The default decal material is not made here. Tests that need it call
		// MakeDefaultDecalMaterial themselves, since it takes a manifest object.
		MakeDebrisContent(Build);
		MakeRangeMaterials(Build);
	}

	bool SaveAll(const FTeskuRecipeBuild& Build) const
	{
		bool bSaved = true;
		for (UObject* Asset : Build.Assets)
		{
			FSavePackageArgs Args;
			// The &= does not stop at the first failure: the remaining assets are still saved, and
			// the result is false if one of them failed.
			bSaved &= UPackage::SavePackage(Asset->GetOutermost(), Asset, nullptr, Args);
		}
		return bSaved;
	}
};

TEST_F(FRecipeMaterialsTest, TheRecipeMaterialsHaveTheirGraphsAndSettings)
{
	// The texture is named after the file, less a leading decal_: decal_bullet.png becomes
	// T_Tesku_Decal_bullet and bullet_n.png becomes T_Tesku_Decal_bullet_n.
	WriteDecal(TEXT("decals/decal_bullet.png"));
	WriteDecal(TEXT("decals/bullet_n.png"));
	FTeskuRecipeBuild Build = NewBuild();
	MakeMaterials(Build);
	MakeDefaultDecalMaterial(Build, *Json(TEXT(R"({"decal": "decals/decal_bullet.png", "decal_normal": "decals/bullet_n.png"})")));
	EXPECT_TRUE(Build.Warnings.IsEmpty()) << TCHAR_TO_UTF8(*FString::Join(Build.Warnings, TEXT("\n")));

	// Each graph is written in the format of DescribeGraph, node positions included. Water and
	// glass begin with opacity and specular and then have the same three nodes as the range
	// surface, so a change to those three must be made in three rows.
	const struct
	{
		const TCHAR* Name;
		EMaterialDomain Domain;
		EBlendMode Blend;
		TArray<EMaterialUsage> Usages;
		TArray<FString> Graph;
	} Cases[] = {
		{TEXT("M_Tesku_Debris"), MD_Surface, BLEND_Opaque, {MATUSAGE_NiagaraSprites, MATUSAGE_NiagaraMeshParticles},
			{TEXT("ParticleColour (-500,-200) RGB->BaseColor"), TEXT("Scalar Roughness 0.45 (-400,100) ->Roughness"),
				TEXT("Scalar Specular 0.6 (-400,200) ->Specular")}},
		{TEXT("M_Tesku_Decal"), MD_DeferredDecal, BLEND_Translucent, {},
			{TEXT("Texture Decal colour T_Tesku_Decal_bullet (-500,-200) RGB->BaseColor A->Opacity"),
				TEXT("Texture Normal normal T_Tesku_Decal_bullet_n (-500,300) RGB->Normal"), TEXT("Scalar Roughness 0.6 (-400,100) ->Roughness"),
				TEXT("Scalar Metallic 0 (-400,200) ->Metallic")}},
		{TEXT("M_Tesku_RangeSurface"), MD_Surface, BLEND_Opaque, {MATUSAGE_GeometryCollections},
			{TEXT("Vector Colour (0.3,0.3,0.3,1) (-400,-200) RGB->BaseColor"), TEXT("Scalar Roughness 0.8 (-400,100) ->Roughness"),
				TEXT("Scalar Metallic 0 (-400,200) ->Metallic")}},
		{TEXT("M_Tesku_Water"), MD_Surface, BLEND_Translucent, {MATUSAGE_GeometryCollections},
			{TEXT("Scalar Opacity 0.55 (-400,300) ->Opacity"), TEXT("Scalar Specular 0.8 (-400,400) ->Specular"),
				TEXT("Vector Colour (0.03,0.16,0.24,1) (-400,-200) RGB->BaseColor"), TEXT("Scalar Roughness 0.04 (-400,100) ->Roughness"),
				TEXT("Scalar Metallic 0 (-400,200) ->Metallic")}},
		{TEXT("M_Tesku_Glass"), MD_Surface, BLEND_Translucent, {MATUSAGE_GeometryCollections},
			{TEXT("Scalar Opacity 0.5 (-400,300) ->Opacity"), TEXT("Scalar Specular 0.8 (-400,400) ->Specular"),
				TEXT("Vector Colour (0.3,0.55,0.5,1) (-400,-200) RGB->BaseColor"), TEXT("Scalar Roughness 0.03 (-400,100) ->Roughness"),
				TEXT("Scalar Metallic 0 (-400,200) ->Metallic")}},
	};
	// Ribbons and particle sprites are in no row's list. They are checked so that a usage flag
	// switched on without need is noticed as well.
	const EMaterialUsage Checked[] = {MATUSAGE_NiagaraSprites, MATUSAGE_NiagaraMeshParticles, MATUSAGE_NiagaraRibbons, MATUSAGE_GeometryCollections,
		MATUSAGE_ParticleSprites};
	for (const auto& Case : Cases)
	{
		SCOPED_TRACE(TCHAR_TO_UTF8(Case.Name));
		UMaterial* Material = LoadObject<UMaterial>(nullptr, *MaterialPath(TEXT("Materials"), Case.Name));
		ASSERT_NE(Material, nullptr);
		EXPECT_TRUE(Build.Assets.Contains(Material));
		EXPECT_TRUE(Material->HasAllFlags(RF_Public | RF_Standalone | RF_Transactional));
		EXPECT_EQ(Material->MaterialDomain, Case.Domain);
		EXPECT_EQ(Material->BlendMode, Case.Blend);
		// Being translucent is not enough: the decal material is too, but its domain is the
		// deferred decal, so it keeps the volumetric mode. Of the five, water and glass alone
		// expect surface lighting.
		const bool bForwardShaded = Case.Blend == BLEND_Translucent && Case.Domain == MD_Surface;
		EXPECT_EQ(Material->TranslucencyLightingMode, bForwardShaded ? TLM_Surface : TLM_VolumetricNonDirectional);
		for (const EMaterialUsage Usage : Checked) { EXPECT_EQ(Material->GetUsageByFlag(Usage), Case.Usages.Contains(Usage)) << (int32)Usage; }
		EXPECT_EQ(DescribeGraph(Material), Case.Graph);
		// Changes to a graph take effect once the material is compiled, so at least one compile
		// has to have run, and without errors.
		EXPECT_GE(Material->GetCompileCount(), 1);
		EXPECT_TRUE(Material->GetCompileErrors().IsEmpty());
		EXPECT_TRUE(Material->GetOutermost()->IsDirty());
	}
	// Later steps take the two parents from these fields and not by path, so the fields must hold
	// the very objects found in the packages.
	EXPECT_EQ(Build.DebrisMaterial, LoadObject<UMaterial>(nullptr, *MaterialPath(TEXT("Materials"), TEXT("M_Tesku_Debris"))));
	EXPECT_EQ(Build.DecalMaterial, LoadObject<UMaterial>(nullptr, *MaterialPath(TEXT("Materials"), TEXT("M_Tesku_Decal"))));
}

TEST_F(FRecipeMaterialsTest, TheDecalMaterialIsMadeWithoutTexturesAndWithoutANormalSampler)
{
	FTeskuRecipeBuild Build = NewBuild();
	UMaterial* Material = MakeDefaultDecalMaterial(Build, *Json(TEXT("{}")));
	ASSERT_NE(Material, nullptr);
	EXPECT_EQ(Build.DecalMaterial, Material);
	// The colour sampler is kept with no texture in it, because row instances fill the Decal
	// parameter and need it to exist. The Normal sampler is left out when the manifest names no
	// normal map.
	EXPECT_EQ(DescribeGraph(Material), (TArray<FString>{TEXT("Texture Decal colour none (-500,-200) RGB->BaseColor A->Opacity"),
										   TEXT("Scalar Roughness 0.6 (-400,100) ->Roughness"), TEXT("Scalar Metallic 0 (-400,200) ->Metallic")}));
	EXPECT_TRUE(Build.Warnings.IsEmpty());
	EXPECT_EQ(Build.Assets, (TArray<UObject*>{Material}));
}

TEST_F(FRecipeMaterialsTest, TheInstancesCarryTheirKeysValuesOverTheirParents)
{
	FTeskuRecipeBuild Build = NewBuild();
	MakeRangeMaterials(Build);
	UMaterial* Range = LoadObject<UMaterial>(nullptr, *MaterialPath(TEXT("Materials"), TEXT("M_Tesku_RangeSurface")));
	ASSERT_NE(Range, nullptr);

	// One row per instance of the range surface, in the order the build makes them; the order
	// check below relies on that.
	const struct
	{
		const TCHAR* Key;
		FLinearColor Colour;
		float Roughness;
		float Metallic;
	} Keys[] = {
		{TEXT("Stone"), FLinearColor(0.32f, 0.31f, 0.29f, 1), 0.85f, 0},
		{TEXT("Wood"), FLinearColor(0.33f, 0.18f, 0.08f, 1), 0.6f, 0},
		{TEXT("Metal"), FLinearColor(0.55f, 0.56f, 0.58f, 1), 0.35f, 1},
		{TEXT("Fabric"), FLinearColor(0.08f, 0.10f, 0.22f, 1), 1.0f, 0},
		{TEXT("Organic"), FLinearColor(0.09f, 0.22f, 0.05f, 1), 0.95f, 0},
		{TEXT("Oak"), FLinearColor(0.45f, 0.27f, 0.12f, 1), 0.55f, 0},
		{TEXT("Steel"), FLinearColor(0.62f, 0.63f, 0.65f, 1), 0.45f, 1},
		{TEXT("Rubber"), FLinearColor(0.55f, 0.16f, 0.03f, 1), 0.7f, 0},
	};
	TArray<FString> Order;
	for (UObject* Asset : Build.Assets) { Order.Add(Asset->GetName()); }
	// Parents come before their instances: the three materials, then the water and glass
	// instances, then the eight keys, 13 assets in all.
	TArray<FString> Expected = {TEXT("M_Tesku_RangeSurface"), TEXT("M_Tesku_Water"), TEXT("M_Tesku_Glass"), TEXT("MI_Tesku_Water"), TEXT("MI_Tesku_Glass")};
	for (const auto& Key : Keys) { Expected.Add(FString(TEXT("MI_Tesku_")) + Key.Key); }
	EXPECT_EQ(Order, Expected);

	for (const auto& Key : Keys)
	{
		SCOPED_TRACE(TCHAR_TO_UTF8(Key.Key));
		UMaterialInstanceConstant* Instance = Build.MaterialInstances.FindRef(Key.Key);
		ASSERT_NE(Instance, nullptr);
		EXPECT_EQ(Instance->GetPathName(), MaterialPath(TEXT("Materials"), *(FString(TEXT("MI_Tesku_")) + Key.Key)));
		EXPECT_EQ(Instance->GetParent(), Range);
		FLinearColor Colour;
		// The true accepts a colour set on the instance alone; the parent's grey would not count.
		ASSERT_TRUE(Instance->GetVectorParameterValue(FMaterialParameterInfo(TEXT("Colour")), Colour, true));
		EXPECT_TRUE(Colour.Equals(Key.Colour, 1e-6f));
		EXPECT_FLOAT_EQ(OverriddenScalar(Instance, TEXT("Roughness")), Key.Roughness);
		EXPECT_FLOAT_EQ(OverriddenScalar(Instance, TEXT("Metallic")), Key.Metallic);
	}
	for (const TCHAR* Own : {TEXT("Water"), TEXT("Glass")})
	{
		SCOPED_TRACE(TCHAR_TO_UTF8(Own));
		UMaterialInstanceConstant* Instance = Build.MaterialInstances.FindRef(Own);
		ASSERT_NE(Instance, nullptr);
		EXPECT_EQ(Instance->GetParent()->GetName(), FString(TEXT("M_Tesku_")) + Own);
		// Water and glass each have a parent of their own holding their look, so an override here
		// would be a second copy that could drift from it.
		EXPECT_TRUE(Instance->ScalarParameterValues.IsEmpty() && Instance->VectorParameterValues.IsEmpty()) << "the parent's values";
		float Opacity = 0;
		// Without the override flag the lookup falls through to the parent, which is where 0.55
		// for water and 0.5 for glass come from.
		EXPECT_TRUE(Instance->GetScalarParameterValue(FMaterialParameterInfo(TEXT("Opacity")), Opacity));
		EXPECT_FLOAT_EQ(Opacity, FString(Own) == TEXT("Water") ? 0.55f : 0.5f);
	}
	EXPECT_EQ(MakeMaterialInstance(RecipeFolder(TEXT("Materials")), TEXT("MI_Tesku_Orphan"), nullptr, Build), nullptr);
	// The parent has to be checked before the package is created, or an empty package would be
	// left behind.
	EXPECT_EQ(FindObject<UPackage>(nullptr, TEXT("/Tesku/Recipes/Materials/MI_Tesku_Orphan")), nullptr) << "nothing is made without a parent";
}

TEST_F(FRecipeMaterialsTest, TheDebrisMeshesAreScaledCopiesOfTheBasicShapesShowingTheDebrisMaterial)
{
	FTeskuRecipeBuild Build = NewBuild();
	MakeDebrisContent(Build);
	ASSERT_NE(Build.DebrisMaterial, nullptr);
	// The basic shapes measure 100 units a side, so each size is its scale times 100: the
	// splinter's 0.07, 0.012 and 0.01 give 7, 1.2 and 1.
	const struct
	{
		const TCHAR* Name;
		FVector Scale;
		FVector Size;
	} Cases[] = {
		{TEXT("Splinter"), FVector(0.07, 0.012, 0.01), FVector(7, 1.2, 1)},
		{TEXT("Shard"), FVector(0.035, 0.03, 0.004), FVector(3.5, 3, 0.4)},
		{TEXT("Chunk"), FVector(0.03, 0.025, 0.02), FVector(3, 2.5, 2)},
	};
	ASSERT_EQ(Build.DebrisMeshes.Num(), 3);
	for (const auto& Case : Cases)
	{
		SCOPED_TRACE(TCHAR_TO_UTF8(Case.Name));
		UStaticMesh* Mesh = Build.DebrisMeshes.FindRef(Case.Name);
		ASSERT_NE(Mesh, nullptr);
		EXPECT_EQ(Mesh->GetPathName(), MaterialPath(TEXT("Meshes"), *(FString(TEXT("SM_Tesku_")) + Case.Name)));
		EXPECT_TRUE(Mesh->HasAllFlags(RF_Public | RF_Standalone | RF_Transactional));
		// The setting and the bounds are checked separately: the scale reaches the geometry when
		// the mesh is built, so a correct setting without a build would still show a size of 100.
		EXPECT_TRUE(Mesh->GetSourceModel(0).BuildSettings.BuildScale3D.Equals(Case.Scale, 1e-9));
		ASSERT_TRUE(Mesh->HasValidRenderData());
		EXPECT_TRUE(Mesh->GetBoundingBox().GetSize().Equals(Case.Size, 0.01)) << TCHAR_TO_UTF8(*Mesh->GetBoundingBox().GetSize().ToString());
		EXPECT_EQ(Mesh->GetMaterial(0), Build.DebrisMaterial);
		// Debris carries no metadata record, unlike the recipe meshes.
		EXPECT_EQ(CountRecords(Mesh), 0);
		EXPECT_TRUE(Build.Assets.Contains(Mesh));
	}
	UStaticMesh* Cube = LoadObject<UStaticMesh>(nullptr, TEXT("/Engine/BasicShapes/Cube.Cube"));
	// The scale and the material must go onto a copy. Written to the shared engine cube, they
	// would change it for whatever else uses it.
	EXPECT_TRUE(Cube->GetBoundingBox().GetSize().Equals(FVector(100), 0.01)) << "the engine's shape is left as it was";
	EXPECT_NE(Cube->GetMaterial(0), Build.DebrisMaterial);
}

TEST_F(FRecipeMaterialsTest, TheRecipeMeshesCarryTheirMetadataRecords)
{
	FTeskuRecipeBuild Build = NewBuild();
	MakeMaterials(Build);
	MakeRecipeMeshes(Build);
	EXPECT_TRUE(Build.Warnings.IsEmpty());

	// The substrate's readable value is its token with underscores turned into spaces, wood_oak
	// giving 'wood oak'. The pane is the one row with another size: its scale of 0.04 makes 100
	// into 4 along X.
	const struct
	{
		const TCHAR* Name;
		const TCHAR* Class;
		const TCHAR* Substrate;
		const TCHAR* SubstrateValue;
		float Density;
		bool bHollow;
		const TCHAR* Slot;
		FVector Size;
		int32 Builds;
	} Cases[] = {
		{TEXT("Floor_Stone"), TEXT("stone"), TEXT("concrete"), TEXT("concrete"), 2400, false, TEXT("MI_Tesku_Stone"), FVector(100), 1},
		{TEXT("Floor_Wood"), TEXT("wood"), TEXT("wood_oak"), TEXT("wood oak"), 700, false, TEXT("MI_Tesku_Wood"), FVector(100), 1},
		{TEXT("Floor_Metal"), TEXT("metal"), TEXT("metal_steel"), TEXT("metal steel"), 7850, false, TEXT("MI_Tesku_Metal"), FVector(100), 1},
		{TEXT("Floor_Fabric"), TEXT("fabric"), TEXT("wool"), TEXT("wool"), 300, false, TEXT("MI_Tesku_Fabric"), FVector(100), 1},
		{TEXT("Floor_Organic"), TEXT("organic"), TEXT("grass"), TEXT("grass"), 1200, false, TEXT("MI_Tesku_Organic"), FVector(100), 1},
		{TEXT("Block_Oak"), TEXT("wood"), TEXT("wood_oak"), TEXT("wood oak"), 700, false, TEXT("MI_Tesku_Oak"), FVector(100), 1},
		{TEXT("Block_Steel"), TEXT("metal"), TEXT("metal_steel"), TEXT("metal steel"), 7850, false, TEXT("MI_Tesku_Steel"), FVector(100), 1},
		{TEXT("Block_Glass"), TEXT("glass"), TEXT("glass_other"), TEXT("glass other"), 2500, false, TEXT("MI_Tesku_Glass"), FVector(4, 100, 100), 2},
		{TEXT("Ball_Rubber"), TEXT("rubber"), TEXT("rubber_other"), TEXT("rubber other"), 1100, true, TEXT("MI_Tesku_Rubber"), FVector(100), 1},
	};
	// Ties the table to the rows in the content code: a mesh added there without a case here stops
	// the test at once.
	ASSERT_EQ(RecipeMeshRows().Num(), UE_ARRAY_COUNT(Cases));
	for (const auto& Case : Cases)
	{
		SCOPED_TRACE(TCHAR_TO_UTF8(Case.Name));
		UStaticMesh* Mesh = UTeskuRecipesContentLibrary::LoadRecipeMesh(Case.Name);
		ASSERT_NE(Mesh, nullptr);
		EXPECT_TRUE(Build.Assets.Contains(Mesh));
		EXPECT_TRUE(Mesh->HasAllFlags(RF_Public | RF_Standalone | RF_Transactional));
		ASSERT_TRUE(Mesh->HasValidRenderData());
		EXPECT_TRUE(Mesh->GetBoundingBox().GetSize().Equals(Case.Size, 0.01)) << TCHAR_TO_UTF8(*Mesh->GetBoundingBox().GetSize().ToString());
		// Only the pane is built at its own scale; the others are built once, by their edit.
		EXPECT_EQ(Mesh->BuildCount, Case.Builds);
		// The comparison below is exact, so the number has to take the same route from float to
		// double. 0.04f widened is about 0.0399999991 and does not equal the double 0.04.
		const FVector Scale = Case.Builds == 2 ? FVector((double)0.04f, 1, 1) : FVector::OneVector;
		EXPECT_EQ(Mesh->GetSourceModel(0).BuildSettings.BuildScale3D, Scale);
		ASSERT_NE(Mesh->GetMaterial(0), nullptr);
		EXPECT_EQ(Mesh->GetMaterial(0)->GetName(), Case.Slot);

		ASSERT_EQ(CountRecords(Mesh), 1);
		const UTeskuAssetUserData* Record = Mesh->GetAssetUserData<UTeskuAssetUserData>();
		// The record must belong to the mesh itself, so that it is saved and loaded in the mesh's
		// own package.
		EXPECT_EQ(Record->GetOuter(), Mesh);
		EXPECT_TRUE(Record->HasAllFlags(RF_Public | RF_Transactional));
		// The id is the lower-case name behind a prefix and the display name has spaces for
		// underscores: Block_Oak gives 'recipes-block_oak' and 'Block Oak'.
		EXPECT_EQ(Record->AssetId, FString(TEXT("recipes-")) + FString(Case.Name).ToLower());
		EXPECT_EQ(Record->DisplayName, FString(Case.Name).Replace(TEXT("_"), TEXT(" ")));
		ASSERT_EQ(Record->Materials.Num(), 1);
		const FTeskuMaterialInfo& Info = Record->Materials[0];
		EXPECT_EQ(Info.Substrate.Value, Case.SubstrateValue);
		EXPECT_EQ(Info.Substrate.Token, Case.Substrate);
		EXPECT_EQ(Info.MaterialClass.Value, Case.Class);
		EXPECT_EQ(Info.MaterialClass.Token, Case.Class);
		EXPECT_TRUE(Info.Substrate.QCode.IsEmpty() && Info.Substrate.Source.IsEmpty() && Info.Finish.Token.IsEmpty() && Info.SubstrateDetail.Value.IsEmpty());
		ASSERT_EQ(Record->SlotMaterials.Num(), 1);
		const FTeskuSlotMaterial& Slot = Record->SlotMaterials[0];
		// A record's slot refers to a mesh slot by name, so the name has to be copied from the
		// mesh. The next check is needed because two unset names would also compare equal.
		EXPECT_EQ(Slot.SlotName, Mesh->GetStaticMaterials()[0].MaterialSlotName);
		EXPECT_FALSE(Slot.SlotName.IsNone());
		EXPECT_EQ(Slot.MaterialClass, Case.Class);
		EXPECT_EQ(Slot.Substrate, Case.Substrate);
		EXPECT_EQ(Slot.MaterialIndex, 0);
		EXPECT_EQ(Slot.MatchedBy, TEXT("asset"));
		EXPECT_TRUE(Slot.Finish.IsEmpty() && Slot.ClassMask.IsEmpty() && Slot.ClassMaskSize == 0);
		EXPECT_FLOAT_EQ(Record->Physics.DensityKgM3, Case.Density);
		EXPECT_EQ(Record->Physics.bHollow, Case.bHollow);
		EXPECT_TRUE(Record->Physics.bRigidBody);
		EXPECT_FALSE(Record->Physics.bKinematic);
		EXPECT_FLOAT_EQ(Record->Physics.LinearDamping, -1.0f);
		EXPECT_EQ(Record->SimReadyLevel, ETeskuSimReadyLevel::SimReady);
		EXPECT_TRUE(Record->Looks.IsEmpty() && Record->DimensionsM.IsZero());
	}
}

// Follows the records to their use: density and hit material are asked for through the runtime
// library, as for an imported asset. A record may have every field in place and still be of no use
// if the library cannot read it.
TEST_F(FRecipeMaterialsTest, TheRuntimeReadsTheRecipeMeshesLikeImportedAssets)
{
	FTeskuRecipeBuild Build = NewBuild();
	MakeMaterials(Build);
	MakeRecipeMeshes(Build);
	// The solid blocks give back their recorded density. The ball is recorded with 1100, and 1100
	// times 0.1 gives the 110 expected here.
	const struct
	{
		const TCHAR* Name;
		const TCHAR* Class;
		const TCHAR* Substrate;
		float Density;
	} Cases[] = {
		{TEXT("Block_Steel"), TEXT("metal"), TEXT("metal_steel"), 7850.0f},
		{TEXT("Block_Oak"), TEXT("wood"), TEXT("wood_oak"), 700.0f},
		// Hollow: the default hollow density factor of 0.1 applies.
		{TEXT("Ball_Rubber"), TEXT("rubber"), TEXT("rubber_other"), 110.0f},
	};
	for (const auto& Case : Cases)
	{
		SCOPED_TRACE(TCHAR_TO_UTF8(Case.Name));
		// The component is not registered with a world; both library calls work from the mesh it
		// holds.
		UStaticMeshComponent* Component = NewObject<UStaticMeshComponent>(GetTransientPackage());
		Component->SetStaticMesh(UTeskuRecipesContentLibrary::LoadRecipeMesh(Case.Name));
		EXPECT_FLOAT_EQ(UTeskuImpactLibrary::TeskuDensity(Component), Case.Density);
		FHitResult Hit;
		// The component is the one field of the hit that is filled in, so the material has to be
		// found from the mesh's record and not from a face or a physical material.
		Hit.Component = Component;
		const FTeskuHitMaterial Material = UTeskuImpactLibrary::ResolveHitMaterial(Hit);
		EXPECT_EQ(Material.MaterialClass, Case.Class);
		EXPECT_EQ(Material.Substrate, Case.Substrate);
	}
}

TEST_F(FRecipeMaterialsTest, WithoutTheirInstancesTheRecipeMeshesKeepTheShapesMaterialAndWarnNothing)
{
	FTeskuRecipeBuild Build = NewBuild();
	// MakeMaterials is left out on purpose, so the instance table is empty when the meshes look
	// for their materials. That must neither stop a mesh nor produce a warning.
	MakeRecipeMeshes(Build);
	EXPECT_TRUE(Build.Warnings.IsEmpty());
	EXPECT_EQ(Build.Assets.Num(), RecipeMeshRows().Num());
	UStaticMesh* Cube = LoadObject<UStaticMesh>(nullptr, TEXT("/Engine/BasicShapes/Cube.Cube"));
	for (const FTeskuRecipeMeshRow& Row : RecipeMeshRows())
	{
		UStaticMesh* Mesh = UTeskuRecipesContentLibrary::LoadRecipeMesh(Row.Name);
		ASSERT_NE(Mesh, nullptr) << TCHAR_TO_UTF8(Row.Name);
		// The ball is made from the sphere but is compared with the cube's material too, so this
		// check rests on the basic shapes sharing one material.
		EXPECT_EQ(Mesh->GetMaterial(0), Cube->GetMaterial(0)) << TCHAR_TO_UTF8(Row.Name);
		EXPECT_EQ(CountRecords(Mesh), 1);
	}
}

TEST_F(FRecipeMaterialsTest, WhenNoMaterialCanBeMadeTheInstancesDecalsAndSlotMaterialsAreMissingWithoutWarnings)
{
	WriteDecal(TEXT("decals/decal_hole.png"));
	FTeskuRecipeBuild Build = NewBuild();
	// The switch is global to the process. It is turned off again before the first check, because
	// a failing ASSERT leaves the test at once and would leave it on for the tests that follow.
	UE::Testing::SetNewMaterialsRefused(true);
	MakeMaterials(Build);
	MakeRecipeMeshes(Build);
	const TSharedRef<FJsonObject> Row = Json(TEXT(R"({"name": "Metal", "decal": "decals/decal_hole.png"})"));
	MakeDefaultDecalMaterial(Build, *Row);
	UMaterialInstanceConstant* Decal = MakeRowDecal(Build, *Row, TEXT("Metal"));
	UE::Testing::SetNewMaterialsRefused(false);

	EXPECT_TRUE(Build.Warnings.IsEmpty()) << TCHAR_TO_UTF8(*FString::Join(Build.Warnings, TEXT("\n")));
	EXPECT_EQ(Build.DebrisMaterial, nullptr);
	EXPECT_EQ(Build.DecalMaterial, nullptr);
	EXPECT_EQ(Decal, nullptr);
	// Two instances with their own parents and eight of the range surface make ten. The keys stay
	// in the table with null values, so a user of the table must check the value and not just
	// whether the key exists.
	ASSERT_EQ(Build.MaterialInstances.Num(), 10);
	for (const TPair<FString, UMaterialInstanceConstant*>& Instance : Build.MaterialInstances) { EXPECT_EQ(Instance.Value, nullptr) << TCHAR_TO_UTF8(*Instance.Key); }
	UStaticMesh* Cube = LoadObject<UStaticMesh>(nullptr, TEXT("/Engine/BasicShapes/Cube.Cube"));
	for (const TPair<FString, UStaticMesh*>& Debris : Build.DebrisMeshes)
	{
		// The meshes depend on the materials for their look alone: they are still made and keep
		// the material of the shape they were copied from.
		ASSERT_NE(Debris.Value, nullptr) << TCHAR_TO_UTF8(*Debris.Key);
		EXPECT_EQ(Debris.Value->GetMaterial(0), Cube->GetMaterial(0));
	}
	UStaticMesh* Steel = UTeskuRecipesContentLibrary::LoadRecipeMesh(TEXT("Block_Steel"));
	ASSERT_NE(Steel, nullptr);
	EXPECT_EQ(Steel->GetMaterial(0), Cube->GetMaterial(0));
	// Null results must not be added to the list either, since SaveAll dereferences each entry.
	for (UObject* Asset : Build.Assets) { EXPECT_FALSE(Asset->IsA(UMaterialInterface::StaticClass())) << TCHAR_TO_UTF8(*Asset->GetName()); }
}

TEST_F(FRecipeMaterialsTest, ASecondBuildReplacesTheMeshesAndLeavesOneRecordOnEach)
{
	FTeskuRecipeBuild First = NewBuild();
	MakeMaterials(First);
	MakeRecipeMeshes(First);
	// The pane is the mesh to follow, being the one row that is built a second time for its scale.
	UStaticMesh* OldGlass = UTeskuRecipesContentLibrary::LoadRecipeMesh(TEXT("Block_Glass"));
	ASSERT_NE(OldGlass, nullptr);
	// Saved before the second build, so that build finds the earlier content on disk as well as in
	// memory.
	ASSERT_TRUE(SaveAll(First));

	FTeskuRecipeBuild Second = NewBuild();
	MakeMaterials(Second);
	MakeRecipeMeshes(Second);
	EXPECT_TRUE(Second.Warnings.IsEmpty());
	UStaticMesh* Glass = UTeskuRecipesContentLibrary::LoadRecipeMesh(TEXT("Block_Glass"));
	ASSERT_NE(Glass, nullptr);
	// A rebuild makes a new mesh at the same path and retires the old one, so a pointer kept from
	// before the build must not be used afterwards; it has to be loaded again by name.
	EXPECT_NE(Glass, OldGlass);
	EXPECT_FALSE(IsValid(OldGlass));
	EXPECT_EQ(Glass->GetPathName(), TEXT("/Tesku/Recipes/Meshes/SM_Tesku_Block_Glass.SM_Tesku_Block_Glass"));
	EXPECT_EQ(CountRecords(Glass), 1);
	EXPECT_EQ(Glass->GetMaterial(0), Second.MaterialInstances.FindRef(TEXT("Glass")));
	// The same number of assets in both builds shows that replaced meshes are not listed beside
	// their successors.
	EXPECT_EQ(Second.Assets.Num(), First.Assets.Num());

	// What was saved loads with one record too, once the second build is saved over it.
	ASSERT_TRUE(SaveAll(Second));
	// Unloading makes the next load read the saved file; otherwise it would return the mesh still
	// in memory and prove nothing about what was saved.
	UE::Testing::UnloadPackages();
	UStaticMesh* Loaded = UTeskuRecipesContentLibrary::LoadRecipeMesh(TEXT("Block_Glass"));
	ASSERT_NE(Loaded, nullptr);
	EXPECT_EQ(CountRecords(Loaded), 1);
	EXPECT_TRUE(Loaded->GetBoundingBox().GetSize().Equals(FVector(4, 100, 100), 0.01));
	ASSERT_NE(Loaded->GetMaterial(0), nullptr);
	EXPECT_EQ(Loaded->GetMaterial(0)->GetName(), TEXT("MI_Tesku_Glass"));
}

TEST_F(FRecipeMaterialsTest, AMissingBasicShapeWarnsAndLeavesItsMeshesOut)
{
	// Which meshes come from which shape: the cube feeds two debris meshes and eight recipe
	// meshes, the cone feeds the shard and the sphere the ball.
	const struct
	{
		const TCHAR* Shape;
		TArray<FString> Debris;
		TArray<FString> Recipe;
	} Cases[] = {
		{TEXT("Cube"), {TEXT("Splinter"), TEXT("Chunk")},
			{TEXT("Floor_Stone"), TEXT("Floor_Wood"), TEXT("Floor_Metal"), TEXT("Floor_Fabric"), TEXT("Floor_Organic"), TEXT("Block_Oak"),
				TEXT("Block_Steel"), TEXT("Block_Glass")}},
		{TEXT("Cone"), {TEXT("Shard")}, {}},
		{TEXT("Sphere"), {}, {TEXT("Ball_Rubber")}},
	};
	for (const auto& Case : Cases)
	{
		SCOPED_TRACE(TCHAR_TO_UTF8(Case.Shape));
		// Clears what the previous round loaded. A shape or recipe mesh still in memory would be
		// found although its package is now said to be missing.
		UE::Testing::UnloadPackages();
		const FString Package = FString(TEXT("/Engine/BasicShapes/")) + Case.Shape;
		UE::Testing::SetBuiltInPackageMissing(Package, true);
		FTeskuRecipeBuild Build = NewBuild();
		MakeMaterials(Build);
		MakeRecipeMeshes(Build);
		// Restored before the checks, so that a failed ASSERT cannot leave the shape missing for
		// other tests.
		UE::Testing::SetBuiltInPackageMissing(Package, false);

		// Each mesh warns for itself, debris first: a missing cube gives 2 + 8 = 10 warnings.
		// Debris names the package (Cube) while the recipe meshes name the object (Cube.Cube), so
		// the two loops build different texts.
		TArray<FString> Expected;
		for (int32 Index = 0; Index < Case.Debris.Num(); ++Index) { Expected.Add(FString::Printf(TEXT("/Engine/BasicShapes/%s not found."), Case.Shape)); }
		for (int32 Index = 0; Index < Case.Recipe.Num(); ++Index)
		{
			Expected.Add(FString::Printf(TEXT("/Engine/BasicShapes/%s.%s not found."), Case.Shape, Case.Shape));
		}
		EXPECT_EQ(Build.Warnings, Expected);
		ASSERT_EQ(Build.DebrisMeshes.Num(), 3) << "a debris mesh that could not be made is kept as none";
		for (const TPair<FString, UStaticMesh*>& Debris : Build.DebrisMeshes)
		{
			// Compares in both directions: the meshes of the missing shape are null, and those of
			// the other shapes are still made.
			EXPECT_EQ(Debris.Value == nullptr, Case.Debris.Contains(Debris.Key)) << TCHAR_TO_UTF8(*Debris.Key);
		}
		for (const FTeskuRecipeMeshRow& Row : RecipeMeshRows())
		{
			EXPECT_EQ(UTeskuRecipesContentLibrary::LoadRecipeMesh(Row.Name) == nullptr, Case.Recipe.Contains(Row.Name)) << TCHAR_TO_UTF8(Row.Name);
		}
	}
}

TEST_F(FRecipeMaterialsTest, ARowsDecalInstanceTakesItsTexturesRoughnessAndMetallicValue)
{
	WriteDecal(TEXT("decals/decal_hole.png"));
	WriteDecal(TEXT("decals/hole_normal.png"));
	// The metal value of 0.6 goes by the whole row name without regard to case, so mEtAl gets it
	// and Metals does not. Roughness is 0.6 unless the row sets decal_roughness. In the last row
	// the six characters of '../../' and the later slash each turn into an underscore, which keeps
	// the asset inside the Decals folder.
	const struct
	{
		const TCHAR* Row;
		const TCHAR* RowName;
		const TCHAR* Instance;
		float Metallic;
		float Roughness;
		bool bNormal;
	} Cases[] = {
		{TEXT(R"({"name": "Metal", "decal": "decals/decal_hole.png"})"), TEXT("Metal"), TEXT("MI_Tesku_Decal_Metal"), 0.6f, 0.6f, false},
		{TEXT(R"({"name": "mEtAl", "decal": "decals/decal_hole.png", "decal_roughness": 0.25})"), TEXT("mEtAl"), TEXT("MI_Tesku_Decal_mEtAl"), 0.6f, 0.25f,
			false},
		{TEXT(R"({"name": "Metals", "decal": "decals/decal_hole.png"})"), TEXT("Metals"), TEXT("MI_Tesku_Decal_Metals"), 0.0f, 0.6f, false},
		{TEXT(R"({"name": "Wood", "decal": "decals/decal_hole.png", "decal_normal": "decals/hole_normal.png"})"), TEXT("Wood"), TEXT("MI_Tesku_Decal_Wood"),
			0.0f, 0.6f, true},
		{TEXT(R"({"name": "../../Game/Evil", "decal": "decals/decal_hole.png"})"), TEXT("../../Game/Evil"), TEXT("MI_Tesku_Decal_______Game_Evil"), 0.0f,
			0.6f, false},
	};
	FTeskuRecipeBuild Build = NewBuild();
	// The default material is made without textures, so a texture found on an instance can only
	// have come from its row.
	MakeDefaultDecalMaterial(Build, *Json(TEXT("{}")));
	ASSERT_NE(Build.DecalMaterial, nullptr);
	for (const auto& Case : Cases)
	{
		SCOPED_TRACE(TCHAR_TO_UTF8(Case.Row));
		UMaterialInstanceConstant* Instance = MakeRowDecal(Build, *Json(Case.Row), Case.RowName);
		ASSERT_NE(Instance, nullptr);
		EXPECT_EQ(Instance->GetPathName(), MaterialPath(TEXT("Decals"), Case.Instance));
		EXPECT_EQ(Instance->GetParent(), Build.DecalMaterial);
		EXPECT_TRUE(Build.Assets.Contains(Instance));
		UTexture* Decal = OverriddenTexture(Instance, TEXT("Decal"));
		ASSERT_NE(Decal, nullptr);
		EXPECT_EQ(Decal->GetPathName(), MaterialPath(TEXT("Decals"), TEXT("T_Tesku_Decal_hole")));
		UTexture* Normal = OverriddenTexture(Instance, TEXT("Normal"));
		// A row that names no normal map must not set the parameter at all, not even to an empty
		// texture.
		EXPECT_EQ(Normal != nullptr, Case.bNormal);
		if (Normal) { EXPECT_EQ(Normal->GetName(), TEXT("T_Tesku_Decal_hole_normal")); }
		// OverriddenScalar gives -1 for an inherited value, so the rows expecting 0 show that the
		// instance sets metallic itself even where it equals the parent's 0.
		EXPECT_FLOAT_EQ(OverriddenScalar(Instance, TEXT("Metallic")), Case.Metallic);
		EXPECT_FLOAT_EQ(OverriddenScalar(Instance, TEXT("Roughness")), Case.Roughness);
	}
	EXPECT_TRUE(Build.Warnings.IsEmpty()) << TCHAR_TO_UTF8(*FString::Join(Build.Warnings, TEXT("\n")));

	// Without a decal material there is nothing to instance.
	FTeskuRecipeBuild Bare = NewBuild();
	EXPECT_EQ(MakeRowDecal(Bare, *Json(Cases[0].Row), TEXT("Metal")), nullptr);
}

TEST_F(FRecipeMaterialsTest, ADecalFileIsImportedOnceWithTheSettingsOfItsFirstUse)
{
	WriteDecal(TEXT("decals/decal_shared.png"));
	WriteDecal(TEXT("decals/chip.png"));
	FTeskuRecipeBuild Build = NewBuild();
	MakeDefaultDecalMaterial(Build, *Json(TEXT("{}")));
	UMaterialInstanceConstant* A = MakeRowDecal(Build, *Json(TEXT(R"({"name": "A", "decal": "decals/decal_shared.png"})")), TEXT("A"));
	// The './' and the capitals spell the same file. The check for a file already imported must
	// compare tidied paths without regard to case, or this row would try to make the texture a
	// second time.
	UMaterialInstanceConstant* B = MakeRowDecal(Build, *Json(TEXT(R"({"name": "B", "decal": "decals/./DECAL_shared.png"})")), TEXT("B"));
	// chip.png is first a normal map, then asked for as a colour texture: it stays a normal map.
	UMaterialInstanceConstant* C =
		MakeRowDecal(Build, *Json(TEXT(R"({"name": "C", "decal": "decals/decal_shared.png", "decal_normal": "decals/chip.png"})")), TEXT("C"));
	UMaterialInstanceConstant* D = MakeRowDecal(Build, *Json(TEXT(R"({"name": "D", "decal": "decals/chip.png"})")), TEXT("D"));
	// And the shared colour texture asked for as a normal map stays a colour texture.
	UMaterialInstanceConstant* E =
		MakeRowDecal(Build, *Json(TEXT(R"({"name": "E", "decal": "decals/chip.png", "decal_normal": "decals/decal_shared.png"})")), TEXT("E"));
	ASSERT_TRUE(A && B && C && D && E);
	EXPECT_TRUE(Build.Warnings.IsEmpty()) << TCHAR_TO_UTF8(*FString::Join(Build.Warnings, TEXT("\n")));

	UTexture* Shared = OverriddenTexture(A, TEXT("Decal"));
	UTexture* Chip = OverriddenTexture(C, TEXT("Normal"));
	ASSERT_TRUE(Shared && Chip);
	EXPECT_EQ(OverriddenTexture(B, TEXT("Decal")), Shared) << "another spelling of the same file";
	EXPECT_EQ(OverriddenTexture(D, TEXT("Decal")), Chip);
	EXPECT_EQ(OverriddenTexture(E, TEXT("Normal")), Shared);
	EXPECT_TRUE(IsValid(Shared) && IsValid(Chip));
	EXPECT_TRUE(Shared->SRGB);
	// A colour map stays in sRGB with colour compression, while a normal map needs linear values
	// and its own compression. One texture cannot serve as both, so the first use decides.
	EXPECT_NE(Shared->CompressionSettings, TC_Normalmap);
	EXPECT_FALSE(Chip->SRGB);
	EXPECT_EQ(Chip->CompressionSettings, TC_Normalmap);
	EXPECT_EQ(Chip->LODGroup, TEXTUREGROUP_WorldNormalMap);
	// Five rows and two files: a repeated import would show here as a third texture.
	int32 Textures = 0;
	for (UObject* Asset : Build.Assets) { Textures += Asset->IsA(UTexture2D::StaticClass()) ? 1 : 0; }
	EXPECT_EQ(Textures, 2);

	// Another file that would make the same texture leaves the first one in place for the rows showing it.
	WriteDecal(TEXT("more/shared.png"));
	// Both decal_shared.png and shared.png lead to the name T_Tesku_Decal_shared. Importing the
	// second would replace a texture that earlier rows already show, so the row goes without an
	// instance and the warning says why.
	EXPECT_EQ(MakeRowDecal(Build, *Json(TEXT(R"({"name": "F", "decal": "more/shared.png"})")), TEXT("F")), nullptr);
	EXPECT_EQ(Build.Warnings,
		(TArray<FString>{TEXT("Decal texture T_Tesku_Decal_shared is already made from another file; more/shared.png is skipped.")}));
	EXPECT_TRUE(IsValid(Shared));
	EXPECT_EQ(OverriddenTexture(A, TEXT("Decal")), Shared);
}

TEST_F(FRecipeMaterialsTest, ADecalThatCannotBeImportedLeavesTheRowWithoutAnInstanceAndWarnsOnce)
{
	// Taking decal_ off this file's name leaves nothing, so the picture is readable but no asset
	// name can be made from it.
	WriteFile(TEXT("Source/decals/decal_.png"), Png());
	WriteFile(TEXT("Source/decals/huge.png"), OversizedPng());
	WriteText(TEXT("Source/decals/broken.png"), TEXT("not a picture"));
	// A real picture placed outside the source folder: the file exists, so it has to be its
	// location that gets it refused.
	WriteFile(TEXT("Outside/decal_x.png"), Png());
	const FString Source = Project.Path() / TEXT("Source");
	const struct
	{
		const TCHAR* Decal;
		FString Warning;
	} Cases[] = {
		{TEXT(""), FString()},
		{TEXT("decals/missing.png"), TEXT("Missing source file ") + Source / TEXT("decals/missing.png")},
		{TEXT("../Outside/decal_x.png"), TEXT("Source file ../Outside/decal_x.png is outside the source folder.")},
		{TEXT("decals/decal_.png"), TEXT("Manifest name '' gives no asset name; skipped.")},
		{TEXT("decals/huge.png"), TEXT("Could not import ") + Source / TEXT("decals/huge.png")},
		{TEXT("decals/broken.png"), TEXT("Could not import ") + Source / TEXT("decals/broken.png")},
	};
	for (const auto& Case : Cases)
	{
		SCOPED_TRACE(TCHAR_TO_UTF8(Case.Decal));
		// Failures are remembered in the build record, so each row needs a new one; with a shared
		// record, warnings from earlier rows would be counted again.
		FTeskuRecipeBuild Build = NewBuild();
		MakeDefaultDecalMaterial(Build, *Json(TEXT("{}")));
		const TSharedRef<FJsonObject> Row = Json(TEXT(R"({"name": "Stone"})"));
		Row->SetStringField(TEXT("decal"), Case.Decal);
		EXPECT_EQ(MakeRowDecal(Build, *Row, TEXT("Stone")), nullptr);
		EXPECT_EQ(MakeRowDecal(Build, *Row, TEXT("Stone")), nullptr) << "a second use meets the remembered failure";
		// Both calls have run by now, so a single warning shows that the second did not report the
		// failure again. A bad file shared by many rows is thus named once.
		EXPECT_EQ(Build.Warnings, Case.Warning.IsEmpty() ? TArray<FString>() : TArray<FString>{Case.Warning});
		EXPECT_EQ(Build.Assets.Num(), 1) << "only the decal material";
		// The texture has to be settled before the instance's package is created, so that a failed
		// row leaves no empty package behind.
		EXPECT_EQ(FindObject<UPackage>(nullptr, TEXT("/Tesku/Recipes/Decals/MI_Tesku_Decal_Stone")), nullptr);
	}
}
