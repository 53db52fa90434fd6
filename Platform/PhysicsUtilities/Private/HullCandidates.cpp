#include "HullCandidates.h"

#include "Async/ParallelFor.h"
#include "PhysicsEngine/ConvexElem.h"
#include "Testing/ConvexDecompTesting.h"

#include <atomic>

namespace Tesku::Private::ConvexDecompTool
{
	namespace
	{
		std::atomic<bool> bFilterOn{true};
		std::atomic<int64> PointsHandedOn{0};

		/** Below this the hull of every point is quick and the pass would not pay. */
		constexpr int32 MinPoints = 4096;
		constexpr int32 ChunkSize = 32768;
		/** The most points the extremes are looked for among. */
		constexpr int32 MaxSampled = 65536;
		/** The axes, the face diagonals and the corner diagonals (as listed in FExtremes::AddRange); each
		 *  gives its lowest and highest point. */
		constexpr int32 NumDirections = 13;
		// Relative to the points' scale. Far beyond the rounding of a plane test, so a point inside by
		// more is inside the hull however the hull's own rounding goes; a plane of the small hull must
		// hold every extreme within the tolerance, and a triangle thinner than the sine is not trusted.
		constexpr double RelativeMargin = 1e-6;
		constexpr double RelativeTolerance = 1e-8;
		constexpr double MinSine = 1e-6;

		/** The lowest and highest point along each direction, the first of equals. */
		struct FExtremes
		{
			double Low[NumDirections];
			double High[NumDirections];
			int32 LowIndex[NumDirections];
			int32 HighIndex[NumDirections];
			double MaxAbs = 0.0;

			FExtremes()
			{
				for (int32 Direction = 0; Direction < NumDirections; ++Direction)
				{
					Low[Direction] = UE_DOUBLE_BIG_NUMBER;
					High[Direction] = -UE_DOUBLE_BIG_NUMBER;
					LowIndex[Direction] = INDEX_NONE;
					HighIndex[Direction] = INDEX_NONE;
				}
			}

			/** The finite points of every Stride-th position from First to before End; plain arithmetic, as it runs over many points. */
			void AddRange(const FVector3f* Vertices, const int32* Used, int32 First, int32 End, int32 Stride)
			{
				for (int32 Index = First; Index < End; Index += Stride)
				{
					const FVector3f& P = Vertices[Used[Index]];
					const double X = P.X, Y = P.Y, Z = P.Z;
					// Not finite when the difference with itself is not zero.
					if (!(X - X == 0.0 && Y - Y == 0.0 && Z - Z == 0.0)) { continue; }
					const double AX = X < 0.0 ? -X : X, AY = Y < 0.0 ? -Y : Y, AZ = Z < 0.0 ? -Z : Z;
					const double Largest = AX > AY ? (AX > AZ ? AX : AZ) : (AY > AZ ? AY : AZ);
					MaxAbs = Largest > MaxAbs ? Largest : MaxAbs;
					const double Along[NumDirections] = {X, Y, Z, X + Y, X - Y, X + Z, X - Z, Y + Z, Y - Z, X + Y + Z, X + Y - Z, X - Y + Z, X - Y - Z};
					for (int32 Direction = 0; Direction < NumDirections; ++Direction)
					{
						if (Along[Direction] < Low[Direction]) { Low[Direction] = Along[Direction]; LowIndex[Direction] = Index; }
						if (Along[Direction] > High[Direction]) { High[Direction] = Along[Direction]; HighIndex[Direction] = Index; }
					}
				}
			}

			/** Merges the extremes of a later range: an equal value keeps the earlier point. */
			void Merge(const FExtremes& Later)
			{
				MaxAbs = FMath::Max(MaxAbs, Later.MaxAbs);
				for (int32 Direction = 0; Direction < NumDirections; ++Direction)
				{
					if (Later.Low[Direction] < Low[Direction]) { Low[Direction] = Later.Low[Direction]; LowIndex[Direction] = Later.LowIndex[Direction]; }
					if (Later.High[Direction] > High[Direction]) { High[Direction] = Later.High[Direction]; HighIndex[Direction] = Later.HighIndex[Direction]; }
				}
			}
		};

