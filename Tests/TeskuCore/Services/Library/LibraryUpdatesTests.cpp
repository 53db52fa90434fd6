/*
 * Covers what follows once assets are imported: finding newer versions, importing them over the
 * old meshes, joining the selection, and looking up thumbnail paths. An update is found by
 * grouping records by their library id and comparing creation dates, with the imported meshes
 * given as a map or by a hook. The thumbnail tests work on an index of the folder that is kept
 * between lookups. They steer the monotonic clock and the folder's time stamp by hand, because
 * when the index is read again depends on both.
 */
#include "CoreMinimal.h"

#include <gtest/gtest.h>
#include "Dom/JsonObject.h"
#include "HAL/FileManager.h"
#include "LibraryServiceTestSupport.h"
#include "Misc/Paths.h"
#include "Storage/TeskuAllListing.h"
#include "TeskuTestHelpers.h"
#include "Testing/ClockTesting.h"

namespace
{
	/** A version of a family: a library id, a creation day, minted or not, with a package or not. */
	FTeskuAssetModel Version(const FString& Id, const FString& Family, int32 Day, bool bMinted = true, bool bPackage = true, const FString& Name = FString())
	{
		// Without a name the asset is called after its id, "Chair new" for "new", so the expected
		// names below can be read off the ids.
		FTeskuAssetModel Asset = AssetRecord(Id, Name.IsEmpty() ? TEXT("Chair ") + Id : Name, bMinted);
		Asset.LibraryAssetId = Family;
		// Day must be a day of January, 1 to 31; a higher day is a newer version.
		Asset.CreatedAt = FDateTime(2025, 1, Day);
		Asset.bHasUsd = bPackage;
		return Asset;
	}

	// Holds an update as plain strings, which GoogleTest can compare and print.
	struct FExpectedUpdate
	{
		std::string AssetId;
		std::string MeshPath;
		std::string NewerAssetId;
		std::string Name;
		// Needed for comparing whole vectors with EXPECT_EQ.
		bool operator==(const FExpectedUpdate& Other) const
		{
			return AssetId == Other.AssetId && MeshPath == Other.MeshPath && NewerAssetId == Other.NewerAssetId && Name == Other.Name;
		}
	};

	// GoogleTest finds this by its argument's namespace, so it has to stay beside the type. A
	// failure then reads "old -> new (Chair new, /Game/Old.Old)" and not as raw bytes.
	void PrintTo(const FExpectedUpdate& Update, std::ostream* Out) { *Out << Update.AssetId << " -> " << Update.NewerAssetId << " (" << Update.Name << ", " << Update.MeshPath << ")"; }

	// Keeps the order of the updates, so comparing the result also checks how they were sorted.
	std::vector<FExpectedUpdate> Described(const TArray<FTeskuAssetUpdate>& Updates)
	{
		std::vector<FExpectedUpdate> Out;
		for (const FTeskuAssetUpdate& Update : Updates) { Out.push_back({Utf8(Update.AssetId), Utf8(Update.MeshPath), Utf8(Update.NewerAssetId), Utf8(Update.Name)}); }
		return Out;
	}
}

using FTeskuLibraryUpdatesTest = FTeskuLibraryServiceTest;

