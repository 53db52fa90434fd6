// The material editing library and the factories: graphs made and linked by name, parameters
// listed and set on instances, assets made through the asset tools, and textures imported from
// PNG, JPEG and TGA files, all through save and load.
#include <gtest/gtest.h>
#include "AssetToolsModule.h"
#include "EditorFramework/AssetImportData.h"
#include "Engine/Texture2D.h"
#include "Factories/MaterialFactoryNew.h"
#include "Factories/MaterialInstanceConstantFactoryNew.h"
#include "Factories/TextureFactory.h"
#include "IAssetTools.h"
#include "IImageWrapperModule.h"
#include "ImageCore.h"
#include "MaterialEditingLibrary.h"
#include "Materials/Material.h"
#include "Materials/MaterialExpressionAppendVector.h"
#include "Materials/MaterialExpressionComponentMask.h"
#include "Materials/MaterialExpressionConstant.h"
#include "Materials/MaterialExpressionMultiply.h"
#include "Materials/MaterialExpressionParticleColor.h"
#include "Materials/MaterialExpressionScalarParameter.h"
#include "Materials/MaterialExpressionStaticSwitchParameter.h"
#include "Materials/MaterialExpressionTextureCoordinate.h"
#include "Materials/MaterialExpressionTextureSampleParameter2D.h"
#include "Materials/MaterialExpressionVectorParameter.h"
#include "Materials/MaterialInstanceConstant.h"
#include "Misc/FileHelper.h"
#include "Misc/PackageName.h"
#include "Misc/Paths.h"
#include "Modules/ModuleManager.h"
#include "PackageProjectTest.h"
#include "Templates/Casts.h"
#include "Testing/ObjectTesting.h"
#include "Testing/PathsTesting.h"
#include "UObject/Package.h"
#include "UObject/SavePackage.h"

namespace
{
	// Adds helpers to the project fixture. Tests make or import assets under /Game, save them,
	// unload all packages and load them again by path, so what they check last comes from the
	// files and not from memory.
	class FMaterialEditorTest : public FPackageProjectTest
	{
	protected:
		// Saves the package that holds the asset. No file name is given; the tests load by object
		// path afterwards, which works only if the file lands where the package's name maps.
		// Callers assert the result, since unloading after a failed save would lose the asset.
		static bool SaveAsset(UObject* Asset)
		{
			FSavePackageArgs Args;
			return UPackage::SavePackage(Asset->GetPackage(), Asset, nullptr, Args);
		}

		// Goes through the asset tools with the factory passed in, as an editor action would. The
		// result is null if nothing was made or if it is no UMaterial, so callers assert it before
		// use.
		static UMaterial* NewMaterial(const FString& Name)
		{
			UMaterialFactoryNew* Factory = NewObject<UMaterialFactoryNew>();
			return Cast<UMaterial>(IAssetTools::Get().CreateAsset(Name, TEXT("/Game/Materials"), UMaterial::StaticClass(), Factory));
		}

		// Encodes the image into the project's Import folder and returns the full path. A second
		// call with the same name replaces the file, which the reimport test relies on. The checks
		// are EXPECT because gtest's ASSERT cannot be used in a function that returns a value.
		FString WriteImage(const FString& Name, EImageFormat Format, const FImage& Image)
		{
			IImageWrapperModule& Wrappers = FModuleManager::LoadModuleChecked<IImageWrapperModule>(FName(TEXT("ImageWrapper")));
			TArray<uint8> Bytes;
			EXPECT_TRUE(Wrappers.CompressImage(Bytes, Format, Image, 95));
			const FString Filename = FPaths::Combine(Project.Path(), TEXT("Import"), Name);
			EXPECT_TRUE(FFileHelper::SaveArrayToFile(Bytes, *Filename));
			return Filename;
		}
	};

	// Keeps the order given, so comparing with the result checks the order of the names as well as
	// the names.
	TArray<FName> ToNames(std::initializer_list<const TCHAR*> Names)
	{
		TArray<FName> Result;
		for (const TCHAR* Name : Names) { Result.Add(FName(Name)); }
		return Result;
	}
}

