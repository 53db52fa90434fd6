#include "ConvexDecompTool.h"

#include "PhysicsEngine/BodySetup.h"
#include "PhysicsEngine/ConvexElem.h"
#include "Testing/ConvexDecompTesting.h"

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
		for (const int32 Triangle : Part.Triangles)
		{
			for (int32 Corner = 0; Corner < 3; ++Corner) { Part.Bounds += FVector(Vertices[Indices[Triangle * 3 + Corner]]); }
		}
		Part.bCanSplit = Part.Triangles.Num() >= 2;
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
		TArray<FVector> Kept;
		TArray<double> Nearest;
		Nearest.Init(UE_DOUBLE_BIG_NUMBER, Points.Num());
		auto Keep = [&](int32 Index)
		{
			Kept.Add(Points[Index]);
			for (int32 Other = 0; Other < Points.Num(); ++Other) { Nearest[Other] = FMath::Min(Nearest[Other], FVector::DistSquared(Points[Other], Points[Index])); }
		};
		for (int32 Axis = 0; Axis < 3 && Kept.Num() < MaxPoints; ++Axis)
		{
			int32 Lowest = 0;
			int32 Highest = 0;
			for (int32 Index = 1; Index < Points.Num(); ++Index)
			{
				if (Points[Index][Axis] < Points[Lowest][Axis]) { Lowest = Index; }
				if (Points[Index][Axis] > Points[Highest][Axis]) { Highest = Index; }
			}
			if (Nearest[Lowest] > 0.0) { Keep(Lowest); }
			if (Kept.Num() < MaxPoints && Nearest[Highest] > 0.0) { Keep(Highest); }
		}
		while (Kept.Num() < MaxPoints)
		{
			int32 Farthest = INDEX_NONE;
			double Best = 0.0;
			for (int32 Index = 0; Index < Points.Num(); ++Index)
			{
				if (Nearest[Index] > Best) { Best = Nearest[Index]; Farthest = Index; }
			}
			if (Farthest == INDEX_NONE) { break; }
			Keep(Farthest);
		}
		return Kept;
	}

	/** The hull of the part's points cut to the limit; false when the part spans no volume. */
	bool MakeHull(const TArray<FVector3f>& Vertices, const TArray<uint32>& Indices, const FPart& Part, int32 MaxHullVerts, TArray<uint8>& Seen, FKConvexElem& OutHull)
	{
		// Sized for the most and written through pointers: a large mesh's one hull reads millions of corners.
		TArray<int32> Used;
		Used.SetNumUninitialized(Part.Triangles.Num() * 3);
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
		}
		Used.SetNum(NumUsed);
		TArray<FVector> Points;
		Points.SetNumUninitialized(NumUsed);
		for (int32 Index = 0; Index < NumUsed; ++Index)
		{
			const int32 Vertex = Used.GetData()[Index];
			Points.GetData()[Index] = FVector(Vertices.GetData()[Vertex]);
			Seen.GetData()[Vertex] = 0;
		}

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
	TArray<int32> Valid;
	Valid.SetNumUninitialized(InIndices.Num() / 3);
	int32 NumValid = 0;
	for (int32 Triangle = 0; Triangle < InIndices.Num() / 3; ++Triangle)
	{
		bool bUsable = true;
		for (int32 Corner = 0; Corner < 3 && bUsable; ++Corner)
		{
			const uint32 Vertex = InIndices.GetData()[Triangle * 3 + Corner];
			bUsable = Vertex < (uint32)InVertices.Num() && !InVertices.GetData()[Vertex].ContainsNaN();
		}
		if (bUsable) { Valid.GetData()[NumValid++] = Triangle; }
	}
	Valid.SetNum(NumValid);
	if (Valid.IsEmpty()) { return Hulls; }

	TArray<FPart> Parts;
	Parts.Add(MakePart(InVertices, InIndices, MoveTemp(Valid)));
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

	TArray<uint8> Seen;
	Seen.Init(0, InVertices.Num());
	for (const FPart& Part : Parts)
	{
		FKConvexElem Hull;
		if (MakeHull(InVertices, InIndices, Part, InMaxHullVerts, Seen, Hull)) { Hulls.Add(MoveTemp(Hull)); }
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