		struct FPlane4
		{
			double X, Y, Z, W;
		};

		TArray<int32> Every(int32 Num)
		{
			TArray<int32> All;
			All.SetNumUninitialized(Num);
			for (int32 Index = 0; Index < Num; ++Index) { All.GetData()[Index] = Index; }
			return All;
		}

		/** The outward planes of the extremes' hull, empty when it spans no volume or a plane cannot be trusted. */
		TArray<FPlane4> InnerHullPlanes(const TArray<FVector>& Extremes, double Scale)
		{
			TArray<FPlane4> Planes;
			const TArray<int32> Triangles = UE::PhysicsEngine::ComputeConvexHull(Extremes);
			if (Triangles.IsEmpty()) { return Planes; }
			const double Tolerance = RelativeTolerance * Scale;
			for (int32 Triangle = 0; Triangle + 2 < Triangles.Num(); Triangle += 3)
			{
				// The engine's winding: (C - A) x (B - A) points out.
				const FVector& A = Extremes[Triangles[Triangle]];
				const FVector CA = Extremes[Triangles[Triangle + 2]] - A;
				const FVector BA = Extremes[Triangles[Triangle + 1]] - A;
				const FVector Cross = CA ^ BA;
				const double Length = Cross.Size();
				if (!(Length > MinSine * CA.Size() * BA.Size())) { return TArray<FPlane4>(); }
				const FVector Normal = Cross / Length;
				const FPlane4 Plane{Normal.X, Normal.Y, Normal.Z, -(Normal | A)};
				for (const FVector& E : Extremes)
				{
					if (E.X * Plane.X + E.Y * Plane.Y + E.Z * Plane.Z + Plane.W > Tolerance) { return TArray<FPlane4>(); }
				}
				// A face of several triangles is one plane: tested once.
				bool bKnown = false;
				for (const FPlane4& Known : Planes)
				{
					bKnown |= Known.X * Plane.X + Known.Y * Plane.Y + Known.Z * Plane.Z > 1.0 - 1e-12 && FMath::Abs(Known.W - Plane.W) < Tolerance;
				}
				if (!bKnown) { Planes.Add(Plane); }
			}
			return Planes;
		}
	}

