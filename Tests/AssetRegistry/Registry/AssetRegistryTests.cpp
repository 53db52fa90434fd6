// The asset registry: the start-up scan of an earlier run's files, queries by path, class, tag and
// value, in-memory assets and the events, the loading phase, folders and dependencies.
#include <cstdlib>
#include <filesystem>
#include "AssetRegistry/AssetRegistryModule.h"
#include "Async/Async.h"
#include "Modules/ModuleManager.h"
#include "Support/ChildProcess.h"
#include "Support/PackageTestTypes.h"
#include "TeskuTestHelpers.h"
#include "Testing/AssetRegistryTesting.h"
#include "Misc/CoreDelegates.h"
#include "Testing/LogCapture.h"
#include "Testing/PackageTesting.h"
#include "UObject/MetaData.h"
#include "UObject/PackageSummary.h"

namespace
{
	// Shared ground for the registry tests. The registry belongs to a module and outlives a test,
	// so each test begins with a reset, after the base fixture has done its own set-up; otherwise
	// assets noted by one test would show up in the answers of the next.
	class FAssetRegistryTest : public FPackageTest
	{
	protected:
		void SetUp() override
		{
			FPackageTest::SetUp();
			UE::Testing::ResetAssetRegistry();
		}

		static IAssetRegistry& Registry() { return FModuleManager::LoadModuleChecked<FAssetRegistryModule>(TEXT("AssetRegistry")).Get(); }

		/** A fresh scan; the object paths of the assets it announced added under the prefix, in order. */
		static TArray<FString> RescanNotingAdded(const TCHAR* Prefix)
		{
			// The listener is added before the reset because the reset runs the scan to its end
			// before returning, so a listener added later would hear nothing. It writes into this
			// local array and is removed before the return, since the delegate lives on in the
			// registry.
			TArray<FString> Added;
			const FDelegateHandle Handle = Registry().OnAssetAdded().AddLambda([&Added, Prefix](const FAssetData& Asset)
				{
					// The trailing slash in a prefix such as /Game/Many/ matters: without it a
					// sibling folder whose name starts the same way would be counted too.
					if (Asset.PackageName.ToString().StartsWith(Prefix)) { Added.Add(Asset.GetObjectPathString()); }
				});
			UE::Testing::ResetAssetRegistry();
			Registry().OnAssetAdded().Remove(Handle);
			return Added;
		}

		static TArray<FString> Paths(const TArray<FAssetData>& Assets)
		{
			TArray<FString> Result;
			for (const FAssetData& Asset : Assets) { Result.Add(Asset.GetObjectPathString()); }
			return Result;
		}

		/** Three saved assets: a record tagged red in /Game/Scan, a derived thing below it and a thing elsewhere. */
		void SaveSample()
		{
			// The record gets two tags by two routes: Tag is a property of the record,
			// TeskuAssetId is package metadata. A metadata key reaches the registry only when its
			// name is in the engine's list of tags for the asset registry, so it is added there
			// before the save.
			UTestRecord* Record = NewRecord(TEXT("/Game/Scan/A"));
			Record->Tag = TEXT("Red");
			UObject::GetMetaDataTagsForAssetRegistry().Add(TEXT("TeskuAssetId"));
			Record->GetPackage()->GetMetaData()->SetValue(Record, TEXT("TeskuAssetId"), TEXT("asset-1"));
			// gtest's ASSERT macros return from the enclosing function and so need a void one,
			// which is why the helper hands nothing back. They end this helper, not the test that
			// called it.
			ASSERT_TRUE(Save(Record));
			UTestDerivedThing* Derived = NewObject<UTestDerivedThing>(CreatePackage(TEXT("/Game/Scan/Sub/B")), FName(TEXT("B")), RF_Public | RF_Standalone);
			ASSERT_TRUE(Save(Derived));
			UTestThing* Thing = NewObject<UTestThing>(CreatePackage(TEXT("/Game/Other/C")), FName(TEXT("C")), RF_Public | RF_Standalone);
			ASSERT_TRUE(Save(Thing));
		}
	};
}

TEST_F(FAssetRegistryTest, TheStartUpScanFindsWhatAnEarlierRunSaved)
{
	SaveSample();
	UE::Testing::UnloadPackages();
	// The child process runs just the named test and begins with none of these objects in memory,
	// so what it finds must come from the files. The project folder travels in the environment
	// variable, and a failed expectation in the child comes back as an exit code other than 0.
	const int Result = RunThisTestBinary("FAssetRegistryTest.LaterRunQueriesTheScan", {"TESKU_REGISTRY_PROJECT=" + (Root / "project").string()});
	EXPECT_EQ(Result, 0);
}

