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

TEST(FTeskuMeshContentHash, KnownBytesAndMeshesKeepTheDigestsStoredAssetsCarry)
{
	// Imported assets keep these digests: a change of the hash or of the bytes a description feeds it
	// would mark every stored asset as changed.
	TArray<uint8> Bytes;
	uint32 Seed = 777;
	for (int32 Index = 0; Index < 4099; ++Index)
	{
		Seed = Seed * 1103515245u + 12345u;
		Bytes.Add((uint8)(Seed >> 16));
	}
	FTeskuMeshContentHash Known;
	Known.Update(Bytes.GetData(), Bytes.Num());
	EXPECT_EQ(Utf8(Known.ToString()), "7bd7b306fb3573d168c423168da9338a");

	struct FCase
	{
		const char* Name;
		TFunction<void(FMeshDescription&)> Change;
		const char* Digest;
	};
	const FCase Cases[] = {
		{"a box, every slot in use", [](FMeshDescription&) {}, "d8edae8720b6fc78e79b8ad200606f31"},
		// Free slots in every kind of element the polygon had: the slots in use are listed.
		{"a box with a polygon deleted", [](FMeshDescription& M) { M.DeletePolygon(FPolygonID(1)); }, "85ddee36eef8ae0fe58bf6909c721339"},
		{"a box with a vertex added", [](FMeshDescription& M) { M.CreateVertex(); }, "f9dd94b2373df5fc9aabaf8d7b6b3abc"},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		FMeshDescription Mesh = MakeBox(FVector3f(-1, -1, -1), FVector3f(1, 1, 1));
		Case.Change(Mesh);
		EXPECT_EQ(Utf8(FTeskuMeshContentHash::Of(Mesh)), Case.Digest);
	}
}
