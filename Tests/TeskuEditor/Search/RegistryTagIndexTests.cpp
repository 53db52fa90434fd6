// The registry's tag index: answers as a scan of the registry would (whole values and list items
// without case, any value for "*", every wanted tag at once, object-path order), and follows the
// registry: assets created, tags published, saves, renames, deletes and a rescan.
#include "SearchTestSupport.h"

#include "AssetRegistry/IAssetRegistry.h"
#include "EditorAssetSubsystem.h"
#include "Engine/StaticMesh.h"
#include "Misc/PackageName.h"
#include "Search/TeskuRegistryTagIndex.h"
#include "TeskuTestHelpers.h"
#include "Testing/AssetRegistryTesting.h"
#include "UObject/Package.h"

namespace
{
	// The index is one shared instance, so it is shut down on both sides of a test: no record of
	// one test reaches the next, and the first query of a test meets an index that has not been
	// used since.
	class FRegistryTagIndexTest : public FSearchTest
	{
	protected:
		void SetUp() override
		{
			FSearchTest::SetUp();
			FTeskuRegistryTagIndex::Get().Shutdown();
		}
		void TearDown() override
		{
			// The reverse of SetUp: the index is shut down while what the base fixture set up is
			// still in place.
			FTeskuRegistryTagIndex::Get().Shutdown();
			FSearchTest::TearDown();
		}

		/** A mesh in memory with the tags as package metadata, announced to the registry. */
		static UStaticMesh* Announced(const TCHAR* PackageName, const TMap<FName, FString>& Tags)
		{
			// The object takes the short name of its package, so "/Game/Tesku/A/SM_Chair" holds
			// "SM_Chair.SM_Chair". RF_Standalone keeps the mesh from garbage collection although
			// nothing refers to it.
			UStaticMesh* Mesh = NewObject<UStaticMesh>(CreatePackage(PackageName), FName(*FPackageName::GetShortName(PackageName)), RF_Public | RF_Standalone);
			// The tags go on before AssetCreated, so the announcement already finds them. An empty
			// map announces a mesh without tags of its own.
			for (const TPair<FName, FString>& Tag : Tags) { UEditorAssetSubsystem::Get()->SetMetadataTag(Mesh, Tag.Key, Tag.Value); }
			IAssetRegistry::GetChecked().AssetCreated(Mesh);
			return Mesh;
		}

		// Joins the short package names in the order of the answer, so one string checks both
		// members and order; no hit gives "". It reads the package name, not the asset name, which
		// matters once an asset is renamed inside its package.
		static std::string Found(const TArray<FTeskuRegistryTagIndex::FWantedTag>& Wanted)
		{
			TArray<FString> Paths;
			for (const FAssetData& Asset : FTeskuRegistryTagIndex::Get().Find(Wanted)) { Paths.Add(FPackageName::GetShortName(Asset.PackageName.ToString())); }
			return Utf8(FString::Join(Paths, TEXT(" ")));
		}
	};
}

