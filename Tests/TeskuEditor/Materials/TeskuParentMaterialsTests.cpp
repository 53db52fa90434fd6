// The project's parent materials: resolved with the plug-in's masters as fall-back, tested for the
// parameters the plug-in sets, reported, and copied into the project as its own parents.
#include "MaterialBuilderTestSupport.h"
#include "Templates/Casts.h"

#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "EditorAssetSubsystem.h"
#include "HAL/FileManager.h"
#include "Import/TeskuMaterialBuilder.h"
#include "Materials/Material.h"
#include "Misc/FileHelper.h"
#include "Misc/PackageName.h"
#include "Misc/Paths.h"
#include "Policies/CondensedJsonPrintPolicy.h"
#include "Serialization/JsonSerializer.h"
#include "Serialization/JsonWriter.h"
#include "Settings/TeskuProjectSettings.h"
#include "TeskuTestHelpers.h"
#include "Testing/EditorAssetSubsystemTesting.h"
#include "Testing/PackageTesting.h"
#include "UObject/SoftObjectPath.h"

namespace
{
	// The tests run the parent materials of a project through their whole life: resolving with a
	// fall-back to the plug-in's masters, checking parameters, reporting, and copying the masters
	// into the project. The cases steer the builder through the mutable default object of the
	// project settings and read its messages from the fixture's Warnings list, so an edit or a
	// warning stays in force until the test resets it. A copy has to change assets, settings, the
	// config file and the change event together. The failure cases therefore break one step at a
	// time and check that all of these are as they were.
	FString ParentReportText(const TSharedRef<FJsonObject>& Object)
	{
		FString Text;
		// The condensed policy writes no whitespace, so a whole report can be compared with one
		// literal. The order of the fields counts in that comparison too.
		const TSharedRef<TJsonWriter<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>> Writer = TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Text);
		FJsonSerializer::Serialize(Object, Writer);
		return Text;
	}

	class FParentMaterialTest : public FMaterialBuilderTest
	{
	protected:
		// Hands out the class default object itself, not a copy. The builder sees an assignment at
		// once, which is how these tests configure it.
		UTeskuProjectSettings& Settings() { return *GetMutableDefault<UTeskuProjectSettings>(); }
	};
}

