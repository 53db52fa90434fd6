// The recipe content build from a source folder: what an unreadable manifest stops, the profile
// rows the manifest's keys give, the report's shape, and the range map that a level with unsaved
// changes or a failed save keeps from being made.
#include "Commandlets/TeskuBuildRecipeContentCommandlet.h"
#include "Content/TeskuRecipeManifest.h"
#include "Content/TeskuRecipeRows.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Editor.h"
#include "EditorLoadingAndSavingUtils.h"
#include "Engine/World.h"
#include "HAL/FileManager.h"
#include "Misc/FileHelper.h"
#include "Misc/PackageName.h"
#include "IImageWrapper.h"
#include "IImageWrapperModule.h"
#include "Modules/ModuleManager.h"
#include "RecipesEditorTest.h"
#include "TestWaveFile.h"
#include "Sound/SoundConcurrency.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "TeskuImpactProfile.h"
#include "TeskuRecipesContentLibrary.h"
#include "Testing/EditorMapsTesting.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

namespace
{
	// Builds recipe content from manifests written into a temporary source folder and inspects
	// what comes out. Each build returns a JSON text, which is parsed into a report and compared
	// with the profile object in memory, the packages on disk and the world open in the editor.
	// Assets and the range map are judged separately, since either can fail while the other is
	// made. Loaded objects and the open world outlive a single build, so the order of cases inside
	// a test matters. This path has the package.object form used in the report's asset list.
	const TCHAR* const ProfilePath = TEXT("/Tesku/Recipes/DA_TeskuImpactProfile_Default.DA_TeskuImpactProfile_Default");

	// Keeps the raw text beside the parsed object: the text shows key order and spacing, which
	// parsing loses, and the object gives access to single fields.
	struct FBuildReport
	{
		FString Text;
		TSharedPtr<FJsonObject> Json;

		bool Ok() const { return Json->GetBoolField(TEXT("ok")); }
		// The "map" key is left out altogether when no map was saved, so its presence is the
		// signal and not an empty value.
		bool HasMap() const { return Json->HasField(TEXT("map")); }
		TArray<FString> Strings(const TCHAR* Key) const
		{
			TArray<FString> Out;
			for (const TSharedPtr<FJsonValue>& Value : Json->GetArrayField(Key)) { Out.Add(Value->AsString()); }
			return Out;
		}
		TArray<FString> Assets() const { return Strings(TEXT("assets")); }
		TArray<FString> Warnings() const { return Strings(TEXT("warnings")); }
		/** The warnings of the build itself and of the rows: the glass pane's fracture is another suite's. */
		TArray<FString> OwnWarnings() const
		{
			// Drops warnings by their prefix, so tests about rows and maps do not depend on
			// whether the glass pane could be fractured.
			return Warnings().FilterByPredicate([](const FString& Warning) { return !Warning.StartsWith(TEXT("Glass pane fracture: ")); });
		}
	};
}

// Gives the build tests their source folder, a build call that returns a parsed report, and quick
// access to the resulting profile and open world.
class FRecipeContentBuildTest : public FRecipesEditorTest
{
protected:
	FString SourceDir() const { return Project.Path() / TEXT("Source"); }

	// Overwrites manifest.json before building, so a test can build several times in a row. Use
	// BuildFolder when the manifest is already written or is meant to be absent.
	FBuildReport Build(const FString& Manifest) const
	{
		WriteText(TEXT("Source/manifest.json"), Manifest);
		return BuildFolder(SourceDir());
	}

	static FBuildReport BuildFolder(const FString& Folder)
	{
		FBuildReport Report;
		Report.Text = UTeskuRecipesContentLibrary::BuildRecipeContent(Folder);
		// An EXPECT and not an ASSERT, because a fatal assertion returns without a value and
		// cannot be used in a function that returns one.
		EXPECT_TRUE(FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(Report.Text), Report.Json) && Report.Json.IsValid()) << TCHAR_TO_UTF8(*Report.Text);
		// An empty object stands in after a failed parse, so the accessors do not dereference a
		// null pointer and the test can go on to report its failures.
		if (!Report.Json.IsValid()) { Report.Json = MakeShared<FJsonObject>(); }
		return Report;
	}

	// Looks only among objects in memory and never loads from disk. Null therefore means that
	// nothing has made or loaded the profile in this process.
	static UTeskuImpactProfile* Profile() { return FindObject<UTeskuImpactProfile>(nullptr, ProfilePath); }

	static UWorld* OpenWorld() { return GEditor->GetEditorWorldContext().World(); }

	// Repeats the build's whole message, with the folder inserted exactly as the caller passed it.
	static FString Unreadable(const FString& Folder)
	{
		return FString::Printf(TEXT("No readable manifest.json in %s (the TeskuRecipeSources program writes one; Scripts/recipe-content.sh runs it)."), *Folder);
	}
};