TEST_F(FRegistryTagIndexTest, AnswersAsAScanOfTheRegistryWould)
{
	// Made in the order B, A, C, so an answer in order of creation would differ from one in path
	// order. The uneven case and blanks around "Oak" check that items are compared trimmed and
	// without case.
	Announced(TEXT("/Game/Tesku/B/SM_Bench"), {{TEXT("TeskuTags"), TEXT("wood, Oak , brown")}, {TEXT("TeskuCategory"), TEXT("seat")}});
	Announced(TEXT("/Game/Tesku/A/SM_Chair"), {{TEXT("TeskuTags"), TEXT("oak")}, {TEXT("TeskuCategory"), TEXT("Seat")}});
	// An empty value is still a tag that is there: both "*" and "" have to find the lamp.
	Announced(TEXT("/Game/Tesku/C/SM_Lamp"), {{TEXT("TeskuTags"), TEXT("metal")}, {TEXT("TeskuCategory"), TEXT("")}});

	struct FCase
	{
		TArray<FTeskuRegistryTagIndex::FWantedTag> Wanted;
		const char* Expected;
	};
	// A wanted value matches the whole stored value or one item of it. "wood, oak , BROWN" is the
	// bench's whole value apart from case, while "wood, oak" is neither the whole nor a single
	// item and finds nothing. An empty list of wanted tags finds nothing rather than everything.
	const FCase Cases[] = {
		{{{TEXT("TeskuTags"), TEXT("OAK")}}, "SM_Chair SM_Bench"},
		{{{TEXT("teskutags"), TEXT("wood, oak , BROWN")}}, "SM_Bench"},
		{{{TEXT("TeskuTags"), TEXT("wood, oak")}}, ""},
		{{{TEXT("TeskuCategory"), TEXT("*")}}, "SM_Chair SM_Bench SM_Lamp"},
		{{{TEXT("TeskuCategory"), TEXT("")}}, "SM_Lamp"},
		{{{TEXT("TeskuCategory"), TEXT("seat")}, {TEXT("TeskuTags"), TEXT("brown")}}, "SM_Bench"},
		{{{TEXT("TeskuCategory"), TEXT("seat")}, {TEXT("TeskuMissing"), TEXT("*")}}, ""},
		{{}, ""},
	};
	for (const FCase& Case : Cases)
	{
		// The message reads the first wanted tag, so the case without any needs its own text.
		EXPECT_EQ(Found(Case.Wanted), Case.Expected) << (Case.Wanted.IsEmpty() ? std::string("(none)") : Utf8(Case.Wanted[0].Value));
		// Whatever the index answers, the matching rule of the tools says the same.
		for (const FAssetData& Asset : FTeskuRegistryTagIndex::Get().Find(Case.Wanted))
		{
			// This catches assets that should not have been answered; one that is missing shows in
			// the comparison with Expected above.
			for (const FTeskuRegistryTagIndex::FWantedTag& Tag : Case.Wanted)
			{
				EXPECT_TRUE(FTeskuRegistryTagIndex::ValueMatches(Asset.GetTagValueRef(Tag.Key), Tag.Value)) << Utf8(Tag.Value);
			}
		}
	}
}

// The steps build on each other: the chair's id goes from chair-1 to chair-2 to chair-3, and each
// check relies on the state the step before it left.
TEST_F(FRegistryTagIndexTest, FollowsTheRegistryOnceBuilt)
{
	UStaticMesh* Chair = Announced(TEXT("/Game/Tesku/A/SM_Chair"), {{TEXT("TeskuAssetId"), TEXT("chair-1")}});
	// This query also makes the index exist before the changes below, so they test how it follows
	// events and not how it is first built.
	ASSERT_EQ(Found({{TEXT("TeskuAssetId"), TEXT("chair-1")}}), "SM_Chair");

	// Made after the build, published with its tags.
	Announced(TEXT("/Game/Tesku/B/SM_Desk"), {{TEXT("TeskuAssetId"), TEXT("desk-1")}});
	EXPECT_EQ(Found({{TEXT("TeskuAssetId"), TEXT("desk-1")}}), "SM_Desk");

	// A tag changed and published.
	UEditorAssetSubsystem::Get()->SetMetadataTag(Chair, TEXT("TeskuAssetId"), TEXT("chair-2"));
	// Announces the new value. The old one has to stop matching too, so both are queried.
	IAssetRegistry::GetChecked().AssetTagsFinalized(*Chair);
	EXPECT_EQ(Found({{TEXT("TeskuAssetId"), TEXT("chair-1")}}), "");
	EXPECT_EQ(Found({{TEXT("TeskuAssetId"), TEXT("chair-2")}}), "SM_Chair");

	// A tag changed without being published reaches the index with the save of its package.
	UEditorAssetSubsystem::Get()->SetMetadataTag(Chair, TEXT("TeskuAssetId"), TEXT("chair-3"));
	// The false turns off the "only if dirty" condition, so the package is written whatever its
	// dirty flag says.
	EXPECT_TRUE(UEditorAssetSubsystem::Get()->SaveLoadedAsset(Chair, false));
	EXPECT_EQ(Found({{TEXT("TeskuAssetId"), TEXT("chair-3")}}), "SM_Chair");
	EXPECT_EQ(Found({{TEXT("TeskuAssetId"), TEXT("chair-2")}}), "");

	// Renamed: found under its new path only.
	Chair->Rename(TEXT("SM_Armchair"), nullptr);
	// A null outer leaves the object in its package, so Found, which prints package names, still
	// says SM_Chair. The new name has to be read from the records themselves.
	EXPECT_EQ(Found({{TEXT("TeskuAssetId"), TEXT("chair-3")}}), "SM_Chair") << "the package keeps its name";
	const TArray<FAssetData> Renamed = FTeskuRegistryTagIndex::Get().Find({{TEXT("TeskuAssetId"), TEXT("chair-3")}});
	ASSERT_EQ(Renamed.Num(), 1);
	EXPECT_EQ(Utf8(Renamed[0].AssetName.ToString()), "SM_Armchair");

	// Deleted: gone.
	IAssetRegistry::GetChecked().AssetDeleted(Chair);
	EXPECT_EQ(Found({{TEXT("TeskuAssetId"), TEXT("chair-3")}}), "");

	// A rescan starts the index again from what the registry then holds.
	UE::Testing::ResetAssetRegistry();
	EXPECT_EQ(Found({{TEXT("TeskuAssetId"), TEXT("desk-1")}}), "SM_Desk") << "still in memory";
}

