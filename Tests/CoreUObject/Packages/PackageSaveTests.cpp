// Saving: where files go and where they may not, the dirty state and its events, metadata,
// read-only and in-memory roots, built-in packages.
#include <cstdio>
#include "Misc/PackageName.h"
#include "Misc/Paths.h"
#include "Support/PackageTestTypes.h"
#include "TeskuTestHelpers.h"
#include "Testing/LogCapture.h"
#include "UObject/BuiltInPackages.h"
#include "UObject/MetaData.h"
#include "UObject/PackageSummary.h"

using FPackageSaveTest = FPackageTest;

TEST_F(FPackageSaveTest, DirtyStateFollowsChangesAndSavesWithItsEvents)
{
	UTestRecord* Record = NewRecord(TEXT("/Game/Dirty/D"));
	UPackage* Package = Record->GetPackage();
	EXPECT_TRUE(Package->HasAnyPackageFlags(PKG_NewlyCreated));
	TArray<bool> States;
	int32 Saved = 0;
	FString SavedFile;
	const FDelegateHandle DirtyHandle = UPackage::PackageDirtyStateChangedEvent.AddLambda([&](UPackage* Changed) {
		if (Changed == Package) { States.Add(Changed->IsDirty()); }
	});
	const FDelegateHandle SavedHandle = UPackage::PackageSavedWithContextEvent.AddLambda([&](const FString& File, UPackage* Changed, FObjectPostSaveContext Context) {
		if (Changed == Package && Context.SaveSucceeded()) { ++Saved; SavedFile = File; }
	});

	Package->SetDirtyFlag(false);
	EXPECT_TRUE(Record->MarkPackageDirty());
	EXPECT_TRUE(Package->IsDirty());
	Record->Modify();
	EXPECT_EQ(States, TArray<bool>({true})) << "only changes of the state are events";

	ASSERT_TRUE(Save(Record));
	EXPECT_FALSE(Package->IsDirty());
	EXPECT_FALSE(Package->HasAnyPackageFlags(PKG_NewlyCreated));
	EXPECT_EQ(Saved, 1);
	EXPECT_TRUE(Utf8(SavedFile).ends_with("Content/Dirty/D.uasset"));
	EXPECT_EQ(Package->GetLoadedFilename(), SavedFile);

	Record->MarkPackageDirty();
	FSavePackageArgs Keep;
	Keep.SaveFlags = SAVE_KeepDirty;
	ASSERT_TRUE(UPackage::SavePackage(Package, Record, nullptr, Keep));
	EXPECT_TRUE(Package->IsDirty());

	// Loading is no edit.
	UE::Testing::UnloadPackages();
	UTestRecord* Loaded = LoadObject<UTestRecord>(nullptr, TEXT("/Game/Dirty/D.D"));
	ASSERT_NE(Loaded, nullptr);
	EXPECT_FALSE(Loaded->GetPackage()->IsDirty());
	EXPECT_FALSE(Loaded->GetPackage()->HasAnyPackageFlags(PKG_NewlyCreated));
	EXPECT_EQ(FindPackage(nullptr, TEXT("/Game/Dirty/D")), Loaded->GetPackage());
	EXPECT_EQ(LoadPackage(nullptr, TEXT("/Game/Dirty/D")), Loaded->GetPackage()) << "a loaded package is not read twice";
	UPackage::PackageDirtyStateChangedEvent.Remove(DirtyHandle);
	UPackage::PackageSavedWithContextEvent.Remove(SavedHandle);
}