TEST_F(FParentMaterialTest, UnsetMissingAndCopiedParents)
{
	UMaterialInterface* Base = FTeskuMaterialBuilder::ResolveParentMaterial(ETeskuParentKind::Base, Warnings);
	ASSERT_NE(Base, nullptr);
	// With no parent configured the plug-in's own master is used, and that is no reason for a
	// warning, as the empty list below shows.
	EXPECT_EQ(Base->GetPathName(), FString(TEXT("/Tesku/Materials/M_Tesku_Base.M_Tesku_Base")));
	EXPECT_TRUE(FTeskuMaterialBuilder::IsPluginMaster(Base));
	EXPECT_FALSE(FTeskuMaterialBuilder::IsPluginMaster(nullptr));
	UMaterialInterface* Displaced = FTeskuMaterialBuilder::ResolveParentMaterial(ETeskuParentKind::Displaced, Warnings);
	ASSERT_NE(Displaced, nullptr);
	EXPECT_EQ(Displaced->GetName(), FString(TEXT("M_Tesku_Base_Displaced")));
	EXPECT_TRUE(Warnings.IsEmpty());

	Settings().ParentMaterial = FSoftObjectPath(TEXT("/Game/Nowhere/M_Gone.M_Gone"));
	FString Path;
	// The result is null, yet the path is still filled in, so that a caller can name the parent
	// that did not load.
	EXPECT_EQ(FTeskuMaterialBuilder::LoadConfiguredParent(ETeskuParentKind::Base, &Path), nullptr);
	EXPECT_EQ(Path, FString(TEXT("/Game/Nowhere/M_Gone.M_Gone")));
	// The fall-back is the very same object as for an unset parent, not a second master.
	EXPECT_EQ(FTeskuMaterialBuilder::ResolveParentMaterial(ETeskuParentKind::Base, Warnings), Base);
	// Comparing the whole array also proves that the failed LoadConfiguredParent call and the
	// earlier resolves added no warning of their own.
	EXPECT_EQ(Warnings, TArray<FString>({TEXT("The parent material in Project Settings > Tesku > Materials (/Game/Nowhere/M_Gone.M_Gone) does not load: Tesku's own master is used.")}));

	// The list only grows, and the check for an empty list at the end of the test needs the
	// expected warning gone.
	Warnings.Reset();
	Settings().ParentMaterial.Reset();
	int32 Events = 0;
	// The lambda holds a reference to a local variable, so it must be removed before the test
	// returns. That is why the removal follows the copy directly and stands before the ASSERT,
	// which leaves the function when it fails.
	const FDelegateHandle Handle = UTeskuProjectSettings::OnMaterialSettingsChanged().AddLambda([&Events]() { ++Events; });
	auto Copied = FTeskuMaterialBuilder::CopyMastersIntoProject(FString(), FString());
	UTeskuProjectSettings::OnMaterialSettingsChanged().Remove(Handle);
	ASSERT_TRUE(Copied.HasValue()) << Copied.GetError().Message.ToUtf8();
	const TSharedRef<FJsonObject> Result = Copied.GetValue();
	// Two empty arguments give the folder /Game/Tesku/Materials and the prefix Studio, so the base
	// master becomes M_Studio_Base.
	EXPECT_EQ(ParentReportText(Result), FString(TEXT("{\"base\":\"/Game/Tesku/Materials/M_Studio_Base.M_Studio_Base\",")
		TEXT("\"displaced\":\"/Game/Tesku/Materials/M_Studio_Base_Displaced.M_Studio_Base_Displaced\",\"folder\":\"/Game/Tesku/Materials\",")
		TEXT("\"message\":\"Tesku's masters are copied to /Game/Tesku/Materials and are now this project's parent materials: edit them as you like. ")
		TEXT("Instances made before keep Tesku's until they are imported or made again.\"}")));
	// Two parent settings change, but listeners hear of it once.
	EXPECT_EQ(Events, 1);
	// The test sets no parent here. That the copy is resolved shows that copying has also entered
	// it in the settings.
	UMaterialInterface* Copy = FTeskuMaterialBuilder::ResolveParentMaterial(ETeskuParentKind::Base, Warnings);
	ASSERT_NE(Copy, nullptr);
	EXPECT_EQ(Copy->GetPathName(), Result->GetStringField(TEXT("base")));
	EXPECT_FALSE(FTeskuMaterialBuilder::IsPluginMaster(Copy));
	EXPECT_TRUE(FTeskuMaterialBuilder::ListMissingParameters(Copy, false).IsEmpty());
	EXPECT_TRUE(UEditorAssetSubsystem::Get()->DoesAssetExist(TEXT("/Game/Tesku/Materials/M_Studio_Base")));
	FString Ini;
	// The settings must be on disk in the project's default config, not just changed in memory, or
	// the choice would be lost with the session.
	ASSERT_TRUE(FFileHelper::LoadFileToString(Ini, *(FPaths::ProjectConfigDir() / TEXT("DefaultEditor.ini"))));
	EXPECT_TRUE(Ini.Contains(TEXT("/Game/Tesku/Materials/M_Studio_Base.M_Studio_Base"))) << Ini.ToUtf8();
	EXPECT_TRUE(Ini.Contains(TEXT("/Game/Tesku/Materials/M_Studio_Base_Displaced.M_Studio_Base_Displaced")));

	// The same arguments lead to the same names, and an existing asset is refused, not
	// overwritten.
	auto Again = FTeskuMaterialBuilder::CopyMastersIntoProject(FString(), FString());
	ASSERT_TRUE(Again.HasError());
	EXPECT_EQ(Again.GetError().EnvelopeCode(), FString(TEXT("exists")));
	EXPECT_EQ(Again.GetError().Message,
		FString(TEXT("/Game/Tesku/Materials/M_Studio_Base already exists: give another prefix or folder, or set it as the parent yourself.")));
	// A new prefix is enough to avoid the clash: the names become M_Other_Base and
	// M_Other_Base_Displaced in the same folder.
	EXPECT_TRUE(FTeskuMaterialBuilder::CopyMastersIntoProject(FString(), TEXT("Other")).HasValue());

	// The copy above has set the parent again. Clearing the setting is all it takes to return to
	// the plug-in's master.
	Settings().ParentMaterial.Reset();
	EXPECT_EQ(FTeskuMaterialBuilder::ResolveParentMaterial(ETeskuParentKind::Base, Warnings), Base);
	EXPECT_TRUE(Warnings.IsEmpty());
}

