/*
 * Puts up and takes down the surroundings of a material builder test: a project directory, an
 * emptied asset registry, the /Tesku/ mount, default project settings and a headless editor. The
 * mount and the settings are in place before the editor boots, and teardown shuts the editor down
 * before it unloads packages and removes the mount.
 */
#include "MaterialBuilderTestSupport.h"

#include "Editor/EditorBoot.h"
#include "Engine/Texture2D.h"
#include "Misc/PackageName.h"
#include "Settings/TeskuProjectSettings.h"
#include "Testing/AssetRegistryTesting.h"
#include "Testing/ObjectTesting.h"
#include "Testing/PathsTesting.h"
#include "UObject/Package.h"

#include <filesystem>

void FMaterialBuilderTest::SetUp()
{
	UE::Testing::SetProjectDir(Project.Path());
	// A fresh project: nothing an earlier test saved in its own project is indexed any more.
	UE::Testing::ResetAssetRegistry();
	std::filesystem::create_directories(std::filesystem::path(PluginContentDir().ToUtf8()));
	FPackageName::RegisterMountPoint(TEXT("/Tesku/"), PluginContentDir());
	UE::Testing::RecreateDefaultObject(UTeskuProjectSettings::StaticClass());
	UE::Editor::Boot(EEditorBootMode::HeadlessEditor);
}

void FMaterialBuilderTest::TearDown()
{
	UE::Editor::Shutdown();
	UE::Testing::UnloadPackages();
	FPackageName::UnRegisterMountPoint(TEXT("/Tesku/"), PluginContentDir());
	UE::Testing::ResetProjectDir();
	UE::Testing::RecreateDefaultObject(UTeskuProjectSettings::StaticClass());
}

FString FMaterialBuilderTest::PluginContentDir() const
{
	return Project.Path() / TEXT("Plugins/Tesku/Content");
}

UTexture2D* FMaterialBuilderTest::HandTexture(const TCHAR* Name)
{
	UPackage* Package = CreatePackage(*(FString(TEXT("/Game/Textures/")) + Name));
	UTexture2D* Texture = NewObject<UTexture2D>(Package, UTexture2D::StaticClass(), FName(Name), RF_Public | RF_Standalone);
	const uint8 Pixel[4] = {1, 2, 3, 255};
	// The source is BGRA8, so the bytes 1, 2, 3, 255 are blue 1, green 2, red 3 and full alpha.
	Texture->Source.Init(1, 1, 1, 1, TSF_BGRA8, Pixel);
	return Texture;
}