TEST_F(FPackageSaveTest, MetadataAndTransientObjectsAndTagsAreSavedAsTheyShouldBe)
{
	UTestRecord* Record = NewRecord(TEXT("/Game/Meta/M"));
	Record->Tag = TEXT("searchable");
	UMetaData* MetaData = Record->GetPackage()->GetMetaData();
	MetaData->SetValue(Record, TEXT("TeskuAssetId"), TEXT("abc"));
	MetaData->SetValue(Record, TEXT("NotPublished"), TEXT("kept in the package only"));
	UObject::GetMetaDataTagsForAssetRegistry().Add(TEXT("TeskuAssetId"));
	UTestThing* Scratch = NewObject<UTestThing>(Record, FName(TEXT("Scratch")), RF_Transient);
	UTestThing* Deleted = NewObject<UTestThing>(Record, FName(TEXT("Deleted")));
	Deleted->MarkAsGarbage();
	(void)Scratch;
	ASSERT_TRUE(Save(Record));

	UE::CoreUObject::FPackageSummary Summary;
	ASSERT_TRUE(UE::CoreUObject::ReadPackageSummary(TEXT("/Game/Meta/M"), Summary));
	ASSERT_EQ(Summary.Assets.Num(), 1);
	EXPECT_EQ(Summary.Assets[0].ObjectName, FName(TEXT("M")));
	EXPECT_EQ(Utf8(Summary.Assets[0].ClassPath.ToString()), "/Script/CoreUObjectTests.TestRecord");
	EXPECT_EQ(Utf8(Summary.Assets[0].Tags.FindRef(TEXT("TeskuAssetId"))), "abc");
	EXPECT_EQ(Utf8(Summary.Assets[0].Tags.FindRef(TEXT("Tag"))), "searchable");
	EXPECT_FALSE(Summary.Assets[0].Tags.Contains(TEXT("NotPublished"))) << "only published metadata keys become tags";

	UE::Testing::UnloadPackages();
	UTestRecord* Loaded = LoadObject<UTestRecord>(nullptr, TEXT("/Game/Meta/M.M"));
	ASSERT_NE(Loaded, nullptr);
	EXPECT_EQ(Utf8(Loaded->GetPackage()->GetMetaData()->GetValue(Loaded, TEXT("TeskuAssetId"))), "abc");
	EXPECT_EQ(Utf8(Loaded->GetPackage()->GetMetaData()->GetValue(Loaded, TEXT("NotPublished"))), "kept in the package only");
	EXPECT_EQ(StaticFindObject(nullptr, nullptr, TEXT("/Game/Meta/M.M:Scratch")), nullptr);
	EXPECT_EQ(StaticFindObject(nullptr, nullptr, TEXT("/Game/Meta/M.M:Deleted")), nullptr);
}

TEST_F(FPackageSaveTest, SavingNeverWritesOutsideTheMountFolder)
{
	UTestRecord* Record = NewRecord(TEXT("/Game/Safe/S"));
	const std::string Outside = (Root / "outside.uasset").string();
	const std::string Sneaky = ProjectPath("Content/../Escaped.uasset").string();
	FLogCapture Log;
	FSavePackageArgs Args;
	for (const std::string& Target : {Outside, Sneaky, ProjectPath("Content/Safe/S.txt").string()})
	{
		SCOPED_TRACE(Target);
		EXPECT_FALSE(UPackage::SavePackage(Record->GetPackage(), Record, *FString(Target.c_str()), Args));
	}
	EXPECT_FALSE(std::filesystem::exists(Outside));
	EXPECT_FALSE(std::filesystem::exists(ProjectPath("Escaped.uasset")));
	EXPECT_TRUE(Log.Contains(TEXT("package files stay inside")));
	EXPECT_TRUE(Record->GetPackage()->IsDirty() || Record->GetPackage()->HasAnyPackageFlags(PKG_NewlyCreated));

	// Names that would leave the folder never make a package at all.
	EXPECT_EQ(CreatePackage(TEXT("/Game/../../Escaped")), nullptr);
	EXPECT_EQ(CreatePackage(TEXT("/Game/A/./B")), nullptr);
}

TEST_F(FPackageSaveTest, ALinkInsideTheContentFolderLeadsNoSaveOutOfIt)
{
	// A folder of Content/ linked elsewhere, and a file name linked elsewhere.
	const std::filesystem::path Elsewhere = Root / "elsewhere";
	std::filesystem::create_directories(Elsewhere);
	std::filesystem::create_directories(ProjectPath("Content"));
	std::filesystem::create_directory_symlink(Elsewhere, ProjectPath("Content/Linked"));
	std::filesystem::create_directories(ProjectPath("Content/Plain"));
	const std::filesystem::path Target = Root / "target.uasset";
	std::FILE* Written = std::fopen(Target.c_str(), "w");
	ASSERT_NE(Written, nullptr);
	std::fputs("outside", Written);
	std::fclose(Written);
	std::filesystem::create_symlink(Target, ProjectPath("Content/Plain/Aimed.uasset"));
	FLogCapture Log;
	for (const TCHAR* Name : {TEXT("/Game/Linked/A"), TEXT("/Game/Linked/Deeper/B"), TEXT("/Game/Plain/Aimed")})
	{
		SCOPED_TRACE(Utf8(Name));
		UTestRecord* Record = NewRecord(Name);
		EXPECT_FALSE(Save(Record));
	}
	EXPECT_TRUE(std::filesystem::is_empty(Elsewhere)) << "nothing was written outside the project";
	EXPECT_EQ(std::filesystem::file_size(Target), 7u) << "the file a link names is left as it was";
	EXPECT_TRUE(Log.Contains(TEXT("through a link")));

	// A link that stays inside the folder is no way out.
	std::filesystem::create_directories(ProjectPath("Content/Real"));
	std::filesystem::create_directory_symlink(ProjectPath("Content/Real"), ProjectPath("Content/Alias"));
	EXPECT_TRUE(Save(NewRecord(TEXT("/Game/Alias/C"))));
	EXPECT_TRUE(std::filesystem::exists(ProjectPath("Content/Real/C.uasset")));
}