// Covers a missing file, broken JSON, valid JSON whose root is not an object, and a file that is
// too large. All must give the same answer and leave the profile and the open world untouched.
TEST_F(FRecipeContentBuildTest, AnUnreadableManifestStopsTheBuildBeforeAnythingIsMade)
{
	// The oversized case is two braces plus Cap - 1 spaces, which is Cap + 1 bytes. It would be a
	// valid empty manifest but for its size, so only the limit can refuse it.
	const int64 Cap = TeskuRecipeContent::MaxManifestBytes;
	const struct
	{
		const char* Label;
		// Unset means that no file is written at all, which differs from a file with unusable
		// text.
		TOptional<FString> Manifest;
	} Cases[] = {
		{"no manifest", {}},
		{"an array", FString(TEXT("[{}]"))},
		{"not JSON", FString(TEXT("rows: []"))},
		{"cut short", FString(TEXT("{\"rows\": ["))},
		{"a string", FString(TEXT("\"{}\""))},
		{"over the size cap", TEXT("{}") + FString::ChrN((int32)(Cap - 1), TEXT(' '))},
	};
	for (const auto& Case : Cases)
	{
		SCOPED_TRACE(Case.Label);
		// Removes the file left by the case before, and the folder is then created if needed, so
		// that "no manifest" means a folder that exists without the file.
		IFileManager::Get().Delete(*(SourceDir() / TEXT("manifest.json")));
		IFileManager::Get().MakeDirectory(*SourceDir(), true);
		UWorld* const Before = OpenWorld();
		const FBuildReport Report = Case.Manifest.IsSet() ? Build(Case.Manifest.GetValue()) : BuildFolder(SourceDir());
		// The whole text is compared, which also shows that a refused build has no "map" key and
		// lists no assets.
		EXPECT_EQ(Report.Text, FString::Printf(TEXT("{\"ok\":false,\"assets\":[],\"warnings\":[\"%s\"]}"), *Unreadable(SourceDir())));
		EXPECT_EQ(Profile(), nullptr);
		EXPECT_EQ(OpenWorld(), Before);
	}
	// The folder is named as passed, even relative or with a trailing slash.
	EXPECT_EQ(BuildFolder(TEXT("no/such/folder/")).Warnings(), TArray<FString>{Unreadable(TEXT("no/such/folder/"))});
}

// Two braces plus MaxManifestBytes - 2 spaces come to exactly the limit, so the limit itself is
// allowed. Together with the oversized case above this fixes the boundary to the byte.
TEST_F(FRecipeContentBuildTest, AManifestAtTheSizeCapIsStillRead)
{
	const FBuildReport Report = Build(TEXT("{}") + FString::ChrN((int32)(TeskuRecipeContent::MaxManifestBytes - 2), TEXT(' ')));
	EXPECT_TRUE(Report.Ok()) << TCHAR_TO_UTF8(*Report.Text);
	EXPECT_NE(Profile(), nullptr);
}

// The least a build can be given still yields a saved profile, the shared content and a range map.
// The default row exists but stays unnamed and without splash or voice limit, as nothing in the
// manifest supplies them.
TEST_F(FRecipeContentBuildTest, AnEmptyManifestMakesAProfileWithOnlyADefaultRowAndSavesTheRangeMap)
{
	const FBuildReport Report = Build(TEXT("{}"));
	EXPECT_TRUE(Report.Ok());
	ASSERT_TRUE(Report.HasMap());
	EXPECT_EQ(Report.Json->GetStringField(TEXT("map")), TEXT("/Tesku/Recipes/Maps/Tesku_Range"));
	EXPECT_TRUE(Report.Assets().Contains(ProfilePath));
	// Compact, keys in their order, the map never among the assets.
	EXPECT_TRUE(Report.Text.StartsWith(TEXT("{\"map\":\"/Tesku/Recipes/Maps/Tesku_Range\",\"ok\":true,\"assets\":[\""))) << TCHAR_TO_UTF8(*Report.Text);
	// Looks for the spacing a pretty printer would add around keys and items. The quote in each
	// pattern keeps a colon or comma inside a warning from matching.
	EXPECT_FALSE(Report.Text.Contains(TEXT("\n")) || Report.Text.Contains(TEXT("\": ")) || Report.Text.Contains(TEXT(", \"")));
	for (const FString& Asset : Report.Assets()) { EXPECT_FALSE(Asset.StartsWith(TEXT("/Tesku/Recipes/Maps/"))) << TCHAR_TO_UTF8(*Asset); }
	TArray<FString> Unique;
	for (const FString& Asset : Report.Assets()) { Unique.AddUnique(Asset); }
	// AddUnique keeps the first of each path in order, so the two lists are equal only when the
	// report holds no duplicate.
	EXPECT_EQ(Unique, Report.Assets());

	UTeskuImpactProfile* Built = Profile();
	ASSERT_NE(Built, nullptr);
	EXPECT_TRUE(Built->Rows.IsEmpty());
	EXPECT_TRUE(Built->Default.Name.IsNone());
	EXPECT_TRUE(Built->Default.SplashSound.IsNull());
	EXPECT_TRUE(Built->Default.SplashEffect.IsNull());
	EXPECT_TRUE(Built->Default.Concurrency.IsNull());
	// A clean flag alone would not prove a save, so the lines below also look for the package and
	// the map file on disk.
	EXPECT_FALSE(Built->GetOutermost()->IsDirty());
	EXPECT_TRUE(FPackageName::DoesPackageExist(TEXT("/Tesku/Recipes/DA_TeskuImpactProfile_Default")));
	EXPECT_TRUE(IFileManager::Get().FileExists(*(PluginContentDir() / TEXT("Recipes/Maps/Tesku_Range.umap"))));
	// The build leaves the range map open in the editor in place of the level that was there
	// before.
	EXPECT_EQ(OpenWorld()->GetPackage()->GetName(), TEXT("/Tesku/Recipes/Maps/Tesku_Range"));
}