TEST_F(FTeskuLibraryUpdatesTest, ImportedAssetsWithANewerMintedVersionAreFound)
{
	const struct
	{
		const char* Name;
		// The cached projects. Their order matters little here, but an id that begins with
		// "collection:" keeps a project's assets out of the search.
		TArray<FTeskuProjectModel> Projects;
		// The saved listing of all assets. It can add versions that no project holds and give a
		// family to a record that lacks one, as for "old" in the seventh case.
		TArray<FTeskuAssetModel> Listed;
		// Asset id to mesh path. An empty path means not imported, so "new" with an empty path
		// does not stop "mid" from being offered an update to it.
		TMap<FString, FString> Imported;
		// Empty where no update may be found, for instance when the newest version is imported
		// beside the old one.
		std::vector<FExpectedUpdate> Expected;
	} Cases[] = {
		{"an older version imported", {ProjectRecord(TEXT("p1"), TEXT("P"), {Version(TEXT("old"), TEXT("f"), 1), Version(TEXT("new"), TEXT("f"), 3)})}, {},
			{{TEXT("OLD"), TEXT("/Game/Old.Old")}}, {{"old", "/Game/Old.Old", "new", "Chair new"}}},
		{"the newest imported too", {ProjectRecord(TEXT("p1"), TEXT("P"), {Version(TEXT("old"), TEXT("f"), 1), Version(TEXT("new"), TEXT("f"), 3)})}, {},
			{{TEXT("old"), TEXT("/Game/Old.Old")}, {TEXT("new"), TEXT("/Game/New.New")}}, {}},
		{"a newer version not minted or without a package is passed over",
			{ProjectRecord(TEXT("p1"), TEXT("P"), {Version(TEXT("old"), TEXT("f"), 1), Version(TEXT("mid"), TEXT("f"), 2), Version(TEXT("raw"), TEXT("f"), 4, false),
				Version(TEXT("bare"), TEXT("f"), 5, true, false)})},
			{}, {{TEXT("old"), TEXT("/Game/Old.Old")}}, {{"old", "/Game/Old.Old", "mid", "Chair mid"}}},
		{"two imported members go to one newest", {ProjectRecord(TEXT("p1"), TEXT("P"), {Version(TEXT("a"), TEXT("f"), 1), Version(TEXT("b"), TEXT("f"), 2), Version(TEXT("c"), TEXT("f"), 3)})},
			{}, {{TEXT("a"), TEXT("/Game/A.A")}, {TEXT("b"), TEXT("/Game/B.B")}}, {{"a", "/Game/A.A", "c", "Chair c"}, {"b", "/Game/B.B", "c", "Chair c"}}},
		{"collections are not walked",
			{ProjectRecord(TEXT("collection:c1"), TEXT("C"), {Version(TEXT("newer"), TEXT("f"), 9)}), ProjectRecord(TEXT("p1"), TEXT("P"), {Version(TEXT("old"), TEXT("f"), 1)})},
			{}, {{TEXT("old"), TEXT("/Game/Old.Old")}}, {}},
		{"the same asset reached through a project is",
			{ProjectRecord(TEXT("collection:c1"), TEXT("C"), {Version(TEXT("newer"), TEXT("f"), 9)}),
				ProjectRecord(TEXT("p1"), TEXT("P"), {Version(TEXT("old"), TEXT("f"), 1), Version(TEXT("newer"), TEXT("f"), 9)})},
			{}, {{TEXT("old"), TEXT("/Game/Old.Old")}}, {{"old", "/Game/Old.Old", "newer", "Chair newer"}}},
		{"the listing gives a family to a record without one and its own newer versions",
			{ProjectRecord(TEXT("p1"), TEXT("P"), {Version(TEXT("old"), FString(), 1)})}, {Version(TEXT("old"), TEXT("f"), 1), Version(TEXT("listed"), TEXT("f"), 6)},
			{{TEXT("old"), TEXT("/Game/Old.Old")}}, {{"old", "/Game/Old.Old", "listed", "Chair listed"}}},
		{"sorted by the newer name",
			{ProjectRecord(TEXT("p1"), TEXT("P"), {Version(TEXT("z1"), TEXT("fz"), 1), Version(TEXT("z2"), TEXT("fz"), 2, true, true, TEXT("zebra")),
				Version(TEXT("a1"), TEXT("fa"), 1), Version(TEXT("a2"), TEXT("fa"), 2, true, true, TEXT("Apple"))})},
			{}, {{TEXT("z1"), TEXT("/Game/Z.Z")}, {TEXT("a1"), TEXT("/Game/A.A")}}, {{"a1", "/Game/A.A", "a2", "Apple"}, {"z1", "/Game/Z.Z", "z2", "zebra"}}},
		{"an entry without a mesh path is not imported",
			{ProjectRecord(TEXT("p1"), TEXT("P"), {Version(TEXT("old"), TEXT("f"), 1), Version(TEXT("mid"), TEXT("f"), 2), Version(TEXT("new"), TEXT("f"), 3)})}, {},
			{{TEXT("old"), FString()}, {TEXT("mid"), TEXT("/Game/Mid.Mid")}, {TEXT("new"), FString()}}, {{"mid", "/Game/Mid.Mid", "new", "Chair new"}}},
		{"one version alone has nothing newer", {ProjectRecord(TEXT("p1"), TEXT("P"), {Version(TEXT("only"), TEXT("f"), 1)})}, {}, {{TEXT("only"), TEXT("/Game/O.O")}}, {}},
	};
	for (const auto& Case : Cases)
	{
		// Makes the library forget the case before, whose projects use the same ids.
		Library().Reset();
		WriteCache(Case.Projects);
		FTeskuAllListing Listing;
		// Marked as read only when the case lists assets; the others run as if no listing had been
		// fetched.
		Listing.bRead = !Case.Listed.IsEmpty();
		Listing.Assets = Case.Listed;
		// Saved for empty cases too, so that the listing of an earlier case does not stay on disk
		// and add its versions to this one.
		ASSERT_TRUE(Listing.Save(CacheFile(TEXT("all_assets.json"))));
		EXPECT_EQ(Described(Library().FindUpdates(&Case.Imported)), Case.Expected) << Case.Name;
	}
	// A map that is given but empty is a different case from no map: the first says that nothing
	// is imported, the second leaves the question to the hook.
	TMap<FString, FString> None;
	EXPECT_EQ(Library().FindUpdates(&None).Num(), 0);
	EXPECT_EQ(Library().FindUpdates().Num(), 0) << "no hook: nothing is imported";
}