TEST_F(FParentMaterialTest, CopiesGoOnlyToWritableProjectFoldersWithPlainPrefixes)
{
	struct FCase
	{
		const TCHAR* Folder;
		const TCHAR* Prefix;
	};
	// The folders lie outside /Game, lack the leading slash or climb out with two dots. The
	// prefixes hold a slash, a space or a letter outside ASCII.
	const FCase Refused[] = {{TEXT("/Engine/Materials"), TEXT("")}, {TEXT("/Temp/Materials"), TEXT("")}, {TEXT("/Tesku/Materials"), TEXT("")},
		{TEXT("Materials"), TEXT("")}, {TEXT("/Game/../Materials"), TEXT("")}, {TEXT(""), TEXT("a/b")}, {TEXT(""), TEXT("Studio Two")}, {TEXT(""), TEXT("Stüdio")}};
	for (const FCase& Case : Refused)
	{
		SCOPED_TRACE((FString(Case.Folder) + TEXT(" ") + Case.Prefix).ToUtf8());
		auto Result = FTeskuMaterialBuilder::CopyMastersIntoProject(Case.Folder, Case.Prefix);
		ASSERT_TRUE(Result.HasError());
		EXPECT_EQ(Result.GetError().EnvelopeCode(), FString(TEXT("invalid_params")));
	}
	// FindObject searches memory and loads nothing, so null means that no refusal got as far as
	// making the master. Resolving a parent earlier in this test would spoil the check.
	EXPECT_EQ(FindObject<UMaterial>(nullptr, TEXT("/Tesku/Materials/M_Tesku_Base.M_Tesku_Base")), nullptr) << "refused before anything is made";
	// The counterpart to the refusals: nested folders with an underscore pass, and so do a hyphen,
	// an underscore and digits in the prefix.
	EXPECT_TRUE(FTeskuMaterialBuilder::CopyMastersIntoProject(TEXT("/Game/Look_Dev/Masters"), TEXT("My-Studio_2")).HasValue());
}

TEST_F(FParentMaterialTest, MissingParameters)
{
	UMaterial* Plain = FTeskuMaterialBuilder::EnsureBaseMasterMaterial(Warnings);
	UMaterial* Displaced = FTeskuMaterialBuilder::EnsureDisplacedMasterMaterial(Warnings);
	ASSERT_NE(Plain, nullptr);
	ASSERT_NE(Displaced, nullptr);
	EXPECT_TRUE(FTeskuMaterialBuilder::ListMissingParameters(Plain, false).IsEmpty());
	// The flag adds the height texture to what is asked for. The plain master lacks just that one,
	// the displaced master has it.
	EXPECT_EQ(FTeskuMaterialBuilder::ListMissingParameters(Plain, true), TArray<FString>({TEXT("Height (texture)")}));
	EXPECT_TRUE(FTeskuMaterialBuilder::ListMissingParameters(Displaced, true).IsEmpty());
	// Null gives an empty list, so an empty list alone does not prove that there is a parent.
	EXPECT_TRUE(FTeskuMaterialBuilder::ListMissingParameters(nullptr, true).IsEmpty());

	Settings().ParameterNames.Height = NAME_None;
	EXPECT_TRUE(FTeskuMaterialBuilder::ListMissingParameters(Plain, true).IsEmpty()) << "a role set to None is never missing";
	// The master has a BaseColor, but as a texture. The specular role needs a scalar, so the name
	// counts as missing although it exists.
	Settings().ParameterNames.Specular = TEXT("BaseColor");
	// Two roles share one name that the master lacks. Each role is listed for itself, so Packed
	// appears twice, and the textures come before the scalar.
	Settings().ParameterNames.Orm = TEXT("Packed");
	Settings().ParameterNames.Metallic = TEXT("Packed");
	EXPECT_EQ(FTeskuMaterialBuilder::ListMissingParameters(Plain, false), TArray<FString>({TEXT("Packed (texture)"), TEXT("Packed (texture)"),
		TEXT("BaseColor (scalar)")})) << "only a parameter of the role's own type counts";
}

