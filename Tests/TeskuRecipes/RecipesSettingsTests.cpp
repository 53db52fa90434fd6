// The project's recipe defaults: fresh values, edits saved to the default game config, values
// read back from the file, and the default profile's fallbacks.
#include "Misc/ConfigCacheIni.h"
#include "Misc/FileHelper.h"
#include "Misc/PackageName.h"
#include "Misc/Paths.h"
#include "Support/RecipesTestSupport.h"
#include "Testing/ConfigTesting.h"
#include "Testing/LogCapture.h"
#include "Testing/ObjectTesting.h"
#include "TeskuImpactLibrary.h"
#include "TeskuRecipesSettings.h"
#include "TeskuTestHelpers.h"
#include "UObject/Package.h"

namespace RecipesSettingsTests
{
	// The class default object these tests edit. StartAgain replaces it, so call this again after
	// a restart instead of keeping the pointer.
	UTeskuRecipesSettings* MutableSettings() { return GetMutableDefault<UTeskuRecipesSettings>(); }

	/** A fresh process: the config read again from the files, a new class default object. */
	void StartAgain()
	{
		// The config goes first: the new default object takes its values from the config system,
		// and an old cache would hand it values the files no longer hold.
		UE::Testing::ResetConfigSystem();
		UE::Testing::RecreateDefaultObject(UTeskuRecipesSettings::StaticClass());
	}

	// Follows the current project directory, so it names the test's own file only after the base
	// SetUp has moved that directory to the temporary folder.
	FString DefaultGameIni() { return FPaths::Combine(FPaths::ProjectConfigDir(), TEXT("DefaultGame.ini")); }
}

// Adds a full config restart to the base fixture at both ends, because these tests write
// DefaultGame.ini and the base only recreates the settings object.
class FRecipesSettingsTest : public FRecipesTest
{
protected:
	void SetUp() override
	{
		FRecipesTest::SetUp();
		// Has to follow the base SetUp: the config must be read from the temporary project, not
		// from the directory that was current before it.
		RecipesSettingsTests::StartAgain();
		if (!FPackageName::MountPointExists(TEXT("/Tesku/")))
		{
			FPackageName::RegisterMountPoint(TEXT("/Tesku/"), FString(Project.Path()) / TEXT("PluginContent"));
			bMounted = true;
		}
	}
	void TearDown() override
	{
		if (bMounted) { FPackageName::UnRegisterMountPoint(TEXT("/Tesku/"), FString(Project.Path()) / TEXT("PluginContent")); }
		FRecipesTest::TearDown();
		// Runs once the base has put the project directory back, so the next test does not inherit
		// values read from this test's DefaultGame.ini.
		RecipesSettingsTests::StartAgain();
	}

	// An in-memory profile under the package and object name the fallback looks up, so no asset
	// file is needed. The fallback cases get this very object back.
	static UTeskuImpactProfile* NewPluginProfile()
	{
		return NewObject<UTeskuImpactProfile>(CreatePackage(TEXT("/Tesku/Recipes/DA_TeskuImpactProfile_Default")), TEXT("DA_TeskuImpactProfile_Default"), RF_Public | RF_Standalone);
	}

	// True only when this SetUp made the mount itself, so that TearDown leaves a mount made by the
	// base fixture to the base.
	bool bMounted = false;
};