TEST_F(FAssetRegistryTest, LaterRunQueriesTheScan)
{
	const char* Project = std::getenv("TESKU_REGISTRY_PROJECT");
	// In an ordinary run of all tests the variable is not set and there is no saved project to
	// look at, so the test skips instead of failing.
	if (!Project) { GTEST_SKIP() << "run by TheStartUpScanFindsWhatAnEarlierRunSaved"; }
	// The project folder must be set before the reset, because the reset is what scans. The scan
	// made in SetUp looked at this process's own project, not at the one handed over.
	UE::Testing::SetProjectDir(FString(Project));
	UE::Testing::ResetAssetRegistry();
	IAssetRegistry& AssetRegistry = Registry();
	EXPECT_FALSE(AssetRegistry.IsLoadingAssets());
	EXPECT_EQ(FindPackage(nullptr, TEXT("/Game/Scan/A")), nullptr) << "the scan loads nothing";

	TArray<FAssetData> Found;
	AssetRegistry.GetAssetsByPath(TEXT("/Game/Scan"), Found, true);
	EXPECT_EQ(Paths(Found), TArray<FString>({TEXT("/Game/Scan/A.A"), TEXT("/Game/Scan/Sub/B.B")}));
	Found.Reset();
	// The trailing slash is accepted and means the same folder. Without recursion B drops out,
	// since it lies one folder down in Sub.
	AssetRegistry.GetAssetsByPath(TEXT("/Game/Scan/"), Found, false);
	EXPECT_EQ(Paths(Found), TArray<FString>({TEXT("/Game/Scan/A.A")}));

	Found.Reset();
	// Just C is exactly a UTestThing. With subclasses asked for below, B joins it as a
	// UTestDerivedThing, and the answer is ordered by path, so /Game/Other comes before
	// /Game/Scan.
	AssetRegistry.GetAssetsByClass(FTopLevelAssetPath(UTestThing::StaticClass()), Found, false);
	EXPECT_EQ(Paths(Found), TArray<FString>({TEXT("/Game/Other/C.C")}));
	Found.Reset();
	AssetRegistry.GetAssetsByClass(FTopLevelAssetPath(UTestThing::StaticClass()), Found, true);
	EXPECT_EQ(Paths(Found), TArray<FString>({TEXT("/Game/Other/C.C"), TEXT("/Game/Scan/Sub/B.B")}));

	Found.Reset();
	TMultiMap<FName, FString> Wanted;
	Wanted.Add(TEXT("Tag"), TEXT("red"));
	AssetRegistry.GetAssetsByTagValues(Wanted, Found);
	EXPECT_EQ(Paths(Found), TArray<FString>({TEXT("/Game/Scan/A.A")})) << "values compare ignoring case";

	const FAssetData Asset = AssetRegistry.GetAssetByObjectPath(FSoftObjectPath(TEXT("/Game/Scan/A.A")));
	ASSERT_TRUE(Asset.IsValid());
	EXPECT_EQ(Utf8(Asset.AssetClassPath.ToString()), "/Script/CoreUObjectTests.TestRecord");
	EXPECT_EQ(Asset.PackagePath, FName(TEXT("/Game/Scan")));
	EXPECT_EQ(Utf8(Asset.GetTagValueRef(TEXT("TeskuAssetId"))), "asset-1") << "package metadata is a tag";
	EXPECT_EQ(Utf8(Asset.GetTagValueRef(TEXT("Tag"))), "Red");
	EXPECT_FALSE(Asset.IsAssetLoaded());
	// GetAsset loads the package, so it comes after the checks that need nothing loaded. The same
	// FAssetData then answers that its asset is loaded, which shows that it looks for the object
	// when asked and keeps no stored answer.
	UObject* Loaded = Asset.GetAsset();
	ASSERT_NE(Loaded, nullptr);
	EXPECT_TRUE(Asset.IsAssetLoaded());
	UE::Testing::UnloadPackages();
}

TEST_F(FAssetRegistryTest, AScanOfManyPackagesTakesEachOnceAndLeavesOutWhatCannotBeRead)
{
	// Enough packages that their files are read by several threads at once.
	constexpr int32 Count = 60;
	TArray<FString> Expected;
	for (int32 Index = 0; Index < Count; ++Index)
	{
		// The packages are spread over three folders by the remainder: index 4 gives
		// /Game/Many/F1/R04, whose object path below is /Game/Many/F1/R04.R04.
		const FString Name = FString::Printf(TEXT("/Game/Many/F%d/R%02d"), Index % 3, Index);
		UTestRecord* Record = NewRecord(*Name);
		Record->Tag = FString::Printf(TEXT("tag-%d"), Index);
		ASSERT_TRUE(Save(Record));
		Expected.Add(Name + TEXT(".R") + FString::Printf(TEXT("%02d"), Index));
	}
	// The loop goes round the folders (F0, F1, F2, F0 and so on) while the registry answers in
	// path order, so the expected list is sorted to match.
	Expected.Sort();
	// Assets in memory count in the registry's answers too. Unloading them leaves the files as the
	// one source, so the checks below test the scan itself.
	UE::Testing::UnloadPackages();
	WriteText(ProjectPath("Content/Many/F1/Broken.uasset"), "not a package");
	// The capture starts after the saves and before the scan, so the single warning counted at the
	// end can only come from the scan or the queries after it.
	FLogCapture Log;
	TArray<FString> Added = RescanNotingAdded(TEXT("/Game/Many/"));

	TArray<FAssetData> Found;
	Registry().GetAssetsByPath(TEXT("/Game/Many"), Found, true);
	EXPECT_EQ(Paths(Found), Expected);
	for (const FAssetData& Asset : Found)
	{
		// Works the tag back from the name: R07 loses its first letter, 07 reads as 7, and the tag
		// must be tag-7. A tag that ended up on another package's asset while files were read in
		// parallel would fail here.
		EXPECT_EQ(Asset.GetTagValueRef(TEXT("Tag")), TEXT("tag-") + FString::FromInt(FCString::Atoi(*Asset.AssetName.ToString().RightChop(1)))) << Utf8(Asset.GetObjectPathString());
	}
	// The order in which the events come is not part of this test, so they are sorted first. The
	// comparison still catches a missing event or a second one for the same asset.
	Added.Sort();
	EXPECT_EQ(Added, Expected) << "one added event per asset";
	EXPECT_TRUE(Log.Contains(TEXT("/Game/Many/F1/Broken is left out of the asset registry: it is not a JSON object")));
	EXPECT_EQ(Log.Count(ELogVerbosity::Warning), 1);
}