TEST_F(FTeskuLibraryUpdatesTest, UpdatingImportsTheNewestVersionsOverTheirMeshes)
{
	// a, b and c are one family, with c the newest; "solo" is alone in its own.
	WriteCache({ProjectRecord(TEXT("p1"), TEXT("P"), {Version(TEXT("a"), TEXT("f"), 1), Version(TEXT("b"), TEXT("f"), 2), Version(TEXT("c"), TEXT("f"), 3),
		Version(TEXT("solo"), TEXT("g"), 1)})});
	// Answers in place of a search for imported assets. Both a and b have a newer version, c,
	// while "solo" has none.
	Library().FindImportedAssetsHook = []() { return TMap<FString, FString>{{TEXT("a"), TEXT("/Game/A.A")}, {TEXT("b"), TEXT("/Game/B.B")}, {TEXT("solo"), TEXT("/Game/S.S")}}; };

	// "a" could be updated, but the call is refused as a whole. The message names just the ids
	// that stand in the way, in the order asked: "solo" has nothing newer and "ghost" is unknown.
	const FTeskuLibraryService::FJobResult NoUpdate = Library().UpdateAssets({TEXT("a"), TEXT("solo"), TEXT("ghost")});
	ASSERT_TRUE(NoUpdate.HasError());
	EXPECT_EQ(Utf8(NoUpdate.GetError().Code), "no_update");
	EXPECT_EQ(Utf8(NoUpdate.GetError().Message), "No newer version is known for: solo, ghost. list_updates says which assets have one.");

	// An empty list asks for every update there is. Here these are a to c and b to c.
	const TSharedRef<FTeskuJob> Job = Finished(Library().UpdateAssets({}));
	EXPECT_EQ(Utf8(Job->Kind), "import_assets");
	const TArray<TSharedPtr<FJsonValue>>& Assets = Job->Params->GetArrayField(TEXT("assets"));
	ASSERT_EQ(Assets.Num(), 1) << "the newest version is imported once";
	EXPECT_EQ(Utf8(Assets[0]->AsString()), "c");
	// Maps the version to import to the mesh it replaces. With c as the one key, a and b compete
	// for its target, and the path of a stands.
	const TSharedPtr<FJsonObject> Targets = Job->Params->GetObjectField(TEXT("update_targets"));
	ASSERT_TRUE(Targets.IsValid());
	EXPECT_EQ(Targets->Values.Num(), 1);
	EXPECT_EQ(Utf8(Targets->GetStringField(TEXT("c"))), "/Game/A.A") << "over the mesh of the first update";

	// Now just the newest version is imported, so the same empty list finds no update and gives an
	// error, not a job without assets.
	Library().FindImportedAssetsHook = []() { return TMap<FString, FString>{{TEXT("c"), TEXT("/Game/C.C")}}; };
	const FTeskuLibraryService::FJobResult Nothing = Library().UpdateAssets({});
	ASSERT_TRUE(Nothing.HasError());
	EXPECT_EQ(Utf8(Nothing.GetError().Code), "nothing_to_do");
	EXPECT_EQ(Utf8(Nothing.GetError().Message), "Everything imported here is the newest version the library knows.");
}

