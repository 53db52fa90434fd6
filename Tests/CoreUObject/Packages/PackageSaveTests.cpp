// Saving: where files go and where they may not, the dirty state and its events, metadata,
// read-only and in-memory roots, built-in packages, the size limit, bulk sections and kills mid-save.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include "Support/ChildProcess.h"
#include "Misc/PackageName.h"
#include "Misc/Paths.h"
#include "Serialization/Archive.h"
#include "Support/PackageTestTypes.h"
#include "TeskuTestHelpers.h"
#include "Testing/LogCapture.h"
#include "Testing/PackageTesting.h"
#include "UObject/BuiltInPackages.h"
#include "UObject/MetaData.h"
#include "UObject/PackageSummary.h"

using FPackageSaveTest = FPackageTest;

// Takes one package through being made, marked dirty, saved, saved with the dirty state kept,
// unloaded and loaded again. The two events are static and not tied to this package, so both
// lambdas compare the pointer before they record anything.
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

	// States must end up holding a single true, so this call has to add nothing. MarkPackageDirty
	// then adds the true, and Modify on the package that is already dirty adds no second one.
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
	// The package was marked dirty again just above. The plain save earlier cleared that state;
	// with this flag a save that succeeds leaves it set.
	Keep.SaveFlags = SAVE_KeepDirty;
	ASSERT_TRUE(UPackage::SavePackage(Package, Record, nullptr, Keep));
	EXPECT_TRUE(Package->IsDirty());

	// Loading is no edit.
	UE::Testing::UnloadPackages();
	// Record and Package went with the unload, so the checks from here on go through Loaded.
	UTestRecord* Loaded = LoadObject<UTestRecord>(nullptr, TEXT("/Game/Dirty/D.D"));
	ASSERT_NE(Loaded, nullptr);
	EXPECT_FALSE(Loaded->GetPackage()->IsDirty());
	EXPECT_FALSE(Loaded->GetPackage()->HasAnyPackageFlags(PKG_NewlyCreated));
	EXPECT_EQ(FindPackage(nullptr, TEXT("/Game/Dirty/D")), Loaded->GetPackage());
	EXPECT_EQ(LoadPackage(nullptr, TEXT("/Game/Dirty/D")), Loaded->GetPackage()) << "a loaded package is not read twice";
	// Both lambdas hold references to locals of this test, so they must be off the static events
	// before those locals go out of scope.
	UPackage::PackageDirtyStateChangedEvent.Remove(DirtyHandle);
	UPackage::PackageSavedWithContextEvent.Remove(SavedHandle);
}

// Follows two metadata keys and two inner objects through one save, first in the package summary
// and then in the package loaded anew. The summary shows what is published about the asset, the
// reload shows what was really kept.
TEST_F(FPackageSaveTest, MetadataAndTransientObjectsAndTagsAreSavedAsTheyShouldBe)
{
	UTestRecord* Record = NewRecord(TEXT("/Game/Meta/M"));
	Record->Tag = TEXT("searchable");
	UMetaData* MetaData = Record->GetPackage()->GetMetaData();
	MetaData->SetValue(Record, TEXT("TeskuAssetId"), TEXT("abc"));
	MetaData->SetValue(Record, TEXT("NotPublished"), TEXT("kept in the package only"));
	// Of the two keys set above, this one alone is put in the set of published keys, and it must
	// be there before the save. Both keys still have to come back as metadata after the reload.
	UObject::GetMetaDataTagsForAssetRegistry().Add(TEXT("TeskuAssetId"));
	UTestThing* Scratch = NewObject<UTestThing>(Record, FName(TEXT("Scratch")), RF_Transient);
	// Scratch is left out of the save because of its transient flag, this one because it is marked
	// as garbage. They are separate cases, so each is looked up after the reload.
	UTestThing* Deleted = NewObject<UTestThing>(Record, FName(TEXT("Deleted")));
	Deleted->MarkAsGarbage();
	(void)Scratch;
	ASSERT_TRUE(Save(Record));

	UE::CoreUObject::FPackageSummary Summary;
	ASSERT_TRUE(UE::CoreUObject::ReadPackageSummary(TEXT("/Game/Meta/M"), Summary));
	// One asset is expected although Record had two objects inside it: neither of them may appear
	// as an asset of its own.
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
	// The lookup finds objects in memory and loads nothing, so it says something about the file
	// only because M.M was loaded from it first. The colon leads to objects inside the asset M
	// rather than directly in the package.
	EXPECT_EQ(StaticFindObject(nullptr, nullptr, TEXT("/Game/Meta/M.M:Scratch")), nullptr);
	EXPECT_EQ(StaticFindObject(nullptr, nullptr, TEXT("/Game/Meta/M.M:Deleted")), nullptr);
}

