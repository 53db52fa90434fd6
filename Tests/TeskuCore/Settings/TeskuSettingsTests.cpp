#include "CoreMinimal.h"

#include <gtest/gtest.h>
#include "CoreGlobals.h"
#include "Server/TeskuRelayClient.h"
#include "Settings/TeskuEndpoints.h"
#include "Settings/TeskuTestEnvironment.h"
#include "Storage/TeskuSecretStore.h"
#include "TeskuSurfaceMappingAsset.h"
#include "TeskuTestHelpers.h"

using FTeskuSettings = FTeskuTest;
using UE::Testing::EEditSave;
using UE::Testing::SimulatePropertyEdit;

TEST_F(FTeskuSettings, UserSettingsStartWithTheirDefaults)
{
	const UTeskuSettings& Settings = UTeskuSettings::GetChecked();
	EXPECT_EQ(UTeskuSettings::Get(), &Settings);
	EXPECT_TRUE(Settings.ApiKeyEntry.IsEmpty());
	EXPECT_TRUE(Settings.CacheDir.Path.IsEmpty());
	EXPECT_TRUE(Settings.DownloadsDir.Path.IsEmpty());
	EXPECT_TRUE(Settings.bShowCreditsInHeader);
	EXPECT_TRUE(Settings.bMcpEnabled);
	EXPECT_EQ(Settings.McpPort, 9887);
	EXPECT_FALSE(Settings.bControlServerEnabled);
	EXPECT_EQ(Settings.ControlPort, 9887);
	EXPECT_TRUE(Settings.bAutostartServers);
	EXPECT_EQ(Utf8(Settings.ApiEndpoint), Utf8(FTeskuEndpoints::DefaultApi()));
	EXPECT_TRUE(Settings.ApiEndpoint.StartsWith(TEXT("https://")) && Settings.ApiEndpoint.EndsWith(TEXT("/api/public/v1")));
	EXPECT_EQ(Settings.RequestsPerMinute, 240);
	EXPECT_FALSE(Settings.bRelayEnabled);
	EXPECT_EQ(Utf8(Settings.RelayEndpoint), Utf8(FTeskuEndpoints::DefaultRelay()));

	EXPECT_EQ(Utf8(Settings.GetContainerName().ToString()), "Editor");
	EXPECT_EQ(Utf8(Settings.GetCategoryName().ToString()), "Plugins");
	EXPECT_EQ(Utf8(Settings.GetSectionName().ToString()), "Tesku");
	const FText Description = Settings.GetSectionDescription();
	EXPECT_EQ(Utf8(Description.ToString()), "Your Tesku account, folders and connection. Saved for you on this computer, never in the project.");
	EXPECT_EQ(Utf8(FTextInspector::GetNamespace(Description).GetValue()), "TeskuSettings");
	EXPECT_EQ(Utf8(FTextInspector::GetKey(Description).GetValue()), "SectionDescription");
	EXPECT_EQ(Utf8(UTeskuSettings::StaticClass()->GetPathName()), "/Script/TeskuCore.TeskuSettings");
}

