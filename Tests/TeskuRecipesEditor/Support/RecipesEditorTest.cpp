/*
 * Gives each test a temporary project with its own plug-in content mount, boots a headless editor
 * on it and takes it all down again. The project folder is set before anything that derives a path
 * from it, and the mount point is there before the editor boots.
 */
#include "RecipesEditorTest.h"

#include "Commands/TeskuCommandRegistry.h"
#include "Editor/EditorBoot.h"
#include "HAL/FileManager.h"
#include "Misc/FileHelper.h"
#include "Misc/PackageName.h"
#include "Misc/Paths.h"
#include "Testing/ObjectTesting.h"
#include "Testing/PathsTesting.h"

void FRecipesEditorTest::SetUp()
{
	UE::Testing::SetProjectDir(Project.Path());
	// Packages left in memory by an earlier test could otherwise be found in place of this
	// project's files.
	UE::Testing::UnloadPackages();
	UE::Testing::ResetInMemoryPackages();
	IFileManager::Get().MakeDirectory(*PluginContentDir(), true);
	FPackageName::RegisterMountPoint(TEXT("/Tesku/"), PluginContentDir());
	UE::Editor::Boot(EEditorBootMode::HeadlessEditor);
	FTeskuCommandRegistry::Get().Reset();
}

void FRecipesEditorTest::TearDown()
{
	FTeskuCommandRegistry::Get().Reset();
	UE::Editor::Shutdown();
	UE::Testing::UnloadPackages();
	UE::Testing::ResetInMemoryPackages();
	// Needs the same folder that was registered, which still resolves because Project outlives
	// TearDown.
	FPackageName::UnRegisterMountPoint(TEXT("/Tesku/"), PluginContentDir());
	UE::Testing::ResetProjectDir();
}

FString FRecipesEditorTest::PluginContentDir() const
{
	return Project.Path() / TEXT("PluginContent");
}

FString FRecipesEditorTest::WriteFile(const FString& Relative, const TArray<uint8>& Bytes) const
{
	const FString Path = Project.Path() / Relative;
	IFileManager::Get().MakeDirectory(*FPaths::GetPath(Path), true);
	// A failed write is recorded, but the path is returned all the same.
	EXPECT_TRUE(FFileHelper::SaveArrayToFile(Bytes, *Path));
	return Path;
}

FString FRecipesEditorTest::WriteText(const FString& Relative, const FString& Text) const
{
	const FString Path = Project.Path() / Relative;
	IFileManager::Get().MakeDirectory(*FPaths::GetPath(Path), true);
	EXPECT_TRUE(FFileHelper::SaveStringToFile(Text, *Path));
	return Path;
}