TEST_F(FPackageSaveTest, SavingNeverWritesOutsideTheMountFolder)
{
	UTestRecord* Record = NewRecord(TEXT("/Game/Safe/S"));
	const std::string Outside = (Root / "outside.uasset").string();
	// Begins with the content folder as text but names a file beside it once the ".." is resolved,
	// so comparing the start of the path is not enough to refuse it.
	const std::string Sneaky = ProjectPath("Content/../Escaped.uasset").string();
	FLogCapture Log;
	FSavePackageArgs Args;
	// Three different reasons to refuse: a file outside the project's content, one that leaves it
	// through "..", and one that lies inside but has an extension other than that of a package.
	for (const std::string& Target : {Outside, Sneaky, ProjectPath("Content/Safe/S.txt").string()})
	{
		SCOPED_TRACE(Target);
		EXPECT_FALSE(UPackage::SavePackage(Record->GetPackage(), Record, *FString(Target.c_str()), Args));
	}
	EXPECT_FALSE(std::filesystem::exists(Outside));
	EXPECT_FALSE(std::filesystem::exists(ProjectPath("Escaped.uasset")));
	EXPECT_TRUE(Log.Contains(TEXT("package files stay inside")));
	// A save that succeeds clears both of these, as the first test shows, so finding one still set
	// means the refused saves did not count as saves.
	EXPECT_TRUE(Record->GetPackage()->IsDirty() || Record->GetPackage()->HasAnyPackageFlags(PKG_NewlyCreated));

	// Names that would leave the folder never make a package at all.
	EXPECT_EQ(CreatePackage(TEXT("/Game/../../Escaped")), nullptr);
	EXPECT_EQ(CreatePackage(TEXT("/Game/A/./B")), nullptr);
}

// Links are made on disk before any save, then packages are saved under names that look ordinary.
// The decision has to rest on where the path really leads, since nothing in the package names
// gives the links away.
TEST_F(FPackageSaveTest, ALinkInsideTheContentFolderLeadsNoSaveOutOfIt)
{
	// A folder of Content/ linked elsewhere, and a file name linked elsewhere.
	const std::filesystem::path Elsewhere = Root / "elsewhere";
	std::filesystem::create_directories(Elsewhere);
	std::filesystem::create_directories(ProjectPath("Content"));
	std::filesystem::create_directory_symlink(Elsewhere, ProjectPath("Content/Linked"));
	std::filesystem::create_directories(ProjectPath("Content/Plain"));
	const std::filesystem::path Target = Root / "target.uasset";
	// Puts the seven bytes of "outside" in the file the link will name. The size is compared with
	// 7 after the refused saves, which shows that nothing was written through the link.
	std::FILE* Written = std::fopen(Target.c_str(), "w");
	ASSERT_NE(Written, nullptr);
	std::fputs("outside", Written);
	std::fclose(Written);
	std::filesystem::create_symlink(Target, ProjectPath("Content/Plain/Aimed.uasset"));
	FLogCapture Log;
	// The first name puts a file straight into the linked folder, the second would also need a new
	// folder beyond the link, and the third is itself a link to a file. The check that Elsewhere
	// is empty therefore catches a stray folder as well as a stray file.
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
	// Alias and Real are both under Content, so following the link ends inside the mount folder.
	// The package saved as /Game/Alias/C is then found as Real/C.uasset.
	std::filesystem::create_directory_symlink(ProjectPath("Content/Real"), ProjectPath("Content/Alias"));
	EXPECT_TRUE(Save(NewRecord(TEXT("/Game/Alias/C"))));
	EXPECT_TRUE(std::filesystem::exists(ProjectPath("Content/Real/C.uasset")));
}