TEST_F(FParentMaterialTest, TheReport)
{
	TSharedRef<FJsonObject> Report = FTeskuMaterialBuilder::DescribeParentMaterials();
	// A parent that is not configured is reported with the words "Tesku's own" in place of an
	// asset path, and "tesku" is true.
	EXPECT_EQ(ParentReportText(Report), FString(TEXT("{\"parents\":[")
		TEXT("{\"kind\":\"base\",\"tesku\":true,\"path\":\"Tesku's own\",\"loads\":true,\"missing\":[]},")
		TEXT("{\"kind\":\"displaced\",\"tesku\":true,\"path\":\"Tesku's own\",\"loads\":true,\"missing\":[]},")
		TEXT("{\"kind\":\"atlas\",\"tesku\":true,\"path\":\"Tesku's own\",\"loads\":true,\"missing\":[]}],")
		TEXT("\"ok\":true,\"message\":\"The parent materials have every parameter Tesku sets.\"}")));

	// The parameter names hold for all parents alike, so one changed name turns up as missing in
	// all three entries.
	Settings().ParameterNames.BaseColor = TEXT("Albedo");
	Report = FTeskuMaterialBuilder::DescribeParentMaterials();
	EXPECT_FALSE(Report->GetBoolField(TEXT("ok")));
	EXPECT_EQ(Report->GetStringField(TEXT("message")), FString(TEXT("Tesku cannot set everything: the base parent M_Tesku_Base has no Albedo (texture); ")
		TEXT("the displaced parent M_Tesku_Base_Displaced has no Albedo (texture); the atlas parent M_Tesku_Base has no Albedo (texture). ")
		TEXT("Map those names in Project Settings > Tesku > Materials > Parameter names, or clear a name the parent has nothing for.")));

	// The name is put back so that the parent that does not load is the only thing left to
	// complain about.
	Settings().ParameterNames.BaseColor = TEXT("BaseColor");
	Settings().AtlasParentMaterial = FSoftObjectPath(TEXT("/Game/Gone/M_Atlas.M_Atlas"));
	Report = FTeskuMaterialBuilder::DescribeParentMaterials();
	// This is a reference into the object that Report holds. Assigning a new report before the
	// last use of Parents would leave it dangling.
	const TArray<TSharedPtr<FJsonValue>>& Parents = Report->GetArrayField(TEXT("parents"));
	// The entries come as base, displaced, atlas. The assert guards the index 2 used next.
	ASSERT_EQ(Parents.Num(), 3);
	// A parent that does not load has an empty "missing" list, as a complete one has. Only "loads"
	// tells the two apart.
	EXPECT_EQ(ParentReportText(Parents[2]->AsObject().ToSharedRef()),
		FString(TEXT("{\"kind\":\"atlas\",\"tesku\":false,\"path\":\"/Game/Gone/M_Atlas.M_Atlas\",\"loads\":false,\"missing\":[]}")));
	EXPECT_TRUE(Report->GetStringField(TEXT("message")).Contains(TEXT("the atlas parent /Game/Gone/M_Atlas.M_Atlas does not load")));
}

