#include "ConvexDecompTool.h"

#include "Async/ParallelFor.h"
#include "HullCandidates.h"
#include "PhysicsEngine/BodySetup.h"
#include "PhysicsEngine/ConvexElem.h"
#include "Testing/ConvexDecompTesting.h"

#include <atomic>

namespace Tesku::Private::ConvexDecompTool
{
	bool bYieldsNothing = false;

	struct FPart
	{
		TArray<int32> Triangles;
		FBox Bounds = FBox(ForceInit);
		bool bCanSplit = true;
	};

	FVector Centroid(const TArray<FVector3f>& Vertices, const TArray<uint32>& Indices, int32 Triangle)
	{
		return FVector(Vertices[Indices[Triangle * 3]] + Vertices[Indices[Triangle * 3 + 1]] + Vertices[Indices[Triangle * 3 + 2]]) / 3.0;
	}

	FPart MakePart(const TArray<FVector3f>& Vertices, const TArray<uint32>& Indices, TArray<int32>&& Triangles)
	{
		FPart Part;
		Part.Triangles = MoveTemp(Triangles);
		Part.bCanSplit = Part.Triangles.Num() >= 2;
		const int32 Num = Part.Triangles.Num();
		if (Num == 0) { return Part; }
		// In the vertices' own precision, widened once: widening keeps the order, so the box is the one
		// every corner would make. The halves of a large mesh still have millions of corners: in ranges.
		constexpr int32 ChunkSize = 65536;
		const int32 NumChunks = (Num + ChunkSize - 1) / ChunkSize;
		TArray<FVector3f> ChunkMin;
		TArray<FVector3f> ChunkMax;
		ChunkMin.SetNumUninitialized(NumChunks);
		ChunkMax.SetNumUninitialized(NumChunks);
		const FVector3f* VertexData = Vertices.GetData();
		const uint32* IndexData = Indices.GetData();
		const int32* TriangleData = Part.Triangles.GetData();
		ParallelFor(NumChunks, [&](int32 Chunk)
		{
			const int32 First = Chunk * ChunkSize;
			const int32 End = First + ChunkSize < Num ? First + ChunkSize : Num;
			const FVector3f& Start = VertexData[IndexData[TriangleData[First] * 3]];
			float MinX = Start.X, MinY = Start.Y, MinZ = Start.Z;
			float MaxX = MinX, MaxY = MinY, MaxZ = MinZ;
			for (int32 Index = First; Index < End; ++Index)
			{
				const uint32* Corners = IndexData + TriangleData[Index] * 3;
				for (int32 Corner = 0; Corner < 3; ++Corner)
				{
					const FVector3f& P = VertexData[Corners[Corner]];
					MinX = P.X < MinX ? P.X : MinX; MinY = P.Y < MinY ? P.Y : MinY; MinZ = P.Z < MinZ ? P.Z : MinZ;
					MaxX = P.X > MaxX ? P.X : MaxX; MaxY = P.Y > MaxY ? P.Y : MaxY; MaxZ = P.Z > MaxZ ? P.Z : MaxZ;
				}
			}
			ChunkMin[Chunk] = FVector3f(MinX, MinY, MinZ);
			ChunkMax[Chunk] = FVector3f(MaxX, MaxY, MaxZ);
		});
		FVector3f Min = ChunkMin[0];
		FVector3f Max = ChunkMax[0];
		for (int32 Chunk = 1; Chunk < NumChunks; ++Chunk)
		{
			Min = Min.ComponentMin(ChunkMin[Chunk]);
			Max = Max.ComponentMax(ChunkMax[Chunk]);
		}
		Part.Bounds = FBox(FVector(Min), FVector(Max));
		return Part;
	}

	/** Halves the part across its longest axis by triangle centre; at the median when the middle leaves one side empty. */
	bool SplitPart(const TArray<FVector3f>& Vertices, const TArray<uint32>& Indices, const FPart& Part, FPart& OutLow, FPart& OutHigh)
	{
		const FVector Size = Part.Bounds.GetSize();
		const int32 Axis = Size.X >= Size.Y && Size.X >= Size.Z ? 0 : (Size.Y >= Size.Z ? 1 : 2);
		const double Middle = Part.Bounds.GetCenter()[Axis];
		TArray<int32> Low;
		TArray<int32> High;
		for (const int32 Triangle : Part.Triangles) { (Centroid(Vertices, Indices, Triangle)[Axis] < Middle ? Low : High).Add(Triangle); }
		if (Low.IsEmpty() || High.IsEmpty())
		{
			TArray<int32> Sorted = Part.Triangles;
			Sorted.StableSort([&](int32 A, int32 B) { return Centroid(Vertices, Indices, A)[Axis] < Centroid(Vertices, Indices, B)[Axis]; });
			const int32 Half = Sorted.Num() / 2;
			Low = TArray<int32>(Sorted.GetData(), Half);
			High = TArray<int32>(Sorted.GetData() + Half, Sorted.Num() - Half);
		}
		if (Low.IsEmpty() || High.IsEmpty()) { return false; }
		OutLow = MakePart(Vertices, Indices, MoveTemp(Low));
		OutHigh = MakePart(Vertices, Indices, MoveTemp(High));
		return true;
	}