TEST_F(FPackageSaveTest, ReadOnlyRootsRefuseSavesAndTempLivesInMemory)
{
	// This package has no file behind it: its object is made by the registered function. The value
	// 3 checked after the load is set nowhere else.
	UE::CoreUObject::RegisterBuiltInPackage(TEXT("/Engine/Tests/BuiltIn"), [](UPackage& Package) {
		UTestThing* Thing = NewObject<UTestThing>(&Package, FName(TEXT("BuiltIn")), RF_Public | RF_Standalone);
		Thing->Value = 3;
	});
	EXPECT_TRUE(FPackageName::DoesPackageExist(TEXT("/Engine/Tests/BuiltIn")));
	UTestThing* BuiltIn = LoadObject<UTestThing>(nullptr, TEXT("/Engine/Tests/BuiltIn.BuiltIn"));
	ASSERT_NE(BuiltIn, nullptr);
	EXPECT_EQ(BuiltIn->Value, 3);
	EXPECT_FALSE(BuiltIn->GetPackage()->IsDirty());
	// Changed and marked dirty so that there is something to save, which leaves the read-only root
	// as the reason for the refusal.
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
	// A package kept in memory reports its package name as the file it was loaded from, as there
	// is no path on disk to give.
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
	// Asserted before the deletion, because the absence checked after it would also hold if the
	// save had written no file at all.
	ASSERT_TRUE(std::filesystem::exists(ProjectPath("Content/Gone/G.uasset")));
	EXPECT_TRUE(UE::CoreUObject::DeletePackageFile(TEXT("/Game/Gone/G")));
	EXPECT_FALSE(std::filesystem::exists(ProjectPath("Content/Gone/G.uasset")));
	EXPECT_TRUE(UE::CoreUObject::DeletePackageFile(TEXT("/Game/Gone/G"))) << "nothing there is no failure";
}

// One soft pointer is asked three times: while its target is loaded, after the unload, and after
// LoadSynchronous. Get finds only what is in memory and never loads, so in the middle it gives
// null and the pointer is pending.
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
	// The target is loaded at this point, so the null comes from its class: the object is a
	// UTestThing and not the derived class asked for.
	EXPECT_EQ(TSoftObjectPtr<UTestDerivedThing>(FSoftObjectPath(TEXT("/Game/Soft/Target.Target"))).LoadSynchronous(), nullptr) << "the class must match";
}

// Saves a small record, lowers the limit, and tries to save a large one over it, for a package on
// disk and for one in memory. A refused save must leave both the stored package and the dirty
// state as they were.
TEST_F(FPackageSaveTest, APackageOverTheLimitIsRefusedAtSaveAndWhatWasSavedStays)
{
	struct FCase
	{
		const TCHAR* PackageName;
		// Null for a package under /Temp, which has no file on disk to compare; the reload at the
		// end covers that case.
		const char* File;
	};
	const FCase Cases[] = {
		{TEXT("/Game/Limits/Big"), "Content/Limits/Big.uasset"},
		{TEXT("/Temp/Limits/Big"), nullptr},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Utf8(Case.PackageName));
		UTestRecord* Record = NewRecord(Case.PackageName);
		Record->Str = TEXT("small");
		ASSERT_TRUE(Save(Record));
		const std::string Before = Case.File ? ReadText(ProjectPath(Case.File)) : std::string();

		// The same limit holds for both sides: what saves under it loads under it.
		UE::Testing::SetPackageByteLimit(64 * 1024);
		// 100 * 1024 is 102400 characters, well over the limit of 64 * 1024 = 65536 bytes, the
		// number the log message must name. The limit stays in force until after the reload, so
		// the small package is also loaded under it.
		Record->Str = FString::ChrN(100 * 1024, TEXT('x'));
		(void)Record->MarkPackageDirty();
		{
			FLogCapture Log;
			EXPECT_FALSE(Save(Record));
			EXPECT_TRUE(Log.Contains(TEXT("more than the 65536 a package may hold")));
		}
		EXPECT_TRUE(Record->GetPackage()->IsDirty()) << "the change is still to be saved";
		if (Case.File) { EXPECT_EQ(ReadText(ProjectPath(Case.File)), Before) << "the file on disk is untouched"; }
		UE::Testing::UnloadPackages();
		const UTestRecord* Back = LoadObject<UTestRecord>(nullptr, *(FString(Case.PackageName) + TEXT(".Big")));
		ASSERT_NE(Back, nullptr);
		EXPECT_EQ(Back->Str, TEXT("small")) << "what was saved last still loads";
		UE::Testing::SetPackageByteLimit(0);
	}
}