TEST_F(FParentMaterialTest, AMissingParentIsNotLoadedAndAFailedCopyChangesNothing)
{
	UMaterialInterface* Base = FTeskuMaterialBuilder::ResolveParentMaterial(ETeskuParentKind::Base, Warnings);
	ASSERT_NE(Base, nullptr);
	Settings().ParentMaterial = FSoftObjectPath(TEXT("/Game/Nowhere/M_Gone.M_Gone"));
	// The count is taken as a baseline and compared afterwards, so attempts made earlier do not
	// matter.
	const int32 Attempts = UE::Testing::GetPackageLoadAttempts(TEXT("/Game/Nowhere/M_Gone"));
	EXPECT_EQ(FTeskuMaterialBuilder::ResolveParentMaterial(ETeskuParentKind::Base, Warnings), Base);
	EXPECT_EQ(UE::Testing::GetPackageLoadAttempts(TEXT("/Game/Nowhere/M_Gone")), Attempts) << "a package that is not there is not loaded";
	ASSERT_EQ(Warnings.Num(), 1);
	EXPECT_TRUE(Warnings[0].Contains(TEXT("/Game/Nowhere/M_Gone.M_Gone")));
	// The loop below expects both parent settings to be null after a failed copy, so the path set
	// above has to go first.
	Settings().ParentMaterial.Reset();

	// With 0 the first duplication fails and nothing exists yet. With 1 the base master is already
	// copied when the displaced one fails, so there is something to take back.
	for (const int32 Successes : {0, 1})
	{
		SCOPED_TRACE(Successes);
		int32 Events = 0;
		const FDelegateHandle Handle = UTeskuProjectSettings::OnMaterialSettingsChanged().AddLambda([&Events]() { ++Events; });
		UE::Testing::FailAssetDuplicationsAfter(Successes);
		auto Failed = FTeskuMaterialBuilder::CopyMastersIntoProject(FString(), FString());
		// The value -1 lets duplications succeed again. It is set before the first ASSERT, so a
		// failed check cannot leave the forced failure on for later tests.
		UE::Testing::FailAssetDuplicationsAfter(-1);
		UTeskuProjectSettings::OnMaterialSettingsChanged().Remove(Handle);
		ASSERT_TRUE(Failed.HasError());
		EXPECT_EQ(Failed.GetError().EnvelopeCode(), FTeskuError::Internal(FString()).EnvelopeCode());
		EXPECT_EQ(Failed.GetError().Message, FString(TEXT("Could not copy Tesku's masters into /Game/Tesku/Materials.")));
		EXPECT_EQ(Events, 0);
		EXPECT_TRUE(Settings().ParentMaterial.IsNull());
		EXPECT_TRUE(Settings().DisplacedParentMaterial.IsNull());
		// A base copy left over from the round with 1 would also make the next try end in
		// "exists".
		EXPECT_FALSE(UEditorAssetSubsystem::Get()->DoesAssetExist(TEXT("/Game/Tesku/Materials/M_Studio_Base"))) << "no half copy is left behind";
	}
	EXPECT_TRUE(FTeskuMaterialBuilder::CopyMastersIntoProject(FString(), FString()).HasValue()) << "so the next try works";
}