TEST_F(FMaterialEditorTest, AGraphIsBuiltAndLinkedByNameAndItsParametersListed)
{
	UMaterial* Material = NewMaterial(TEXT("M_Master"));
	ASSERT_NE(Material, nullptr);
	EXPECT_EQ(Material->GetPathName(), TEXT("/Game/Materials/M_Master.M_Master"));
	// Without a material there is nothing to hold the node, and the call returns null.
	EXPECT_EQ(UMaterialEditingLibrary::CreateMaterialExpression(nullptr, UMaterialExpressionConstant::StaticClass()), nullptr);
	// The refused calls must leave no node behind: the count after loading is 6, exactly the nodes
	// made below.
	EXPECT_EQ(UMaterialEditingLibrary::CreateMaterialExpression(Material, UMaterialExpressionParameter::StaticClass()), nullptr) << "abstract";

	auto* ORM = Cast<UMaterialExpressionTextureSampleParameter2D>(
		UMaterialEditingLibrary::CreateMaterialExpression(Material, UMaterialExpressionTextureSampleParameter2D::StaticClass(), -1300, -100));
	ASSERT_NE(ORM, nullptr);
	ORM->ParameterName = TEXT("ORM");
	ORM->SamplerType = SAMPLERTYPE_Masks;
	EXPECT_EQ(ORM->MaterialExpressionEditorX, -1300);
	EXPECT_EQ(ORM->Material, Material);
	// Kept as the base type because the linking calls need no more; it is cast further down, where
	// its A and B inputs are read.
	auto* Pair = UMaterialEditingLibrary::CreateMaterialExpression(Material, UMaterialExpressionAppendVector::StaticClass(), -1000, -100);
	auto* Switch = Cast<UMaterialExpressionStaticSwitchParameter>(
		UMaterialEditingLibrary::CreateMaterialExpression(Material, UMaterialExpressionStaticSwitchParameter::StaticClass(), -450, 100));
	Switch->ParameterName = TEXT("UseORM");
	Switch->DefaultValue = true;
	auto* Mask = Cast<UMaterialExpressionComponentMask>(UMaterialEditingLibrary::CreateMaterialExpression(Material, UMaterialExpressionComponentMask::StaticClass()));
	// Only red is switched on, so the mask passes one channel of the pair on to Metallic. Green
	// keeps its default, which is checked again after loading.
	Mask->R = true;
	// Never linked to anything, yet its name is expected in the list below: the listing covers the
	// nodes of the graph, not just those that reach a material property.
	auto* Scale = Cast<UMaterialExpressionScalarParameter>(UMaterialEditingLibrary::CreateMaterialExpression(Material, UMaterialExpressionScalarParameter::StaticClass()));
	Scale->ParameterName = TEXT("MetallicScale");
	Scale->DefaultValue = 1.0f;
	auto* Tint = Cast<UMaterialExpressionVectorParameter>(UMaterialEditingLibrary::CreateMaterialExpression(Material, UMaterialExpressionVectorParameter::StaticClass()));
	Tint->ParameterName = TEXT("BaseColorTint");

	// Links by output and input names; unknown names are refused and link nothing.
	EXPECT_TRUE(UMaterialEditingLibrary::ConnectMaterialExpressions(ORM, TEXT("B"), Pair, TEXT("A")));
	EXPECT_TRUE(UMaterialEditingLibrary::ConnectMaterialExpressions(ORM, TEXT("G"), Pair, TEXT("B")));
	// An empty name stands for the node's default output or input. The finished chain runs from
	// ORM's B and G through Pair, the True side of Switch and Mask to Metallic.
	EXPECT_TRUE(UMaterialEditingLibrary::ConnectMaterialExpressions(Pair, TEXT(""), Switch, TEXT("True")));
	EXPECT_TRUE(UMaterialEditingLibrary::ConnectMaterialExpressions(Switch, TEXT(""), Mask, TEXT("")));
	EXPECT_TRUE(UMaterialEditingLibrary::ConnectMaterialProperty(Mask, TEXT(""), MP_Metallic));
	EXPECT_TRUE(UMaterialEditingLibrary::ConnectMaterialProperty(Tint, TEXT("RGB"), MP_BaseColor));
	// Pair's A is already linked, so this refusal must also leave that link alone; the index 3
	// checked below shows that it did. The next call has a valid output but an unknown input, and
	// the last one a property that cannot be linked this way.
	EXPECT_FALSE(UMaterialEditingLibrary::ConnectMaterialExpressions(ORM, TEXT("Q"), Pair, TEXT("A")));
	EXPECT_FALSE(UMaterialEditingLibrary::ConnectMaterialExpressions(ORM, TEXT("R"), Pair, TEXT("C")));
	EXPECT_FALSE(UMaterialEditingLibrary::ConnectMaterialProperty(Tint, TEXT("RGB"), MP_MaterialAttributes));
	EXPECT_EQ(UMaterialEditingLibrary::GetMaterialPropertyInputNode(Material, MP_Metallic), Mask);
	const auto* PairNode = Cast<UMaterialExpressionAppendVector>(Pair);
	// Outputs count from zero in the order RGB, R, G, B, so G is 2 and B is 3.
	EXPECT_EQ(PairNode->A.OutputIndex, 3) << "B is the fourth output of a texture sample";
	EXPECT_EQ(PairNode->B.OutputIndex, 2);

	// Starts as false, so that the true seen afterwards can only come from the call, which turns
	// on a usage the material did not have.
	bool bNeedsRecompile = false;
	EXPECT_TRUE(UMaterialEditingLibrary::SetMaterialUsage(Material, MATUSAGE_Nanite, bNeedsRecompile));
	EXPECT_TRUE(bNeedsRecompile);
	EXPECT_TRUE(UMaterialEditingLibrary::HasMaterialUsage(Material, MATUSAGE_Nanite));
	// Comes after the last change to the graph and the usage flags, so the errors read next are
	// about the finished material.
	UMaterialEditingLibrary::RecompileMaterial(Material);
	EXPECT_TRUE(Material->GetCompileErrors().IsEmpty());
	EXPECT_TRUE(Material->GetPackage()->IsDirty());

	TArray<FName> Names;
	// Names is used again for each kind of parameter. Every call has to replace its content, or
	// the one-name comparisons below would fail on what the call before left there.
	UMaterialEditingLibrary::GetTextureParameterNames(Material, Names);
	EXPECT_EQ(Names, ToNames({TEXT("ORM")}));
	UMaterialEditingLibrary::GetStaticSwitchParameterNames(Material, Names);
	EXPECT_EQ(Names, ToNames({TEXT("UseORM")}));
	UMaterialEditingLibrary::GetScalarParameterNames(Material, Names);
	EXPECT_EQ(Names, ToNames({TEXT("MetallicScale")}));
	UMaterialEditingLibrary::GetVectorParameterNames(Material, Names);
	EXPECT_EQ(Names, ToNames({TEXT("BaseColorTint")}));
	// Names still holds BaseColorTint here; a null material has to empty the list, not leave it as
	// it was.
	UMaterialEditingLibrary::GetVectorParameterNames(nullptr, Names);
	EXPECT_TRUE(Names.IsEmpty());

	// The graph through save and load, then a rebuild in place keeps the object.
	ASSERT_TRUE(SaveAsset(Material));
	// Without this, LoadObject would find the material still in memory and the file would go
	// untested. The node and material pointers from above must not be used after it.
	UE::Testing::UnloadPackages();
	UMaterial* Loaded = LoadObject<UMaterial>(nullptr, TEXT("/Game/Materials/M_Master.M_Master"));
	ASSERT_NE(Loaded, nullptr);
	EXPECT_EQ(UMaterialEditingLibrary::GetNumMaterialExpressions(Loaded), 6);
	// The graph is followed backwards from the property: the mask's input leads to the switch, and
	// the switch's input leads to the pair. Each cast also checks that the node kept its class.
	const auto* LoadedMask = Cast<UMaterialExpressionComponentMask>(UMaterialEditingLibrary::GetMaterialPropertyInputNode(Loaded, MP_Metallic));
	ASSERT_NE(LoadedMask, nullptr);
	EXPECT_TRUE(LoadedMask->R);
	EXPECT_FALSE(LoadedMask->G);
	const auto* LoadedSwitch = Cast<UMaterialExpressionStaticSwitchParameter>(LoadedMask->Input.Expression);
	ASSERT_NE(LoadedSwitch, nullptr);
	EXPECT_TRUE(LoadedSwitch->DefaultValue);
	// A is the input that was linked under the name "True".
	const auto* LoadedPair = Cast<UMaterialExpressionAppendVector>(LoadedSwitch->A.Expression);
	ASSERT_NE(LoadedPair, nullptr);
	EXPECT_EQ(LoadedPair->A.OutputIndex, 3);
	EXPECT_TRUE(UMaterialEditingLibrary::HasMaterialUsage(Loaded, MATUSAGE_Nanite));
	UMaterialEditingLibrary::GetStaticSwitchParameterNames(Loaded, Names);
	EXPECT_EQ(Names, ToNames({TEXT("UseORM")}));

	// Empties the graph but not the material. Loaded stays the same object, so a graph can be
	// rebuilt in it while whatever refers to the material keeps its reference.
	UMaterialEditingLibrary::DeleteAllMaterialExpressions(Loaded);
	EXPECT_EQ(UMaterialEditingLibrary::GetNumMaterialExpressions(Loaded), 0);
	EXPECT_EQ(UMaterialEditingLibrary::GetMaterialPropertyInputNode(Loaded, MP_Metallic), nullptr) << "links to deleted nodes go with them";
	UMaterialEditingLibrary::GetStaticSwitchParameterNames(Loaded, Names);
	EXPECT_TRUE(Names.IsEmpty());
}

