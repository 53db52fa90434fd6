// The editor asset subsystem: paths in any of their forms, saving (clean packages only when asked),
// listing, metadata tags as registry tags, folders (never through a link out of the content folder),
// and duplicate, rename and delete by path.
#include "AssetRegistry/AssetRegistryModule.h"
#include "EditorAssetLibrary.h"
#include "EditorAssetSubsystem.h"
#include "Templates/Casts.h"
#include "Support/PackageTestTypes.h"
#include "TeskuTestHelpers.h"
#include "Testing/AssetRegistryTesting.h"
#include "Testing/LogCapture.h"
#include "Testing/PackageTesting.h"

namespace
{
	// Adds an empty asset registry to the package fixture, so listings and lookups are not
	// answered from assets of an earlier test.
	class FEditorAssetTest : public FPackageTest
	{
	protected:
		void SetUp() override
		{
			FPackageTest::SetUp();
			// Comes after the base SetUp, which has by then unloaded the packages left over.
			UE::Testing::ResetAssetRegistry();
		}

		// Dereferences the result of Get() without a check, so the subsystem has to exist before a
		// test uses it.
		static UEditorAssetSubsystem& Assets() { return *UEditorAssetSubsystem::Get(); }
	};
}

// Three spellings lead to the same asset: the package name, the object path and the export form
// with a class in front. Missing and malformed paths give false or null and do not stop the run.
TEST_F(FEditorAssetTest, AssetsAreFoundAndLoadedByAnyFormOfTheirPath)
{
	UTestRecord* Record = NewRecord(TEXT("/Game/Sub/Chair"));
	ASSERT_TRUE(Save(Record));
	// Drops the record from memory, so the asset has to be found through its saved file.
	UE::Testing::UnloadPackages();
	for (const TCHAR* Path : {TEXT("/Game/Sub/Chair"), TEXT("/Game/Sub/Chair.Chair"), TEXT("TestRecord'/Game/Sub/Chair.Chair'")})
	{
		SCOPED_TRACE(Utf8(Path));
		EXPECT_TRUE(Assets().DoesAssetExist(Path));
		EXPECT_NE(Assets().LoadAsset(Path), nullptr);
		EXPECT_TRUE(Assets().FindAssetData(Path).IsValid());
	}
	FLogCapture Log;
	EXPECT_FALSE(Assets().DoesAssetExist(TEXT("/Game/Sub/Missing")));
	EXPECT_EQ(Assets().LoadAsset(TEXT("/Game/Sub/Missing")), nullptr);
	// A path with ".." in it is refused.
	EXPECT_FALSE(Assets().DoesAssetExist(TEXT("/Game/../Sub/Chair")));
	EXPECT_EQ(Assets().LoadAsset(TEXT("not a path")), nullptr);
	EXPECT_TRUE(Log.Contains(TEXT("is no asset path")));
	// The static library is checked once, to show that it answers as the subsystem does.
	EXPECT_TRUE(UEditorAssetLibrary::DoesAssetExist(TEXT("/Game/Sub/Chair")));
}

// The flag at the end of the save calls means "only if dirty". With true, a clean package is left
// alone and still reported as saved; with false it is written regardless.
TEST_F(FEditorAssetTest, SavingWritesCleanPackagesOnlyWhenAsked)
{
	UTestRecord* Record = NewRecord(TEXT("/Game/Save/S"));
	ASSERT_TRUE(Assets().SaveLoadedAsset(Record, false));
	const auto File = ProjectPath("Content/Save/S.uasset");
	ASSERT_TRUE(std::filesystem::exists(File));
	// Overwrites the asset on disk behind the engine's back. As long as the marker is there, no
	// save has touched the file.
	WriteText(File, "marker");
	EXPECT_TRUE(Assets().SaveLoadedAsset(Record, true)) << "a clean package counts as saved";
	EXPECT_EQ(ReadText(File), "marker") << "and is not written";
	EXPECT_TRUE(Assets().SaveLoadedAssets({Record}, false));
	EXPECT_NE(ReadText(File), "marker");

	Record->Str = TEXT("changed");
	// Assigning the member directly does not tell the package, and the save below asks for dirty
	// packages only.
	Record->MarkPackageDirty();
	EXPECT_TRUE(Assets().SaveAsset(TEXT("/Game/Save/S"), true));
	EXPECT_FALSE(Record->GetPackage()->IsDirty());
	// Searches the raw bytes of the file, which works because this ASCII text is stored one byte
	// per character.
	EXPECT_NE(ReadText(File).find("changed"), std::string::npos);
	// The record itself can be saved; the null entry alone turns the result to false.
	EXPECT_FALSE(Assets().SaveLoadedAssets({Record, nullptr}, false)) << "every failure counts";
}