TEST_F(FTeskuSettings, ProjectSettingsAndStateStartWithTheirDefaults)
{
	const UTeskuProjectSettings& Project = UTeskuProjectSettings::Get();
	EXPECT_EQ(Utf8(Project.ContentRoot), "/Game/Tesku");
	EXPECT_EQ(Project.NaniteTriangleThreshold, 100000);
	EXPECT_EQ(Project.MaxTextureSize, 0);
	EXPECT_EQ(Project.CollisionMode, ETeskuCollisionMode::UsdThenConvex);
	EXPECT_FLOAT_EQ(Project.HollowDensityFactor, 0.1f);
	EXPECT_FALSE(Project.bSetGroundOnImport);
	EXPECT_FALSE(Project.bKeepPartsOnImport);
	for (const bool bSwitch : {Project.bAllowControlServer, Project.bAutoSaveImportedAssets, Project.bSpawnOnImport, Project.bGenerateLightmapUVs,
			 Project.bPackOrm, Project.bCreatePhysicalMaterials, Project.bUpdateSearchDataOnStartup, Project.bMergeRetexturesIntoLooks,
			 Project.bAddGameplayTags})
	{
		EXPECT_TRUE(bSwitch);
	}
	EXPECT_TRUE(Project.SurfaceMapping.IsNull());
	EXPECT_TRUE(Project.PhysicalMaterialClass.IsNull());
	EXPECT_TRUE(Project.ParentMaterial.IsNull());
	EXPECT_TRUE(Project.StylePresets.IsEmpty());
	const FTeskuMaterialParameterNames& Names = Project.ParameterNames;
	const TArray<FName> Expected = {TEXT("BaseColor"), TEXT("ORM"), TEXT("Metallic"), TEXT("Roughness"), TEXT("Normal"), TEXT("Height"), TEXT("BaseColorTint"),
		TEXT("Specular"), TEXT("MetallicScale"), TEXT("RoughnessScale"), TEXT("UseORM"), TEXT("UseSpecularMap")};
	const TArray<FName> Actual = {Names.BaseColor, Names.Orm, Names.Metallic, Names.Roughness, Names.Normal, Names.Height, Names.BaseColorTint, Names.Specular,
		Names.MetallicScale, Names.RoughnessScale, Names.UseOrm, Names.UseSpecularMap};
	EXPECT_EQ(Actual, Expected);
	EXPECT_EQ(Utf8(Project.GetContainerName().ToString()), "Project");
	EXPECT_EQ(Utf8(Project.GetSectionName().ToString()), "Tesku");
	EXPECT_FALSE(Project.GetSectionDescription().IsEmpty());

	// The soft reference is typed by the runtime module's class.
	const FSoftObjectProperty* Mapping = static_cast<const FSoftObjectProperty*>(UTeskuProjectSettings::StaticClass()->FindPropertyByName(TEXT("SurfaceMapping")));
	ASSERT_NE(Mapping, nullptr);
	EXPECT_EQ(Mapping->GetPropertyClass(), UTeskuSurfaceMappingAsset::StaticClass());

	const UTeskuProjectUserState* State = UTeskuProjectUserState::Get();
	ASSERT_NE(State, nullptr);
	EXPECT_EQ(State->DefaultProjectNumber, 1);
	EXPECT_FLOAT_EQ(State->LibraryTileScale, 1.0f);
	EXPECT_EQ(State->LastTab, 0);
	EXPECT_EQ(State->LastMcpPort, 0);
	EXPECT_EQ(State->LastControlPort, 0);
	EXPECT_FALSE(State->bSaveToDefault);
	EXPECT_TRUE(State->McpToken.IsEmpty());
}