TEST_F(FMaterialEditorTest, DecalAndForwardShadedTranslucentSettingsAndParticleColourSurviveSaveAndLoad)
{
	UMaterial* Material = NewMaterial(TEXT("M_Decalish"));
	ASSERT_NE(Material, nullptr);
	// Checks that the default is not the mode set below. If it were, finding TLM_Surface after
	// loading would not prove that the value was saved.
	EXPECT_EQ(Material->TranslucencyLightingMode, TLM_VolumetricNonDirectional);
	Material->MaterialDomain = MD_DeferredDecal;
	Material->BlendMode = BLEND_Translucent;
	Material->TranslucencyLightingMode = TLM_Surface;
	bool bNeedsRecompile = false;
	EXPECT_TRUE(UMaterialEditingLibrary::SetMaterialUsage(Material, MATUSAGE_NiagaraSprites, bNeedsRecompile));
	EXPECT_TRUE(UMaterialEditingLibrary::SetMaterialUsage(Material, MATUSAGE_NiagaraMeshParticles, bNeedsRecompile));
	// One node feeds two properties from different outputs, so each link has to save its own
	// output index along with the node.
	UMaterialExpression* Particle = UMaterialEditingLibrary::CreateMaterialExpression(Material, UMaterialExpressionParticleColor::StaticClass(), -500, -200);
	ASSERT_NE(Particle, nullptr);
	EXPECT_TRUE(UMaterialEditingLibrary::ConnectMaterialProperty(Particle, TEXT("A"), MP_Opacity));
	EXPECT_TRUE(UMaterialEditingLibrary::ConnectMaterialProperty(Particle, TEXT("RGB"), MP_BaseColor));
	UMaterialEditingLibrary::RecompileMaterial(Material);
	EXPECT_TRUE(Material->GetCompileErrors().IsEmpty());

	ASSERT_TRUE(SaveAsset(Material));
	UE::Testing::UnloadPackages();
	UMaterial* Loaded = LoadObject<UMaterial>(nullptr, TEXT("/Game/Materials/M_Decalish.M_Decalish"));
	ASSERT_NE(Loaded, nullptr);
	EXPECT_EQ(Loaded->MaterialDomain, MD_DeferredDecal);
	EXPECT_EQ(Loaded->BlendMode, BLEND_Translucent);
	EXPECT_EQ(Loaded->TranslucencyLightingMode, TLM_Surface);
	EXPECT_TRUE(UMaterialEditingLibrary::HasMaterialUsage(Loaded, MATUSAGE_NiagaraSprites));
	EXPECT_TRUE(UMaterialEditingLibrary::HasMaterialUsage(Loaded, MATUSAGE_NiagaraMeshParticles));
	// A usage that was never set has to load as unset, which shows that flags are stored one by
	// one.
	EXPECT_FALSE(UMaterialEditingLibrary::HasMaterialUsage(Loaded, MATUSAGE_NiagaraRibbons));
	UMaterialExpression* LoadedParticle = UMaterialEditingLibrary::GetMaterialPropertyInputNode(Loaded, MP_Opacity);
	ASSERT_NE(LoadedParticle, nullptr);
	EXPECT_TRUE(LoadedParticle->IsA(UMaterialExpressionParticleColor::StaticClass()));
	EXPECT_EQ(Loaded->Opacity.OutputIndex, 4) << "A is the fifth output of the particle colour";
	// RGB is the first output, so its index is 0.
	EXPECT_EQ(Loaded->BaseColor.OutputIndex, 0);
}