// One manifest with many small variations: each row leaves out, shortens or misspells something
// different, so the assertions can tell a value that was read from a default that was kept.
TEST_F(FRecipeContentBuildTest, RowsTakeTheirValuesFromTheManifestAndTheBuildsFixedOnes)
{
	const FBuildReport Report = Build(TEXT(R"({
		"sizes_cm": [5, 25, 80],
		"size_bands_cm": [5, 50, 90],
		"effects": {"Dust": {"colour": [0.2, 0.3, 0.4]}, "sparks": {}, "flat": 3},
		"rows": [
			{"name": "Plain", "decal": "", "effect": "", "impulse": 0, "ricochet": 0, "break_speed": 0},
			{"name": "Mixed", "classes": ["metal", "metal_steel"], "impulse": 1.5, "ricochet": 0.25, "break_speed": 250,
			 "decal_size": [4, 7, 9], "decal": "", "effect": "sparks",
			 "mix": {"energy_j": [0.01, 30], "lowpass_hz": [900, 15000], "brightness_speed": [20, 500], "loudness_db": 40,
			         "floor_j_per_kg": 0.1, "size_pitch_exponent": 1.2, "max_semitones": 5, "ai_noise": 0.5,
			         "pitch_jitter": 0.1, "flash": 500}},
			{"name": "EmptyMix", "mix": {}},
			{"name": "Dusty", "effect": "dust"},
			{"name": "SecondDust", "effect": "sparks", "effect2": "DUST"},
			{"name": "OnlyShortLists", "decal_size": [3], "mix": {"energy_j": [2]}},
			7
		],
		"default": {"name": "Fallback", "impulse": 0.5}
	})"));
	EXPECT_TRUE(Report.Ok());
	// Positions count from 0, so the bare 7 after six objects is row 6. An entry that is not an
	// object costs a warning but neither stops the build nor makes it fail.
	EXPECT_EQ(Report.OwnWarnings(), (TArray<FString>{TEXT("Effect flat is not an object; skipped."), TEXT("Row 6 is not an object; skipped.")}));
	UTeskuImpactProfile* Built = Profile();
	ASSERT_NE(Built, nullptr);
	ASSERT_EQ(Built->Rows.Num(), 6);
	// A freshly constructed row is the yardstick for values the manifest does not give, so
	// changing a default in the struct does not break these lines.
	const FTeskuImpactEffect Defaults;
	const FTeskuImpactEffect& Plain = Built->Rows[0];
	const FTeskuImpactEffect& Mixed = Built->Rows[1];

	// What every row gets whatever it says.
	for (const FTeskuImpactEffect& Row : Built->Rows)
	{
		SCOPED_TRACE(TCHAR_TO_UTF8(*Row.Name.ToString()));
		EXPECT_EQ(Row.SizeReferenceCm, FVector(5, 25, 80));
		// The manifest lists three bands, [5, 50, 90], and only the first two are taken.
		EXPECT_EQ(Row.SizeBandsCm, FVector2D(5, 50));
		EXPECT_EQ(Row.VolumeRange, FVector2D(0.88, 1.0));
		EXPECT_EQ(Row.DecalLifetime, 30.0f);
		EXPECT_TRUE(Row.Sound.IsNull() && Row.SoundSmall.IsNull() && Row.SoundLarge.IsNull() && Row.FootstepSound.IsNull());
		EXPECT_TRUE(Row.SlideSound.IsNull() && Row.RollSound.IsNull() && Row.BreakSound.IsNull() && Row.DebrisSound.IsNull());
	}
	EXPECT_EQ(Plain.Name, FName(TEXT("Plain")));
	EXPECT_TRUE(Plain.MaterialClasses.IsEmpty());
	EXPECT_EQ(Plain.Mixing.EnergyRangeJ, Defaults.Mixing.EnergyRangeJ);
	EXPECT_EQ(Plain.PitchRange, Defaults.PitchRange);
	EXPECT_EQ(Plain.FlashCandela, 0.0f);
	// 6 by 9 is the size a row gets when it has no "decal_size" at all.
	EXPECT_EQ(Plain.DecalSize, FVector2D(6, 9));
	EXPECT_EQ(Plain.DustColour, Defaults.DustColour);
	// Without a "mix" the row gets no voice limit of its own.
	EXPECT_TRUE(Plain.Concurrency.IsNull());
	EXPECT_EQ(Plain.ImpulseScale, 0.0f);

	EXPECT_EQ(Mixed.MaterialClasses, (TArray<FName>{TEXT("metal"), TEXT("metal_steel")}));
	EXPECT_EQ(Mixed.ImpulseScale, 1.5f);
	EXPECT_EQ(Mixed.RicochetChance, 0.25f);
	EXPECT_EQ(Mixed.BreakSpeed, 250.0f);
	// From [4, 7, 9] the first two numbers are used and the third is ignored.
	EXPECT_EQ(Mixed.DecalSize, FVector2D(4, 7));
	EXPECT_EQ(Mixed.Mixing.EnergyRangeJ, FVector2D(0.01, 30));
	EXPECT_EQ(Mixed.Mixing.LowPassHz, FVector2D(900, 15000));
	EXPECT_EQ(Mixed.Mixing.BrightnessSpeedCmS, FVector2D(20, 500));
	EXPECT_EQ(Mixed.Mixing.LoudnessRangeDb, 40.0f);
	// 0.1 and 1.2 have no exact binary form and are compared with a tolerance, unlike values such
	// as 0.25 or 0.5, which are exact.
	EXPECT_FLOAT_EQ(Mixed.Mixing.SilentBelowJPerKg, 0.1f);
	EXPECT_FLOAT_EQ(Mixed.Mixing.SizePitchExponent, 1.2f);
	EXPECT_EQ(Mixed.Mixing.MaxSemitones, 5.0f);
	EXPECT_EQ(Mixed.Mixing.AINoiseLoudness, 0.5f);
	// A pitch_jitter of 0.1 becomes a range around 1, from 1 - 0.1 to 1 + 0.1.
	EXPECT_NEAR(Mixed.PitchRange.X, 0.9, 1e-9);
	EXPECT_NEAR(Mixed.PitchRange.Y, 1.1, 1e-9);
	// The stored value is twice the manifest's "flash": 500 gives 1000.
	EXPECT_EQ(Mixed.FlashCandela, 1000.0f);
	// An effect without a colour tints white.
	EXPECT_EQ(Mixed.DustColour, FLinearColor::White);

	const FTeskuImpactEffect& EmptyMix = Built->Rows[2];
	EXPECT_EQ(EmptyMix.Mixing.EnergyRangeJ, Defaults.Mixing.EnergyRangeJ);
	EXPECT_EQ(EmptyMix.PitchRange, Defaults.PitchRange);
	// Any "mix" gives the row a voice limit of its own, 6 voices unless it says otherwise.
	ASSERT_NE(EmptyMix.Concurrency.Get(), nullptr);
	EXPECT_EQ(EmptyMix.Concurrency.Get()->GetPathName(), TEXT("/Tesku/Recipes/Audio/Concurrency/SCON_Tesku_Impacts_EmptyMix.SCON_Tesku_Impacts_EmptyMix"));
	EXPECT_EQ(EmptyMix.Concurrency.Get()->Concurrency.MaxCount, 6);
	ASSERT_NE(Mixed.Concurrency.Get(), nullptr);
	EXPECT_EQ(Mixed.Concurrency.Get()->Concurrency.MaxCount, 6);
	// The row says "dust" and the effects table says "Dust", so effect names are matched without
	// regard to case. The missing alpha becomes 1.
	EXPECT_EQ(Built->Rows[3].DustColour, FLinearColor(0.2f, 0.3f, 0.4f, 1.0f));
	// This row's first effect, sparks, has no colour, so the tint comes from "effect2" and not
	// from the white used when no colour is found.
	EXPECT_EQ(Built->Rows[4].DustColour, FLinearColor(0.2f, 0.3f, 0.4f, 1.0f));
	// A list too short to fill both numbers is ignored as a whole: [3] leaves 6 by 9 and does not
	// become 3 by 9. The one-number energy range below is treated the same way.
	EXPECT_EQ(Built->Rows[5].DecalSize, FVector2D(6, 9));
	EXPECT_EQ(Built->Rows[5].Mixing.EnergyRangeJ, Defaults.Mixing.EnergyRangeJ);

	EXPECT_EQ(Built->Default.Name, FName(TEXT("Fallback")));
	EXPECT_EQ(Built->Default.ImpulseScale, 0.5f);
	// The sizes sit at the top of the manifest and reach the default row as well as the listed
	// ones.
	EXPECT_EQ(Built->Default.SizeReferenceCm, FVector(5, 25, 80));
}