TEST_F(FTeskuLibraryUpdatesTest, AnImportedAssetJoinsASelectionThatIsNotEmpty)
{
	TArray<FString> Announced;
	// Records the announcements, to show that they come whether or not the selection takes the
	// asset in.
	Library().OnAssetImported.AddLambda([&Announced](const FString& AssetId) { Announced.Add(AssetId); });
	Library().NoteImported(TEXT("a"));
	EXPECT_EQ(Library().GetSelectedAssetIds().Num(), 0) << "an empty selection stays empty";
	// Put in directly, so the selection is no longer empty when "b" is imported.
	FTeskuLibraryServiceTesting::Selection().Add(TEXT("x"));
	Library().NoteImported(TEXT("b"));
	// Asked in the other case on purpose: the selection ignores case in its ids.
	EXPECT_TRUE(Library().GetSelectedAssetIds().Contains(TEXT("B")));
	EXPECT_EQ(Announced, (TArray<FString>{TEXT("a"), TEXT("b")}));
}

TEST_F(FTeskuLibraryUpdatesTest, ThumbnailPathsPreferPngAndFindNewPicturesSoon)
{
	const FString Folder = FPaths::Combine(CacheDir, TEXT("thumbnails"));
	// The same asset in two formats, and with its id in two cases. The PNG wins, and the path
	// keeps the file's own spelling, A1.png.
	WriteText(FPaths::Combine(Folder, TEXT("a1.webp")), "w");
	WriteText(FPaths::Combine(Folder, TEXT("A1.png")), "p");
	WriteText(FPaths::Combine(Folder, TEXT("x.webp.png")), "copy");
	WriteText(FPaths::Combine(Folder, TEXT("odd_id_.jpg")), "j");
	// A name with nothing before the ending would match an empty id if empty ids were not turned
	// away.
	WriteText(FPaths::Combine(Folder, TEXT(".png")), "nameless");

	// This first lookup reads the folder and builds the index that the later ones use.
	EXPECT_EQ(Utf8(Library().ThumbnailPath(TEXT("a1"))), Utf8(FPaths::Combine(Folder, TEXT("A1.png"))));
	EXPECT_EQ(Utf8(Library().ThumbnailPath(TEXT("x"))), "") << "a copy beside another picture is not the asset's";
	EXPECT_EQ(Utf8(Library().ThumbnailPath(TEXT("x.webp"))), Utf8(FPaths::Combine(Folder, TEXT("x.webp.png"))));
	EXPECT_EQ(Utf8(Library().ThumbnailPath(TEXT("odd/id?"))), Utf8(FPaths::Combine(Folder, TEXT("odd_id_.jpg"))));
	EXPECT_EQ(Utf8(Library().ThumbnailPath(FString())), "") << "an empty id names no file";

	// Written after the index was built, so the next lookup still misses it.
	WriteText(FPaths::Combine(Folder, TEXT("late.png")), "p");
	EXPECT_EQ(Utf8(Library().ThumbnailPath(TEXT("late"))), "") << "the index is trusted for a while";
	// Moves the clock just past the age limit, which spares the test a real wait.
	UE::Testing::AdvanceMonotonicClock(FTeskuLibraryService::ThumbIndexMaxAgeSeconds + 0.1);
	EXPECT_FALSE(Library().ThumbnailPath(TEXT("late")).IsEmpty()) << "found within two seconds";

	// The lookup above has just renewed the index, so this file is missed again until Changed
	// makes the library check the folder without waiting for the limit.
	WriteText(FPaths::Combine(Folder, TEXT("later.png")), "p");
	EXPECT_EQ(Utf8(Library().ThumbnailPath(TEXT("later"))), "");
	FTeskuLibraryServiceTesting::Changed();
	EXPECT_FALSE(Library().ThumbnailPath(TEXT("later")).IsEmpty()) << "found at once after a change";
}

