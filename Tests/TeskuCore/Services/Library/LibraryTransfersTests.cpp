/*
 * Covers what the library service knows about single assets: their transfers, the packages on
 * disk, the selection, and the project and library entry they belong to. State is set up through
 * FTeskuLibraryServiceTesting, a written cache or files in the downloads folder, and then read
 * back through the service's public methods. Ids are compared without case throughout, and an
 * asset may be known from a cached project or from the rows of a find.
 */
#include "CoreMinimal.h"

#include <gtest/gtest.h>
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "HAL/FileManager.h"
#include "LibraryServiceTestSupport.h"
#include "Misc/Paths.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "TeskuTestHelpers.h"

namespace
{
	// Builds a row like those of a find. Json has to be the valid text of an object, because the
	// pointer stays null when parsing fails.
	TSharedPtr<FJsonObject> Row(const FString& Json)
	{
		TSharedPtr<FJsonObject> Object;
		FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(Json), Object);
		return Object;
	}

	// Reads an array of strings in its own order, so a comparison with the result checks the order
	// as well. Object must be valid.
	std::vector<std::string> Strings(const TSharedPtr<FJsonObject>& Object, const TCHAR* Key)
	{
		std::vector<std::string> Out;
		for (const TSharedPtr<FJsonValue>& Value : Object->GetArrayField(Key)) { Out.push_back(Utf8(Value->AsString())); }
		return Out;
	}
}

using FTeskuLibraryTransfersTest = FTeskuLibraryServiceTest;

TEST_F(FTeskuLibraryTransfersTest, IdsDifferingInCaseShareOneTransfer)
{
	EXPECT_EQ(Library().GetTransfer(TEXT("a")).State, ETeskuTransferState::None);
	// An unknown id still gets an answer: state None with a fraction of -1, which cannot be taken
	// for progress between 0 and 1.
	EXPECT_EQ(Library().GetTransfer(TEXT("a")).Fraction, -1.0f);
	// State None is no transfer, whatever fraction and message come with it.
	FTeskuLibraryServiceTesting::SetTransfer(TEXT("gone"), ETeskuTransferState::None, 0.5f, TEXT("x"));
	EXPECT_FALSE(Library().HasActiveTransfers());
	FTeskuLibraryServiceTesting::SetTransfer(TEXT("Asset"), ETeskuTransferState::Downloading, 0.25f, FString());
	const FTeskuTransfer Same = Library().GetTransfer(TEXT("ASSET"));
	EXPECT_EQ(Same.State, ETeskuTransferState::Downloading);
	EXPECT_EQ(Same.Fraction, 0.25f);
	EXPECT_TRUE(Library().HasActiveTransfers());
	// Replaces the entry first made as "Asset". A failed transfer keeps its message for display
	// but no longer counts as active.
	FTeskuLibraryServiceTesting::SetTransfer(TEXT("asset"), ETeskuTransferState::Failed, -1.0f, TEXT("broken"));
	EXPECT_EQ(Utf8(Library().GetTransfer(TEXT("Asset")).Message), "broken");
	EXPECT_FALSE(Library().HasActiveTransfers());
	FTeskuLibraryServiceTesting::SetTransfer(TEXT("ASSET"), ETeskuTransferState::None, -1.0f, FString());
	EXPECT_EQ(Library().GetTransfer(TEXT("asset")).State, ETeskuTransferState::None);
}

TEST_F(FTeskuLibraryTransfersTest, DownloadedPackagesAreFoundOnceByTheirFolder)
{
	// Packages lie in Projects/<project>/<asset folder>/, and the name of the innermost folder is
	// what gets reported.
	const FString Projects = FPaths::Combine(DownloadsDir, TEXT("Projects"));
	Library().RefreshDownloaded();
	EXPECT_EQ(Library().GetDownloaded().Num(), 0) << "no Projects folder yet";
	// "full" holds two USD files here and another in Garden, yet is reported once. "text" counts
	// through its .usda file, while a folder with only a text file and an empty one do not count.
	WriteText(FPaths::Combine(Projects, TEXT("Kitchen"), TEXT("full"), TEXT("model.usdz")), "z");
	WriteText(FPaths::Combine(Projects, TEXT("Kitchen"), TEXT("full"), TEXT("extra.usda")), "a");
	WriteText(FPaths::Combine(Projects, TEXT("Garden"), TEXT("full"), TEXT("model.usdz")), "z");
	WriteText(FPaths::Combine(Projects, TEXT("Garden"), TEXT("text"), TEXT("scene.usda")), "a");
	WriteText(FPaths::Combine(Projects, TEXT("Garden"), TEXT("other"), TEXT("notes.txt")), "t");
	IFileManager::Get().MakeDirectory(*FPaths::Combine(Projects, TEXT("Garden"), TEXT("empty")), true);
	Library().RefreshDownloaded();
	// Sorted first, as the order of a set means nothing.
	TArray<FString> Found = Library().GetDownloaded().Array();
	Found.Sort();
	EXPECT_EQ(Found, (TArray<FString>{TEXT("full"), TEXT("text")}));
}