TEST_F(FEditorAssetTest, SavingAListWritesEveryPackageItCanOnceInTheListsOrder)
{
	// Large enough to be written on workers, side by side.
	UE::Testing::SetPackageBackgroundBytes(1);
	// Puts the threshold back from a destructor, because a failed ASSERT leaves the test function
	// at once and would skip a plain call at the end.
	struct FRestore
	{
		~FRestore() { UE::Testing::SetPackageBackgroundBytes(0); }
	} Restore;
	// Four cases: First and Last are dirty and can be written, Clean is already saved, and
	// ReadOnly is dirty but lies under /Engine, which cannot be written.
	UTestRecord* First = NewRecord(TEXT("/Game/List/First"));
	UTestRecord* Clean = NewRecord(TEXT("/Game/List/Clean"));
	ASSERT_TRUE(Save(Clean));
	UTestRecord* ReadOnly = NewRecord(TEXT("/Engine/List/ReadOnly"));
	UTestRecord* Last = NewRecord(TEXT("/Game/List/Last"));
	for (UTestRecord* Record : {First, ReadOnly, Last})
	{
		Record->Str = TEXT("changed");
		(void)Record->MarkPackageDirty();
	}
	TArray<std::string> Events;
	// The handler refers to the local Events array, so it must be removed before the test ends. It
	// notes failed saves as well, which puts the read-only package into the expected list.
	const FDelegateHandle Handle = UPackage::PackageSavedWithContextEvent.AddLambda([&Events](const FString&, UPackage* Package, FObjectPostSaveContext Context) {
		Events.Add(Utf8(Package->GetName()) + (Context.SaveSucceeded() ? "" : " failed"));
	});
	bool bAll = true;
	{
		FLogCapture Log;
		// Six entries lead to three save events: Clean is skipped, the second First is a repeat
		// and the null has no package. Last still gets saved after the failures before it.
		bAll = Assets().SaveLoadedAssets({First, Clean, ReadOnly, First, nullptr, Last}, true);
		EXPECT_TRUE(Log.Contains(TEXT("/Engine is read-only")));
	}
	UPackage::PackageSavedWithContextEvent.Remove(Handle);
	EXPECT_FALSE(bAll) << "the read-only package and the missing asset count as failures";
	// The order is part of the check: events follow the list even when the writing itself is
	// spread over workers.
	EXPECT_EQ(Events, TArray<std::string>({"/Game/List/First", "/Engine/List/ReadOnly failed", "/Game/List/Last"}))
		<< "a clean package is left alone and one listed twice is saved once";
	EXPECT_FALSE(First->GetPackage()->IsDirty());
	// A failed save must leave the package dirty, or the unsaved change would look stored.
	EXPECT_TRUE(ReadOnly->GetPackage()->IsDirty());
	EXPECT_FALSE(Last->GetPackage()->IsDirty());
	// The pointers from above are not used from here on; the records are loaded again to prove
	// that the files hold the change.
	UE::Testing::UnloadPackages();
	for (const TCHAR* Path : {TEXT("/Game/List/First.First"), TEXT("/Game/List/Last.Last")})
	{
		const UTestRecord* Back = LoadObject<UTestRecord>(nullptr, Path);
		ASSERT_NE(Back, nullptr);
		EXPECT_EQ(Back->Str, TEXT("changed"));
	}
}