TEST_F(FTeskuSettings, ValuesLoadFromTheirThreeConfigFiles)
{
	WriteText(EditorSettingsIni(),
		"[/Script/TeskuCore.TeskuSettings]\n"
		"McpPort=10001\n"
		"bRelayEnabled=True\n"
		"CacheDir=(Path=\"/data/cache\")\n"
		"ApiEndpoint=https://staging.tesku.example/api/public/v1\n"
		"RequestsPerMinute=lots\n"
		"ApiKeyEntry=typed-into-the-file\n"
		"SomethingNew=1\n");
	WriteText(Project("Config/DefaultEditor.ini"),
		"[/Script/TeskuCore.TeskuProjectSettings]\n"
		"ContentRoot=/Game/Assets\n"
		"CollisionMode=Convex\n"
		"HollowDensityFactor=0.5\n"
		"+StylePresets=(Name=\"Worn\",Text=\"weathered, scuffed edges\")\n"
		"+StylePresets=(Name=\"Clean\",Text=\"pristine\")\n"
		"ParameterNames=(BaseColor=\"Albedo\",Orm=None)\n"
		"SurfaceMapping=/Game/Physics/SM_Map.SM_Map\n"
		"PhysicalMaterialClass=/Script/PhysicsCore.PhysicalMaterial\n"
		"bAddGameplayTags=False\n");
	WriteText(Project("Saved/Config/Linux/EditorPerProjectUserSettings.ini"),
		"[/Script/TeskuCore.TeskuProjectUserState]\n"
		"OpenProjectId=proj-1\n"
		"LastTab=2\n"
		"LibraryTileScale=1.5\n");
	Reset();

	const UTeskuSettings& Settings = UTeskuSettings::GetChecked();
	EXPECT_EQ(Settings.McpPort, 10001);
	EXPECT_TRUE(Settings.bRelayEnabled);
	EXPECT_EQ(Utf8(Settings.CacheDir.Path), "/data/cache");
	EXPECT_EQ(Utf8(Settings.ApiEndpoint), "https://staging.tesku.example/api/public/v1");
	EXPECT_EQ(Settings.RequestsPerMinute, 240);
	EXPECT_TRUE(Settings.ApiKeyEntry.IsEmpty()) << "the key entry is never read from a file";

	const UTeskuProjectSettings& ProjectSettings = UTeskuProjectSettings::Get();
	EXPECT_EQ(Utf8(ProjectSettings.ContentRoot), "/Game/Assets");
	EXPECT_EQ(ProjectSettings.CollisionMode, ETeskuCollisionMode::Convex);
	EXPECT_FLOAT_EQ(ProjectSettings.HollowDensityFactor, 0.5f);
	ASSERT_EQ(ProjectSettings.StylePresets.Num(), 2);
	EXPECT_EQ(Utf8(ProjectSettings.StylePresets[0].Name), "Worn");
	EXPECT_EQ(Utf8(ProjectSettings.StylePresets[0].Text), "weathered, scuffed edges");
	EXPECT_EQ(Utf8(ProjectSettings.ParameterNames.BaseColor.ToString()), "Albedo");
	EXPECT_TRUE(ProjectSettings.ParameterNames.Orm.IsNone());
	EXPECT_EQ(Utf8(ProjectSettings.ParameterNames.Metallic.ToString()), "Metallic");
	EXPECT_EQ(Utf8(ProjectSettings.SurfaceMapping.ToString()), "/Game/Physics/SM_Map.SM_Map");
	EXPECT_EQ(Utf8(ProjectSettings.PhysicalMaterialClass.ToString()), "/Script/PhysicsCore.PhysicalMaterial");
	EXPECT_FALSE(ProjectSettings.bAddGameplayTags);

	const UTeskuProjectUserState* State = UTeskuProjectUserState::Get();
	EXPECT_EQ(Utf8(State->OpenProjectId), "proj-1");
	EXPECT_EQ(State->LastTab, 2);
	EXPECT_FLOAT_EQ(State->LibraryTileScale, 1.5f);
}

TEST_F(FTeskuSettings, ProjectSettingsAreSavedInTheProjectsDefaultEditorFile)
{
	UTeskuProjectSettings* Settings = GetMutableDefault<UTeskuProjectSettings>();
	Settings->StylePresets = {FTeskuStylePreset{TEXT("Worn"), TEXT("weathered, \"faded\" paint")}};
	Settings->CollisionMode = ETeskuCollisionMode::None;
	Settings->ParameterNames.Height = FName();
	ASSERT_TRUE(Settings->TryUpdateDefaultConfigFile());

	const std::string Text = ReadText(Project("Config/DefaultEditor.ini"));
	EXPECT_EQ(Text.rfind("[/Script/TeskuCore.TeskuProjectSettings]\n", 0), 0u);
	EXPECT_NE(Text.find("\nCollisionMode=None\n"), std::string::npos);
	EXPECT_NE(Text.find("\n!StylePresets=ClearArray\n+StylePresets=(Name=\"Worn\",Text=\"weathered, \\\"faded\\\" paint\")\n"), std::string::npos);
	EXPECT_NE(Text.find("Height=None,"), std::string::npos);

	Reset();
	const UTeskuProjectSettings& Loaded = UTeskuProjectSettings::Get();
	ASSERT_EQ(Loaded.StylePresets.Num(), 1);
	EXPECT_EQ(Utf8(Loaded.StylePresets[0].Text), "weathered, \"faded\" paint");
	EXPECT_EQ(Loaded.CollisionMode, ETeskuCollisionMode::None);
	EXPECT_TRUE(Loaded.ParameterNames.Height.IsNone());
}

