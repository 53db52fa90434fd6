#include "PhysicsEngine/ConvexElem.h"

#include <cstring>

namespace Tesku::Private::ConvexElem
{
	/** A 64-bit fingerprint of the bytes, never 0; a few milliseconds for a hull of 500,000 points. */
	uint64 Fingerprint(const TArray<FVector>& Points, const TArray<int32>& Indices)
	{
		uint64 Hash = 0x9E3779B97F4A7C15ull ^ ((uint64)Points.Num() << 32) ^ (uint64)(uint32)Indices.Num();
		auto Mix = [&Hash](uint64 Word)
		{
			Hash ^= Word;
			Hash *= 0xFF51AFD7ED558CCDull;
			Hash ^= Hash >> 32;
		};
		auto MixBytes = [&Mix](const void* Data, int64 Bytes)
		{
			const uint8* Read = static_cast<const uint8*>(Data);
			uint64 Word = 0;
			for (; Bytes >= 8; Bytes -= 8, Read += 8)
			{
				std::memcpy(&Word, Read, 8);
				Mix(Word);
			}
			Word = 0;
			if (Bytes > 0) { std::memcpy(&Word, Read, Bytes); Mix(Word ^ 0x80); }
		};
		MixBytes(Points.GetData(), Points.Num() * (int64)sizeof(FVector));
		MixBytes(Indices.GetData(), Indices.Num() * (int64)sizeof(int32));
		return Hash ? Hash : 1;
	}
}

void FKConvexElem::UpdateElemBox()
{
	using namespace Tesku::Private::ConvexElem;
	// Cooking the physics meshes calls this for hulls made a moment ago: the same points need no second hull.
	if (HullFingerprint == 0 || HullFingerprint != Fingerprint(VertexData, IndexData))
	{
		IndexData = UE::PhysicsEngine::ComputeConvexHull(VertexData);
		HullFingerprint = Fingerprint(VertexData, IndexData);
	}
	ElemBox = FBox(VertexData);
}

float FKConvexElem::GetScaledVolume(const FVector& Scale3D) const
{
	const TArray<int32> Indices = IndexData.IsEmpty() ? UE::PhysicsEngine::ComputeConvexHull(VertexData) : IndexData;
	double Volume = 0.0;
	for (int32 Index = 0; Index + 2 < Indices.Num(); Index += 3)
	{
		if (!VertexData.IsValidIndex(Indices[Index]) || !VertexData.IsValidIndex(Indices[Index + 1]) || !VertexData.IsValidIndex(Indices[Index + 2])) { continue; }
		// Stored as (A, C, B): the right-handed order is A, B, C.
		const FVector A = VertexData[Indices[Index]] * Scale3D;
		const FVector C = VertexData[Indices[Index + 1]] * Scale3D;
		const FVector B = VertexData[Indices[Index + 2]] * Scale3D;
		Volume += (A | (B ^ C)) / 6.0;
	}
	// A mirroring scale turns the signed volume over; the shape's volume is its size.
	return (float)FMath::Abs(Volume);
}

FBox FKConvexElem::CalcAABB(const FTransform& BoneTM, const FVector& Scale3D) const
{
	const FTransform LocalToWorld = Transform * FTransform(BoneTM.GetRotation(), BoneTM.GetTranslation(), Scale3D);
	FBox Box(ForceInit);
	for (const FVector& Point : VertexData) { Box += LocalToWorld.TransformPosition(Point); }
	return Box;
}