	/** Keeps MaxPoints of the points: the extremes along the axes, then each time the point farthest from those kept. */
	TArray<FVector> ThinPoints(const TArray<FVector>& Points, int32 MaxPoints)
	{
		if (Points.Num() <= MaxPoints) { return Points; }
		const int32 Num = Points.Num();
		const FVector* Data = Points.GetData();
		TArray<FVector> Kept;
		Kept.Reserve(MaxPoints);
		TArray<double> Nearest;
		Nearest.Init(UE_DOUBLE_BIG_NUMBER, Num);
		double* NearestData = Nearest.GetData();
		// The first of the points farthest from those kept, found while their distances are brought down:
		// in ranges when the hull has many corners, the first range's point winning a tie.
		constexpr int32 ChunkSize = 16384;
		const int32 NumChunks = (Num + ChunkSize - 1) / ChunkSize;
		TArray<double> ChunkBest;
		TArray<int32> ChunkFarthest;
		ChunkBest.SetNumUninitialized(NumChunks);
		ChunkFarthest.SetNumUninitialized(NumChunks);
		int32 Farthest = 0;
		auto Keep = [&](int32 Index)
		{
			const FVector Chosen = Data[Index];
			Kept.Add(Chosen);
			ParallelFor(NumChunks, [&](int32 Chunk)
			{
				double Best = 0.0;
				int32 Found = INDEX_NONE;
				const int32 End = FMath::Min(Num, (Chunk + 1) * ChunkSize);
				for (int32 Other = Chunk * ChunkSize; Other < End; ++Other)
				{
					const double Distance = FMath::Min(NearestData[Other], FVector::DistSquared(Data[Other], Chosen));
					NearestData[Other] = Distance;
					if (Distance > Best) { Best = Distance; Found = Other; }
				}
				ChunkBest[Chunk] = Best;
				ChunkFarthest[Chunk] = Found;
			});
			double Best = 0.0;
			Farthest = INDEX_NONE;
			for (int32 Chunk = 0; Chunk < NumChunks; ++Chunk)
			{
				if (ChunkBest[Chunk] > Best) { Best = ChunkBest[Chunk]; Farthest = ChunkFarthest[Chunk]; }
			}
		};
		for (int32 Axis = 0; Axis < 3 && Kept.Num() < MaxPoints; ++Axis)
		{
			int32 Lowest = 0;
			int32 Highest = 0;
			for (int32 Index = 1; Index < Num; ++Index)
			{
				const double Value = (&Data[Index].X)[Axis];
				if (Value < (&Data[Lowest].X)[Axis]) { Lowest = Index; }
				if (Value > (&Data[Highest].X)[Axis]) { Highest = Index; }
			}
			if (NearestData[Lowest] > 0.0) { Keep(Lowest); }
			if (Kept.Num() < MaxPoints && NearestData[Highest] > 0.0) { Keep(Highest); }
		}
		while (Kept.Num() < MaxPoints && Farthest != INDEX_NONE) { Keep(Farthest); }
		return Kept;
	}

