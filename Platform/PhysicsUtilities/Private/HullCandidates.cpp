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
		/** The axes, the face diagonals and the corner diagonals; each gives its lowest and highest point. */
		constexpr int32 NumDirections = 13;
		constexpr double Directions[NumDirections][3] = {
			{1, 0, 0}, {0, 1, 0}, {0, 0, 1},
			{1, 1, 0}, {1, -1, 0}, {1, 0, 1}, {1, 0, -1}, {0, 1, 1}, {0, 1, -1},
			{1, 1, 1}, {1, 1, -1}, {1, -1, 1}, {1, -1, -1}};
		// Relative to the points' scale. Far beyond the rounding of a plane test, so a point inside by
		// more is inside the hull however the hull's own rounding goes; a plane of the small hull must
		// hold every extreme within the tolerance, and a triangle thinner than the sine is not trusted.
		constexpr double RelativeMargin = 1e-6;
		constexpr double RelativeTolerance = 1e-8;
		constexpr double MinSine = 1e-6;

		bool IsFinite(const FVector& P) { return FMath::IsFinite(P.X) && FMath::IsFinite(P.Y) && FMath::IsFinite(P.Z); }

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

			void Add(const FVector& P, int32 Index)
			{
				MaxAbs = FMath::Max(MaxAbs, FMath::Max(FMath::Abs(P.X), FMath::Max(FMath::Abs(P.Y), FMath::Abs(P.Z))));
				for (int32 Direction = 0; Direction < NumDirections; ++Direction)
				{
					const double* D = Directions[Direction];
					const double Along = P.X * D[0] + P.Y * D[1] + P.Z * D[2];
					if (Along < Low[Direction]) { Low[Direction] = Along; LowIndex[Direction] = Index; }
					if (Along > High[Direction]) { High[Direction] = Along; HighIndex[Direction] = Index; }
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
				Planes.Add(Plane);
			}
			return Planes;
		}
	}

	TArray<int32> HullCandidates(const TArray<FVector>& Points)
	{
		const int32 Num = Points.Num();
		if (!bFilterOn.load(std::memory_order_relaxed) || Num < MinPoints)
		{
			PointsHandedOn += Num;
			return Every(Num);
		}
		const FVector* Data = Points.GetData();
		const int32 NumChunks = (Num + ChunkSize - 1) / ChunkSize;

		TArray<FExtremes> ChunkExtremes;
		ChunkExtremes.SetNum(NumChunks);
		ParallelFor(NumChunks, [&](int32 Chunk)
		{
			FExtremes& Found = ChunkExtremes[Chunk];
			const int32 End = FMath::Min(Num, (Chunk + 1) * ChunkSize);
			for (int32 Index = Chunk * ChunkSize; Index < End; ++Index)
			{
				if (IsFinite(Data[Index])) { Found.Add(Data[Index], Index); }
			}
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
		for (const int32 Id : ExtremeIds) { Extremes.Add(Data[Id]); }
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
		const double Margin = RelativeMargin * Scale;
		const FPlane4* PlaneData = Planes.GetData();
		const int32 NumPlanes = Planes.Num();
		TArray<uint8> Keep;
		Keep.SetNumUninitialized(Num);
		TArray<int32> ChunkKept;
		ChunkKept.SetNumZeroed(NumChunks);
		ParallelFor(NumChunks, [&](int32 Chunk)
		{
			uint8* KeepData = Keep.GetData();
			const int32 End = FMath::Min(Num, (Chunk + 1) * ChunkSize);
			int32 Kept = 0;
			for (int32 Index = Chunk * ChunkSize; Index < End; ++Index)
			{
				const FVector& P = Data[Index];
				bool bInside = IsFinite(P);
				for (int32 Plane = 0; Plane < NumPlanes && bInside; ++Plane)
				{
					const FPlane4& H = PlaneData[Plane];
					bInside = P.X * H.X + P.Y * H.Y + P.Z * H.Z + H.W < -Margin;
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