// Calls the reader directly on parsed JSON, without a build, so each case is cheap and nothing is
// saved.
TEST_F(FRecipeContentBuildTest, SizesOfTheWrongLengthKeepTheirDefaults)
{
	// The two lists follow different rules. The reference sizes need exactly three numbers, so
	// four fall back to 6, 20, 70; the bands need at least two and use the first two, so three are
	// fine. Each list is judged alone: in the last case the sizes fall back while the bands are
	// read.
	const struct
	{
		const TCHAR* Sizes;
		const TCHAR* Bands;
		FVector Reference;
		FVector2D Banded;
	} Cases[] = {
		{TEXT("[5, 25]"), TEXT("[7]"), FVector(6, 20, 70), FVector2D(11, 38)},
		{TEXT("[5, 25, 80, 90]"), TEXT("[]"), FVector(6, 20, 70), FVector2D(11, 38)},
		{TEXT("[5, 25, 80]"), TEXT("[5, 50, 90]"), FVector(5, 25, 80), FVector2D(5, 50)},
		{TEXT("\"big\""), TEXT("[1, 2]"), FVector(6, 20, 70), FVector2D(1, 2)},
	};
	for (const auto& Case : Cases)
	{
		const FString Manifest = FString::Printf(TEXT("{\"sizes_cm\": %s, \"size_bands_cm\": %s}"), Case.Sizes, Case.Bands);
		SCOPED_TRACE(TCHAR_TO_UTF8(*Manifest));
		TSharedPtr<FJsonObject> Json;
		ASSERT_TRUE(FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(Manifest), Json));
		const TeskuRecipeContent::FRecipeSizes Sizes = TeskuRecipeContent::ReadRecipeSizes(*Json);
		EXPECT_EQ(Sizes.ReferenceCm, Case.Reference);
		EXPECT_EQ(Sizes.BandsCm, Case.Banded);
	}
}

// Separates a row's name, which is kept as written for lookup and display, from the asset names
// derived from it, which must stay inside the content root.
TEST_F(FRecipeContentBuildTest, ARowNameKeepsItsTextWhileItsAssetNamesAreMadeSafe)
{
	const FBuildReport Report = Build(TEXT(R"({"rows": [
		{"name": "../../Game/Evil", "classes": ["x"], "mix": {"concurrency": 7}},
		{"name": "", "impacts": ["sounds/a.wav"], "footsteps": ["sounds/a.wav"], "mix": {}},
		{"name": "  ", "classes": ["quiet"]}
	]})"));
	EXPECT_TRUE(Report.Ok());
	UTeskuImpactProfile* Built = Profile();
	ASSERT_NE(Built, nullptr);
	ASSERT_EQ(Built->Rows.Num(), 3);
	EXPECT_EQ(Built->Rows[0].Name.ToString(), TEXT("../../Game/Evil"));
	ASSERT_NE(Built->Rows[0].Concurrency.Get(), nullptr);
	// One underscore belongs to the prefix and six replace the characters of "../../", which makes
	// seven in a row before Game.
	EXPECT_EQ(Built->Rows[0].Concurrency.Get()->GetPathName(), TEXT("/Tesku/Recipes/Audio/Concurrency/SCON_Tesku_Impacts_______Game_Evil.SCON_Tesku_Impacts_______Game_Evil"));
	// The manifest's "concurrency" replaces the usual 6 voices.
	EXPECT_EQ(Built->Rows[0].Concurrency.Get()->Concurrency.MaxCount, 7);
	// A name that gives no asset name warns once for the row, and only when the row names an asset.
	EXPECT_EQ(Report.OwnWarnings(), TArray<FString>{TEXT("Manifest name '' gives no asset name; skipped.")});
	// The row itself is kept, only without assets. No wave file was written for it, yet the
	// warnings say nothing of a missing file, because the unusable name already rules the sounds
	// out.
	EXPECT_TRUE(Built->Rows[1].Sound.IsNull());
	EXPECT_TRUE(Built->Rows[1].Concurrency.IsNull());
	for (const FString& Asset : Report.Assets()) { EXPECT_TRUE(Asset.StartsWith(TEXT("/Tesku/Recipes/"))) << TCHAR_TO_UTF8(*Asset); }
}

