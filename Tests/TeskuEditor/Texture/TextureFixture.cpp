/*
 * Prepares the project and editor state that texture tests start from, and builds small assets and
 * selections for them. SetUp mounts a content folder inside the test's project as /Tesku/ and
 * resets what outlives a single test: the project settings, the Content Browser's selection and
 * the texture state. The asset makers leave their objects in memory, and SaveAll writes them out
 * when a test needs files. TearDown clears the same shared state again and removes the mount.
 */
#include "TextureFixture.h"

#include <filesystem>
#include "AssetRegistry/AssetData.h"
#include "AssetRegistry/IAssetRegistry.h"
#include "Editor.h"
#include "Editor/EditorEngine.h"
#include "Engine/StaticMesh.h"
#include "Engine/Texture2D.h"
#include "Engine/World.h"
#include "ImageUtils.h"
#include "Materials/Material.h"
#include "Materials/MaterialExpressionTextureSampleParameter2D.h"
#include "Materials/MaterialInstanceConstant.h"
#include "Misc/PackageName.h"
#include "Modules/ModuleManager.h"
#include "Selection.h"
#include "Settings/TeskuProjectSettings.h"
#include "Testing/ContentBrowserTesting.h"
#include "Testing/ObjectTesting.h"
#include "Texture/TeskuTextureState.h"
#include "UObject/Package.h"

void FTextureFixture::SetUp()
{
	FLooksTest::SetUp();
	// Made first so that the mount point has a real folder behind it.
	std::filesystem::create_directories(std::filesystem::path(PluginContentDir().ToUtf8()));
	FPackageName::RegisterMountPoint(TEXT("/Tesku/"), PluginContentDir());
	UE::Testing::RecreateDefaultObject(UTeskuProjectSettings::StaticClass());
	FModuleManager::Get().LoadModule(TEXT("ContentBrowser"));
	UE::Testing::SetContentBrowserSelection({});
	// Ends any state left from before, so the test's first Get builds a new one.
	FTeskuTextureState::Shutdown();
}

void FTextureFixture::TearDown()
{
	FTeskuTextureState::Shutdown();
	UE::Testing::SetContentBrowserSelection({});
	FLooksTest::TearDown();
	// Takes the same pair as the registration in SetUp. A mount left behind would keep /Tesku/
	// pointing at this test's folder.
	FPackageName::UnRegisterMountPoint(TEXT("/Tesku/"), PluginContentDir());
	UE::Testing::RecreateDefaultObject(UTeskuProjectSettings::StaticClass());
}

FString FTextureFixture::PluginContentDir() const
{
	return Project.Path() / TEXT("Plugins/Tesku/Content");
}

TArray<uint8> FTextureFixture::SolidPng(int32 Width, int32 Height, FColor Colour)
{
	TArray<FColor> Colours;
	// The compressor reads exactly Width * Height colours.
	Colours.Init(Colour, Width * Height);
	TArray<uint8> Png;
	FImageUtils::PNGCompressImageArray(Width, Height, Colours, Png);
	return Png;
}

UTexture2D* FTextureFixture::NewTexture(const TCHAR* PackageName, int32 Width, int32 Height, FColor Colour, bool bSrgb)
{
	// The object takes the last part of the package path, so /Game/T_A holds /Game/T_A.T_A.
	// RF_Standalone keeps it from garbage collection while nothing refers to it.
	UTexture2D* Texture = NewObject<UTexture2D>(CreatePackage(PackageName), FName(*FPackageName::GetShortName(PackageName)), RF_Public | RF_Standalone | RF_Transactional);
	TArray<uint8> Pixels;
	// The bytes follow TSF_BGRA8, not RGBA: opaque red is stored as 0, 0, 255, 255.
	for (int32 Pixel = 0; Pixel < Width * Height; ++Pixel) { Pixels.Append({Colour.B, Colour.G, Colour.R, Colour.A}); }
	Texture->Source.Init(Width, Height, 1, 1, TSF_BGRA8, Pixels.GetData());
	Texture->SRGB = bSrgb;
	return Texture;
}

UMaterial* FTextureFixture::NewBaseMaterial(const TCHAR* PackageName)
{
	UMaterial* Material = NewObject<UMaterial>(CreatePackage(PackageName), FName(*FPackageName::GetShortName(PackageName)), RF_Public | RF_Standalone | RF_Transactional);
	auto* Sample = NewObject<UMaterialExpressionTextureSampleParameter2D>(Material);
	Sample->ParameterName = TEXT("BaseColor");
	// Both steps are needed: this adds the node to the material, and Connect feeds its first
	// output into the base colour. Without the connection the parameter would have no effect on
	// the colour.
	Material->AddExpression(Sample);
	Material->BaseColor.Connect(0, Sample);
	return Material;
}

UMaterialInstanceConstant* FTextureFixture::NewInstance(const TCHAR* PackageName, UMaterialInterface* Parent)
{
	UMaterialInstanceConstant* Instance = NewObject<UMaterialInstanceConstant>(CreatePackage(PackageName), FName(*FPackageName::GetShortName(PackageName)),
		RF_Public | RF_Standalone | RF_Transactional);
	Instance->SetParentEditorOnly(Parent);
	return Instance;
}

AStaticMeshActor* FTextureFixture::PlaceNamed(UStaticMesh* Mesh, const TCHAR* ObjectName, const TCHAR* Label)
{
	// Place is given the object name and the label is replaced afterwards, so two actors can share
	// a label and still have different names.
	AStaticMeshActor* Actor = Place(Mesh, ObjectName);
	Actor->SetActorLabel(Label);
	return Actor;
}

void FTextureFixture::SelectActors(const TArray<AActor*>& Actors)
{
	// Clearing first makes the selection exactly the list, and an empty list leaves nothing
	// selected. Hidden actors are selected too.
	GEditor->SelectNone(false, true);
	for (AActor* Actor : Actors) { GEditor->SelectActor(Actor, true, false, true); }
}

void FTextureFixture::SelectInContentBrowser(const TArray<UObject*>& Assets)
{
	TArray<FAssetData> Data;
	for (UObject* Asset : Assets) { Data.Add(FAssetData(Asset)); }
	UE::Testing::SetContentBrowserSelection(Data);
}

void FTextureFixture::SaveAll(const TArray<UObject*>& Assets)
{
	// An expectation, not an assertion, so one failed save is reported by path and the rest are
	// still tried.
	for (UObject* Asset : Assets) { EXPECT_TRUE(Save(Asset)) << TCHAR_TO_UTF8(*Asset->GetPathName()); }
}