// The second argument of ListAssets asks for subfolders too, and the third adds folders to the
// result, marked by a slash at the end. The expected arrays fix the order as well as the contents.
TEST_F(FEditorAssetTest, ListingAndFoldersFollowTheRegistry)
{
	for (const TCHAR* Name : {TEXT("/Game/List/A"), TEXT("/Game/List/Deep/B"), TEXT("/Game/Other/C")}) { ASSERT_TRUE(Save(NewRecord(Name))); }
	EXPECT_EQ(Assets().ListAssets(TEXT("/Game/List"), true), TArray<FString>({TEXT("/Game/List/A.A"), TEXT("/Game/List/Deep/B.B")}));
	// A slash at the end of the folder makes no difference, and without recursion Deep/B is left
	// out.
	EXPECT_EQ(Assets().ListAssets(TEXT("/Game/List/"), false), TArray<FString>({TEXT("/Game/List/A.A")}));
	EXPECT_EQ(Assets().ListAssets(TEXT("/Game/List"), false, true), TArray<FString>({TEXT("/Game/List/A.A"), TEXT("/Game/List/Deep/")}));
	EXPECT_TRUE(Assets().DoesDirectoryExist(TEXT("/Game/List/Deep")));
	EXPECT_TRUE(Assets().DoesDirectoryHaveAssets(TEXT("/Game/List")));

	EXPECT_FALSE(Assets().DoesDirectoryExist(TEXT("/Game/Made")));
	// Neither level exists yet, so Made has to be created along with Here.
	ASSERT_TRUE(Assets().MakeDirectory(TEXT("/Game/Made/Here")));
	EXPECT_TRUE(std::filesystem::is_directory(ProjectPath("Content/Made/Here")));
	EXPECT_TRUE(Assets().DoesDirectoryExist(TEXT("/Game/Made/Here")));
	// Existing and having assets are separate questions: Made holds nothing but an empty folder.
	EXPECT_FALSE(Assets().DoesDirectoryHaveAssets(TEXT("/Game/Made")));
	EXPECT_FALSE(Assets().MakeDirectory(TEXT("/Engine/Made")));
	EXPECT_FALSE(Assets().MakeDirectory(TEXT("/Game/../Out")));

	// Takes the files, the registry's folders and the assets below them together, and leaves
	// /Game/Other untouched.
	ASSERT_TRUE(Assets().DeleteDirectory(TEXT("/Game/List")));
	EXPECT_FALSE(std::filesystem::exists(ProjectPath("Content/List")));
	EXPECT_FALSE(Assets().DoesAssetExist(TEXT("/Game/List/Deep/B")));
	EXPECT_FALSE(Assets().DoesDirectoryExist(TEXT("/Game/List")));
	EXPECT_TRUE(Assets().DoesAssetExist(TEXT("/Game/Other/C")));
	EXPECT_FALSE(Assets().DeleteDirectory(TEXT("/Engine/BasicShapes")));
}

// Where a folder really lies on disk decides, not how its package path reads. A link that leaves
// the content folder blocks making and deleting, while one that stays inside is followed.
TEST_F(FEditorAssetTest, NoFolderIsMadeOrDeletedThroughALinkOutOfTheContentFolder)
{
	// Content/Linked leads to a folder elsewhere that holds a folder of files not the project's.
	const std::filesystem::path Elsewhere = Root / "elsewhere";
	std::filesystem::create_directories(Elsewhere / "Sub");
	WriteText(Elsewhere / "Sub" / "kept.txt", "not the project's");
	std::filesystem::create_directories(ProjectPath("Content"));
	std::filesystem::create_directory_symlink(Elsewhere, ProjectPath("Content/Linked"));
	// Registers the folder by hand so that it is known to exist. Otherwise a refusal to delete it
	// could merely mean that it was not found.
	FAssetRegistryModule::GetRegistry().AddPath(TEXT("/Game/Linked/Sub"));
	ASSERT_TRUE(Assets().DoesDirectoryExist(TEXT("/Game/Linked/Sub")));

	FLogCapture Log;
	EXPECT_FALSE(Assets().DeleteDirectory(TEXT("/Game/Linked/Sub")));
	// The link itself is refused as well, not just a folder below it.
	EXPECT_FALSE(Assets().DeleteDirectory(TEXT("/Game/Linked")));
	EXPECT_FALSE(Assets().MakeDirectory(TEXT("/Game/Linked/New")));
	// The return values alone would not prove this: a delete could report failure after it had
	// already removed something.
	EXPECT_EQ(ReadText(Elsewhere / "Sub" / "kept.txt"), "not the project's");
	EXPECT_FALSE(std::filesystem::exists(Elsewhere / "New"));
	EXPECT_TRUE(Log.Contains(TEXT("a link leads it out of its content folder")));

	// A folder linked inside the content folder is the project's own.
	std::filesystem::create_directories(ProjectPath("Content/Real"));
	std::filesystem::create_directory_symlink(ProjectPath("Content/Real"), ProjectPath("Content/Alias"));
	EXPECT_TRUE(Assets().MakeDirectory(TEXT("/Game/Alias/Made")));
	// Looks at the link's target, to show that the folder was made in the real place.
	EXPECT_TRUE(std::filesystem::is_directory(ProjectPath("Content/Real/Made")));
}