// Takes the ways in which the map or an asset can fail, one by one, and fixes for each whether the
// build counts as ok, whether a map is reported and which warning explains it.
TEST_F(FRecipeContentBuildTest, TheRangeMapIsSkippedOrReportedWhenItCannotBeMadeOrSaved)
{
	// Names the state to arrange before the build; the switch below does the work, because the
	// cases need different editor or file system steps.
	enum class ESetUp : uint8 { OpenLevelDirty, OtherMapDirty, UntitledDirty, NoNewMap, MapUnwritable, AssetUnwritable };
	const struct
	{
		const char* Label;
		ESetUp SetUp;
		// ok and map vary independently. Without a new map the build is still ok but reports none,
		// while an unwritable asset makes it fail although the map was saved.
		bool bOk;
		bool bMap;
		const TCHAR* Warning;
	} Cases[] = {
		{"the open level has unsaved changes", ESetUp::OpenLevelDirty, false, false, TEXT("The open level /Game/Maps/Saved has unsaved changes; save it first.")},
		{"another loaded map has unsaved changes", ESetUp::OtherMapDirty, false, false, TEXT("The open level /Game/Maps/Other has unsaved changes; save it first.")},
		// An untitled level has no map package to save; a new map replaces it, as the editor's own new map does.
		{"only an untitled level has changes", ESetUp::UntitledDirty, true, true, nullptr},
		{"the editor makes no new map", ESetUp::NoNewMap, true, false, TEXT("Could not create a new map for Tesku_Range.")},
		{"the map cannot be written", ESetUp::MapUnwritable, false, false, TEXT("Could not save /Tesku/Recipes/Maps/Tesku_Range.")},
		{"an asset cannot be written", ESetUp::AssetUnwritable, false, true, TEXT("Some recipe assets could not be saved.")},
	};
	for (const auto& Case : Cases)
	{
		SCOPED_TRACE(Case.Label);
		// Ends and restarts the fixture by hand so that every case gets a fresh project and editor
		// state. The plugin content is deleted in between, or files saved by one case would be
		// seen by the next.
		TearDown();
		IFileManager::Get().DeleteDirectory(*PluginContentDir(), false, true);
		SetUp();
		switch (Case.SetUp)
		{
		case ESetUp::OpenLevelDirty:
		{
			// Saving under a name first is what sets this case apart from the untitled one: the
			// level now has a map package, and the dirty flag then stands for unsaved work in it.
			UWorld* Saved = UEditorLoadingAndSavingUtils::NewBlankMap(false);
			ASSERT_TRUE(UEditorLoadingAndSavingUtils::SaveMap(Saved, TEXT("/Game/Maps/Saved")));
			Saved->GetPackage()->SetDirtyFlag(true);
			break;
		}
		case ESetUp::OtherMapDirty:
		{
			// This world is loaded but is not the one open in the editor, so the build has to look
			// at more than the current level before it replaces anything.
			UWorld* Other = UWorld::CreateWorld(EWorldType::Editor, false, TEXT("Other"), CreatePackage(TEXT("/Game/Maps/Other")));
			Other->GetPackage()->SetDirtyFlag(true);
			break;
		}
		case ESetUp::UntitledDirty:
			OpenWorld()->GetPackage()->SetDirtyFlag(true);
			break;
		case ESetUp::NoNewMap:
			// Armed directly before the build, so that the build's own request for a new map is
			// the one that fails.
			UE::Testing::FailNextNewMap();
			break;
		case ESetUp::MapUnwritable:
			// A file where the map's folder should be: the map cannot be written, whoever runs the test.
			WriteText(TEXT("PluginContent/Recipes/Maps"), TEXT("in the way"));
			break;
		case ESetUp::AssetUnwritable:
			// A directory with the asset file's own name blocks the write, and like the blocked
			// map folder above it does not depend on file permissions.
			IFileManager::Get().MakeDirectory(*(PluginContentDir() / TEXT("Recipes/DA_TeskuImpactProfile_Default.uasset")), true);
			break;
		}
		// Taken after the set-up, since some cases open another level there and the comparison is
		// with the world the build found.
		UWorld* const Before = OpenWorld();
		const bool bRefused = Case.SetUp == ESetUp::OpenLevelDirty || Case.SetUp == ESetUp::OtherMapDirty;

		const FBuildReport Report = Build(TEXT("{}"));
		EXPECT_EQ(Report.Ok(), Case.bOk);
		// A null Warning stands for no warnings at all, which keeps the untitled case from passing
		// with an unexpected one.
		EXPECT_EQ(Report.OwnWarnings(), Case.Warning ? TArray<FString>{Case.Warning} : TArray<FString>{}) << TCHAR_TO_UTF8(*Report.Text);
		EXPECT_EQ(Report.HasMap(), Case.bMap);
		// The assets are made and listed whatever becomes of the map.
		EXPECT_NE(Profile(), nullptr);
		EXPECT_TRUE(Report.Assets().Contains(ProfilePath));
		if (bRefused)
		{
			// A refused map must leave the user's level open and still marked as changed, since
			// replacing it would lose the unsaved work.
			EXPECT_EQ(OpenWorld(), Before);
			EXPECT_TRUE(OpenWorld()->GetPackage()->IsDirty());
		}
		// When no new map could be made, there is nothing to switch to and the earlier world stays
		// open.
		if (Case.SetUp == ESetUp::NoNewMap) { EXPECT_EQ(OpenWorld(), Before); }
		if (Case.SetUp == ESetUp::MapUnwritable)
		{
			// The filled map stays open, with its changes.
			EXPECT_NE(OpenWorld(), Before);
			EXPECT_TRUE(OpenWorld()->GetPackage()->IsDirty());
		}
	}
}