TEST_F(FAssetRegistryTest, AScanReadsTheFileThePackageNameFinds)
{
	// Both.uasset beside a Both.umap that is no package: the name finds the .uasset, read once.
	// Map.umap alone is read; Upper.UASSET is no file the name /Game/Pick/Upper finds.
	for (const TCHAR* Name : {TEXT("/Game/Pick/Both"), TEXT("/Game/Pick/Map"), TEXT("/Game/Pick/Upper")}) { ASSERT_TRUE(Save(NewRecord(Name))); }
	UE::Testing::UnloadPackages();
	WriteText(ProjectPath("Content/Pick/Both.umap"), "not a package");
	// Save writes .uasset files, so the other two forms are made by renaming on disk, once the
	// packages are unloaded and before the scan that is to find them.
	std::filesystem::rename(ProjectPath("Content/Pick/Map.uasset"), ProjectPath("Content/Pick/Map.umap"));
	std::filesystem::rename(ProjectPath("Content/Pick/Upper.uasset"), ProjectPath("Content/Pick/Upper.UASSET"));
	FLogCapture Log;
	TArray<FString> Added = RescanNotingAdded(TEXT("/Game/Pick/"));

	TArray<FAssetData> Found;
	Registry().GetAssetsByPath(TEXT("/Game/Pick"), Found, true);
	const TArray<FString> Expected = {TEXT("/Game/Pick/Both.Both"), TEXT("/Game/Pick/Map.Map")};
	EXPECT_EQ(Paths(Found), Expected);
	Added.Sort();
	EXPECT_EQ(Added, Expected);
	EXPECT_EQ(Log.Count(ELogVerbosity::Warning), 0) << "Both.umap is never read";
	FString Filename;
	// Filename receives the file that the package name leads to, here Map.umap. Handing that same
	// file on must give a summary naming it unchanged, as no .uasset lies beside it.
	ASSERT_TRUE(FPackageName::DoesPackageExist(TEXT("/Game/Pick/Map"), &Filename));
	UE::CoreUObject::FPackageSummary Summary;
	ASSERT_TRUE(UE::CoreUObject::ReadListedPackageSummary(TEXT("/Game/Pick/Map"), Filename, Summary));
	EXPECT_EQ(Summary.Filename, Filename);
	// Names the .umap on purpose. Its text is no package, so success already shows that another
	// file was read, and Summary.Filename tells which one.
	ASSERT_TRUE(UE::CoreUObject::ReadListedPackageSummary(TEXT("/Game/Pick/Both"), FString(ProjectPath("Content/Pick/Both.umap").string()), Summary));
	// EndsWith ignores case by default, which would let a differently cased extension pass, so the
	// case-sensitive compare is asked for.
	EXPECT_TRUE(Summary.Filename.EndsWith(TEXT("Both.uasset"), ESearchCase::CaseSensitive)) << "a listed .umap loses to the .uasset beside it";
}

TEST_F(FAssetRegistryTest, FiltersCombineTheirPartsAndAcceptAnyEntryWithinOne)
{
	SaveSample();
	UE::Testing::UnloadPackages();
	UE::Testing::ResetAssetRegistry();
	// One filter and the /Game assets it should give. Fill starts from a default FARFilter, so a
	// case sets just the parts it is about.
	struct FCase
	{
		const char* What;
		std::function<void(FARFilter&)> Fill;
		TArray<FString> Expected;
	};
	const FCase Cases[] = {
		{"an empty filter answers everything", [](FARFilter&) {}, {TEXT("/Game/Other/C.C"), TEXT("/Game/Scan/A.A"), TEXT("/Game/Scan/Sub/B.B")}},
		{"package names", [](FARFilter& F) { F.PackageNames = {TEXT("/Game/Other/C"), TEXT("/game/scan/a")}; }, {TEXT("/Game/Other/C.C"), TEXT("/Game/Scan/A.A")}},
		{"a path and a class", [](FARFilter& F) {
			 // The path alone would give all three sample assets. The exact class then drops the
			 // record A and the derived B and leaves C, which shows that separate parts of a
			 // filter must all match.
			 F.PackagePaths = {TEXT("/Game")};
			 F.bRecursivePaths = true;
			 F.ClassPaths = {FTopLevelAssetPath(UTestThing::StaticClass())};
		 }, {TEXT("/Game/Other/C.C")}},
		{"subclasses less an exclusion", [](FARFilter& F) {
			 F.ClassPaths = {FTopLevelAssetPath(UTestThing::StaticClass())};
			 F.bRecursiveClasses = true;
			 // UTestThing with its subclasses gives C and B. The exclusion takes the derived class
			 // out again, so just C is left.
			 F.RecursiveClassPathsExclusionSet.Add(FTopLevelAssetPath(UTestDerivedThing::StaticClass()));
		 }, {TEXT("/Game/Other/C.C")}},
		{"a tag with any value", [](FARFilter& F) { F.TagsAndValues.Add(TEXT("TeskuAssetId"), TOptional<FString>()); }, {TEXT("/Game/Scan/A.A")}},
		{"a tag with another value", [](FARFilter& F) { F.TagsAndValues.Add(TEXT("Tag"), TOptional<FString>(FString(TEXT("blue")))); }, {}},
		{"any of two tags", [](FARFilter& F) {
			 // No asset has the value blue, but A has the second tag, written here in another
			 // case. One matching entry is enough within the tags, whereas a path and a class must
			 // both match.
			 F.TagsAndValues.Add(TEXT("Tag"), TOptional<FString>(FString(TEXT("blue"))));
			 F.TagsAndValues.Add(TEXT("TeskuAssetId"), TOptional<FString>(FString(TEXT("ASSET-1"))));
		 }, {TEXT("/Game/Scan/A.A")}},
		{"object paths", [](FARFilter& F) { F.SoftObjectPaths = {FSoftObjectPath(TEXT("/Game/Scan/Sub/B.B"))}; }, {TEXT("/Game/Scan/Sub/B.B")}},
		{"a path that only shares a prefix", [](FARFilter& F) { F.PackagePaths = {TEXT("/Game/Sc")}; F.bRecursivePaths = true; }, {}},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.What);
		FARFilter Filter;
		Case.Fill(Filter);
		TArray<FAssetData> Found;
		Registry().GetAssets(Filter, Found);
		// The empty filter answers the whole registry, which may hold assets under other roots, so
		// the answer is cut down to /Game before the lists are compared.
		TArray<FString> Game;
		for (const FString& Path : Paths(Found))
		{
			if (Path.StartsWith(TEXT("/Game/"))) { Game.Add(Path); }
		}
		EXPECT_EQ(Game, Case.Expected);
	}
}