TEST_F(FTeskuLibraryUpdatesTest, TheThumbnailsFolderIsReadAgainOnlyWhenItsStampSaysItMayHaveChanged)
{
	const FString Folder = FPaths::Combine(CacheDir, TEXT("thumbnails"));
	const auto Write = [&Folder](const TCHAR* Name) { WriteText(FPaths::Combine(Folder, Name), "p"); };
	// A change within one tick of the file system's clock leaves the folder's stamp as it was.
	const auto Stamp = [&Folder](const FDateTime& Time) { ASSERT_TRUE(IFileManager::Get().SetTimeStamp(*Folder, Time)); };
	const auto Found = [](const TCHAR* AssetId) { return !Library().ThumbnailPath(AssetId).IsEmpty(); };
	// An hour back, so the stamp is old enough to be relied on: if it is still the same later, the
	// folder counts as unchanged.
	const FDateTime Old = FDateTime::UtcNow() - FTimespan::FromHours(1.0);
	Write(TEXT("a.png"));
	Write(TEXT("B.png"));
	Write(TEXT("b.png"));
	// Set after the writes, because adding a file moves the folder's stamp by itself.
	Stamp(Old);
	EXPECT_TRUE(Found(TEXT("a")));
	// Where the file system ignores case, the two writes meet in one file that keeps the name
	// B.png, so the check holds there too.
	EXPECT_EQ(Utf8(FPaths::GetCleanFilename(Library().ThumbnailPath(TEXT("b")))), "B.png") << "names alike without case: the first with case";

	// One change to the folder, the clock or the library, followed by one lookup. TFunction lets
	// lambdas of different types stand in one array.
	struct FStep
	{
		const char* What;
		TFunction<void()> Apply;
		const TCHAR* AssetId;
		bool bFound;
	};
	// The steps build on each other and must run in this order. c.png is written in the first, but
	// neither a change nor an aged index reads the folder while its stamp stays the same; moving
	// the stamp by one second does. A reset drops the index itself, so e.png is found under an
	// unchanged stamp. The removal leaves a stamp of the present moment, which the last step
	// needs.
	const FStep Steps[] = {
		{"a picture added, the old stamp kept, a change", [&] { Write(TEXT("c.png")); Stamp(Old); FTeskuLibraryServiceTesting::Changed(); }, TEXT("c"), false},
		{"the same, once the index grew old", [&] { UE::Testing::AdvanceMonotonicClock(FTeskuLibraryService::ThumbIndexMaxAgeSeconds + 0.1); }, TEXT("c"), false},
		{"the folder stamped anew", [&] { Stamp(Old + FTimespan::FromSeconds(1.0)); FTeskuLibraryServiceTesting::Changed(); }, TEXT("c"), true},
		{"a picture added, the stamp kept, a reset", [&] { Write(TEXT("e.png")); Stamp(Old + FTimespan::FromSeconds(1.0)); Library().Reset(); }, TEXT("e"), true},
		{"a picture removed, the folder stamped now", [&] { IFileManager::Get().Delete(*FPaths::Combine(Folder, TEXT("a.png"))); Stamp(FDateTime::UtcNow()); FTeskuLibraryServiceTesting::Changed(); }, TEXT("a"), false},
		// A fresh stamp may stand through a change: the folder is read again on every look.
		{"a picture added under that fresh stamp", [&] { const FDateTime Fresh = IFileManager::Get().GetTimeStamp(*Folder); Write(TEXT("d.png")); Stamp(Fresh); FTeskuLibraryServiceTesting::Changed(); }, TEXT("d"), true},
	};
	for (const FStep& Step : Steps)
	{
		// Applied right before its own lookup, since each lookup may renew the index that the next
		// step starts from.
		Step.Apply();
		EXPECT_EQ(Found(Step.AssetId), Step.bFound) << Step.What;
	}
}