// Building twice must give a new profile object at the old path, with the old one retired, and not
// add rows to the earlier object.
TEST_F(FRecipeContentBuildTest, ASecondBuildReplacesTheProfileUnderTheSamePath)
{
	ASSERT_TRUE(Build(TEXT(R"({"rows": [{"name": "One"}]})")).Ok());
	UTeskuImpactProfile* First = Profile();
	ASSERT_NE(First, nullptr);
	// The earlier level is the saved range map; it has no unsaved changes, so the map is made again.
	const FBuildReport Second = Build(TEXT(R"({"rows": [{"name": "One"}, {"name": "Two"}]})"));
	EXPECT_TRUE(Second.Ok()) << TCHAR_TO_UTF8(*Second.Text);
	EXPECT_TRUE(Second.HasMap());
	UTeskuImpactProfile* Again = Profile();
	ASSERT_NE(Again, nullptr);
	EXPECT_NE(Again, First);
	EXPECT_FALSE(IsValid(First));
	EXPECT_EQ(Again->Rows.Num(), 2);
	UTeskuImpactProfile* Loaded = LoadObject<UTeskuImpactProfile>(nullptr, ProfilePath);
	// Loading by path returns the object already in memory, so this shows that the path now leads
	// to the new profile and not to the one it replaced.
	EXPECT_EQ(Loaded, Again);
}

// Runs the command line entry point and reads its exit code: 2 when no source folder is named, 1
// when the build fails and 0 when it succeeds.
TEST_F(FRecipeContentBuildTest, TheCommandletBuildsFromTheSourceFolderItIsGiven)
{
	WriteText(TEXT("Source/manifest.json"), TEXT("{}"));
	// The successful case has to come last. Its profile stays in memory, so any later case that
	// expects none would find it. The slash operator binds tighter than plus, so the folder path
	// is joined first and "source=" is then put in front.
	const struct
	{
		FString Params;
		int32 Result;
		bool bBuilt;
	} Cases[] = {
		{TEXT(""), 2, false},
		{TEXT("source="), 2, false},
		{TEXT("source=") + Project.Path() / TEXT("Nothing"), 1, false},
		{TEXT("-unattended source=") + SourceDir(), 0, true},
	};
	for (const auto& Case : Cases)
	{
		SCOPED_TRACE(TCHAR_TO_UTF8(*Case.Params));
		UTeskuBuildRecipeContentCommandlet* Commandlet = NewObject<UTeskuBuildRecipeContentCommandlet>();
		EXPECT_EQ(Commandlet->Main(Case.Params), Case.Result);
		EXPECT_EQ(Profile() != nullptr, Case.bBuilt);
	}
	EXPECT_TRUE(IFileManager::Get().FileExists(*(PluginContentDir() / TEXT("Recipes/Maps/Tesku_Range.umap"))));
}

/** A small source folder of every kind: rows with and without their own sounds, a break set, effects and splash waves. */
class FRecipeContentFixtureTest : public FRecipeContentBuildTest
{
protected:
	// Writes every file the manifest refers to, so a complete build has no reason to warn. Add the
	// file here as well when a new path is added to the manifest.
	void WriteSources() const
	{
		for (const TCHAR* Wave : {TEXT("metal_hit"), TEXT("glass_hit"), TEXT("slide_metal"), TEXT("break_metal"), TEXT("break_glass"), TEXT("debris_glass"),
				 TEXT("splash_01"), TEXT("splash_02")})
		{
			WriteFile(FString::Printf(TEXT("Source/sounds/%s.wav"), Wave), TestWaveFile::Tone(0.05, 22050));
		}
		for (const TCHAR* Image : {TEXT("decal_metal"), TEXT("decal_metal_normal"), TEXT("decal_default")})
		{
			WriteFile(FString::Printf(TEXT("Source/decals/%s.png"), Image), Png());
		}
		// Metal's break sound is a plain string and glass's is a list, which covers both accepted
		// forms. Metal has no debris entry, and the glass row has neither decal nor mix, so some
		// fields must stay empty.
		WriteText(TEXT("Source/manifest.json"), TEXT(R"({
			"effects": {"sparks": {"colour": [4, 2, 0.5]}, "dust": {"colour": [0.5, 0.45, 0.4]}, "splash": {}},
			"slides": {"metal": ["sounds/slide_metal.wav"]},
			"breaks": {"metal": "sounds/break_metal.wav", "glass": ["sounds/break_glass.wav"]},
			"debris": {"glass": ["sounds/debris_glass.wav"]},
			"rows": [
				{"name": "Metal", "classes": ["metal"], "impacts": ["sounds/metal_hit.wav"],
				 "mix": {"pitch_jitter": 0.05, "flash": 300, "concurrency": 8},
				 "decal": "decals/decal_metal.png", "decal_normal": "decals/decal_metal_normal.png",
				 "slide": "metal", "break": "metal", "effect": "sparks", "impulse": 0.6, "ricochet": 0.3, "break_speed": 0},
				{"name": "Glass", "classes": ["glass"], "impacts": ["sounds/glass_hit.wav"], "break": "glass", "effect": "dust",
				 "impulse": 1, "ricochet": 0, "break_speed": 250}
			],
			"default": {"name": "Default", "impacts": ["sounds/metal_hit.wav"], "decal": "decals/decal_default.png", "effect": "dust",
			            "impulse": 1, "ricochet": 0, "break_speed": 0},
			"splash": ["sounds/splash_01.wav", "sounds/splash_02.wav"]
		})"));
	}

	// Encodes 4 by 4 pixels of 4 bytes each, all 128, so the decal files hold a real image the
	// importer can decode.
	static TArray<uint8> Png()
	{
		IImageWrapperModule& Images = FModuleManager::LoadModuleChecked<IImageWrapperModule>(TEXT("ImageWrapper"));
		TSharedPtr<IImageWrapper> Writer = Images.CreateImageWrapper(EImageFormat::PNG);
		TArray<uint8> Pixels;
		Pixels.Init(128, 4 * 4 * 4);
		Writer->SetRaw(Pixels.GetData(), Pixels.Num(), 4, 4, ERGBFormat::RGBA, 8);
		return Writer->GetCompressed();
	}
};