	TArray<int32> HullCandidates(const TArray<FVector3f>& Vertices, const TArray<int32>& Used)
	{
		const int32 Num = Used.Num();
		if (!bFilterOn.load(std::memory_order_relaxed) || Num < MinPoints)
		{
			PointsHandedOn += Num;
			return Every(Num);
		}
		const FVector3f* VertexData = Vertices.GetData();
		const int32* UsedData = Used.GetData();
		const int32 NumChunks = (Num + ChunkSize - 1) / ChunkSize;

		// Any of the points span a hull inside theirs: the extremes of a sample rule out nearly as many.
		const int32 Stride = 1 + Num / MaxSampled;
		TArray<FExtremes> ChunkExtremes;
		ChunkExtremes.SetNum(NumChunks);
		ParallelFor(NumChunks, [&](int32 Chunk)
		{
			const int32 End = (Chunk + 1) * ChunkSize < Num ? (Chunk + 1) * ChunkSize : Num;
			ChunkExtremes[Chunk].AddRange(VertexData, UsedData, Chunk * ChunkSize, End, Stride);
		});
		FExtremes All;
		for (const FExtremes& Found : ChunkExtremes) { All.Merge(Found); }

		TArray<int32> ExtremeIds;
		for (int32 Direction = 0; Direction < NumDirections; ++Direction)
		{
			if (All.LowIndex[Direction] != INDEX_NONE) { ExtremeIds.AddUnique(All.LowIndex[Direction]); }
			if (All.HighIndex[Direction] != INDEX_NONE) { ExtremeIds.AddUnique(All.HighIndex[Direction]); }
		}
		if (ExtremeIds.Num() < 4)
		{
			PointsHandedOn += Num;
			return Every(Num);
		}
		ExtremeIds.Sort();
		TArray<FVector> Extremes;
		for (const int32 Id : ExtremeIds) { Extremes.Add(FVector(VertexData[UsedData[Id]])); }
		double Extent = 0.0;
		for (int32 Axis = 0; Axis < 3; ++Axis) { Extent = FMath::Max(Extent, All.High[Axis] - All.Low[Axis]); }
		const double Scale = All.MaxAbs + Extent;
		const TArray<FPlane4> Planes = InnerHullPlanes(Extremes, Scale);
		if (Planes.IsEmpty())
		{
			PointsHandedOn += Num;
			return Every(Num);
		}

		// Each chunk marks its points, then the kept indices are gathered in order.
		// Four planes at a time, the last four repeated to fill: four sums of their own keep the core busy.
		const double Margin = RelativeMargin * Scale;
		TArray<FPlane4> Padded = Planes;
		while (Padded.Num() % 4 != 0) { Padded.Add(Planes.Last()); }
		const FPlane4* PlaneData = Padded.GetData();
		const int32 NumPlanes = Padded.Num();
		TArray<uint8> Keep;
		Keep.SetNumUninitialized(Num);
		TArray<int32> ChunkKept;
		ChunkKept.SetNumZeroed(NumChunks);
		ParallelFor(NumChunks, [&](int32 Chunk)
		{
			// Copies of what the loop reads, so that the marks it writes cannot be taken to change them.
			uint8* const KeepData = Keep.GetData();
			const FPlane4* const Tests = PlaneData;
			const int32 NumTests = NumPlanes;
			const FVector3f* const Read = VertexData;
			const int32* const Which = UsedData;
			const int32 End = (Chunk + 1) * ChunkSize < Num ? (Chunk + 1) * ChunkSize : Num;
			const double Below = -Margin;
			int32 Kept = 0;
			for (int32 Index = Chunk * ChunkSize; Index < End; ++Index)
			{
				const FVector3f& P = Read[Which[Index]];
				const double X = P.X, Y = P.Y, Z = P.Z;
				// A point that is not finite stays, for the hull to leave out.
				bool bInside = X - X == 0.0 && Y - Y == 0.0 && Z - Z == 0.0;
				for (int32 Plane = 0; Plane < NumTests && bInside; Plane += 4)
				{
					const FPlane4* H = Tests + Plane;
					const double D0 = X * H[0].X + Y * H[0].Y + Z * H[0].Z + H[0].W;
					const double D1 = X * H[1].X + Y * H[1].Y + Z * H[1].Z + H[1].W;
					const double D2 = X * H[2].X + Y * H[2].Y + Z * H[2].Z + H[2].W;
					const double D3 = X * H[3].X + Y * H[3].Y + Z * H[3].Z + H[3].W;
					const double D01 = D0 > D1 ? D0 : D1;
					const double D23 = D2 > D3 ? D2 : D3;
					bInside = (D01 > D23 ? D01 : D23) < Below;
				}
				KeepData[Index] = bInside ? 0 : 1;
				Kept += bInside ? 0 : 1;
			}
			ChunkKept[Chunk] = Kept;
		});
		int32 Total = 0;
		for (const int32 Kept : ChunkKept) { Total += Kept; }
		TArray<int32> Candidates;
		Candidates.SetNumUninitialized(Total);
		int32 Next = 0;
		for (int32 Index = 0; Index < Num; ++Index)
		{
			if (Keep.GetData()[Index]) { Candidates.GetData()[Next++] = Index; }
		}
		PointsHandedOn += Total;
		return Candidates;
	}
}

void UE::Testing::SetConvexHullPointFilter(bool bOn)
{
	Tesku::Private::ConvexDecompTool::bFilterOn = bOn;
}

int64 UE::Testing::NumPointsHandedToHulls()
{
	return Tesku::Private::ConvexDecompTool::PointsHandedOn.load();
}
