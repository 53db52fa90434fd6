#include "CoreMinimal.h"

#include <gtest/gtest.h>
#include "Interfaces/IPluginManager.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "HAL/PlatformMisc.h"
#include "Testing/PathsTesting.h"
#include "TeskuTestHelpers.h"

TEST(IPluginManager, FindsThePluginFromItsDescriptor)
{
	const TSharedPtr<IPlugin> Plugin = IPluginManager::Get().FindPlugin(TEXT("Tesku"));
	ASSERT_TRUE(Plugin.IsValid());
	EXPECT_EQ(Utf8(Plugin->GetDescriptor().VersionName), "0.1.0");
	EXPECT_EQ(Utf8(Plugin->GetFriendlyName()), "Tesku");
	EXPECT_TRUE(FPaths::FileExists(Plugin->GetBaseDir() / TEXT("Tesku.uplugin")));
	EXPECT_EQ(Utf8(Plugin->GetMountedAssetPath()), "/Tesku/");
	EXPECT_GE(Plugin->GetDescriptor().Modules.Num(), 6);
	EXPECT_FALSE(IPluginManager::Get().FindPlugin(TEXT("NoSuchPlugin")).IsValid());
}

TEST(IPluginManager, SearchesAddedFoldersAndSkipsBrokenDescriptors)
{
	const FString Root = FPlatformMisc::GetEnvironmentVariable(TEXT("TESKU_TEST_HOME")) / TEXT("ExtraPlugins");
	ASSERT_TRUE(FFileHelper::SaveStringToFile(TEXT("{\"VersionName\": \"2.0\", \"FriendlyName\": \"Other\"}"), *(Root / TEXT("Other/Other.uplugin"))));
	ASSERT_TRUE(FFileHelper::SaveStringToFile(TEXT("{not json"), *(Root / TEXT("Broken/Broken.uplugin"))));
	IPluginManager::Get().AddPluginSearchPath(Root);

	const TSharedPtr<IPlugin> Other = IPluginManager::Get().FindPlugin(TEXT("other"));
	ASSERT_TRUE(Other.IsValid());
	EXPECT_EQ(Utf8(Other->GetDescriptor().VersionName), "2.0");
	EXPECT_FALSE(IPluginManager::Get().FindPlugin(TEXT("Broken")).IsValid());
	EXPECT_TRUE(IPluginManager::Get().FindPlugin(TEXT("Tesku")).IsValid());
}

TEST(FPluginDescriptor, ReadsModulesAndRefusesNonObjects)
{
	FPluginDescriptor Descriptor;
	ASSERT_TRUE(Descriptor.Read(TEXT("{\"FileVersion\":3,\"Modules\":[{\"Name\":\"A\",\"Type\":\"Runtime\",\"LoadingPhase\":\"PreDefault\"},7]}")));
	EXPECT_EQ(Descriptor.FileVersion, 3);
	ASSERT_EQ(Descriptor.Modules.Num(), 1);
	EXPECT_EQ(Utf8(Descriptor.Modules[0].Name.ToString()), "A");
	EXPECT_EQ(Utf8(Descriptor.Modules[0].LoadingPhase), "PreDefault");
	FText Reason;
	EXPECT_FALSE(Descriptor.Read(TEXT("[1,2]"), &Reason));
	EXPECT_FALSE(Reason.IsEmpty());
}

TEST(IPluginManager, KnowsTheEnginePluginsAndEnablesThoseTheProjectFileEnables)
{
	const FString Project = FPlatformMisc::GetEnvironmentVariable(TEXT("TESKU_TEST_HOME")) / TEXT("PluginProject");
	ASSERT_TRUE(FFileHelper::SaveStringToFile(
		TEXT("{\"FileVersion\": 3, \"Plugins\": [{\"Name\": \"PythonScriptPlugin\", \"Enabled\": true}, {\"Name\": \"USDImporter\", \"Enabled\": false}, {\"Name\": \"GLTFExporter\"}]}"),
		*(Project / TEXT("PluginProject.uproject"))));
	UE::Testing::FScopedProjectDir ScopedProject(Project);

	struct FCase { const TCHAR* Name; bool bEnabled; };
	const FCase Cases[] = {
		{TEXT("PythonScriptPlugin"), true},
		{TEXT("USDImporter"), false},
		{TEXT("USDCore"), false},
		{TEXT("GLTFExporter"), false},
		{TEXT("GeometryScripting"), false},
		{TEXT("InterchangeOpenUSD"), false},
	};
	for (const FCase& Case : Cases)
	{
		const TSharedPtr<IPlugin> Plugin = IPluginManager::Get().FindPlugin(Case.Name);
		ASSERT_TRUE(Plugin.IsValid()) << Utf8(Case.Name);
		EXPECT_EQ(Plugin->IsEnabled(), Case.bEnabled) << Utf8(Case.Name);
		EXPECT_FALSE(Plugin->CanContainContent());
	}
	const TArray<TSharedRef<IPlugin>> Enabled = IPluginManager::Get().GetEnabledPlugins();
	EXPECT_TRUE(Enabled.ContainsByPredicate([](const TSharedRef<IPlugin>& Plugin) { return Plugin->GetName() == TEXT("PythonScriptPlugin"); }));
	EXPECT_FALSE(Enabled.ContainsByPredicate([](const TSharedRef<IPlugin>& Plugin) { return Plugin->GetName() == TEXT("USDCore"); }));
	EXPECT_FALSE(IPluginManager::Get().FindPlugin(TEXT("NoSuchEnginePlugin")).IsValid());
}