TEST_F(FTeskuLibraryTransfersTest, SelectingRefusesUnknownAssetsAndListsTheOpenProjectsOnly)
{
	WriteCache({ProjectRecord(TEXT("p1"), TEXT("Kitchen"), {AssetRecord(TEXT("a1")), AssetRecord(TEXT("a2")), AssetRecord(TEXT("a3"))})});
	// "found" is in no cached project. It is known only through this find row, which is enough to
	// make it selectable.
	FTeskuLibraryServiceTesting::FindResults().Add(Row(TEXT("{\"pbr_asset_id\":\"found\",\"project_ids\":[\"p9\"]}")));
	Library().SetOpenProjectId(TEXT("p1"));
	int32 Changes = 0;
	Library().OnChanged.AddLambda([&Changes]() { ++Changes; });

	// One unknown id refuses the whole call, a1 included. The message sorts the unknown ids
	// without case: b9, Zy, zz; with case, Zy would come first.
	const TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Refused = Library().SelectAssets({TEXT("a1"), TEXT("zz"), TEXT("b9"), TEXT("Zy")}, false, true);
	ASSERT_TRUE(Refused.HasError());
	EXPECT_EQ(Utf8(Refused.GetError().Code), "unknown_asset");
	EXPECT_EQ(Utf8(Refused.GetError().Message), "These assets are not in the open project: b9, Zy, zz.");
	EXPECT_EQ(Library().GetSelectedAssetIds().Num(), 0) << "none of them is selected";
	EXPECT_EQ(Changes, 0);

	// "A3" matches a3 without case, and the answer gives the project's spelling and order, not the
	// order asked for.
	const TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Chosen = Library().SelectAssets({TEXT("A3"), TEXT("found"), TEXT("a1")}, false, true);
	ASSERT_TRUE(Chosen.HasValue());
	EXPECT_EQ(Strings(Chosen.GetValue(), TEXT("selected")), (std::vector<std::string>{"a1", "a3"})) << "in the project's order; a find's asset is selected but not listed";
	EXPECT_TRUE(Library().GetSelectedAssetIds().Contains(TEXT("found")));
	// Three assets chosen in one call announce one change, and the refused call before it
	// announced none.
	EXPECT_EQ(Changes, 1);

	// The second argument empties the selection, and no ids are given to fill it again.
	const TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Cleared = Library().SelectAssets({}, true, false);
	ASSERT_TRUE(Cleared.HasValue());
	EXPECT_TRUE(Strings(Cleared.GetValue(), TEXT("selected")).empty());
	EXPECT_EQ(Library().GetSelectedAssetIds().Num(), 0);

	// Without an open project or a find there is no asset to list, and clearing must still succeed
	// with an empty answer.
	Library().SetOpenProjectId(FString());
	FTeskuLibraryServiceTesting::FindResults().Empty();
	const TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Nothing = Library().SelectAssets({}, true, true);
	ASSERT_TRUE(Nothing.HasValue());
	EXPECT_TRUE(Strings(Nothing.GetValue(), TEXT("selected")).empty());
	EXPECT_EQ(Library().GetSelectedAssetIds().Num(), 0);
}

TEST_F(FTeskuLibraryTransfersTest, AssetsResolveToTheirProjectsAndLibraryEntries)
{
	FTeskuAssetModel WithLibrary = AssetRecord(TEXT("a1"));
	WithLibrary.LibraryAssetId = TEXT("lib-1");
	FTeskuAssetModel Carrier = AssetRecord(TEXT("c1"));
	Carrier.LibraryAssetId = TEXT("shared");
	WriteCache({ProjectRecord(TEXT("p1"), TEXT("Kitchen"), {WithLibrary, AssetRecord(TEXT("bare")), Carrier}), ProjectRecord(TEXT("p2"), TEXT("Garden"), {AssetRecord(TEXT("g1"))})});
	// "f1" names two projects and the first, p2, is the one it resolves to. "f2" names none and
	// falls to the ungrouped entry. The third row has an empty id, and a lookup with an empty id
	// finds it.
	FTeskuLibraryServiceTesting::FindResults().Add(Row(TEXT("{\"pbr_asset_id\":\"f1\",\"project_ids\":[\"p2\",\"p1\"]}")));
	FTeskuLibraryServiceTesting::FindResults().Add(Row(TEXT("{\"pbr_asset_id\":\"f2\"}")));
	FTeskuLibraryServiceTesting::FindResults().Add(Row(TEXT("{\"pbr_asset_id\":\"\",\"project_ids\":[\"p1\"]}")));

	const struct
	{
		const TCHAR* Id;
		bool bFound;
		const char* Project;
		const char* Name;
	} Projects[] = {
		{TEXT("A1"), true, "p1", "Kitchen"},
		{TEXT("g1"), true, "p2", "Garden"},
		{TEXT("f1"), true, "p2", "Garden"},
		{TEXT("F2"), true, "__ungrouped__", "Ungrouped"},
		{TEXT("none"), false, "kept", "kept"},
		{TEXT(""), true, "p1", "Kitchen"},
	};
	for (const auto& Case : Projects)
	{
		// Preset so that a failed lookup can be seen to leave both outputs as they were, as the
		// "none" case expects.
		FString Project = TEXT("kept");
		FString Name = TEXT("kept");
		EXPECT_EQ(Library().ResolveAssetProject(Case.Id, Project, Name), Case.bFound) << Utf8(Case.Id);
		EXPECT_EQ(Utf8(Project), Case.Project) << Utf8(Case.Id);
		EXPECT_EQ(Utf8(Name), Case.Name) << Utf8(Case.Id);
	}

	// Either kind of id may be passed. An asset's id gives the library id of its record, or
	// nothing if it has none. A library id that some record carries comes back as the caller wrote
	// it, so "LIB-1" does not become "lib-1".
	const struct
	{
		const TCHAR* Id;
		const char* LibraryId;
	} LibraryIds[] = {
		{TEXT("a1"), "lib-1"},
		{TEXT("LIB-1"), "LIB-1"},
		{TEXT("bare"), ""},
		{TEXT("shared"), "shared"},
		{TEXT("unknown"), ""},
	};
	for (const auto& Case : LibraryIds) { EXPECT_EQ(Utf8(Library().LibraryAssetIdOf(Case.Id)), Case.LibraryId) << Utf8(Case.Id); }
}