TEST_F(FTeskuSettings, ATypedKeyGoesToTheKeyStoreAndNeverToAConfigFile)
{
	const char* Key = "tk_live_0123456789abcdef";
	UTeskuSettings* Settings = UTeskuSettings::Get();
	ASSERT_TRUE(SimulatePropertyEdit(Settings, TEXT("ApiKeyEntry"), TEXT("  tk_live_0123456789abcdef \r\n"), EEditSave::AsSettingsEditor));
	EXPECT_TRUE(Settings->ApiKeyEntry.IsEmpty());
	EXPECT_EQ(Utf8(FTeskuSecretStore::Get()), Key);
	EXPECT_TRUE(std::filesystem::exists(EditorSettingsIni())) << "the settings editor saved the settings";
	EXPECT_EQ(ReadText(EditorSettingsIni()).find("ApiKeyEntry"), std::string::npos);
	EXPECT_TRUE(FilesContaining(Key).empty());

	// A blank entry stores nothing and still leaves the field empty.
	ASSERT_TRUE(SimulatePropertyEdit(Settings, TEXT("ApiKeyEntry"), TEXT(" \t ")));
	EXPECT_TRUE(Settings->ApiKeyEntry.IsEmpty());
	EXPECT_EQ(Utf8(FTeskuSecretStore::Get()), Key);

	// Whatever else saves the settings, the entry is no config property.
	Settings->ApiKeyEntry = TEXT("tk_typed_but_not_applied_42");
	Settings->SaveConfig();
	EXPECT_TRUE(FilesContaining("tk_typed_but_not_applied_42").empty());
}

TEST_F(FTeskuSettings, MaterialSettingsRaiseTheirEventOncePerEdit)
{
	UTeskuProjectSettings* Settings = GetMutableDefault<UTeskuProjectSettings>();
	int32 Raised = 0;
	const FDelegateHandle Handle = UTeskuProjectSettings::OnMaterialSettingsChanged().AddLambda([&Raised]() { ++Raised; });
	const struct
	{
		const TCHAR* Path;
		const TCHAR* Text;
		int32 Expected;
	} Cases[] = {
		{TEXT("ParameterNames.BaseColor"), TEXT("Albedo"), 1},
		{TEXT("ParameterNames"), TEXT("(Normal=\"N\")"), 1},
		{TEXT("ParentMaterial"), TEXT("/Game/M_Parent.M_Parent"), 1},
		{TEXT("DisplacedParentMaterial"), TEXT("/Game/M_D.M_D"), 1},
		{TEXT("AtlasParentMaterial"), TEXT(""), 1},
		{TEXT("ContentRoot"), TEXT("/Game/Elsewhere"), 0},
		{TEXT("StylePresets"), TEXT("((Name=\"A\",Text=\"b\"))"), 0},
		{TEXT("CollisionMode"), TEXT("Convex"), 0},
	};
	for (const auto& Case : Cases)
	{
		Raised = 0;
		ASSERT_TRUE(SimulatePropertyEdit(Settings, Case.Path, Case.Text)) << Utf8(Case.Path);
		EXPECT_EQ(Raised, Case.Expected) << Utf8(Case.Path);
	}
	UTeskuProjectSettings::OnMaterialSettingsChanged().Remove(Handle);
	EXPECT_EQ(Utf8(Settings->ParameterNames.BaseColor.ToString()), "Albedo");
	EXPECT_EQ(Utf8(Settings->ParameterNames.Normal.ToString()), "N");
}