TEST_F(FRecipesSettingsTest, AFreshProjectReadsTheDefaults)
{
	const UTeskuRecipesSettings& Settings = UTeskuRecipesSettings::Get();
	EXPECT_EQ(Settings.DefaultImpactProfile.ToString(), UTeskuRecipesSettings::PluginDefaultProfilePath);
	EXPECT_FLOAT_EQ(Settings.HollowDensityFactor, 0.1f);
	EXPECT_TRUE(Settings.bPlayBuiltInSounds && Settings.bPlayBuiltInDecals && Settings.bPlayBuiltInEffects);
	EXPECT_EQ(Settings.ImpactConcurrency.ToString(), UTeskuRecipesSettings::PluginImpactConcurrencyPath);
	EXPECT_EQ(Settings.ContactConcurrency.ToString(), UTeskuRecipesSettings::PluginContactConcurrencyPath);
	EXPECT_EQ(Settings.DebrisConcurrency.ToString(), UTeskuRecipesSettings::PluginDebrisConcurrencyPath);
	EXPECT_FLOAT_EQ(Settings.RetriggerWindow, 0.04f);
	EXPECT_FLOAT_EQ(Settings.DebrisInterval, 0.25f);
	EXPECT_TRUE(Settings.bReportNoiseToAI);
	EXPECT_EQ(Settings.AINoiseMaxRange, 0.0f);
	EXPECT_EQ(Settings.MaxDecals, 64);
	EXPECT_FLOAT_EQ(Settings.DefaultWaterDensity, 1000.0f);
	EXPECT_FALSE(Settings.bDebugDraw);
	// Container and category place the page in the editor: Project Settings, under Plugins.
	EXPECT_EQ(Settings.GetContainerName(), FName(TEXT("Project")));
	EXPECT_EQ(Settings.GetCategoryName(), FName(TEXT("Plugins")));
	EXPECT_EQ(UTeskuRecipesSettings::StaticClass()->GetMetaData(TEXT("DisplayName")), TEXT("Tesku Recipes"));
}

TEST_F(FRecipesSettingsTest, EditsAreClampedSavedToDefaultGameIniAndReadBack)
{
	using namespace RecipesSettingsTests;
	struct FCase
	{
		const TCHAR* Property;
		const TCHAR* Typed;
		const TCHAR* Kept;
	};
	// Each typed value is outside its property's range: 1.5 and 0.9 lie above the top and should
	// drop to 1 and 0.5, the other four lie below the bottom. Water density stops at 1, the rest
	// at 0.
	const FCase Cases[] = {
		{TEXT("HollowDensityFactor"), TEXT("1.5"), TEXT("1")},
		{TEXT("RetriggerWindow"), TEXT("0.9"), TEXT("0.5")},
		{TEXT("DefaultWaterDensity"), TEXT("0"), TEXT("1")},
		{TEXT("MaxDecals"), TEXT("-3"), TEXT("0")},
		{TEXT("DebrisInterval"), TEXT("-1"), TEXT("0")},
		{TEXT("AINoiseMaxRange"), TEXT("-10"), TEXT("0")},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Utf8(Case.Property));
		// Saves the way the settings editor does, which is what puts the section into the file
		// loaded below.
		ASSERT_TRUE(UE::Testing::SimulatePropertyEdit(MutableSettings(), Case.Property, Case.Typed, UE::Testing::EEditSave::AsSettingsEditor));
	}
	FString Text;
	ASSERT_TRUE(FFileHelper::LoadFileToString(Text, *DefaultGameIni()));
	EXPECT_TRUE(Text.Contains(TEXT("[/Script/TeskuRecipes.TeskuRecipesSettings]"))) << Utf8(Text);

	// Without a restart the checks below would see the edited object still in memory and prove
	// nothing about the file.
	StartAgain();
	const UTeskuRecipesSettings& Settings = UTeskuRecipesSettings::Get();
	EXPECT_FLOAT_EQ(Settings.HollowDensityFactor, 1.0f);
	EXPECT_FLOAT_EQ(Settings.RetriggerWindow, 0.5f);
	EXPECT_FLOAT_EQ(Settings.DefaultWaterDensity, 1.0f);
	EXPECT_EQ(Settings.MaxDecals, 0);
	EXPECT_EQ(Settings.DebrisInterval, 0.0f);
	EXPECT_EQ(Settings.AINoiseMaxRange, 0.0f);
}