TEST_F(FParentMaterialTest, ACopyThatIsNotSavedIsTakenBackAndLeavesTheSettingsAlone)
{
	// A real path, not null, so that settings left alone can be told from settings cleared. The
	// displaced parent stays unset to cover the other state.
	const FSoftObjectPath Before(TEXT("/Game/Old/M_Old.M_Old"));
	const FString Ini = FPaths::ProjectConfigDir() / TEXT("DefaultEditor.ini");
	// The length sits in the folder because a prefix over 64 characters is refused as invalid and
	// would never reach the save.
	const FString Long = FString::ChrN(300, TEXT('f'));
	const struct
	{
		const char* Name;
		FString Folder;
		// Called with true to put the obstacle in place and with false to remove it. Both must
		// match, since two cases and the final copy use the same folder.
		TFunction<void(bool)> Break;
	} Cases[] = {
		// The file name is longer than the file system takes.
		{"a folder too long for a file name", TEXT("/Game/") + Long, [](bool) {}},
		// The first copy saves, the second cannot.
		{"the second save fails", TEXT("/Game/Masters"), [](bool bOn) { UE::Testing::SetSavesRefusedUnder(TEXT("/Game/Masters/M_Studio_Base_Displaced"), bOn); }},
		// Both copies are saved, the settings file cannot be written.
		{"the settings cannot be written", TEXT("/Game/Masters"), [Ini](bool bOn)
			{
				if (bOn)
				{
					// A directory with the file's name blocks the write. The file has to be
					// deleted first, because the two cannot share one path.
					IFileManager::Get().Delete(*Ini, false, true, true);
					IFileManager::Get().MakeDirectory(*Ini, true);
				}
				else { IFileManager::Get().DeleteDirectory(*Ini, false, true); }
			}},
	};
	for (const auto& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		// Set anew in each round, so that every case starts from the same settings.
		Settings().ParentMaterial = Before;
		Settings().DisplacedParentMaterial.Reset();
		int32 Events = 0;
		const FDelegateHandle Handle = UTeskuProjectSettings::OnMaterialSettingsChanged().AddLambda([&Events]() { ++Events; });
		Case.Break(true);
		auto Failed = FTeskuMaterialBuilder::CopyMastersIntoProject(Case.Folder, FString());
		// The obstacle and the listener are removed before the checks, as a failing ASSERT would
		// skip everything after it.
		Case.Break(false);
		UTeskuProjectSettings::OnMaterialSettingsChanged().Remove(Handle);
		ASSERT_TRUE(Failed.HasError());
		EXPECT_EQ(Failed.GetError().EnvelopeCode(), FString(TEXT("save_failed")));
		EXPECT_EQ(Events, 0);
		EXPECT_EQ(Settings().ParentMaterial, Before);
		EXPECT_TRUE(Settings().DisplacedParentMaterial.IsNull());
		for (const TCHAR* Name : {TEXT("M_Studio_Base"), TEXT("M_Studio_Base_Displaced")})
		{
			const FString Path = Case.Folder / Name;
			EXPECT_FALSE(UEditorAssetSubsystem::Get()->DoesAssetExist(Path)) << Utf8(Name);
			FString File;
			// The asset lookup alone would not notice a package file left on disk, so the path is
			// turned into a file name and checked there too. Where no file name can be made, there
			// is no file to look for.
			if (FPackageName::TryConvertLongPackageNameToFilename(Path, File, FPackageName::GetAssetPackageExtension()))
			{
				EXPECT_FALSE(IFileManager::Get().FileExists(*File)) << Utf8(Name) << ": nothing of the copy stays on disk";
			}
		}
	}
	// The next try in a good place works.
	EXPECT_TRUE(FTeskuMaterialBuilder::CopyMastersIntoProject(TEXT("/Game/Masters"), FString()).HasValue());
}

TEST_F(FParentMaterialTest, APrefixIsBoundedSoTheFileNamesFit)
{
	// The longest prefix allowed: 64 characters pass, and one more is refused as an invalid
	// parameter.
	const FString Longest = FString::ChrN(64, TEXT('p'));
	auto TooLong = FTeskuMaterialBuilder::CopyMastersIntoProject(FString(), Longest + TEXT("p"));
	ASSERT_TRUE(TooLong.HasError());
	EXPECT_EQ(TooLong.GetError().EnvelopeCode(), FString(TEXT("invalid_params")));
	EXPECT_TRUE(FTeskuMaterialBuilder::CopyMastersIntoProject(FString(), Longest).HasValue());
}