namespace
{
	// Gives bytes that can be made again from Count and Seed. With seed 7 the first four are 0,
	// 17, 33 and 50, from 7, 138, 269 and 400 shifted right by 3. Seeds 1 and 2 first differ at
	// index 2, where 263 gives 32 and 264 gives 33. The largest count used here, 512 * 1024, keeps
	// the product within an int32.
	TArray<uint8> PatternBytes(int32 Count, uint8 Seed)
	{
		TArray<uint8> Bytes;
		Bytes.SetNum(Count);
		for (int32 Index = 0; Index < Count; ++Index) { Bytes[Index] = uint8((Index * 131 + Seed) >> 3); }
		return Bytes;
	}
}

TEST_F(FPackageSaveTest, BulkBytesGoToSectionsAndComeBackFromFilesAndMemory)
{
	// Bytes held, and bytes a pending producer writes only when the package is saved.
	for (const bool bPending : {false, true})
	for (const TCHAR* PackageName : {TEXT("/Game/Bulk/B"), TEXT("/Temp/Bulk/B")})
	{
		SCOPED_TRACE(Utf8(PackageName) + (bPending ? " pending" : " held"));
		UTestRecord* Record = NewRecord(PackageName);
		const TArray<uint8> Bytes = PatternBytes(300 * 1024, 7);
		if (bPending)
		{
			// The producer runs later, during the save, so it captures its own copy of the bytes.
			// The cast is needed because Serialize takes a pointer that is not const, as the same
			// call also reads; an archive that saves does not write to it.
			Record->Blob.SetPending([Bytes](FArchive& Ar) {
				Ar.Serialize(const_cast<uint8*>(Bytes.GetData()), Bytes.Num());
				return true;
			});
		}
		else { Record->Blob.SetBytes(TArray<uint8>(Bytes)); }
		Record->Str = TEXT("with a blob");
		ASSERT_TRUE(Save(Record));
		if (FString(PackageName).StartsWith(TEXT("/Game/")))
		{
			const std::string File = ReadText(ProjectPath("Content/Bulk/B.uasset"));
			// 300 * 1024 is 307200 bytes, so the file may have at most 323583. Base64 text of the
			// same bytes would take 409600, and the raw bytes written twice 614400; both would
			// fail here.
			EXPECT_LT(File.size(), size_t(Bytes.Num()) + 16 * 1024) << "the bytes are written once, not as text";
			EXPECT_NE(File.find("\"Blob\":{\"type\":\"FByteBulkData\",\"value\":{\"section\":0,"), std::string::npos) << "named by its section";
		}
		UE::Testing::UnloadPackages();
		const UTestRecord* Back = LoadObject<UTestRecord>(nullptr, *(FString(PackageName) + TEXT(".B")));
		ASSERT_NE(Back, nullptr);
		EXPECT_EQ(Back->Str, TEXT("with a blob"));
		// Asserted before the memcmp below, which reads Bytes.Num() bytes from both sides and
		// would run past the end of a shorter blob.
		ASSERT_EQ(Back->Blob.GetBulkDataSize(), Bytes.Num());
		EXPECT_TRUE(0 == std::memcmp(Back->Blob.GetView().GetData(), Bytes.GetData(), Bytes.Num()));
		UE::Testing::UnloadPackages();
		// The next round uses the same package names. Without this, a /Temp package left from the
		// round with held bytes could stand in for one that the pending round failed to store.
		UE::Testing::ResetInMemoryPackages();
	}
}