	/** The hull of the part's points cut to the limit; false when the part spans no volume. */
	bool MakeHull(const TArray<FVector3f>& Vertices, const TArray<uint32>& Indices, const FPart& Part, int32 MaxHullVerts, TArray<uint8>& Seen, FKConvexElem& OutHull)
	{
		// Sized for the most and written through pointers: a large mesh's one hull reads millions of corners.
		TArray<int32> Used;
		Used.SetNumUninitialized(FMath::Min(Part.Triangles.Num() * 3, Vertices.Num()));
		int32 NumUsed = 0;
		{
			const uint32* IndexData = Indices.GetData();
			uint8* SeenData = Seen.GetData();
			int32* UsedData = Used.GetData();
			for (const int32 Triangle : Part.Triangles)
			{
				for (int32 Corner = 0; Corner < 3; ++Corner)
				{
					const uint32 Vertex = IndexData[Triangle * 3 + Corner];
					if (!SeenData[Vertex]) { SeenData[Vertex] = 1; UsedData[NumUsed++] = (int32)Vertex; }
				}
			}
			for (int32 Index = 0; Index < NumUsed; ++Index) { SeenData[UsedData[Index]] = 0; }
		}
		Used.SetNum(NumUsed);

		// Only the points that may be corners go to the hull, in the order of all of them, so its corners
		// come out in the same order.
		const TArray<int32> Candidates = HullCandidates(Vertices, Used);
		TArray<FVector> Points;
		Points.SetNumUninitialized(Candidates.Num());
		for (int32 Index = 0; Index < Candidates.Num(); ++Index) { Points.GetData()[Index] = FVector(Vertices.GetData()[Used.GetData()[Candidates.GetData()[Index]]]); }
		const TArray<int32> Triangles = UE::PhysicsEngine::ComputeConvexHull(Points);
		if (Triangles.IsEmpty()) { return false; }
		TArray<int32> HullIds = Triangles;
		HullIds.Sort();
		TArray<FVector> HullPoints;
		for (int32 Index = 0; Index < HullIds.Num(); ++Index)
		{
			if (Index == 0 || HullIds[Index] != HullIds[Index - 1]) { HullPoints.Add(Points[HullIds[Index]]); }
		}
		OutHull.VertexData = ThinPoints(HullPoints, MaxHullVerts);
		OutHull.UpdateElemBox();
		return !OutHull.IndexData.IsEmpty();
	}
}

void UE::Testing::SetConvexDecompositionYieldsNothing(bool bYieldsNothing)
{
	Tesku::Private::ConvexDecompTool::bYieldsNothing = bYieldsNothing;
}