TEST_F(FAssetRegistryTest, AssetsInMemoryCountAndTheEventsFollowThem)
{
	TArray<FString> Added;
	TArray<FString> Removed;
	TArray<FString> Renamed;
	// The listeners have no prefix filter and the arrays are compared whole, so one extra event
	// for any asset fails the test. They write into locals of this test and are removed at its
	// end.
	const FDelegateHandle AddedHandle = Registry().OnAssetAdded().AddLambda([&](const FAssetData& Asset) { Added.Add(Asset.GetObjectPathString()); });
	const FDelegateHandle RemovedHandle = Registry().OnAssetRemoved().AddLambda([&](const FAssetData& Asset) { Removed.Add(Asset.GetObjectPathString()); });
	const FDelegateHandle RenamedHandle = Registry().OnAssetRenamed().AddLambda([&](const FAssetData& Asset, const FString& Old) {
		Renamed.Add(Old + TEXT(">") + Asset.GetObjectPathString());
	});

	UTestRecord* Record = NewRecord(TEXT("/Game/Live/L"));
	FAssetRegistryModule::AssetCreated(Record);
	EXPECT_EQ(Added, TArray<FString>({TEXT("/Game/Live/L.L")}));
	EXPECT_TRUE(Registry().GetAssetByObjectPath(FSoftObjectPath(TEXT("/Game/Live/L.L"))).IsValid()) << "found before it is saved";
	// The last argument asks for assets on disk only. It tells apart an asset known because it is
	// in memory from one known because its file has been seen.
	EXPECT_FALSE(Registry().GetAssetByObjectPath(FSoftObjectPath(TEXT("/Game/Live/L.L")), true).IsValid()) << "not on disk yet";
	// Nothing tells the registry about this change, yet the next lookup gives the new value: for
	// an asset in memory the tags come from the object and not from a stored copy.
	Record->Tag = TEXT("live");
	EXPECT_EQ(Utf8(Registry().GetAssetByObjectPath(FSoftObjectPath(TEXT("/Game/Live/L.L"))).GetTagValueRef(TEXT("Tag"))), "live");

	ASSERT_TRUE(Save(Record));
	EXPECT_EQ(Added.Num(), 1) << "saving a known asset adds nothing";
	EXPECT_TRUE(Registry().GetAssetByObjectPath(FSoftObjectPath(TEXT("/Game/Live/L.L")), true).IsValid());

	// A rename takes two steps: the object moves to its new package first, then the registry is
	// told the old object path, which the object itself no longer knows. The event pairs that old
	// path with the data of the asset at its new place.
	UPackage* NewPackage = CreatePackage(TEXT("/Game/Live/Moved"));
	ASSERT_TRUE(Record->Rename(TEXT("Moved"), NewPackage));
	FAssetRegistryModule::AssetRenamed(Record, TEXT("/Game/Live/L.L"));
	EXPECT_EQ(Renamed, TArray<FString>({TEXT("/Game/Live/L.L>/Game/Live/Moved.Moved")})) << "one event per rename";
	EXPECT_TRUE(Registry().GetAssetByObjectPath(FSoftObjectPath(TEXT("/Game/Live/Moved.Moved"))).IsValid());
	// L.L was saved above, and no step here deletes its file. The lookup still finds nothing,
	// because the state of a package in memory goes before what was once read from its file.
	EXPECT_FALSE(Registry().GetAssetByObjectPath(FSoftObjectPath(TEXT("/Game/Live/L.L"))).IsValid()) << "its old package in memory is empty now";

	// The deletion is announced while the object is still whole, so that the event can give its
	// path. It is marked as garbage only afterwards.
	FAssetRegistryModule::AssetDeleted(Record);
	Record->MarkAsGarbage();
	EXPECT_EQ(Removed, TArray<FString>({TEXT("/Game/Live/Moved.Moved")}));
	EXPECT_FALSE(Registry().GetAssetByObjectPath(FSoftObjectPath(TEXT("/Game/Live/Moved.Moved"))).IsValid());

	Registry().OnAssetAdded().Remove(AddedHandle);
	Registry().OnAssetRemoved().Remove(RemovedHandle);
	Registry().OnAssetRenamed().Remove(RenamedHandle);
}