TEST_F(FPackageSaveTest, LargeArraysOfNumbersGoToSectionsAsTheirBytesAndSmallOrMixedOnesStayInTheDocument)
{
	TArray<int32> Ints;
	// Runs from -5000000 to 1999 * 7919 - 5000000 = 10830081, so the array holds numbers of both
	// signs and of many lengths as text.
	for (int32 Index = 0; Index < 2000; ++Index) { Ints.Add(Index * 7919 - 5000000); }
	TArray<FVector> Path3D;
	// Values that a detour through text could alter: thirds that have no exact binary form, a
	// negative zero, and a last part that cycles through -1e300, zero and 1e300.
	for (int32 Index = 0; Index < 400; ++Index) { Path3D.Add(FVector(Index / 3.0, -0.0, 1e300 * (Index % 3 - 1))); }
	for (const TCHAR* PackageName : {TEXT("/Game/Arrays/A"), TEXT("/Temp/Arrays/A")})
	{
		SCOPED_TRACE(Utf8(PackageName));
		UTestRecord* Record = NewRecord(PackageName);
		Record->Ints = Ints;
		Record->Path3D = Path3D;
		Record->Strings = {TEXT("a"), TEXT("b")};
		for (int32 Index = 0; Index < 300; ++Index) { Record->Points.AddDefaulted_GetRef().X = Index; }
		ASSERT_TRUE(Save(Record));
		if (FString(PackageName).StartsWith(TEXT("/Game/")))
		{
			const std::string File = ReadText(ProjectPath("Content/Arrays/A.uasset"));
			EXPECT_NE(File.find("\"Ints\":{\"type\":\"TArray<int32>\",\"value\":{\"section\":"), std::string::npos);
			EXPECT_NE(File.find("\"Path3D\":{\"type\":\"TArray<Vector>\",\"value\":{\"section\":"), std::string::npos);
			EXPECT_NE(File.find("\"Points\":{\"type\":\"TArray<TestPoint>\",\"value\":["), std::string::npos) << "elements with text stay records";
			EXPECT_NE(File.find("\"Strings\":{\"type\":\"TArray<FString>\",\"value\":["), std::string::npos);
		}
		UE::Testing::UnloadPackages();
		const UTestRecord* Back = LoadObject<UTestRecord>(nullptr, *(FString(PackageName) + TEXT(".A")));
		ASSERT_NE(Back, nullptr);
		EXPECT_EQ(Back->Ints, Ints);
		ASSERT_EQ(Back->Path3D.Num(), Path3D.Num());
		// Compared as memory because == treats -0.0 and 0.0 as equal, so a lost sign would go
		// unnoticed.
		EXPECT_TRUE(0 == std::memcmp(Back->Path3D.GetData(), Path3D.GetData(), Path3D.Num() * sizeof(FVector))) << "bit for bit, -0 and all";
		ASSERT_EQ(Back->Points.Num(), 300);
		EXPECT_EQ(Back->Points[299].X, 299);
		UE::Testing::UnloadPackages();
		UE::Testing::ResetInMemoryPackages();
	}

	// A small array stays readable in the document; a large one of the earlier form (a JSON array) still loads.
	UTestRecord* Record = NewRecord(TEXT("/Game/Arrays/B"));
	Record->Ints = Ints;
	ASSERT_TRUE(Save(Record));
	UE::Testing::UnloadPackages();
	FString Text;
	ASSERT_TRUE(UE::Testing::ReadPackageDocument(FString(UTF8_TO_TCHAR(ProjectPath("Content/Arrays/B.uasset").string().c_str())), Text));
	std::string Document = Text.ToUtf8();
	// What the document holds in place of the numbers: 2000 int32 of 4 bytes are 8000 bytes, in
	// section 0 because Ints is the one large array of this record.
	const std::string Section = "{\"section\":0,\"bytes\":8000}";
	const size_t At = Document.find(Section);
	ASSERT_NE(At, std::string::npos);
	std::string Earlier = "[";
	// Builds the array as text, with a comma before every number but the first: [-5000000,-4992081
	// and so on. It takes the place of the section reference.
	for (int32 Index = 0; Index < Ints.Num(); ++Index) { Earlier += (Index ? "," : "") + std::to_string(Ints[Index]); }
	Document.replace(At, Section.size(), Earlier + "]");
	// rfind with position 0 can match only at the very start, so this makes sure that the 13
	// characters replaced next are the version field.
	ASSERT_EQ(Document.rfind("{\"version\":2,", 0), 0u);
	Document.replace(0, 13, "{\"version\":1,");
	// Writes the edited document alone over the saved file, without the section's bytes, so the
	// numbers compared after the load can come only from the JSON array.
	WriteText(ProjectPath("Content/Arrays/B.uasset"), Document);
	const UTestRecord* Back = LoadObject<UTestRecord>(nullptr, TEXT("/Game/Arrays/B.B"));
	ASSERT_NE(Back, nullptr);
	EXPECT_EQ(Back->Ints, Ints);
	UE::Testing::UnloadPackages();
	Record = NewRecord(TEXT("/Game/Arrays/C"));
	Record->Ints = {1, 2, 3};
	ASSERT_TRUE(Save(Record));
	EXPECT_NE(ReadText(ProjectPath("Content/Arrays/C.uasset")).find("\"Ints\":{\"type\":\"TArray<int32>\",\"value\":[1,2,3]"), std::string::npos);
}