TEST_F(FMaterialEditorTest, InstancesAreMadeByTheFactoryAndTheirValuesSetThroughTheLibrary)
{
	UMaterial* Material = NewMaterial(TEXT("M_Parent"));
	ASSERT_NE(Material, nullptr);
	auto* Spec = Cast<UMaterialExpressionScalarParameter>(UMaterialEditingLibrary::CreateMaterialExpression(Material, UMaterialExpressionScalarParameter::StaticClass()));
	Spec->ParameterName = TEXT("Specular");
	Spec->DefaultValue = 0.5f;
	auto* Switch = Cast<UMaterialExpressionStaticSwitchParameter>(
		UMaterialEditingLibrary::CreateMaterialExpression(Material, UMaterialExpressionStaticSwitchParameter::StaticClass()));
	// No default is given here; the last check of the test expects false once the instance's own
	// value is cleared.
	Switch->ParameterName = TEXT("UseSpecularMap");
	auto* Texture = Cast<UMaterialExpressionTextureSampleParameter2D>(
		UMaterialEditingLibrary::CreateMaterialExpression(Material, UMaterialExpressionTextureSampleParameter2D::StaticClass()));
	Texture->ParameterName = TEXT("BaseColor");

	UMaterialInstanceConstantFactoryNew* Factory = NewObject<UMaterialInstanceConstantFactoryNew>();
	// Has to be set before CreateAsset, because the factory gives the instance its parent while
	// making it.
	Factory->InitialParent = Material;
	auto* Instance = Cast<UMaterialInstanceConstant>(
		IAssetTools::Get().CreateAsset(TEXT("MI_Slot"), TEXT("/Game/Materials"), UMaterialInstanceConstant::StaticClass(), Factory));
	ASSERT_NE(Instance, nullptr);
	EXPECT_EQ(Instance->Parent, Material);
	// The asset tools must find the right factory from the class alone, and must not mix up
	// materials with instances.
	EXPECT_EQ(IAssetTools::Get().FindFactoryForClass(UMaterialInstanceConstant::StaticClass())->GetClass(), UMaterialInstanceConstantFactoryNew::StaticClass());
	EXPECT_EQ(IAssetTools::Get().FindFactoryForClass(UMaterial::StaticClass())->GetClass(), UMaterialFactoryNew::StaticClass());

	// The texture gets a package of its own, so the instance refers to it across packages. That
	// takes RF_Public; RF_Standalone keeps the object alive while nothing else refers to it.
	UTexture2D* Map = NewObject<UTexture2D>(CreatePackage(TEXT("/Game/Textures/T_Map")), FName(TEXT("T_Map")), RF_Public | RF_Standalone);
	// One pixel in one slice with one mip is enough, as only the reference to the texture is
	// tested.
	Map->Source.Init(1, 1, 1, 1, TSF_BGRA8);
	// Differs from the parent's 0.5, so the value read after loading shows whether it comes from
	// the instance or from the parent.
	EXPECT_TRUE(UMaterialEditingLibrary::SetMaterialInstanceScalarParameterValue(Instance, TEXT("Specular"), 0.9f));
	EXPECT_TRUE(UMaterialEditingLibrary::SetMaterialInstanceVectorParameterValue(Instance, TEXT("Albedo"), FLinearColor(1, 0, 0, 1)))
		<< "a name the parent lacks is still stored";
	EXPECT_TRUE(UMaterialEditingLibrary::SetMaterialInstanceTextureParameterValue(Instance, TEXT("BaseColor"), Map));
	// The count is taken just before the switch is set, so that whatever the setters above did to
	// it has no part in the check. One changed switch must cause exactly one update.
	const int32 UpdatesBefore = Instance->GetPermutationUpdateCount();
	EXPECT_TRUE(UMaterialEditingLibrary::SetMaterialInstanceStaticSwitchParameterValue(Instance, TEXT("UseSpecularMap"), true));
	EXPECT_EQ(Instance->GetPermutationUpdateCount(), UpdatesBefore + 1);
	EXPECT_FALSE(UMaterialEditingLibrary::SetMaterialInstanceScalarParameterValue(nullptr, TEXT("Specular"), 1.0f));
	// The name None cannot stand for a parameter, so it is refused, while a real name that the
	// parent lacks is accepted.
	EXPECT_FALSE(UMaterialEditingLibrary::SetMaterialInstanceScalarParameterValue(Instance, NAME_None, 1.0f));
	UMaterialEditingLibrary::UpdateMaterialInstance(Instance);
	EXPECT_TRUE(Instance->bHasStaticPermutationResource);

	TArray<FName> Names;
	UMaterialEditingLibrary::GetScalarParameterNames(Instance, Names);
	EXPECT_EQ(Names, ToNames({TEXT("Specular")})) << "the parent's parameters";

	// The instance refers to the other two packages. All three have to be on disk before the
	// unload, or the loaded instance would come back without its parent or its texture.
	ASSERT_TRUE(SaveAsset(Map));
	ASSERT_TRUE(SaveAsset(Material));
	ASSERT_TRUE(SaveAsset(Instance));
	UE::Testing::UnloadPackages();
	auto* Loaded = LoadObject<UMaterialInstanceConstant>(nullptr, TEXT("/Game/Materials/MI_Slot.MI_Slot"));
	ASSERT_NE(Loaded, nullptr);
	EXPECT_FLOAT_EQ(UMaterialEditingLibrary::GetMaterialInstanceScalarParameterValue(Loaded, TEXT("Specular")), 0.9f);
	// Read as "albedo" though it was set as "Albedo": FName comparison ignores case.
	EXPECT_TRUE(UMaterialEditingLibrary::GetMaterialInstanceVectorParameterValue(Loaded, TEXT("albedo")).Equals(FLinearColor(1, 0, 0, 1)));
	EXPECT_TRUE(UMaterialEditingLibrary::GetMaterialInstanceStaticSwitchParameterValue(Loaded, TEXT("UseSpecularMap")));
	UTexture* LoadedMap = UMaterialEditingLibrary::GetMaterialInstanceTextureParameterValue(Loaded, TEXT("BaseColor"));
	ASSERT_NE(LoadedMap, nullptr);
	EXPECT_EQ(LoadedMap->GetName(), TEXT("T_Map"));
	// The parent's default is still 0.5; the instance's 0.9 was stored on the instance alone.
	EXPECT_FLOAT_EQ(UMaterialEditingLibrary::GetMaterialDefaultScalarParameterValue(Loaded->GetMaterial(), TEXT("Specular")), 0.5f);

	TArray<UMaterialInterface*> Children;
	UMaterialEditingLibrary::GetChildInstances(Loaded->GetMaterial(), Children);
	// Exactly one child is expected, so the instance from before the unload must not turn up
	// beside the loaded one.
	EXPECT_EQ(Children, TArray<UMaterialInterface*>({Loaded}));
	UMaterialEditingLibrary::ClearAllMaterialInstanceParameters(Loaded);
	EXPECT_FLOAT_EQ(UMaterialEditingLibrary::GetMaterialInstanceScalarParameterValue(Loaded, TEXT("Specular")), 0.5f) << "back to the parent's";
	EXPECT_FALSE(UMaterialEditingLibrary::GetMaterialInstanceStaticSwitchParameterValue(Loaded, TEXT("UseSpecularMap")));
}

