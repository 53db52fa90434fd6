/*
 * Checks how names are stored and compared: equality and hashing ignore case while the spelling is
 * kept for display, and a trailing "_3" is split off into a number. The tests share the
 * process-wide name table, so a name added by one test can be found by the others, and a test
 * about a missing name needs a text that is used nowhere else. The last test fills that table from
 * several threads at once.
 */
#include "CoreMinimal.h"

#include <gtest/gtest.h>
#include <thread>
#include <vector>
#include "TeskuTestHelpers.h"

TEST(FName, CaseInsensitiveAndEachSpellingKept)
{
	const FName First(TEXT("TeskuAssetId"));
	const FName Second(TEXT("teskuassetid"));
	EXPECT_EQ(First, Second);
	EXPECT_EQ(GetTypeHash(First), GetTypeHash(Second));
	EXPECT_EQ(Utf8(First.ToString()), "TeskuAssetId");
	EXPECT_EQ(Utf8(Second.ToString()), "teskuassetid");
	EXPECT_EQ(Utf8(FName(TEXT("TeskuAssetId_4")).ToString()), "TeskuAssetId_4");
	// FNAME_Find adds no spelling. One that is not stored finds the entry through its case-blind
	// match and shows the spelling stored first; one that is stored, as on the next line, shows
	// itself.
	EXPECT_EQ(Utf8(FName(TEXT("TESKUASSETID"), FNAME_Find).ToString()), "TeskuAssetId");
	EXPECT_EQ(Utf8(FName(TEXT("teskuassetid"), FNAME_Find).ToString()), "teskuassetid");
	EXPECT_EQ(Utf8(FName(Second, 3).ToString()), "teskuassetid_2");
	EXPECT_EQ(First.GetComparisonIndex(), Second.GetComparisonIndex());
	EXPECT_NE(First.GetDisplayIndex(), Second.GetDisplayIndex());
	EXPECT_TRUE(First.IsEqual(Second));
	EXPECT_FALSE(First.IsEqual(Second, ESearchCase::CaseSensitive));
	EXPECT_TRUE(First.IsEqual(FName(TEXT("TeskuAssetId")), ESearchCase::CaseSensitive));
	EXPECT_FALSE(First.IsEqual(FName(TEXT("Other"))));
	EXPECT_TRUE(First == TEXT("TESKUASSETID"));
	EXPECT_FALSE(First == TEXT("TeskuAsset"));
	TMap<FName, int32> Map;
	Map.Add(First, 1);
	Map.Add(Second, 2);
	// The keys are equal, so the second Add replaces the first value instead of making a new pair.
	EXPECT_EQ(Map.Num(), 1);
}

TEST(FName, NumberSuffixes)
{
	struct FCase
	{
		const TCHAR* Text;
		const char* Plain;
		int32 Number;
	};
	// The stored number is the suffix plus one, leaving 0 for no suffix. A suffix that would not
	// print back the same stays in the text: "_03" would come back as "_3". 2147483647 stays too,
	// because adding one overflows int32, and "_3" has no name before it. Only the last suffix is
	// split: "Mesh_12_7" is "Mesh_12" with 8.
	const FCase Cases[] = {
		{TEXT("Name_3"), "Name", 4},
		{TEXT("Name_0"), "Name", 1},
		{TEXT("Name_03"), "Name_03", 0},
		{TEXT("Name_"), "Name_", 0},
		{TEXT("Name3"), "Name3", 0},
		{TEXT("_3"), "_3", 0},
		{TEXT("A_2147483647"), "A_2147483647", 0},
		{TEXT("A_2147483646"), "A", 2147483647},
		{TEXT("Mesh_12_7"), "Mesh_12", 8},
	};
	for (const FCase& Case : Cases)
	{
		const FName Name(Case.Text);
		EXPECT_EQ(Utf8(Name.GetPlainNameString()), Case.Plain) << Utf8(Case.Text);
		EXPECT_EQ(Name.GetNumber(), Case.Number) << Utf8(Case.Text);
		EXPECT_EQ(Utf8(Name.ToString()), Utf8(Case.Text));
		// Appended after text already there, as paths are made, it is the same text.
		FString Path = TEXT("/Game/Map.Map:PersistentLevel.");
		Name.AppendString(Path);
		EXPECT_EQ(Utf8(Path), "/Game/Map.Map:PersistentLevel." + Utf8(Case.Text));
	}
	FString AfterNone = TEXT("x.");
	FName().AppendString(AfterNone);
	EXPECT_EQ(Utf8(AfterNone), "x.None");
	EXPECT_NE(FName(TEXT("Name_3")), FName(TEXT("Name_4")));
	EXPECT_EQ(FName(TEXT("Name_3")), FName(FName(TEXT("Name")), NAME_EXTERNAL_TO_INTERNAL(3)));
	EXPECT_EQ(Utf8(FName(TEXT("Part"), 6).ToString()), "Part_5");
	// The order ignores case: by character code "B" would come before "a".
	EXPECT_TRUE(FName(TEXT("a_1")) < FName(TEXT("B")));
	// The plain names are equal, so the numbers decide.
	EXPECT_TRUE(FName(TEXT("a_1")).LexicalLess(FName(TEXT("a_2"))));
}

TEST(FName, NoneAndLookups)
{
	EXPECT_TRUE(FName().IsNone());
	EXPECT_TRUE(FName(NAME_None).IsNone());
	EXPECT_EQ(Utf8(FName().ToString()), "None");
	EXPECT_EQ(FName(TEXT("")), NAME_None);
	EXPECT_EQ(FName(TEXT("none")), NAME_None);
	EXPECT_EQ(FName((const TCHAR*)nullptr), NAME_None);
	EXPECT_TRUE(FName() == TEXT(""));
	EXPECT_EQ(Utf8(LexToString(FName("Narrow"))), "Narrow");
	// These two lookups must come before Added is made below. The second also shows that
	// FNAME_Find did not add the name it looked for.
	EXPECT_TRUE(FName(TEXT("NeverAddedBeforeXyz"), FNAME_Find).IsNone());
	EXPECT_FALSE(FName::IsInTable(TEXT("NeverAddedBeforeXyz")));
	const FName Added(TEXT("NeverAddedBeforeXyz"));
	EXPECT_EQ(FName(TEXT("neveraddedbeforexyz"), FNAME_Find), Added);
}

TEST(FName, ThreadsShareOneTable)
{
	std::vector<std::thread> Threads;
	TArray<FName> Results;
	// Sized before the threads start, because growing the array would move its storage under them.
	// Thread T writes only slots T*500 to T*500+499, so the writes need no lock.
	Results.SetNum(8 * 500);
	for (int32 Thread = 0; Thread < 8; ++Thread)
	{
		// Thread is captured by value because the loop goes on changing it while the threads run.
		Threads.emplace_back([Thread, &Results]() {
			for (int32 Index = 0; Index < 500; ++Index) { Results[Thread * 500 + Index] = FName(*FString::Printf(TEXT("Shared%d"), Index)); }
		});
	}
	for (std::thread& Thread : Threads) { Thread.join(); }
	for (int32 Index = 0; Index < 500; ++Index)
	{
		// Thread 0's block is the reference for the other seven.
		for (int32 Thread = 1; Thread < 8; ++Thread) { ASSERT_EQ(Results[Index], Results[Thread * 500 + Index]); }
		EXPECT_EQ(Utf8(Results[Index].ToString()), Utf8(FString::Printf(TEXT("Shared%d"), Index)));
	}
}