TEST_F(FAssetRegistryTest, TheLoadingPhaseEndsWithFilesLoaded)
{
	// Holds the registry in its loading phase until the finishing call. The file is written in
	// between, so finding it later shows that files are still taken in after the phase has begun.
	UE::Testing::BeginAssetRegistryLoading();
	EXPECT_TRUE(Registry().IsLoadingAssets());
	int32 Loaded = 0;
	const FDelegateHandle Handle = Registry().OnFilesLoaded().AddLambda([&]() { ++Loaded; });
	// The file has no objects, just the list of assets, which is all the registry needs. The path
	// comes from the place and the name together: Content/Late/Late.uasset is the package
	// /Game/Late/Late, and the asset named Late in it becomes /Game/Late/Late.Late.
	WriteText(ProjectPath("Content/Late/Late.uasset"),
		R"({"version": 1, "objects": [], "assets": [{"name": "Late", "class": "/Script/CoreUObjectTests.TestThing", "tags": {"K": "V"}}]})");
	UE::Testing::FinishAssetRegistryLoading();
	EXPECT_FALSE(Registry().IsLoadingAssets());
	EXPECT_EQ(Loaded, 1);
	const FAssetData Late = Registry().GetAssetByObjectPath(FSoftObjectPath(TEXT("/Game/Late/Late.Late")));
	ASSERT_TRUE(Late.IsValid());
	EXPECT_EQ(Utf8(Late.GetTagValueRef(TEXT("K"))), "V");
	Registry().OnFilesLoaded().Remove(Handle);
}

TEST_F(FAssetRegistryTest, FoldersAreKnownFromPackagesAndAddedPaths)
{
	SaveSample();
	UE::Testing::UnloadPackages();
	UE::Testing::ResetAssetRegistry();
	TArray<FString> Sub;
	Registry().GetSubPaths(TEXT("/Game"), Sub, false);
	// Without recursion only the folders directly below are given, so /Game/Scan/Sub is absent
	// here. The folder asked about is not in its own answer either, as the next query shows.
	EXPECT_EQ(Sub, TArray<FString>({TEXT("/Game/Other"), TEXT("/Game/Scan")}));
	Sub.Reset();
	Registry().GetSubPaths(TEXT("/Game/Scan"), Sub, true);
	EXPECT_EQ(Sub, TArray<FString>({TEXT("/Game/Scan/Sub")}));
	EXPECT_TRUE(Registry().PathExists(TEXT("/Game/Scan/Sub")));
	EXPECT_FALSE(Registry().PathExists(TEXT("/Game/Empty")));
	// Adding a folder makes its parents known as well: /Game/Empty was unknown one line earlier
	// and exists after /Game/Empty/Deeper is added.
	EXPECT_TRUE(Registry().AddPath(TEXT("/Game/Empty/Deeper")));
	EXPECT_TRUE(Registry().PathExists(TEXT("/Game/Empty")));
	// A path that climbs with two dots is refused, and AddPath says so by returning false.
	EXPECT_FALSE(Registry().AddPath(TEXT("/Game/../Up")));
	EXPECT_TRUE(Registry().HasAssets(TEXT("/Game/Scan"), true));
	// A folder can be known and still hold no assets, so PathExists and HasAssets give different
	// answers for /Game/Empty.
	EXPECT_FALSE(Registry().HasAssets(TEXT("/Game/Empty"), true));
}

TEST_F(FAssetRegistryTest, DependenciesComeFromWhatEachPackageSavedAndFromChangesInMemory)
{
	UTestThing* Hard = NewObject<UTestThing>(CreatePackage(TEXT("/Game/Deps/Hard")), FName(TEXT("Hard")), RF_Public | RF_Standalone);
	UTestThing* Soft = NewObject<UTestThing>(CreatePackage(TEXT("/Game/Deps/Soft")), FName(TEXT("Soft")), RF_Public | RF_Standalone);
	UTestRecord* Record = NewRecord(TEXT("/Game/Deps/Record"));
	// The two references differ in kind. Other is a pointer to the object and is saved as a hard
	// dependency; SoftThing holds a path and is saved as a soft one. The queries below tell them
	// apart.
	Record->Other = Hard;
	Record->SoftThing = TSoftObjectPtr<UTestThing>(FSoftObjectPath(Soft));
	for (UObject* Asset : {(UObject*)Hard, (UObject*)Soft, (UObject*)Record}) { ASSERT_TRUE(Save(Asset)); }
	UE::Testing::UnloadPackages();
	UE::Testing::ResetAssetRegistry();

	TArray<FName> Dependencies;
	EXPECT_TRUE(Registry().GetDependencies(TEXT("/Game/Deps/Record"), Dependencies));
	EXPECT_EQ(Dependencies, TArray<FName>({TEXT("/Game/Deps/Hard"), TEXT("/Game/Deps/Soft")}));
	Dependencies.Reset();
	// With the Hard query the soft dependency drops out. The category has to be given as well,
	// because it stands before the query in the argument list.
	Registry().GetDependencies(TEXT("/Game/Deps/Record"), Dependencies, UE::AssetRegistry::EDependencyCategory::Package, UE::AssetRegistry::EDependencyQuery::Hard);
	EXPECT_EQ(Dependencies, TArray<FName>({TEXT("/Game/Deps/Hard")}));
	TArray<FName> Referencers;
	// Asks the same link from its other end. The dependency was saved with Record, so the registry
	// has to turn the saved lists round to answer for Soft.
	Registry().GetReferencers(TEXT("/Game/Deps/Soft"), Referencers);
	EXPECT_EQ(Referencers, TArray<FName>({TEXT("/Game/Deps/Record")}));
	// A package the registry does not know gives false, which is different from a known package
	// without dependencies.
	EXPECT_FALSE(Registry().GetDependencies(TEXT("/Game/Deps/Nothing"), Dependencies));

	// A change in memory counts before it is saved.
	UTestRecord* Loaded = LoadObject<UTestRecord>(nullptr, TEXT("/Game/Deps/Record.Record"));
	ASSERT_NE(Loaded, nullptr);
	// Modify goes before the change, as the engine expects of edits, and marks the package dirty.
	// Nothing is saved afterwards, so the file still lists Hard and the empty answer can only come
	// from the object in memory.
	Loaded->Modify();
	Loaded->Other = nullptr;
	Referencers.Reset();
	Registry().GetReferencers(TEXT("/Game/Deps/Hard"), Referencers);
	EXPECT_EQ(Referencers.Num(), 0);
}