TEST_F(FMaterialEditorTest, TexturesAreImportedFromPngJpegAndTgaFiles)
{
	FImage Image(8, 4, ERawImageFormat::BGRA8, EGammaSpace::sRGB);
	// Red rises from 0 to 248 while blue falls from 255 to 7, so both stay within a byte and
	// swapped channels would show. The ramp runs on from row to row, which makes rows in the wrong
	// order show as well.
	for (int32 Index = 0; Index < 32; ++Index)
	{
		Image.AsBGRA8()[Index] = FColor((uint8)(Index * 8), 128, (uint8)(255 - Index * 8), 255);
	}
	// One file to import. Tolerance is the mean difference allowed per channel byte: 0 for the
	// formats that lose nothing, more for JPEG, which does.
	struct FCase
	{
		const TCHAR* File;
		EImageFormat Format;
		const TCHAR* Asset;
		int32 Tolerance;
	};
	// The TGA case is also the normal map case: its asset name ends in _N, which the settings
	// checked at the end depend on.
	const FCase Cases[] = {
		{TEXT("Bricks.png"), EImageFormat::PNG, TEXT("T_Bricks"), 0},
		{TEXT("Bricks.jpg"), EImageFormat::JPEG, TEXT("T_BricksJpeg"), 16},
		{TEXT("Bricks.tga"), EImageFormat::TGA, TEXT("T_Bricks_N"), 0},
	};
	// A single factory does all the imports, so nothing it keeps from one file may affect the
	// next.
	UTextureFactory* Factory = NewObject<UTextureFactory>();
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(TCHAR_TO_UTF8(Case.File));
		const FString Filename = WriteImage(Case.File, Case.Format, Image);
		EXPECT_TRUE(Factory->FactoryCanImport(Filename));
		const FString PackageName = FString(TEXT("/Game/Textures/")) + Case.Asset;
		bool bCanceled = false;
		UObject* Imported = Factory->FactoryCreateFile(UTexture2D::StaticClass(), CreatePackage(*PackageName), FName(Case.Asset), RF_Public | RF_Standalone,
			Filename, nullptr, nullptr, bCanceled);
		auto* Texture = Cast<UTexture2D>(Imported);
		ASSERT_NE(Texture, nullptr) << TCHAR_TO_UTF8(*Factory->GetLastError());
		ASSERT_TRUE(SaveAsset(Texture));
	}
	// Done once after all imports, so that each texture below is read from its own file.
	UE::Testing::UnloadPackages();

	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(TCHAR_TO_UTF8(Case.File));
		// An object path is the package name, a dot and the object name, as in
		// /Game/Textures/T_Bricks.T_Bricks.
		const FString ObjectPath = FString::Printf(TEXT("/Game/Textures/%s.%s"), Case.Asset, Case.Asset);
		UTexture2D* Texture = LoadObject<UTexture2D>(nullptr, *ObjectPath);
		ASSERT_NE(Texture, nullptr);
		EXPECT_EQ(Texture->Source.GetSizeX(), 8);
		EXPECT_EQ(Texture->Source.GetSizeY(), 4);
		EXPECT_EQ(Texture->Source.GetFormat(), TSF_BGRA8);
		ASSERT_NE(Texture->AssetImportData, nullptr);
		// Only the end of the path is compared, so the check does not depend on how the folder
		// part is stored.
		EXPECT_TRUE(Texture->AssetImportData->GetFirstFilename().EndsWith(Case.File));
		FImage Pixels;
		ASSERT_TRUE(Texture->Source.GetMipImage(Pixels, 0));
		// Has to stop the test on a mismatch, since the loop below uses one index for both
		// buffers. Each holds 8 * 4 pixels of 4 bytes, 128 in all.
		ASSERT_EQ(Pixels.RawData.Num(), Image.RawData.Num());
		int64 TotalError = 0;
		for (int32 Index = 0; Index < Pixels.RawData.Num(); ++Index) { TotalError += FMath::Abs((int32)Pixels.RawData[Index] - (int32)Image.RawData[Index]); }
		// The sum is compared with the tolerance times the byte count, which avoids a division:
		// JPEG may be off by 16 * 128 = 2048 in total. A tolerance of 0 demands that every byte is
		// equal.
		EXPECT_LE(TotalError, (int64)Case.Tolerance * Pixels.RawData.Num()) << "mean error per channel over the tolerance";
		// The _N ending alone decides the three settings below. Normal maps hold directions and
		// not colours, so they must not be read as sRGB.
		const bool bNormal = FString(Case.Asset).EndsWith(TEXT("_N"));
		EXPECT_EQ(Texture->SRGB, !bNormal);
		EXPECT_EQ(Texture->CompressionSettings, bNormal ? TC_Normalmap : TC_Default);
		EXPECT_EQ(Texture->LODGroup, bNormal ? TEXTUREGROUP_WorldNormalMap : TEXTUREGROUP_World);
	}
}