TEST_F(FTeskuSettings, RelaySettingsReachTheRelayEvenWhileItIsOff)
{
	UTeskuSettings* Settings = UTeskuSettings::Get();
	const struct
	{
		const TCHAR* Path;
		const TCHAR* Text;
		int32 Expected;
	} Cases[] = {
		{TEXT("RelayEndpoint"), TEXT("https://agents-eu.tesku.example"), 1},
		{TEXT("bRelayEnabled"), TEXT("True"), 1},
		{TEXT("bRelayEnabled"), TEXT("False"), 1},
		{TEXT("McpPort"), TEXT("9900"), 0},
		{TEXT("ApiEndpoint"), TEXT("https://other.tesku.example"), 0},
	};
	for (const auto& Case : Cases)
	{
		const int32 Before = FTeskuRelayClient::Get().ApplySettingsCount();
		ASSERT_TRUE(SimulatePropertyEdit(Settings, Case.Path, Case.Text)) << Utf8(Case.Path);
		EXPECT_EQ(FTeskuRelayClient::Get().ApplySettingsCount() - Before, Case.Expected) << Utf8(Case.Path);
	}
	EXPECT_FALSE(FTeskuRelayClient::Get().IsRunning());
}

TEST_F(FTeskuSettings, TheSettingsEditorClampsValuesToTheirRanges)
{
	const struct
	{
		UObject* Object;
		const TCHAR* Path;
		const TCHAR* Text;
		double Expected;
	} Cases[] = {
		{UTeskuSettings::Get(), TEXT("McpPort"), TEXT("80"), 1024},
		{UTeskuSettings::Get(), TEXT("ControlPort"), TEXT("70000"), 65535},
		{UTeskuSettings::Get(), TEXT("RequestsPerMinute"), TEXT("0"), 1},
		{GetMutableDefault<UTeskuProjectSettings>(), TEXT("HollowDensityFactor"), TEXT("2"), 1.0},
		{GetMutableDefault<UTeskuProjectSettings>(), TEXT("NaniteTriangleThreshold"), TEXT("-5"), 0},
	};
	for (const auto& Case : Cases)
	{
		ASSERT_TRUE(SimulatePropertyEdit(Case.Object, Case.Path, Case.Text)) << Utf8(Case.Path);
		const FNumericProperty* Property = static_cast<const FNumericProperty*>(Case.Object->GetClass()->FindPropertyByName(FName(Case.Path)));
		const void* Value = Property->ContainerPtrToValuePtr<void>(Case.Object);
		const double Actual = Property->IsFloatingPoint() ? Property->GetFloatingPointPropertyValue(Value) : (double)Property->GetSignedIntPropertyValue(Value);
		EXPECT_DOUBLE_EQ(Actual, Case.Expected) << Utf8(Case.Path);
	}
}

TEST_F(FTeskuSettings, TheStateSavesItsFilePrivatelyExceptInATestRun)
{
	UTeskuProjectUserState* State = UTeskuProjectUserState::Get();
	EXPECT_FALSE(UTeskuProjectUserState::IsTestRun());
	State->McpToken = TEXT("bearer-token-123456");
	State->LastTab = 3;
	State->Save();
	const std::filesystem::path File = Project("Saved/Config/Linux/EditorPerProjectUserSettings.ini");
	const std::string Text = ReadText(File);
	EXPECT_NE(Text.find("[/Script/TeskuCore.TeskuProjectUserState]\n"), std::string::npos);
	EXPECT_NE(Text.find("\nLastTab=3\n"), std::string::npos);
	EXPECT_EQ(ModeOf(File), 0600u) << "the file holds the local server's token";
	EXPECT_EQ(ModeOf(File.parent_path()), 0700u);

	GIsAutomationTesting = true;
	EXPECT_TRUE(UTeskuProjectUserState::IsTestRun());
	State->LastTab = 1;
	State->Save();
	GIsAutomationTesting = false;
	EXPECT_EQ(ReadText(File), Text);
}

TEST_F(FTeskuSettings, CopyingTheMasterCallsTheEditorsHookWhenThereIsOne)
{
	UTeskuProjectSettings* Settings = GetMutableDefault<UTeskuProjectSettings>();
	Settings->CopyTeskuMasterIntoProject();
	int32 Calls = 0;
	UTeskuProjectSettings::CopyMasterHook = [&Calls]() { ++Calls; };
	Settings->CopyTeskuMasterIntoProject();
	UTeskuProjectSettings::CopyMasterHook = nullptr;
	EXPECT_EQ(Calls, 1);
}
