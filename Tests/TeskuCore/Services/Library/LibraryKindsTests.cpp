/*
 * Checks how the library stores whether an asset is a material or a model in asset_details.json.
 * Kinds noted through NoteKinds are merged into the file, answered by KindOf without regard to
 * case, and announced only when something changed. The flag given to NoteKinds means material,
 * while the file's "package" field says the opposite.
 */
#include "CoreMinimal.h"

#include <gtest/gtest.h>
#include "HAL/FileManager.h"
#include "LibraryServiceTestSupport.h"
#include "Misc/Paths.h"
#include "TeskuTestHelpers.h"

using FTeskuLibraryKindsTest = FTeskuLibraryServiceTest;

TEST_F(FTeskuLibraryKindsTest, KindsAreKeptBesideWhateverElseTheFileHolds)
{
	const FString Path = CacheFile(TEXT("asset_details.json"));
	// A number beside the objects and an unknown field inside one must both survive the next
	// write.
	WriteText(Path, "{\"version\":4,\"m1\":{\"package\":false,\"note\":\"kept\"},\"x1\":{\"size\":3},\"odd\":7}");
	EXPECT_EQ(Utf8(Library().KindOf(TEXT("M1"))), "material");
	EXPECT_EQ(Utf8(Library().KindOf(TEXT("x1"))), "") << "an object without package gives no kind";
	EXPECT_EQ(Utf8(Library().KindOf(TEXT("never"))), "");

	Library().NoteKinds({{TEXT("m2"), false}});
	EXPECT_EQ(Utf8(Library().KindOf(TEXT("m2"))), "model");
	const std::string Written = ReadText(Path);
	for (const char* Kept : {"\"version\":4", "\"note\":\"kept\"", "\"x1\":{\"size\":3}", "\"odd\":7", "\"m2\":{\"package\":true}", "\"m1\":{\"package\":false"})
	{
		EXPECT_NE(Written.find(Kept), std::string::npos) << Kept << " in " << Written;
	}
	EXPECT_FALSE(Exists(Path + TEXT(".part")));
}

TEST_F(FTeskuLibraryKindsTest, OnlyAChangeIsWrittenAndAnnounced)
{
	int32 Changes = 0;
	Library().OnChanged.AddLambda([&Changes]() { ++Changes; });
	Library().NoteKinds({{TEXT("a"), true}});
	EXPECT_EQ(Utf8(Library().KindOf(TEXT("a"))), "material");
	EXPECT_EQ(Changes, 1);
	const FString Path = CacheFile(TEXT("asset_details.json"));
	// With the file gone, a needless write would show itself by bringing it back.
	IFileManager::Get().Delete(*Path);
	Library().NoteKinds({{TEXT("A"), true}});
	EXPECT_EQ(Changes, 1) << "nothing new, nothing said";
	EXPECT_FALSE(Exists(Path)) << "nothing written";
	Library().NoteKinds({{TEXT("a"), false}});
	EXPECT_EQ(Utf8(Library().KindOf(TEXT("a"))), "model");
	EXPECT_EQ(Changes, 2);
	EXPECT_NE(ReadText(Path).find("\"a\":{\"package\":true}"), std::string::npos);
}

TEST_F(FTeskuLibraryKindsTest, AFailedWriteKeepsTheKindsAndItsPartFile)
{
	const FString Path = CacheFile(TEXT("asset_details.json"));
	// A folder that is not empty stands where the file belongs, so the last move cannot succeed.
	// The kind must still be answered from memory.
	IFileManager::Get().MakeDirectory(*FPaths::Combine(Path, TEXT("inside")), true);
	Library().NoteKinds({{TEXT("a"), true}});
	EXPECT_EQ(Utf8(Library().KindOf(TEXT("a"))), "material");
	EXPECT_TRUE(Exists(Path + TEXT(".part"))) << "written through the part file";
	EXPECT_TRUE(Log->Contains(TEXT("Could not save ") + Path));
}