TEST_F(FAssetRegistryTest, QueriesAreCounted)
{
	// The count is shared by the whole process, and earlier work may have raised it, so it starts
	// again from zero here.
	UE::Testing::ResetAssetRegistryQueryCount();
	TArray<FAssetData> Found;
	Registry().GetAssetsByPath(TEXT("/Game"), Found, true);
	Registry().GetAssetByObjectPath(FSoftObjectPath(TEXT("/Game/A.A")));
	TArray<FName> Names;
	Registry().GetReferencers(TEXT("/Game/A"), Names);
	// Three lookups of different kinds count one each. That nothing exists at /Game/A makes no
	// difference: the question is counted, not the answer.
	EXPECT_EQ(UE::Testing::GetAssetRegistryQueryCount(), 3);
}

TEST_F(FAssetRegistryTest, APackageLoadedInStepsJoinsTheAssetsInMemoryOnlyOnceWhole)
{
	UTestRecord* Record = NewRecord(TEXT("/Game/Steps/Tagged"));
	Record->Tag = TEXT("saved");
	// The things are made inside the record and so are saved in its package, 21 objects in all. At
	// one object a step this gives the more than 20 passes expected below.
	for (int32 Index = 0; Index < 20; ++Index) { NewObject<UTestThing>(Record, FName(*FString::Printf(TEXT("Thing%d"), Index))); }
	ASSERT_TRUE(Save(Record));
	UE::Testing::UnloadPackages();
	UE::Testing::ResetAssetRegistry();
	// Read on a worker and made an object a step.
	UE::Testing::SetPackageBackgroundBytes(1);
	// A billionth of a second is used up by any piece of work, so every step ends after one
	// object. Both settings are shared by the process and go back to 0 straight after the load,
	// before any check can end the test.
	UE::Testing::SetPackageStepSeconds(1e-9);
	int32 Passes = 0;
	TArray<std::string> TagsSeen;
	// LoadPackage returns only once the package is whole, but frames begin while it waits. This
	// listener uses them to look at the half-loaded package from within the call.
	const FDelegateHandle Look = FCoreDelegates::OnBeginFrame.AddLambda([&]() {
		++Passes;
		// A record made but not yet read would answer its default tag.
		TagsSeen.Add(Utf8(Registry().GetAssetByObjectPath(FSoftObjectPath(TEXT("/Game/Steps/Tagged.Tagged"))).GetTagValueRef(TEXT("Tag"))));
	});
	UPackage* Package = LoadPackage(nullptr, TEXT("/Game/Steps/Tagged"));
	FCoreDelegates::OnBeginFrame.Remove(Look);
	UE::Testing::SetPackageStepSeconds(0.0);
	UE::Testing::SetPackageBackgroundBytes(0);
	ASSERT_NE(Package, nullptr);
	EXPECT_GT(Passes, 20);
	// Counts the looks that saw anything but the saved tag. Until the package is whole the
	// registry must answer from the scanned file, and afterwards from the object; both say the
	// same.
	EXPECT_EQ(TagsSeen.FilterByPredicate([](const std::string& Tag) { return Tag != "saved"; }).Num(), 0) << "only what the file says was seen";
	const FAssetData Loaded = Registry().GetAssetByObjectPath(FSoftObjectPath(TEXT("/Game/Steps/Tagged.Tagged")));
	ASSERT_TRUE(Loaded.IsValid());
	EXPECT_TRUE(Loaded.IsAssetLoaded());
	EXPECT_EQ(Utf8(Loaded.GetTagValueRef(TEXT("Tag"))), "saved");
}

namespace
{
	/** What a scan leaves the registry answering about /Game/Fix, and what it raised on the way. */
	struct FScanOutcome
	{
		// Assets and Tags run in parallel: Tags[i] is the Tag value of Assets[i], and both follow
		// the order of the registry's answer.
		TArray<FString> Assets;
		TArray<FString> Tags;
		TArray<FName> Dependencies;
		// Kept in the order in which the events came, unsorted, so that two scans can be compared
		// for order as well.
		TArray<FString> Added;
		TArray<FString> Warnings;
		int32 FilesLoaded = 0;
		int32 Passes = 0;
		/** The count of /Game/Fix assets a lookup saw in each pass, with whether the registry said it was still loading. */
		TArray<int32> SeenDuringScan;
		// Starts true and is only ever cleared, so it stays true when no pass ran at all. A test
		// that relies on it must first check that there were passes.
		bool bLoadingInEveryPass = true;
	};