// Damages a good file in three ways: the last byte missing, one byte too many, and nothing left
// but the first 20 bytes. The load must give null each time, not a package with part of its
// content.
TEST_F(FPackageSaveTest, AFileCutShortOrPaddedIsRefusedWhole)
{
	UTestRecord* Record = NewRecord(TEXT("/Game/Cut/C"));
	Record->Blob.SetBytes(PatternBytes(4096, 1));
	ASSERT_TRUE(Save(Record));
	UE::Testing::UnloadPackages();
	const std::string Whole = ReadText(ProjectPath("Content/Cut/C.uasset"));
	for (const std::string& Damaged : {Whole.substr(0, Whole.size() - 1), Whole + "x", Whole.substr(0, 20)})
	{
		WriteText(ProjectPath("Content/Cut/C.uasset"), Damaged);
		FLogCapture Log;
		EXPECT_EQ(LoadPackage(nullptr, TEXT("/Game/Cut/C")), nullptr);
		EXPECT_TRUE(Log.Contains(TEXT("Cannot load /Game/Cut/C")) || Log.Contains(TEXT("could not be read")));
	}
}

// Saves "old" here, lets a child process save "new" over it and die at a chosen stage, then loads
// what is on disk. The child is the test KilledDuringASave in this same binary, told by
// environment variables which project, stage and way of writing to use.
TEST_F(FPackageSaveTest, AKillDuringASaveLeavesTheOldFileOrTheNewNeverATornOne)
{
	struct FCase
	{
		const char* Stage;
		const TCHAR* Expected;
	};
	// Before the finished temporary file takes the place of the real one, the old content must
	// load; once it has, the new content must.
	const FCase Cases[] = {
		{"temporary-written", TEXT("old")},
		{"replaced", TEXT("new")},
	};
	// Written in place, on a worker while the loop runs, and there from a snapshot of pending bytes.
	for (const std::string Background : {"0", "1", "snapshot"})
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(std::string(Case.Stage) + (Background == "0" ? " in place" : Background == "1" ? " on a worker" : " on a worker from a snapshot"));
		UTestRecord* Record = NewRecord(TEXT("/Game/Torn/T"));
		Record->Str = TEXT("old");
		// The old blob has 256 * 1024 bytes and the child's has 512 * 1024, so the size alone
		// tells them apart. Text and blob are both checked after the kill, since a text from one
		// save with a blob from the other would be a torn file.
		Record->Blob.SetBytes(PatternBytes(256 * 1024, 1));
		ASSERT_TRUE(Save(Record));
		UE::Testing::UnloadPackages();

		// The child saves "new" and is killed at the stage; no code of its runs after that.
		const int Result = RunThisTestBinary("FPackageSaveTest.KilledDuringASave",
			{"TESKU_TORN_PROJECT=" + ProjectPath("").string(), std::string("TESKU_TORN_STAGE=") + Case.Stage,
				"TESKU_TORN_BACKGROUND=" + Background});
		EXPECT_EQ(Result, -1) << "the child was killed";

		const UTestRecord* Back = LoadObject<UTestRecord>(nullptr, TEXT("/Game/Torn/T.T"));
		ASSERT_NE(Back, nullptr) << "the file on disk is whole";
		EXPECT_EQ(Back->Str, Case.Expected);
		EXPECT_EQ(Back->Blob.GetBulkDataSize(), FString(Case.Expected) == TEXT("new") ? 512 * 1024 : 256 * 1024);
		UE::Testing::UnloadPackages();
	}
}