// No tags are set, so the listing cannot depend on them. "a" and "B" tell the orders apart: with
// case, 'B' would come before 'a'. TeskuOther begins with the same text as the folder but lies
// outside it.
TEST_F(FRegistryTagIndexTest, ListsAFolderAndBelowInObjectPathOrder)
{
	Announced(TEXT("/Game/Tesku/B/SM_B"), {});
	Announced(TEXT("/Game/Tesku/a/SM_A"), {});
	Announced(TEXT("/Game/Tesku/B/Deep/SM_C"), {});
	Announced(TEXT("/Game/TeskuOther/SM_D"), {});
	TArray<FString> Names;
	for (const FAssetData& Asset : FTeskuRegistryTagIndex::Get().UnderFolder(TEXT("/Game/Tesku"))) { Names.Add(Asset.AssetName.ToString()); }
	// Without case, and a folder's path before the names in its parent: ".../B/Deep/..." < ".../B/SM_B".
	EXPECT_EQ(Utf8(FString::Join(Names, TEXT(" "))), "SM_A SM_C SM_B");
	// A folder counts as inside itself, case is ignored, and the match has to end at a path
	// separator, not in the middle of a name.
	EXPECT_TRUE(FTeskuRegistryTagIndex::IsInFolder(TEXT("/Game/Tesku"), TEXT("/Game/Tesku")));
	EXPECT_TRUE(FTeskuRegistryTagIndex::IsInFolder(TEXT("/Game/tesku/x"), TEXT("/Game/Tesku")));
	EXPECT_FALSE(FTeskuRegistryTagIndex::IsInFolder(TEXT("/Game/TeskuOther"), TEXT("/Game/Tesku")));
}