	// Runs the same scan with different step lengths over one set of files, so that what a scan
	// gives can be compared with how it was cut up.
	class FAssetRegistryScanStepsTest : public FAssetRegistryTest
	{
	protected:
		void TearDown() override
		{
			// The step length is shared by the process. gtest calls TearDown after a failed ASSERT
			// too, so resetting it here keeps a failing test from changing the scans of later
			// ones.
			UE::Testing::SetAssetRegistryScanStepSeconds(0.0);
			FAssetRegistryTest::TearDown();
		}

		/** New-form packages (one depends on another), one turned into the earlier bare-document form, and two bad files. */
		void WriteFixture()
		{
			UTestThing* Hard = NewObject<UTestThing>(CreatePackage(TEXT("/Game/Fix/Hard")), FName(TEXT("Hard")), RF_Public | RF_Standalone);
			UTestRecord* Record = NewRecord(TEXT("/Game/Fix/Deep/Record"));
			Record->Tag = TEXT("Blue");
			Record->Other = Hard;
			UTestRecord* Old = NewRecord(TEXT("/Game/Fix/Old"));
			Old->Tag = TEXT("Aged");
			ASSERT_TRUE(Save(Hard));
			ASSERT_TRUE(Save(Record));
			ASSERT_TRUE(Save(Old));
			for (int32 Index = 0; Index < 8; ++Index)
			{
				UTestRecord* Many = NewRecord(*FString::Printf(TEXT("/Game/Fix/Many/M%d"), Index));
				Many->Tag = FString::Printf(TEXT("m-%d"), Index);
				ASSERT_TRUE(Save(Many));
			}
			// The packages leave memory before their files are rewritten, so that the registry
			// answers from the changed files and not from the objects that were saved.
			UE::Testing::UnloadPackages();
			FString Document;
			// Takes the JSON document out of the saved package. Writing that text back as the
			// whole file gives the bare form with the same content, so Old should still scan with
			// its tag Aged.
			ASSERT_TRUE(UE::Testing::ReadPackageDocument(FString(ProjectPath("Content/Fix/Old.uasset").string()), Document));
			WriteText(ProjectPath("Content/Fix/Old.uasset"), Utf8(Document));
			// Each bad file must cost one warning and no asset. With the 11 good packages there
			// are 13 files under /Game/Fix.
			WriteText(ProjectPath("Content/Fix/NotJson.uasset"), "not a package");
			// A new-form header whose sizes promise more than the file holds.
			WriteText(ProjectPath("Content/Fix/Deep/Torn.uasset"), std::string("TESKUPKG\x02\x00\x00\x00\x00\x00\x00\x00\xff\x00\x00\x00\x00\x00\x00\x00{}", 26));
		}

		static FScanOutcome Scan()
		{
			// The listeners and the log capture must be in place before the reset, since the whole
			// scan happens inside that call. They hold references to this local and are removed
			// before it is returned.
			FScanOutcome Outcome;
			const FDelegateHandle AddedHandle = Registry().OnAssetAdded().AddLambda([&Outcome](const FAssetData& Asset)
				{
					if (Asset.PackageName.ToString().StartsWith(TEXT("/Game/Fix/"))) { Outcome.Added.Add(Asset.GetObjectPathString()); }
				});
			const FDelegateHandle LoadedHandle = Registry().OnFilesLoaded().AddLambda([&Outcome]() { ++Outcome.FilesLoaded; });
			const FDelegateHandle PassHandle = FCoreDelegates::OnBeginFrame.AddLambda([&Outcome]()
				{
					++Outcome.Passes;
					TArray<FAssetData> Seen;
					// The last argument leaves out assets that are only in memory, so the number
					// shows how far the reading of files has come.
					Registry().GetAssetsByPath(TEXT("/Game/Fix"), Seen, true, true);
					Outcome.SeenDuringScan.Add(Seen.Num());
					Outcome.bLoadingInEveryPass &= Registry().IsLoadingAssets();
				});
			FLogCapture Log;
			UE::Testing::ResetAssetRegistry();
			FCoreDelegates::OnBeginFrame.Remove(PassHandle);
			Registry().OnFilesLoaded().Remove(LoadedHandle);
			Registry().OnAssetAdded().Remove(AddedHandle);
			for (const FCapturedLogLine& Line : Log.GetLines())
			{
				if (Line.Verbosity == ELogVerbosity::Warning) { Outcome.Warnings.Add(Line.Message); }
			}
			TArray<FAssetData> Found;
			Registry().GetAssetsByPath(TEXT("/Game/Fix"), Found, true, true);
			for (const FAssetData& Asset : Found)
			{
				Outcome.Assets.Add(Asset.GetObjectPathString());
				Outcome.Tags.Add(Asset.GetTagValueRef(TEXT("Tag")));
			}
			Registry().GetDependencies(TEXT("/Game/Fix/Deep/Record"), Outcome.Dependencies);
			return Outcome;
		}
	};
}