// The child's half of the test above. It loads the parent's package, changes it and saves it with
// a hook that kills the process, so it is not meant to reach its end.
TEST_F(FPackageSaveTest, KilledDuringASave)
{
	const char* Project = std::getenv("TESKU_TORN_PROJECT");
	const char* Stage = std::getenv("TESKU_TORN_STAGE");
	if (!Project || !Stage) { GTEST_SKIP() << "run by AKillDuringASaveLeavesTheOldFileOrTheNewNeverATornOne"; }
	// Points /Game at the parent's project, where the "old" package lies; this has to come before
	// the load below.
	UE::Testing::SetProjectDir(FString(Project));
	const std::string Background = std::getenv("TESKU_TORN_BACKGROUND") ? std::getenv("TESKU_TORN_BACKGROUND") : "0";
	// With the threshold at one byte, the save goes to a worker. Both "1" and "snapshot" come
	// through here; they differ in how the blob is given its bytes.
	if (Background != "0") { UE::Testing::SetPackageBackgroundBytes(1); }
	UTestRecord* Record = LoadObject<UTestRecord>(nullptr, TEXT("/Game/Torn/T.T"));
	ASSERT_NE(Record, nullptr);
	Record->Str = TEXT("new");
	if (Background == "snapshot")
	{
		// The producer and the function that makes another producer for a snapshot share this one
		// array. Both keep a reference to it, so the bytes last as long as either is held, and
		// being const they can be read from a worker.
		const TSharedRef<const TArray<uint8>> New = MakeShared<const TArray<uint8>>(PatternBytes(512 * 1024, 2));
		Record->Blob.SetPending(WriteBytesFrom(New), [New]() { return WriteBytesFrom(New); });
	}
	else { Record->Blob.SetBytes(PatternBytes(512 * 1024, 2)); }
	(void)Record->MarkPackageDirty();
	const UE::Testing::EAtomicWriteStage KillAt =
		std::string(Stage) == "replaced" ? UE::Testing::EAtomicWriteStage::Replaced : UE::Testing::EAtomicWriteStage::TemporaryWritten;
	UE::Testing::SetAtomicWriteHook([KillAt](UE::Testing::EAtomicWriteStage At) {
		// SIGKILL cannot be caught, so no destructor or exit handler gets to tidy up or finish the
		// write, and the disk stays as it was at this stage.
		if (At == KillAt) { ::kill(::getpid(), SIGKILL); }
	});
	Save(Record);
	// Reached only if the hook did not fire at the stage. The child then ends as a failed test
	// instead of a killed one, and the parent, which expects -1, fails too.
	ADD_FAILURE() << "the save went on past the stage it was to be killed at";
}

// The expected order goes by depth first: the asset, then the objects directly inside it, then y
// and z one level down. Those two follow the paths of their outers, so y inside A comes before z
// inside b.
TEST_F(FPackageSaveTest, ObjectsAreWrittenOutersFirstThenByTheirPathsIgnoringCase)
{
	UTestRecord* Record = NewRecord(TEXT("/Game/Order/Order"));
	// Made out of order; names that differ in case, in a character before or after the letters, or by a prefix.
	UTestThing* B = NewObject<UTestThing>(Record, FName(TEXT("b")));
	NewObject<UTestThing>(B, FName(TEXT("z")));
	UTestThing* A = NewObject<UTestThing>(Record, FName(TEXT("A")));
	NewObject<UTestThing>(A, FName(TEXT("y")));
	// These tell apart the ways to ignore case. Compared in lower case, '-' and '_' both sort
	// before 'a', giving a-b, a_b, aa, AB. Compared in upper case, '_' would sort after 'A' and
	// 'B', and a_b would come last of the four.
	for (const TCHAR* Name : {TEXT("AB"), TEXT("aa"), TEXT("a_b"), TEXT("a-b")}) { NewObject<UTestThing>(Record, FName(Name)); }
	ASSERT_TRUE(Save(Record));
	FString Text;
	ASSERT_TRUE(UE::Testing::ReadPackageDocument(FString(ProjectPath("Content/Order/Order.uasset").string()), Text));
	const std::string Document = Text.ToUtf8();
	std::vector<std::string> Names;
	// Cuts the document at its metadata, so that a name found there is not taken for an object.
	const std::string Objects = Document.substr(0, Document.find("\"metadata\""));
	for (size_t At = Objects.find("{\"name\":\""); At != std::string::npos; At = Objects.find("{\"name\":\"", At + 1))
	{
		// Skips the 9 characters of the marker {"name":" to reach the first letter of the name,
		// which then runs to the next quote. The names made here contain no quotes, so there are
		// no escapes to handle.
		const size_t Begin = At + 9;
		Names.push_back(Objects.substr(Begin, Objects.find('"', Begin) - Begin));
	}
	const std::vector<std::string> Expected = {"Order", "A", "a-b", "a_b", "aa", "AB", "b", "y", "z"};
	EXPECT_EQ(Names, Expected);
}
