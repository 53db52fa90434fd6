/*
 * Checks how plug-in descriptors are parsed, how plug-ins are found by name and how it is decided
 * which of them are enabled. The parsing tests feed JSON text straight to a descriptor, while the
 * manager tests write small descriptor files below the folder in TESKU_TEST_HOME, add that folder
 * as a search path and then query the manager. The manager is shared by the whole process and the
 * added paths are not taken back here, so each test uses folders and plug-in names of its own.
 */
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
	// A lower bound, so the plug-in can gain modules without breaking this test.
	EXPECT_GE(Plugin->GetDescriptor().Modules.Num(), 6);
	EXPECT_FALSE(IPluginManager::Get().FindPlugin(TEXT("NoSuchPlugin")).IsValid());
}

TEST(IPluginManager, SearchesAddedFoldersAndSkipsBrokenDescriptors)
{
	const FString Root = FPlatformMisc::GetEnvironmentVariable(TEXT("TESKU_TEST_HOME")) / TEXT("ExtraPlugins");
	// Both files are written before their folder is added as a search path, so they are there
	// whenever the manager scans it.
	ASSERT_TRUE(FFileHelper::SaveStringToFile(TEXT("{\"VersionName\": \"2.0\", \"FriendlyName\": \"Other\"}"), *(Root / TEXT("Other/Other.uplugin"))));
	ASSERT_TRUE(FFileHelper::SaveStringToFile(TEXT("{not json"), *(Root / TEXT("Broken/Broken.uplugin"))));
	IPluginManager::Get().AddPluginSearchPath(Root);

	// Asked for in lower case although the file is Other.uplugin: the lookup ignores case.
	const TSharedPtr<IPlugin> Other = IPluginManager::Get().FindPlugin(TEXT("other"));
	ASSERT_TRUE(Other.IsValid());
	EXPECT_EQ(Utf8(Other->GetDescriptor().VersionName), "2.0");
	EXPECT_FALSE(IPluginManager::Get().FindPlugin(TEXT("Broken")).IsValid());
	// The unreadable descriptor costs only its own plug-in; those found earlier stay available.
	EXPECT_TRUE(IPluginManager::Get().FindPlugin(TEXT("Tesku")).IsValid());
}

TEST(FPluginDescriptor, ReadsModulesAndRefusesNonObjects)
{
	FPluginDescriptor Descriptor;
	// The stray 7 in the module list is skipped without failing the read, which is why one module
	// is expected below.
	ASSERT_TRUE(Descriptor.Read(TEXT("{\"FileVersion\":3,\"Modules\":[{\"Name\":\"A\",\"Type\":\"Runtime\",\"LoadingPhase\":\"PreDefault\"},7]}")));
	EXPECT_EQ(Descriptor.FileVersion, 3);
	ASSERT_EQ(Descriptor.Modules.Num(), 1);
	EXPECT_EQ(Utf8(Descriptor.Modules[0].Name.ToString()), "A");
	EXPECT_EQ(Utf8(Descriptor.Modules[0].LoadingPhase), "PreDefault");
	FText Reason;
	// Valid JSON is not enough: the top level must be an object. The optional second argument
	// receives the explanation.
	EXPECT_FALSE(Descriptor.Read(TEXT("[1,2]"), &Reason));
	EXPECT_FALSE(Reason.IsEmpty());
}