TEST_F(FMaterialEditorTest, DamagedOrMissingImageFilesAreRefusedWithAReason)
{
	FImage Image(16, 16, ERawImageFormat::BGRA8, EGammaSpace::sRGB);
	const FString Good = WriteImage(TEXT("Good.png"), EImageFormat::PNG, Image);
	TArray<uint8> Bytes;
	ASSERT_TRUE(FFileHelper::LoadFileToArray(Bytes, *Good));
	// Half of the file still has the PNG signature at its start, so it passes for a PNG and has to
	// be refused while it is decoded.
	TArray<uint8> Cut(Bytes.GetData(), Bytes.Num() / 2);
	const FString Truncated = FPaths::Combine(Project.Path(), TEXT("Import/Cut.png"));
	ASSERT_TRUE(FFileHelper::SaveArrayToFile(Cut, *Truncated));
	// Plain text under a .png name: the extension must not be enough for an import.
	const FString Text = FPaths::Combine(Project.Path(), TEXT("Import/Notes.png"));
	ASSERT_TRUE(FFileHelper::SaveStringToFile(TEXT("not an image at all"), *Text));

	UTextureFactory* Factory = NewObject<UTextureFactory>();
	// The third file was never written, so here the reading itself has to fail.
	for (const FString& File : {Truncated, Text, FPaths::Combine(Project.Path(), TEXT("Import/Missing.png"))})
	{
		SCOPED_TRACE(TCHAR_TO_UTF8(*File));
		bool bCanceled = false;
		UObject* Imported = Factory->FactoryCreateFile(UTexture2D::StaticClass(), CreatePackage(TEXT("/Game/Textures/T_Bad")), FName(TEXT("T_Bad")),
			RF_Public | RF_Standalone, File, nullptr, nullptr, bCanceled);
		EXPECT_EQ(Imported, nullptr);
		EXPECT_FALSE(Factory->GetLastError().IsEmpty());
	}
}