TEST_F(FPackageSaveTest, ReadOnlyRootsRefuseSavesAndTempLivesInMemory)
{
	UE::CoreUObject::RegisterBuiltInPackage(TEXT("/Engine/Tests/BuiltIn"), [](UPackage& Package) {
		UTestThing* Thing = NewObject<UTestThing>(&Package, FName(TEXT("BuiltIn")), RF_Public | RF_Standalone);
		Thing->Value = 3;
	});
	EXPECT_TRUE(FPackageName::DoesPackageExist(TEXT("/Engine/Tests/BuiltIn")));
	UTestThing* BuiltIn = LoadObject<UTestThing>(nullptr, TEXT("/Engine/Tests/BuiltIn.BuiltIn"));
	ASSERT_NE(BuiltIn, nullptr);
	EXPECT_EQ(BuiltIn->Value, 3);
	EXPECT_FALSE(BuiltIn->GetPackage()->IsDirty());
	BuiltIn->Value = 4;
	BuiltIn->MarkPackageDirty();
	FLogCapture Log;
	EXPECT_FALSE(Save(BuiltIn));
	EXPECT_TRUE(Log.Contains(TEXT("/Engine is read-only")));
	FString Error;
	EXPECT_FALSE(UE::CoreUObject::DeletePackageFile(TEXT("/Engine/Tests/BuiltIn"), &Error));
	EXPECT_TRUE(Utf8(Error).find("read-only") != std::string::npos);

	// /Temp: saved into memory and loaded back from there after an unload.
	UTestRecord* Scratch = NewRecord(TEXT("/Temp/Work/W"));
	Scratch->Str = TEXT("in memory");
	ASSERT_TRUE(Save(Scratch));
	EXPECT_EQ(Utf8(Scratch->GetPackage()->GetLoadedFilename()), "/Temp/Work/W");
	EXPECT_FALSE(std::filesystem::exists(ProjectPath("Content/Work/W.uasset")));
	UE::Testing::UnloadPackages({Scratch->GetPackage()});
	const UTestRecord* Back = LoadObject<UTestRecord>(nullptr, TEXT("/Temp/Work/W.W"));
	ASSERT_NE(Back, nullptr);
	EXPECT_EQ(Back->Str, TEXT("in memory"));
	EXPECT_TRUE(UE::CoreUObject::DeletePackageFile(TEXT("/Temp/Work/W")));
	EXPECT_FALSE(FPackageName::DoesPackageExist(TEXT("/Temp/Work/W")));
}

TEST_F(FPackageSaveTest, DeletingAPackageFileRemovesItFromDisk)
{
	UTestRecord* Record = NewRecord(TEXT("/Game/Gone/G"));
	ASSERT_TRUE(Save(Record));
	ASSERT_TRUE(std::filesystem::exists(ProjectPath("Content/Gone/G.uasset")));
	EXPECT_TRUE(UE::CoreUObject::DeletePackageFile(TEXT("/Game/Gone/G")));
	EXPECT_FALSE(std::filesystem::exists(ProjectPath("Content/Gone/G.uasset")));
	EXPECT_TRUE(UE::CoreUObject::DeletePackageFile(TEXT("/Game/Gone/G"))) << "nothing there is no failure";
}

TEST_F(FPackageSaveTest, SoftReferencesResolveThroughTheStoreAndLoadOnDemand)
{
	UTestThing* Target = NewObject<UTestThing>(CreatePackage(TEXT("/Game/Soft/Target")), FName(TEXT("Target")), RF_Public | RF_Standalone);
	Target->Value = 12;
	ASSERT_TRUE(Save(Target));
	TSoftObjectPtr<UTestThing> Soft(FSoftObjectPath(TEXT("/Game/Soft/Target.Target")));
	EXPECT_EQ(Soft.Get(), Target);
	UE::Testing::UnloadPackages();
	EXPECT_EQ(Soft.Get(), nullptr);
	EXPECT_TRUE(Soft.IsPending());
	UTestThing* Loaded = Soft.LoadSynchronous();
	ASSERT_NE(Loaded, nullptr);
	EXPECT_EQ(Loaded->Value, 12);
	EXPECT_EQ(Soft.Get(), Loaded);
	EXPECT_EQ(TSoftObjectPtr<UTestThing>(FSoftObjectPath(TEXT("/Game/Soft/Missing.Missing"))).LoadSynchronous(), nullptr);
	EXPECT_EQ(TSoftObjectPtr<UTestDerivedThing>(FSoftObjectPath(TEXT("/Game/Soft/Target.Target"))).LoadSynchronous(), nullptr) << "the class must match";
}
