// The digest of a mesh description's content: the same however its bytes arrive, the same for
// copies, and different for every kind of change the fingerprint must see.
#include <gtest/gtest.h>
#include "Mesh/TeskuMeshContentHash.h"
#include "StaticMeshTestMeshes.h"
#include "TeskuTestHelpers.h"

using namespace UE::Testing;

TEST(FTeskuMeshContentHash, TheDigestIsTheSameHoweverTheBytesAreSplitAndFollowsEveryByte)
{
	TArray<uint8> Bytes;
	uint32 Seed = 12345;
	for (int32 Index = 0; Index < 1000; ++Index)
	{
		Seed = Seed * 1103515245u + 12345u;
		Bytes.Add((uint8)(Seed >> 16));
	}
	FTeskuMeshContentHash Whole;
	Whole.Update(Bytes.GetData(), Bytes.Num());
	const FString Digest = Whole.ToString();
	EXPECT_EQ(Digest.Len(), 32);

	// Pieces that end inside, at and across the 32-byte stripes.
	const TArray<int32> PieceSizes = {1, 3, 31, 32, 33, 64, 100, 999};
	for (const int32 Size : PieceSizes)
	{
		SCOPED_TRACE(Size);
		FTeskuMeshContentHash Split;
		for (int32 At = 0; At < Bytes.Num(); At += Size) { Split.Update(Bytes.GetData() + At, FMath::Min(Size, Bytes.Num() - At)); }
		EXPECT_EQ(Utf8(Split.ToString()), Utf8(Digest));
	}

	struct FCase
	{
		const char* Name;
		TFunction<void(TArray<uint8>&)> Change;
	};
	const TArray<FCase> Cases = {
		{"the first byte", [](TArray<uint8>& B) { B[0] ^= 1; }},
		{"a byte in the middle", [](TArray<uint8>& B) { B[500] ^= 0x80; }},
		{"the last byte, in the tail", [](TArray<uint8>& B) { B.Last() ^= 1; }},
		{"a zero byte appended", [](TArray<uint8>& B) { B.Add(0); }},
		{"the last byte taken away", [](TArray<uint8>& B) { B.Pop(); }},
		{"two stripes swapped", [](TArray<uint8>& B) { for (int32 Index = 0; Index < 32; ++Index) { Swap(B[Index], B[32 + Index]); } }},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		TArray<uint8> Changed = Bytes;
		Case.Change(Changed);
		FTeskuMeshContentHash Other;
		Other.Update(Changed.GetData(), Changed.Num());
		EXPECT_NE(Utf8(Other.ToString()), Utf8(Digest));
	}
	EXPECT_NE(Utf8(FTeskuMeshContentHash().ToString()), Utf8(Digest));
}

TEST(FTeskuMeshContentHash, ADescriptionsDigestIsTheSameForCopiesAndChangesWithEveryValue)
{
	FMeshDescription Mesh = MakeBox(FVector3f(-1, -1, -1), FVector3f(1, 1, 1));
	const FString Digest = FTeskuMeshContentHash::Of(Mesh);
	EXPECT_EQ(Utf8(FTeskuMeshContentHash::Of(FMeshDescription(Mesh))), Utf8(Digest));

	for (const FDescriptionChange& Change : DescriptionChanges())
	{
		SCOPED_TRACE(Change.Name);
		FMeshDescription Changed = Mesh;
		Change.Apply(Changed);
		EXPECT_NE(Utf8(FTeskuMeshContentHash::Of(Changed)), Utf8(Digest));
	}
}