TArray<FKConvexElem> DecomposeMeshToConvexElems(const TArray<FVector3f>& InVertices, const TArray<uint32>& InIndices, uint32 InHullCount, int32 InMaxHullVerts)
{
	using namespace Tesku::Private::ConvexDecompTool;
	TArray<FKConvexElem> Hulls;
	if (bYieldsNothing || InHullCount == 0 || InMaxHullVerts < 4) { return Hulls; }
	// Which triangles name only finite vertices, and the bounds of the vertices they name (the first
	// part's): each vertex is read once, the triangles read only its marks. In ranges, then listed in order.
	const int32 NumTriangles = InIndices.Num() / 3;
	const int32 NumVertices = InVertices.Num();
	constexpr int32 ChunkSize = 65536;
	TArray<uint8> bFinite;
	TArray<uint8> bNamed;
	TArray<uint8> bUsable;
	bFinite.SetNumUninitialized(NumVertices);
	bNamed.SetNumZeroed(NumVertices);
	bUsable.SetNumUninitialized(NumTriangles);
	const FVector3f* VertexData = InVertices.GetData();
	ParallelForRanges(NumVertices, ChunkSize, [&](int32 First, int32 End)
	{
		uint8* const FiniteData = bFinite.GetData();
		const FVector3f* const Read = VertexData;
		for (int32 Vertex = First; Vertex < End; ++Vertex)
		{
			// Finite when the difference with itself is zero.
			const FVector3f& P = Read[Vertex];
			FiniteData[Vertex] = (P.X - P.X == 0.0f) & (P.Y - P.Y == 0.0f) & (P.Z - P.Z == 0.0f);
		}
	});
	ParallelForRanges(NumTriangles, ChunkSize, [&](int32 First, int32 End)
	{
		const uint32* const IndexData = InIndices.GetData();
		const uint8* const FiniteData = bFinite.GetData();
		uint8* const NamedData = bNamed.GetData();
		uint8* const UsableData = bUsable.GetData();
		const uint32 Count = (uint32)NumVertices;
		for (int32 Triangle = First; Triangle < End; ++Triangle)
		{
			const uint32 A = IndexData[Triangle * 3], B = IndexData[Triangle * 3 + 1], C = IndexData[Triangle * 3 + 2];
			const bool bGood = A < Count && B < Count && C < Count && (FiniteData[A] & FiniteData[B] & FiniteData[C]);
			UsableData[Triangle] = bGood ? 1 : 0;
			if (!bGood) { continue; }
			// Ranges may name the same vertex: the marks are set, never cleared, without a lock.
			std::atomic_ref<uint8>(NamedData[A]).store(1, std::memory_order_relaxed);
			std::atomic_ref<uint8>(NamedData[B]).store(1, std::memory_order_relaxed);
			std::atomic_ref<uint8>(NamedData[C]).store(1, std::memory_order_relaxed);
		}
	});
	const int32 NumChunks = (NumVertices + ChunkSize - 1) / ChunkSize;
	TArray<FBox3f> ChunkBounds;
	ChunkBounds.SetNum(NumChunks);
	ParallelFor(NumChunks, [&](int32 Chunk)
	{
		const uint8* const NamedData = bNamed.GetData();
		const FVector3f* const Read = VertexData;
		const int32 End = (Chunk + 1) * ChunkSize < NumVertices ? (Chunk + 1) * ChunkSize : NumVertices;
		bool bAny = false;
		float MinX = 0.0f, MinY = 0.0f, MinZ = 0.0f, MaxX = 0.0f, MaxY = 0.0f, MaxZ = 0.0f;
		for (int32 Vertex = Chunk * ChunkSize; Vertex < End; ++Vertex)
		{
			if (!NamedData[Vertex]) { continue; }
			const FVector3f& P = Read[Vertex];
			if (!bAny)
			{
				MinX = MaxX = P.X; MinY = MaxY = P.Y; MinZ = MaxZ = P.Z;
				bAny = true;
			}
			MinX = P.X < MinX ? P.X : MinX; MinY = P.Y < MinY ? P.Y : MinY; MinZ = P.Z < MinZ ? P.Z : MinZ;
			MaxX = P.X > MaxX ? P.X : MaxX; MaxY = P.Y > MaxY ? P.Y : MaxY; MaxZ = P.Z > MaxZ ? P.Z : MaxZ;
		}
		if (bAny) { ChunkBounds[Chunk] = FBox3f(FVector3f(MinX, MinY, MinZ), FVector3f(MaxX, MaxY, MaxZ)); }
	});
	TArray<int32> Valid;
	Valid.SetNumUninitialized(NumTriangles);
	int32 NumValid = 0;
	for (int32 Triangle = 0; Triangle < NumTriangles; ++Triangle)
	{
		if (bUsable.GetData()[Triangle]) { Valid.GetData()[NumValid++] = Triangle; }
	}
	Valid.SetNum(NumValid);
	if (Valid.IsEmpty()) { return Hulls; }
	FBox3f AllBounds(ForceInit);
	for (const FBox3f& Bounds : ChunkBounds) { AllBounds += Bounds; }

	TArray<FPart> Parts;
	FPart& Whole = Parts.AddDefaulted_GetRef();
	Whole.Triangles = MoveTemp(Valid);
	Whole.Bounds = FBox(AllBounds);
	Whole.bCanSplit = Whole.Triangles.Num() >= 2;
	// A hull count beyond the triangles could never be met; the limit also keeps a wild count from looping long.
	const int32 Wanted = (int32)FMath::Min<uint32>(InHullCount, (uint32)Parts[0].Triangles.Num());
	while (Parts.Num() < Wanted)
	{
		int32 Largest = INDEX_NONE;
		for (int32 Index = 0; Index < Parts.Num(); ++Index)
		{
			if (Parts[Index].bCanSplit && (Largest == INDEX_NONE || Parts[Index].Bounds.GetSize().GetMax() > Parts[Largest].Bounds.GetSize().GetMax())) { Largest = Index; }
		}
		if (Largest == INDEX_NONE) { break; }
		FPart Low;
		FPart High;
		if (!SplitPart(InVertices, InIndices, Parts[Largest], Low, High))
		{
			Parts[Largest].bCanSplit = false;
			continue;
		}
		Parts[Largest] = MoveTemp(Low);
		Parts.Insert(MoveTemp(High), Largest + 1);
	}

	// The parts' hulls are independent: each range of parts marks the vertices it has seen in its own
	// buffer, and the hulls are kept in the parts' order.
	TArray<FKConvexElem> PartHulls;
	PartHulls.SetNum(Parts.Num());
	TArray<uint8> bMade;
	bMade.SetNumZeroed(Parts.Num());
	ParallelForRanges(Parts.Num(), 1, [&](int32 First, int32 End)
	{
		TArray<uint8> Seen;
		Seen.Init(0, InVertices.Num());
		for (int32 Index = First; Index < End; ++Index) { bMade[Index] = MakeHull(InVertices, InIndices, Parts[Index], InMaxHullVerts, Seen, PartHulls[Index]) ? 1 : 0; }
	});
	for (int32 Index = 0; Index < Parts.Num(); ++Index)
	{
		if (bMade[Index]) { Hulls.Add(MoveTemp(PartHulls[Index])); }
	}
	return Hulls;
}

bool DecomposeMeshToHulls(UBodySetup* InBodySetup, const TArray<FVector3f>& InVertices, const TArray<uint32>& InIndices,
	uint32 InHullCount, int32 InMaxHullVerts, uint32 InHullPrecision)
{
	if (!InBodySetup) { return false; }
	TArray<FKConvexElem> Hulls = DecomposeMeshToConvexElems(InVertices, InIndices, InHullCount, InMaxHullVerts);
	const bool bAdded = !Hulls.IsEmpty();
	InBodySetup->AggGeom.ConvexElems.Append(MoveTemp(Hulls));
	return bAdded;
}