TEST_F(FMaterialEditorTest, AReimportedImageKeepsItsTextureAndSettings)
{
	UTextureFactory* Factory = NewObject<UTextureFactory>();
	// Every call names the same package and object. CreatePackage returns the existing package the
	// second time, so the factory meets the texture of the first import.
	auto ImportInto = [&](const FString& File) {
		bool bCanceled = false;
		return Cast<UTexture2D>(Factory->FactoryCreateFile(UTexture2D::StaticClass(), CreatePackage(TEXT("/Game/Textures/T_Sign")), FName(TEXT("T_Sign")),
			RF_Public | RF_Standalone, File, nullptr, nullptr, bCanceled));
	};
	UTexture2D* First = ImportInto(WriteImage(TEXT("Sign.png"), EImageFormat::PNG, FImage(8, 4, ERawImageFormat::BGRA8, EGammaSpace::sRGB)));
	ASSERT_NE(First, nullptr);
	// Not the group an import picks for a name without _N, which is TEXTUREGROUP_World; if the
	// second import reset it, the check below would notice.
	First->LODGroup = TEXTUREGROUP_WorldSpecular;
	// Replaces Sign.png with another shape of the same 32 pixels, so the width and height must
	// come from the new file.
	UTexture2D* Second = ImportInto(WriteImage(TEXT("Sign.png"), EImageFormat::PNG, FImage(16, 2, ERawImageFormat::BGRA8, EGammaSpace::sRGB)));
	ASSERT_EQ(Second, First) << "the texture is imported into, so materials that read it keep it";
	EXPECT_EQ(Second->Source.GetSizeX(), 16);
	EXPECT_EQ(Second->Source.GetSizeY(), 2);
	EXPECT_EQ(Second->LODGroup, TEXTUREGROUP_WorldSpecular) << "what the user set stays";

	// The same path again, now holding text in place of an image.
	const FString Text = FPaths::Combine(Project.Path(), TEXT("Import/Sign.png"));
	ASSERT_TRUE(FFileHelper::SaveStringToFile(TEXT("not an image at all"), *Text));
	// Null is returned even though T_Sign exists, so the caller can tell a failed import from a
	// kept texture. For the next check to hold, the file has to be decoded before the old pixels
	// are given up.
	EXPECT_EQ(ImportInto(Text), nullptr);
	EXPECT_EQ(First->Source.GetSizeX(), 16) << "a refused file leaves the pixels as they were";
}