TEST_F(FRecipesSettingsTest, AValueOutOfRangeInTheFileIsReadAsWrittenAndClampedWhereItIsUsed)
{
	using namespace RecipesSettingsTests;
	// Writing the file by hand goes round the clamp applied to an edit, so 3 reaches the settings
	// unchanged.
	ASSERT_TRUE(FFileHelper::SaveStringToFile(TEXT("[/Script/TeskuRecipes.TeskuRecipesSettings]\nHollowDensityFactor=3\n"), *DefaultGameIni()));
	StartAgain();
	EXPECT_FLOAT_EQ(UTeskuRecipesSettings::Get().HollowDensityFactor, 3.0f);

	UStaticMesh* Ball = NewBoxMesh(TEXT("SM_Ball"));
	UTeskuAssetUserData* Record = AddRecord(Ball, {Material(TEXT("rubber"))});
	Record->Physics.DensityKgM3 = 500.0f;
	Record->Physics.bHollow = true;
	UWorld* World = NewGameWorld();
	const UStaticMeshComponent* Component = Place(World, Ball, FVector::ZeroVector)->GetStaticMeshComponent();
	// The factor scales a hollow record's density: clamped to 1 it gives 500 x 1 = 500, where 3 as
	// written would give 1500.
	EXPECT_FLOAT_EQ(UTeskuImpactLibrary::TeskuDensity(Component), 500.0f) << "a factor above 1 acts as 1";

	ASSERT_TRUE(FFileHelper::SaveStringToFile(TEXT("[/Script/TeskuRecipes.TeskuRecipesSettings]\nHollowDensityFactor=-2\n"), *DefaultGameIni()));
	StartAgain();
	// The same component is asked again, so the factor must be taken from the settings at the
	// call: -2 acts as 0 and gives 500 x 0 = 0, not -1000.
	EXPECT_FLOAT_EQ(UTeskuImpactLibrary::TeskuDensity(Component), 0.0f);
}

TEST_F(FRecipesSettingsTest, TheDefaultProfileFallsBackToThePluginsAndIsNullQuietlyWithoutIt)
{
	using namespace RecipesSettingsTests;
	FLogCapture Log;
	// Neither the configured nor the plug-in's profile exists.
	EXPECT_EQ(UTeskuRecipesSettings::LoadDefaultProfile(), nullptr);
	MutableSettings()->DefaultImpactProfile = FSoftObjectPath(TEXT("/Game/Recipes/DA_Missing.DA_Missing"));
	EXPECT_EQ(UTeskuRecipesSettings::LoadDefaultProfile(), nullptr);
	EXPECT_EQ(Log.Num(), 0) << (Log.Num() ? Utf8(Log.GetLines()[0].Message) : std::string());

	// Created only now, since the null checks above depend on the plug-in's profile being absent.
	UTeskuImpactProfile* Plugin = NewPluginProfile();
	UTeskuImpactProfile* Project = NewProfile(TEXT("DA_Project"), {});
	USoundWave* NotAProfile = NewSound(TEXT("SW_NotAProfile"));
	struct FCase
	{
		const char* Name;
		FSoftObjectPath Configured;
		UTeskuImpactProfile* Expected;
	};
	// Only the first path leads to a usable profile. An empty path, a path to a sound and a path
	// to nothing should all end at the plug-in's profile.
	const FCase Cases[] = {
		{"configured", FSoftObjectPath(Project), Project},
		{"cleared", FSoftObjectPath(), Plugin},
		{"of another class", FSoftObjectPath(NotAProfile), Plugin},
		{"missing", FSoftObjectPath(TEXT("/Game/Recipes/DA_Missing.DA_Missing")), Plugin},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		MutableSettings()->DefaultImpactProfile = Case.Configured;
		EXPECT_EQ(UTeskuRecipesSettings::LoadDefaultProfile(), Case.Expected);
		EXPECT_EQ(UTeskuImpactLibrary::ResolveProfile(nullptr), Case.Expected);
	}
	// The setting still holds the missing path of the last case, so Project can only come from the
	// argument: a profile passed in wins over the default.
	EXPECT_EQ(UTeskuImpactLibrary::ResolveProfile(Project), Project);
}
