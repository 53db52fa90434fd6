/*
 * Checks the description the library gives of one asset, put together from the cached project
 * records, the downloaded package on disk, the thumbnail folder and a lookup of imported assets.
 * Each test first writes the cache and files it needs into the test folders, then asks for the
 * asset by id and reads the JSON reply. The cases go from an asset known only by its file, through
 * a fully known one, to ids that would lead out of the folders if used as paths.
 */
#include "CoreMinimal.h"

#include <gtest/gtest.h>
#include "Dom/JsonObject.h"
#include "LibraryServiceTestSupport.h"
#include "Misc/Paths.h"
#include "Storage/TeskuFiles.h"
#include "Storage/TeskuStorage.h"
#include "TeskuTestHelpers.h"

namespace
{
	// True only for a field that is present and null; a missing field gives false, so a dropped
	// field fails the test as well.
	bool IsNull(const TSharedPtr<FJsonObject>& Object, const TCHAR* Key)
	{
		const TSharedPtr<FJsonValue> Value = Object->TryGetField(Key);
		return Value.IsValid() && Value->IsNull();
	}
}

using FTeskuLibraryAssetInfoTest = FTeskuLibraryServiceTest;

TEST_F(FTeskuLibraryAssetInfoTest, AnUncachedAssetStillFindsItsPackageAndNamesNothingItLacks)
{
	// No cached record names a project for "loose", so the package must be found by its asset
	// folder under a project folder of any name.
	const FString Package = FPaths::Combine(DownloadsDir, TEXT("Projects"), TEXT("Somewhere"), TEXT("loose"), TEXT("model.usdz"));
	WriteText(Package, "z");
	const TSharedPtr<FJsonObject> Info = Library().AssetInfo(TEXT("loose"));
	EXPECT_EQ(Utf8(Info->GetStringField(TEXT("asset_id"))), "loose");
	EXPECT_FALSE(Info->GetBoolField(TEXT("cached")));
	for (const TCHAR* Key : {TEXT("project_id"), TEXT("project_name"), TEXT("asset"), TEXT("imported_as"), TEXT("thumbnail")}) { EXPECT_TRUE(IsNull(Info, Key)) << Utf8(Key); }
	EXPECT_EQ(Utf8(Info->GetStringField(TEXT("mint_state"))), "unknown");
	EXPECT_FALSE(Info->GetBoolField(TEXT("minted")));
	EXPECT_TRUE(Info->GetBoolField(TEXT("downloaded")));
	EXPECT_EQ(Utf8(Info->GetStringField(TEXT("usdz_path"))), Utf8(Package));
	std::vector<std::string> Keys;
	for (const auto& Field : Info->Values) { Keys.push_back(Utf8(Field.Key)); }
	// The full set of fields is there even when little is known, so a reader can rely on each one
	// and test for null.
	EXPECT_EQ(Keys, (std::vector<std::string>{"asset_id", "cached", "project_id", "project_name", "asset", "mint_state", "minted", "downloaded", "usdz_path",
						"imported_as", "thumbnail"}));

	const TSharedPtr<FJsonObject> Nothing = Library().AssetInfo(TEXT("absent"));
	EXPECT_FALSE(Nothing->GetBoolField(TEXT("downloaded")));
	EXPECT_TRUE(IsNull(Nothing, TEXT("usdz_path")));
}

TEST_F(FTeskuLibraryAssetInfoTest, ACachedAssetShowsItsRecordProjectPackageImportAndPicture)
{
	WriteCache({ProjectRecord(TEXT("p1"), TEXT("Kitchen"), {AssetRecord(TEXT("a1"), TEXT("Mug"), true)})});
	const FString Package = FPaths::Combine(DownloadsDir, TEXT("Projects"), TEXT("Kitchen"), TEXT("a1"), TEXT("model.usdz"));
	WriteText(Package, "z");
	WriteText(FPaths::Combine(CacheDir, TEXT("thumbnails"), TEXT("a1.png")), "p");
	Library().FindImportedAssetHook = [](const FString& AssetId) { return AssetId == TEXT("a1") ? FString(TEXT("/Game/Mug.Mug")) : FString(); };
	// Asked for in capitals, while the cache, the folders and the hook all use "a1".
	const TSharedPtr<FJsonObject> Info = Library().AssetInfo(TEXT("A1"));
	EXPECT_TRUE(Info->GetBoolField(TEXT("cached")));
	EXPECT_EQ(Utf8(Info->GetStringField(TEXT("project_id"))), "p1");
	EXPECT_EQ(Utf8(Info->GetStringField(TEXT("project_name"))), "Kitchen");
	EXPECT_EQ(Utf8(Info->GetObjectField(TEXT("asset"))->GetStringField(TEXT("name"))), "Mug");
	EXPECT_EQ(Utf8(Info->GetStringField(TEXT("mint_state"))), "minted");
	EXPECT_TRUE(Info->GetBoolField(TEXT("minted")));
	EXPECT_EQ(Utf8(Info->GetStringField(TEXT("usdz_path"))), Utf8(Package));
	EXPECT_EQ(Utf8(Info->GetStringField(TEXT("imported_as"))), "/Game/Mug.Mug");
	EXPECT_TRUE(Info->GetStringField(TEXT("thumbnail")).EndsWith(TEXT("a1.png")));
}

TEST_F(FTeskuLibraryAssetInfoTest, NamesFromOutsideStayInsideTheirFolders)
{
	WriteCache({ProjectRecord(TEXT(".."), TEXT(".."), {AssetRecord(TEXT("."))})});
	// The ids ".." and "." become the folder names "__" and "_". Joined as they are,
	// Projects/.././model.usdz would lead to the "outside" file written next.
	WriteText(FPaths::Combine(DownloadsDir, TEXT("Projects"), TEXT("__"), TEXT("_"), TEXT("model.usdz")), "z");
	WriteText(FPaths::Combine(DownloadsDir, TEXT("model.usdz")), "outside");
	// An empty id joined with the extension would give exactly this file name.
	WriteText(FPaths::Combine(CacheDir, TEXT("thumbnails"), TEXT(".png")), "nameless");
	const TSharedPtr<FJsonObject> Dotted = Library().AssetInfo(TEXT("."));
	ASSERT_TRUE(Dotted->GetBoolField(TEXT("cached")));
	const FString Path = Dotted->GetStringField(TEXT("usdz_path"));
	EXPECT_TRUE(FTeskuFiles::IsInsideFolder(Path, FPaths::Combine(DownloadsDir, TEXT("Projects")))) << Utf8(Path);

	const TSharedPtr<FJsonObject> Empty = Library().AssetInfo(FString());
	EXPECT_TRUE(IsNull(Empty, TEXT("thumbnail"))) << "an empty id matches no file";
	EXPECT_FALSE(Empty->GetBoolField(TEXT("downloaded")));
	EXPECT_EQ(Utf8(Library().ThumbnailPath(FString())), "");
	EXPECT_EQ(Utf8(FTeskuLibraryService::FindThumbnail(FTeskuStorage(CacheDir, DownloadsDir), FString())), "");
}