// Applies one change after another to a built index and compares its answers with a plain scan of
// the registry each time, so a record left out, left behind or put in the wrong place shows at the
// change that caused it.
TEST_F(FRegistryTagIndexTest, AnswersAsAScanAfterEveryChangeOfTheRegistry)
{
	const auto Paths = [](const TArray<FAssetData>& Assets)
	{
		TArray<FString> Out;
		for (const FAssetData& Asset : Assets) { Out.Add(Asset.GetObjectPathString()); }
		return Utf8(FString::Join(Out, TEXT(" ")));
	};
	// The registry still lists a deleted asset while its object lives; the index lets it go until a
	// rescan builds it again from the registry.
	TSet<FString> Deleted;
	// The expected answer, worked out without the index's records or order. The matching rule
	// itself is shared through ValueMatches, so this checks lookup and order, not the rule.
	const auto Scanned = [&Paths, &Deleted](const FTeskuRegistryTagIndex::FWantedTag& Tag)
	{
		TArray<FAssetData> All;
		IAssetRegistry::GetChecked().GetAllAssets(All);
		All.RemoveAll([&Tag, &Deleted](const FAssetData& Asset)
		{
			FString Stored;
			return Deleted.Contains(Asset.GetObjectPathString()) || !Asset.GetTagValue(Tag.Key, Stored) || !FTeskuRegistryTagIndex::ValueMatches(Stored, Tag.Value);
		});
		// Sorted without case, so "/Game/Tesku/m/" falls among the paths of "/Game/Tesku/M/".
		All.StableSort([](const FAssetData& A, const FAssetData& B) { return A.GetObjectPathString().Compare(B.GetObjectPathString(), ESearchCase::IgnoreCase) < 0; });
		return Paths(All);
	};
	const auto Oak = [](const TCHAR* Package) { return Announced(Package, {{TEXT("TeskuTags"), TEXT("wood, oak")}}); };
	const auto Steel = [](const TCHAR* Package) { return Announced(Package, {{TEXT("TeskuTags"), TEXT("steel")}}); };
	UStaticMesh* Middle = Oak(TEXT("/Game/Tesku/M/SM_Middle"));
	Steel(TEXT("/Game/Tesku/Z/SM_Last"));
	// Made from 63 down to 0, so they arrive in the reverse of their path order.
	for (int32 Index = 0; Index < 64; ++Index) { Oak(*FString::Printf(TEXT("/Game/Tesku/K/SM_Bulk_%02d"), 63 - Index)); }
	// With SM_Middle there are 65 oak meshes, and 65 * 8 = 520, so the condition holds for an
	// index of up to 520 records.
	ASSERT_GE(FTeskuRegistryTagIndex::Get().Find({{TEXT("TeskuTags"), TEXT("oak")}}).Num() * 8, FTeskuRegistryTagIndex::Get().Num())
		<< "a large part of every record, answered from their order";

	// Filled by the "added first" change and used by two later ones through capture by reference,
	// so the order of the table matters.
	UStaticMesh* First = nullptr;
	const auto Delete = [&Deleted](UStaticMesh* Mesh)
	{
		// The path is taken at the moment of deletion, as a rename may have changed it since the
		// mesh was made.
		Deleted.Add(FAssetData(Mesh).GetObjectPathString());
		IAssetRegistry::GetChecked().AssetDeleted(Mesh);
	};
	struct FChange
	{
		const char* What;
		TFunction<void()> Apply;
	};
	const FChange Changes[] = {
		{"added at the end", [&] { Oak(TEXT("/Game/Tesku/Z/SM_Zed")); }},
		{"added in the middle", [&] { Steel(TEXT("/Game/Tesku/N/SM_Next")); }},
		{"added first", [&] { First = Oak(TEXT("/Game/Tesku/A/SM_First")); }},
		{"added beside a path in other case", [&] { Oak(TEXT("/Game/Tesku/m/SM_middle2")); }},
		{"tags published", [&]
			{
				// "Oak" is still one of the items, so the mesh has to stay in the answer for "oak"
				// although its value changed.
				UEditorAssetSubsystem::Get()->SetMetadataTag(Middle, TEXT("TeskuTags"), TEXT("steel, Oak"));
				IAssetRegistry::GetChecked().AssetTagsFinalized(*Middle);
			}},
		{"saved with other tags", [&]
			{
				// "pine" takes the mesh out of the answer for "oak" but leaves it in the one for
				// "*".
				UEditorAssetSubsystem::Get()->SetMetadataTag(First, TEXT("TeskuTags"), TEXT("pine"));
				EXPECT_TRUE(UEditorAssetSubsystem::Get()->SaveLoadedAsset(First, false));
			}},
		{"renamed to sort elsewhere", [&] { Middle->Rename(TEXT("AA_Middle"), nullptr); }},
		{"the first deleted", [&] { Delete(First); }},
		{"added where a deleted one was", [&] { Oak(TEXT("/Game/Tesku/A/SM_Again")); }},
		{"the middle deleted", [&] { Delete(Middle); }},
		{"rescanned", [&]
			{
				UE::Testing::ResetAssetRegistry();
				// The rescan lists deleted meshes that are still in memory, and the index then
				// holds them again, so the scan must stop leaving them out.
				Deleted.Empty();
			}},
		{"added after the rescan", [&] { Oak(TEXT("/Game/Tesku/B/SM_After")); }},
	};
	for (const FChange& Change : Changes)
	{
		Change.Apply();
		for (const FTeskuRegistryTagIndex::FWantedTag& Tag : {FTeskuRegistryTagIndex::FWantedTag(TEXT("TeskuTags"), TEXT("*")), FTeskuRegistryTagIndex::FWantedTag(TEXT("TeskuTags"), TEXT("oak"))})
		{
			EXPECT_EQ(Paths(FTeskuRegistryTagIndex::Get().Find({Tag})), Scanned(Tag)) << Change.What << " / " << Utf8(Tag.Value);
		}
	}
}