TEST_F(FAssetRegistryScanStepsTest, AScanInStepsAnswersAndWarnsAsOneInAGo)
{
	WriteFixture();
	// A step of 1e9 seconds never runs out, so the scan is done in one go. The length has to be
	// set before Scan, and both scans read the same files because the fixture is written once.
	UE::Testing::SetAssetRegistryScanStepSeconds(1e9);
	const FScanOutcome InAGo = Scan();
	// Every package read is a step of its own.
	UE::Testing::SetAssetRegistryScanStepSeconds(1e-9);
	const FScanOutcome InSteps = Scan();

	EXPECT_EQ(InAGo.Passes, 0) << "a step that never ends lets no pass run";
	EXPECT_GT(InSteps.Passes, 5);
	const TArray<FString> Expected = {TEXT("/Game/Fix/Deep/Record.Record"), TEXT("/Game/Fix/Hard.Hard"), TEXT("/Game/Fix/Many/M0.M0"),
		TEXT("/Game/Fix/Many/M1.M1"), TEXT("/Game/Fix/Many/M2.M2"), TEXT("/Game/Fix/Many/M3.M3"), TEXT("/Game/Fix/Many/M4.M4"),
		TEXT("/Game/Fix/Many/M5.M5"), TEXT("/Game/Fix/Many/M6.M6"), TEXT("/Game/Fix/Many/M7.M7"), TEXT("/Game/Fix/Old.Old")};
	EXPECT_EQ(InAGo.Assets, Expected);
	EXPECT_EQ(InSteps.Assets, InAGo.Assets);
	EXPECT_EQ(InSteps.Tags, InAGo.Tags);
	// The answer is in path order, so the first tag belongs to Deep/Record and the last to Old.
	EXPECT_EQ(InAGo.Tags[0], TEXT("Blue"));
	EXPECT_EQ(InAGo.Tags.Last(), TEXT("Aged")) << "the bare-document form still reads";
	EXPECT_EQ(InAGo.Dependencies, TArray<FName>({TEXT("/Game/Fix/Hard")}));
	EXPECT_EQ(InSteps.Dependencies, InAGo.Dependencies);
	EXPECT_EQ(InSteps.Added, InAGo.Added) << "the same events in the same order";
	// One event for each of the 11 good packages; neither bad file may raise one.
	EXPECT_EQ(InAGo.Added.Num(), Expected.Num());
	EXPECT_EQ(InSteps.Warnings, InAGo.Warnings);
	EXPECT_EQ(InAGo.Warnings.Num(), 2);
	EXPECT_TRUE(InAGo.Warnings.ContainsByPredicate([](const FString& Line) { return Line.Contains(TEXT("/Game/Fix/NotJson is left out of the asset registry: it is not a JSON object")); }));
	EXPECT_TRUE(InAGo.Warnings.ContainsByPredicate([](const FString& Line) { return Line.Contains(TEXT("/Game/Fix/Deep/Torn is left out of the asset registry: its sizes do not add up")); }));
	EXPECT_EQ(InSteps.FilesLoaded, 1);
	EXPECT_EQ(InAGo.FilesLoaded, 1);
}

TEST_F(FAssetRegistryScanStepsTest, LookupsDuringTheStepsSeeTheScanGrowAndTheLoadingPhase)
{
	WriteFixture();
	UE::Testing::SetAssetRegistryScanStepSeconds(1e-9);
	const FScanOutcome InSteps = Scan();
	// Guards the look at the first entry below. It also keeps the loop and the loading check from
	// passing merely because no pass ran.
	ASSERT_FALSE(InSteps.SeenDuringScan.IsEmpty());
	EXPECT_TRUE(InSteps.bLoadingInEveryPass) << "the registry says it is loading until the scan is done";
	EXPECT_FALSE(Registry().IsLoadingAssets());
	// Compares each pass with the one before, hence the start at 1. The number may stand still
	// between passes but must not fall, as a scan only adds to what is already known.
	for (int32 Pass = 1; Pass < InSteps.SeenDuringScan.Num(); ++Pass) { EXPECT_GE(InSteps.SeenDuringScan[Pass], InSteps.SeenDuringScan[Pass - 1]); }
	EXPECT_LT(InSteps.SeenDuringScan[0], InSteps.Assets.Num()) << "the first pass comes before the scan is whole";
	EXPECT_LE(InSteps.SeenDuringScan.Last(), InSteps.Assets.Num());
}

TEST_F(FAssetRegistryScanStepsTest, WhatAPassSavesIsNotUndoneByTheScansEarlierRead)
{
	WriteFixture();
	UE::Testing::SetAssetRegistryScanStepSeconds(1e-9);
	// Stays false when the task never runs, so the check after the scan also proves that a pass
	// took the task up.
	bool bSaved = false;
	// Runs in the scan's first pass: every Many package is saved anew, most of them before the scan takes its read of them.
	AsyncTask(ENamedThreads::GameThread, [&bSaved]()
		{
			for (int32 Index = 0; Index < 8; ++Index)
			{
				UTestRecord* Many = NewRecord(*FString::Printf(TEXT("/Game/Fix/Many/M%d"), Index));
				Many->Tag = TEXT("fresh");
				// Stops at the first save that fails, as the next one would otherwise overwrite
				// the result with a success.
				bSaved = Save(Many);
				if (!bSaved) { return; }
			}
		});
	const FScanOutcome InSteps = Scan();
	ASSERT_TRUE(bSaved) << "the task ran in a pass of the scan";
	for (int32 Index = 0; Index < InSteps.Assets.Num(); ++Index)
	{
		// Scan asks for assets on disk only, so fresh must come from what the registry holds for
		// the file, not from the loaded object. A read taken before the save carries a tag such as
		// m-3, and putting it in afterwards would bring the old value back.
		if (InSteps.Assets[Index].StartsWith(TEXT("/Game/Fix/Many/"))) { EXPECT_EQ(InSteps.Tags[Index], TEXT("fresh")) << Utf8(InSteps.Assets[Index]); }
	}
}