TEST(IPluginManager, EnablesWhatTheProjectAndTheEnabledPluginsListInTurn)
{
	const FString Project = FPlatformMisc::GetEnvironmentVariable(TEXT("TESKU_TEST_HOME")) / TEXT("PluginProject");
	// The three entries cover the possible switches: on, off and not given. The last must not be
	// read as off, or GLTFExporter would end up disabled.
	ASSERT_TRUE(FFileHelper::SaveStringToFile(
		TEXT("{\"FileVersion\": 3, \"Plugins\": [{\"Name\": \"PythonScriptPlugin\", \"Enabled\": true}, {\"Name\": \"USDImporter\", \"Enabled\": false}, {\"Name\": \"GLTFExporter\"}]}"),
		*(Project / TEXT("PluginProject.uproject"))));
	// A plug-in beside the project that enables one engine plug-in for Linux and another for Windows only.
	const FString Installed = Project / TEXT("Plugins");
	// The two platform lists make the expected answers below hold on Linux: PlanarCut is enabled
	// there and InterchangeOpenUSD is not.
	ASSERT_TRUE(FFileHelper::SaveStringToFile(TEXT("{\"Plugins\": [{\"Name\": \"PlanarCut\", \"Enabled\": true, \"PlatformAllowList\": [\"Linux\"]}, "
		"{\"Name\": \"InterchangeOpenUSD\", \"Enabled\": true, \"PlatformAllowList\": [\"Win64\"]}]}"), *(Installed / TEXT("Cutter/Cutter.uplugin"))));
	IPluginManager::Get().AddPluginSearchPath(Installed);
	// Makes the folder the current project until the end of the test, so it has to stay in scope
	// for every query below.
	UE::Testing::FScopedProjectDir ScopedProject(Project);

	struct FCase { const TCHAR* Name; bool bEnabled; };
	const FCase Cases[] = {
		{TEXT("PythonScriptPlugin"), true}, // the project enables it
		{TEXT("USDImporter"), false}, // the project switches it off, though Tesku enables it
		{TEXT("USDCore"), false}, // only the switched-off importer would enable it
		{TEXT("GLTFExporter"), true}, // the project's entry without a switch says nothing; Tesku enables it
		{TEXT("GeometryScripting"), true}, // Tesku's descriptor enables it
		{TEXT("GeometryProcessing"), true}, // and the geometry plug-ins enable it in turn
		{TEXT("MeshModelingToolsetExp"), true},
		{TEXT("PlanarCut"), true},
		{TEXT("GeometryCollectionPlugin"), true},
		{TEXT("InterchangeOpenUSD"), false}, // enabled on another platform only
	};
	for (const FCase& Case : Cases)
	{
		const TSharedPtr<IPlugin> Plugin = IPluginManager::Get().FindPlugin(Case.Name);
		// Disabled plug-ins are found as well; being known and being enabled are separate answers.
		ASSERT_TRUE(Plugin.IsValid()) << Utf8(Case.Name);
		EXPECT_EQ(Plugin->IsEnabled(), Case.bEnabled) << Utf8(Case.Name);
		EXPECT_FALSE(Plugin->CanContainContent());
	}
	const TArray<TSharedRef<IPlugin>> Enabled = IPluginManager::Get().GetEnabledPlugins();
	EXPECT_TRUE(Enabled.ContainsByPredicate([](const TSharedRef<IPlugin>& Plugin) { return Plugin->GetName() == TEXT("PythonScriptPlugin"); }));
	// The list has to agree with IsEnabled: USDCore can be found by name, yet is absent here.
	EXPECT_FALSE(Enabled.ContainsByPredicate([](const TSharedRef<IPlugin>& Plugin) { return Plugin->GetName() == TEXT("USDCore"); }));
	EXPECT_FALSE(IPluginManager::Get().FindPlugin(TEXT("NoSuchEnginePlugin")).IsValid());
}

TEST(FPluginDescriptor, ReadsTheDescriptorsPluginList)
{
	FPluginDescriptor Descriptor;
	// Of the five entries two survive, A and B. The one without a name, the bare 3 and C, which
	// has no "Enabled", are dropped, so B moves up to index 1.
	ASSERT_TRUE(Descriptor.Read(TEXT("{\"Plugins\": [{\"Name\": \"A\", \"Enabled\": true, \"Optional\": true, \"PlatformDenyList\": [\"Linux\"]}, "
		"{\"Enabled\": true}, 3, {\"Name\": \"C\"}, {\"Name\": \"B\", \"Enabled\": false, \"PlatformAllowList\": [\"Win64\", \"Linux\"]}]}")));
	ASSERT_EQ(Descriptor.Plugins.Num(), 2);
	EXPECT_EQ(Utf8(Descriptor.Plugins[0].Name), "A");
	EXPECT_TRUE(Descriptor.Plugins[0].bEnabled);
	EXPECT_TRUE(Descriptor.Plugins[0].bOptional);
	// The deny list leaves bEnabled true; a caller has to ask both questions to know whether the
	// reference counts.
	EXPECT_FALSE(Descriptor.Plugins[0].IsEnabledForPlatform(TEXT("Linux")));
	EXPECT_FALSE(Descriptor.Plugins[1].bEnabled);
	// The platform answer looks at the lists alone: B is switched off and still passes for Linux,
	// while Mac fails because an allow list shuts out what it does not name.
	EXPECT_TRUE(Descriptor.Plugins[1].IsEnabledForPlatform(TEXT("Linux")));
	EXPECT_FALSE(Descriptor.Plugins[1].IsEnabledForPlatform(TEXT("Mac")));

	// The plug-in's own descriptor declares the engine plug-ins its modules use.
	const TSharedPtr<IPlugin> Tesku = IPluginManager::Get().FindPlugin(TEXT("Tesku"));
	ASSERT_TRUE(Tesku.IsValid());
	TArray<FString> Names;
	for (const FPluginReferenceDescriptor& Reference : Tesku->GetDescriptor().Plugins) { Names.Add(Reference.Name); }
	for (const TCHAR* Needed : {TEXT("GeometryScripting"), TEXT("MeshModelingToolsetExp"), TEXT("USDImporter"), TEXT("GLTFExporter"), TEXT("Niagara")})
	{
		EXPECT_TRUE(Names.Contains(Needed)) << Utf8(Needed);
	}
}