TEST_F(FRegistryTagIndexTest, SaysAnAnswerIsInPackageOrderOnlyWhenItIs)
{
	// "SM_A-B" sorts before "SM_A" by object path ('-' before '.') but after it by package name.
	const auto Tagged = [](const TCHAR* Package) { return Announced(Package, {{TEXT("TeskuAssetId"), FPackageName::GetShortName(Package)}}); };
	UStaticMesh* A = Tagged(TEXT("/Game/Tesku/P/SM_A"));
	Tagged(TEXT("/Game/Tesku/P/SM_B"));
	Tagged(TEXT("/Game/Tesku/P/SM_C"));
	// These sort before the folder P, and none of their names is the start of another, so they
	// leave the package order as it was.
	for (int32 Index = 0; Index < 64; ++Index) { Tagged(*FString::Printf(TEXT("/Game/Tesku/K/SM_Bulk_%02d"), Index)); }
	// 67 tagged meshes give 67 * 8 = 536, enough for an index of up to 536 records.
	ASSERT_GE(FTeskuRegistryTagIndex::Get().Find({{TEXT("TeskuAssetId"), TEXT("*")}}).Num() * 8, FTeskuRegistryTagIndex::Get().Num())
		<< "a large part of every record, read off their kept order";
	UStaticMesh* Hyphen = nullptr;
	struct FChange
	{
		const char* What;
		TFunction<void()> Apply;
		const char* Expected;
		bool bInPackageOrder;
	};
	// The changes add up. The order breaks while both SM_A and a name like SM_A-B are held:
	// deleting either one mends it, and the rescan, which brings back SM_A and SM_A-B, breaks it
	// again.
	const FChange Changes[] = {
		{"as made", [] {}, "SM_A SM_B SM_C", true},
		{"a package named as the start of another", [&] { Hyphen = Tagged(TEXT("/Game/Tesku/P/SM_A-B")); }, "SM_A-B SM_A SM_B SM_C", false},
		{"that one deleted", [&] { IAssetRegistry::GetChecked().AssetDeleted(Hyphen); }, "SM_A SM_B SM_C", true},
		{"another such", [&] { Tagged(TEXT("/Game/Tesku/P/SM_A-C")); }, "SM_A-C SM_A SM_B SM_C", false},
		{"the shorter one deleted", [&] { IAssetRegistry::GetChecked().AssetDeleted(A); }, "SM_A-C SM_B SM_C", true},
		// The registry lists what is still in memory again.
		{"rescanned", [] { UE::Testing::ResetAssetRegistry(); }, "SM_A-B SM_A-C SM_A SM_B SM_C", false},
	};
	for (const FChange& Change : Changes)
	{
		Change.Apply();
		// Starts as the opposite of what is expected, so a call that never sets the flag fails the
		// check.
		bool bInPackageOrder = !Change.bInPackageOrder;
		const TArray<FTeskuRegistryTagIndex::FHeld> Held = FTeskuRegistryTagIndex::Get().FindHeld({{TEXT("TeskuAssetId"), TEXT("*")}}, bInPackageOrder);
		TArray<FString> Names;
		for (const FTeskuRegistryTagIndex::FHeld& Record : Held)
		{
			// Just the folder P is compared with Expected; the key check below covers the bulk
			// meshes as well.
			if (Record.Data->PackagePath == FName(TEXT("/Game/Tesku/P"))) { Names.Add(Record.Data->AssetName.ToString()); }
			// The key comes with its length and is the package name in lower case.
			EXPECT_EQ(Utf8(FString(Record.PackageKeyLen, Record.PackageKey)), Utf8(Record.Data->PackageName.ToString().ToLower())) << Change.What;
		}
		EXPECT_EQ(Utf8(FString::Join(Names, TEXT(" "))), Change.Expected) << Change.What << ": read in place, in object-path order as Find answers";
		EXPECT_EQ(bInPackageOrder, Change.bInPackageOrder) << Change.What;
		for (int32 Index = 1; Index < Held.Num(); ++Index)
		{
			// Asks whether a record belongs before its predecessor, which is true just where
			// package order runs backwards: for SM_A right after SM_A-B it is, for SM_B after SM_A
			// it is not.
			EXPECT_EQ(FTeskuRegistryTagIndex::PackageBefore(Held[Index], Held[Index - 1]),
				Held[Index].Data->PackageName.ToString().Compare(Held[Index - 1].Data->PackageName.ToString(), ESearchCase::IgnoreCase) < 0)
				<< Change.What;
		}
	}
}