TEST_F(FRecipeContentFixtureTest, TheBuildReportsEveryAssetOnceInTheOrderMadeAndSavesThemAll)
{
	WriteSources();
	// Uses BuildFolder because the manifest is already in place; Build would overwrite it.
	const FBuildReport Report = BuildFolder(SourceDir());
	// In the order made: shared content, effects, shared sounds and cue sets, range materials and meshes, the
	// glass pane, the default decal, the splash, then each row's own assets (a wave or texture used again is
	// not listed again) and the profile last. The map is named only under "map".
	const TCHAR* const Made[] = {
		TEXT("Materials/M_Tesku_Debris.M_Tesku_Debris"),
		TEXT("Meshes/SM_Tesku_Splinter.SM_Tesku_Splinter"),
		TEXT("Meshes/SM_Tesku_Shard.SM_Tesku_Shard"),
		TEXT("Meshes/SM_Tesku_Chunk.SM_Tesku_Chunk"),
		TEXT("VFX/NS_Tesku_Sparks.NS_Tesku_Sparks"),
		TEXT("VFX/NS_Tesku_Dust.NS_Tesku_Dust"),
		TEXT("VFX/NS_Tesku_Splash.NS_Tesku_Splash"),
		TEXT("Audio/SA_Tesku_Impacts.SA_Tesku_Impacts"),
		TEXT("Audio/Concurrency/SCON_Tesku_Impacts.SCON_Tesku_Impacts"),
		TEXT("Audio/Concurrency/SCON_Tesku_Contacts.SCON_Tesku_Contacts"),
		TEXT("Audio/Concurrency/SCON_Tesku_Debris.SCON_Tesku_Debris"),
		TEXT("Audio/Waves/SW_Tesku_slide_metal.SW_Tesku_slide_metal"),
		TEXT("Audio/SC_Tesku_Slide_Metal.SC_Tesku_Slide_Metal"),
		TEXT("Audio/Waves/SW_Tesku_break_metal.SW_Tesku_break_metal"),
		TEXT("Audio/SC_Tesku_Break_Metal.SC_Tesku_Break_Metal"),
		TEXT("Audio/Waves/SW_Tesku_break_glass.SW_Tesku_break_glass"),
		TEXT("Audio/SC_Tesku_Break_Glass.SC_Tesku_Break_Glass"),
		TEXT("Audio/Waves/SW_Tesku_debris_glass.SW_Tesku_debris_glass"),
		TEXT("Audio/SC_Tesku_Debris_Glass.SC_Tesku_Debris_Glass"),
		TEXT("Materials/M_Tesku_RangeSurface.M_Tesku_RangeSurface"),
		TEXT("Materials/M_Tesku_Water.M_Tesku_Water"),
		TEXT("Materials/M_Tesku_Glass.M_Tesku_Glass"),
		TEXT("Materials/MI_Tesku_Water.MI_Tesku_Water"),
		TEXT("Materials/MI_Tesku_Glass.MI_Tesku_Glass"),
		TEXT("Materials/MI_Tesku_Stone.MI_Tesku_Stone"),
		TEXT("Materials/MI_Tesku_Wood.MI_Tesku_Wood"),
		TEXT("Materials/MI_Tesku_Metal.MI_Tesku_Metal"),
		TEXT("Materials/MI_Tesku_Fabric.MI_Tesku_Fabric"),
		TEXT("Materials/MI_Tesku_Organic.MI_Tesku_Organic"),
		TEXT("Materials/MI_Tesku_Oak.MI_Tesku_Oak"),
		TEXT("Materials/MI_Tesku_Steel.MI_Tesku_Steel"),
		TEXT("Materials/MI_Tesku_Rubber.MI_Tesku_Rubber"),
		TEXT("Meshes/SM_Tesku_Floor_Stone.SM_Tesku_Floor_Stone"),
		TEXT("Meshes/SM_Tesku_Floor_Wood.SM_Tesku_Floor_Wood"),
		TEXT("Meshes/SM_Tesku_Floor_Metal.SM_Tesku_Floor_Metal"),
		TEXT("Meshes/SM_Tesku_Floor_Fabric.SM_Tesku_Floor_Fabric"),
		TEXT("Meshes/SM_Tesku_Floor_Organic.SM_Tesku_Floor_Organic"),
		TEXT("Meshes/SM_Tesku_Block_Oak.SM_Tesku_Block_Oak"),
		TEXT("Meshes/SM_Tesku_Block_Steel.SM_Tesku_Block_Steel"),
		TEXT("Meshes/SM_Tesku_Block_Glass.SM_Tesku_Block_Glass"),
		TEXT("Meshes/SM_Tesku_Ball_Rubber.SM_Tesku_Ball_Rubber"),
		TEXT("Meshes/GC_Tesku_Block_Glass.GC_Tesku_Block_Glass"),
		TEXT("Decals/T_Tesku_Decal_default.T_Tesku_Decal_default"),
		TEXT("Materials/M_Tesku_Decal.M_Tesku_Decal"),
		TEXT("Audio/Waves/SW_Tesku_splash_01.SW_Tesku_splash_01"),
		TEXT("Audio/Waves/SW_Tesku_splash_02.SW_Tesku_splash_02"),
		TEXT("Audio/SC_Tesku_Splash.SC_Tesku_Splash"),
		TEXT("Audio/Waves/SW_Tesku_metal_hit.SW_Tesku_metal_hit"),
		TEXT("Audio/SC_Tesku_Impact_Metal.SC_Tesku_Impact_Metal"),
		TEXT("Audio/Concurrency/SCON_Tesku_Impacts_Metal.SCON_Tesku_Impacts_Metal"),
		TEXT("Decals/T_Tesku_Decal_metal.T_Tesku_Decal_metal"),
		TEXT("Decals/T_Tesku_Decal_metal_normal.T_Tesku_Decal_metal_normal"),
		TEXT("Decals/MI_Tesku_Decal_Metal.MI_Tesku_Decal_Metal"),
		TEXT("Audio/Waves/SW_Tesku_glass_hit.SW_Tesku_glass_hit"),
		TEXT("Audio/SC_Tesku_Impact_Glass.SC_Tesku_Impact_Glass"),
		TEXT("Audio/SC_Tesku_Impact_Default.SC_Tesku_Impact_Default"),
		TEXT("Decals/MI_Tesku_Decal_Default.MI_Tesku_Decal_Default"),
		TEXT("DA_TeskuImpactProfile_Default.DA_TeskuImpactProfile_Default"),
	};
	TArray<FString> Quoted;
	for (const TCHAR* Asset : Made) { Quoted.Add(FString::Printf(TEXT("\"/Tesku/Recipes/%s\""), Asset)); }
	// Compares the complete text, so an asset that is missing, extra, repeated or out of order
	// fails, and so does any warning, including those about the glass pane. A step added to the
	// build needs its assets entered above at the point where they are made.
	EXPECT_EQ(Report.Text, FString::Printf(TEXT("{\"map\":\"/Tesku/Recipes/Maps/Tesku_Range\",\"ok\":true,\"assets\":[%s],\"warnings\":[]}"),
		*FString::Join(Quoted, TEXT(","))));

	// Every asset is saved in its own package under the content root.
	for (const FString& Asset : Report.Assets())
	{
		SCOPED_TRACE(TCHAR_TO_UTF8(*Asset));
		const FString Package = FPackageName::ObjectPathToPackageName(Asset);
		EXPECT_TRUE(Package.StartsWith(TEXT("/Tesku/Recipes/")));
		EXPECT_TRUE(FPackageName::DoesPackageExist(Package));
		// Each listed package is still in memory after the build, so it can be looked up without
		// loading. A clean flag together with the package on disk shows that it was saved.
		EXPECT_FALSE(FindPackage(nullptr, *Package)->IsDirty());
	}

	UTeskuImpactProfile* Built = Profile();
	ASSERT_NE(Built, nullptr);
	ASSERT_EQ(Built->Rows.Num(), 2);
	const FTeskuImpactEffect& Metal = Built->Rows[0];
	const FTeskuImpactEffect& Glass = Built->Rows[1];
	// Reads the path stored in the soft reference without resolving it, so the comparison does not
	// load the asset.
	const auto PathOf = [](const FSoftObjectPtr& Soft) { return Soft.ToSoftObjectPath().ToString(); };
	EXPECT_EQ(PathOf(Metal.Sound), TEXT("/Tesku/Recipes/Audio/SC_Tesku_Impact_Metal.SC_Tesku_Impact_Metal"));
	EXPECT_TRUE(Metal.SoundSmall.IsNull());
	EXPECT_EQ(PathOf(Metal.SlideSound), TEXT("/Tesku/Recipes/Audio/SC_Tesku_Slide_Metal.SC_Tesku_Slide_Metal"));
	// The row names no roll sound, and the slide sound is not used in its place.
	EXPECT_TRUE(Metal.RollSound.IsNull());
	EXPECT_EQ(PathOf(Metal.BreakSound), TEXT("/Tesku/Recipes/Audio/SC_Tesku_Break_Metal.SC_Tesku_Break_Metal"));
	// "debris" has no metal member.
	EXPECT_TRUE(Metal.DebrisSound.IsNull());
	EXPECT_EQ(PathOf(Metal.Concurrency), TEXT("/Tesku/Recipes/Audio/Concurrency/SCON_Tesku_Impacts_Metal.SCON_Tesku_Impacts_Metal"));
	EXPECT_EQ(PathOf(Metal.Decal), TEXT("/Tesku/Recipes/Decals/MI_Tesku_Decal_Metal.MI_Tesku_Decal_Metal"));
	EXPECT_EQ(PathOf(Metal.Effect), TEXT("/Tesku/Recipes/VFX/NS_Tesku_Sparks.NS_Tesku_Sparks"));
	// Colour values above 1 are kept and not clamped.
	EXPECT_EQ(Metal.DustColour, FLinearColor(4.0f, 2.0f, 0.5f, 1.0f));
	EXPECT_NEAR(Metal.PitchRange.X, 0.95, 1e-9);
	EXPECT_NEAR(Metal.PitchRange.Y, 1.05, 1e-9);
	// Doubled as in the row test: a "flash" of 300 gives 600.
	EXPECT_EQ(Metal.FlashCandela, 600.0f);
	EXPECT_EQ(Glass.BreakSpeed, 250.0f);
	EXPECT_EQ(PathOf(Glass.BreakSound), TEXT("/Tesku/Recipes/Audio/SC_Tesku_Break_Glass.SC_Tesku_Break_Glass"));
	EXPECT_EQ(PathOf(Glass.DebrisSound), TEXT("/Tesku/Recipes/Audio/SC_Tesku_Debris_Glass.SC_Tesku_Debris_Glass"));
	EXPECT_TRUE(Glass.Decal.IsNull());
	// Glass has no "mix", so it gets no voice limit asset, and none for it appears in the list
	// above.
	EXPECT_TRUE(Glass.Concurrency.IsNull());
	// The manifest's top-level "splash" sounds and its splash effect end up on the default row.
	EXPECT_EQ(PathOf(Built->Default.SplashSound), TEXT("/Tesku/Recipes/Audio/SC_Tesku_Splash.SC_Tesku_Splash"));
	EXPECT_EQ(PathOf(Built->Default.SplashEffect), TEXT("/Tesku/Recipes/VFX/NS_Tesku_Splash.NS_Tesku_Splash"));
	EXPECT_EQ(PathOf(Built->Default.Decal), TEXT("/Tesku/Recipes/Decals/MI_Tesku_Decal_Default.MI_Tesku_Decal_Default"));
}