// Follows a tag from the object through the saved file into the registry and back to a loaded
// object.
TEST_F(FEditorAssetTest, MetadataTagsAreSavedAndShowAsRegistryTags)
{
	UTestRecord* Record = NewRecord(TEXT("/Game/Meta/M"));
	// A new record may leave its package dirty, so the flag is cleared first; the check below then
	// proves that setting a tag marks the package.
	Record->GetPackage()->SetDirtyFlag(false);
	// Metadata shows up as registry tags for the keys named in this set, so the key has to be
	// added before saving.
	UObject::GetMetaDataTagsForAssetRegistry().Add(TEXT("TeskuTags"));
	Assets().SetMetadataTag(Record, TEXT("TeskuTags"), TEXT("Tesku.Category.chair,Tesku.SimReady.sim_ready"));
	EXPECT_TRUE(Record->GetPackage()->IsDirty());
	EXPECT_EQ(Utf8(Assets().GetMetadataTag(Record, TEXT("TeskuTags"))), "Tesku.Category.chair,Tesku.SimReady.sim_ready");
	EXPECT_EQ(Assets().GetMetadataTag(Record, TEXT("Missing")), FString());
	ASSERT_TRUE(Assets().SaveLoadedAsset(Record));
	// With both the package and the registry emptied, the tag found below can come from nowhere
	// but the file.
	UE::Testing::UnloadPackages();
	UE::Testing::ResetAssetRegistry();

	TArray<FAssetData> Found;
	TMultiMap<FName, FString> Wanted;
	// Written in lower case while the stored value has capitals: tag values are matched without
	// regard to case.
	Wanted.Add(TEXT("TeskuTags"), TEXT("tesku.category.chair,tesku.simready.sim_ready"));
	FAssetRegistryModule::GetRegistry().GetAssetsByTagValues(Wanted, Found);
	ASSERT_EQ(Found.Num(), 1);
	UObject* Loaded = Assets().LoadAsset(TEXT("/Game/Meta/M"));
	ASSERT_NE(Loaded, nullptr);
	EXPECT_EQ(Assets().GetMetadataTagValues(Loaded).Num(), 1);
	Assets().RemoveMetadataTag(Loaded, TEXT("TeskuTags"));
	// A removed tag reads as an empty string, the same answer as for one that was never set.
	EXPECT_EQ(Assets().GetMetadataTag(Loaded, TEXT("TeskuTags")), FString());
}

// The steps build on each other: Copy takes up a name that later calls run into, and Original
// becomes Renamed before it is deleted.
TEST_F(FEditorAssetTest, DuplicateRenameAndDeleteWorkByPath)
{
	UTestRecord* Record = NewRecord(TEXT("/Game/Ops/Original"));
	Record->Str = TEXT("kept");
	ASSERT_TRUE(Save(Record));

	UTestRecord* Copy = Cast<UTestRecord>(Assets().DuplicateLoadedAsset(Record, TEXT("/Game/Ops/Copy")));
	ASSERT_NE(Copy, nullptr);
	EXPECT_EQ(Copy->Str, TEXT("kept"));
	// The target names a package Copy with an asset Other inside, and the two names have to agree.
	EXPECT_EQ(Assets().DuplicateAsset(TEXT("/Game/Ops/Original"), TEXT("/Game/Ops/Copy.Other")), nullptr) << "an asset is named as its package";
	EXPECT_EQ(Assets().DuplicateAsset(TEXT("/Game/Ops/Original"), TEXT("/Game/Ops/Copy")), nullptr) << "taken";

	ASSERT_TRUE(Assets().RenameAsset(TEXT("/Game/Ops/Original"), TEXT("/Game/Ops/Renamed")));
	// Renaming moves the object itself, so the pointer held since the start now reports the new
	// path, and both package and asset names have changed.
	EXPECT_EQ(Utf8(Record->GetPathName()), "/Game/Ops/Renamed.Renamed");
	EXPECT_TRUE(Assets().DoesAssetExist(TEXT("/Game/Ops/Renamed")));
	// The target is in use by the duplicate, so the rename is refused and does not replace it.
	EXPECT_FALSE(Assets().RenameLoadedAsset(Record, TEXT("/Game/Ops/Copy")));

	ASSERT_TRUE(Assets().DeleteAsset(TEXT("/Game/Ops/Renamed")));
	EXPECT_FALSE(Assets().DoesAssetExist(TEXT("/Game/Ops/Renamed")));
	EXPECT_FALSE(std::filesystem::exists(ProjectPath("Content/Ops/Renamed.uasset")));
	// Deleting the same path again fails, because nothing is there any more.
	EXPECT_FALSE(Assets().DeleteAsset(TEXT("/Game/Ops/Renamed")));
	EXPECT_TRUE(Assets().DeleteLoadedAsset(Copy));
}
