#include "TeskuUvValidation.h"

namespace Tesku::Private::UvValidation
{
	constexpr double OutsideTolerance = 0.000001;
	constexpr double DegenerateArea = 1e-10;
	constexpr double OverlapLimit = 1e-6;
	constexpr double DegenerateShare = 0.001;
	/** A face whose box covers more cells than this is kept at a coarser level of the grid, so memory stays bounded. */
	constexpr int64 MaxCellsPerFace = 64;

	struct FAccepted
	{
		double MinU;
		double MaxU;
		double MinV;
		double MaxV;
		FVector2D Corners[3];
		int32 Face;
	};

	double Cross(const FVector2D& From, const FVector2D& To, const FVector2D& Point)
	{
		return (To.X - From.X) * (Point.Y - From.Y) - (To.Y - From.Y) * (Point.X - From.X);
	}

	/** True when an edge of one triangle has every corner of the other on or right of it. */
	bool Separated(const FVector2D A[3], const FVector2D B[3])
	{
		auto EdgeSeparates = [](const FVector2D Edge[3], const FVector2D Other[3])
		{
			for (int32 I = 0; I < 3; ++I)
			{
				const FVector2D& From = Edge[I];
				const FVector2D& To = Edge[(I + 1) % 3];
				bool bAnyLeft = false;
				for (int32 J = 0; J < 3 && !bAnyLeft; ++J) { bAnyLeft = Cross(From, To, Other[J]) > 0.0; }
				if (!bAnyLeft) { return true; }
			}
			return false;
		};
		return EdgeSeparates(A, B) || EdgeSeparates(B, A);
	}

	/**
	 * Cells of several resolutions: level L has ceil(N / 2^L) cells a side. Two boxes that overlap
	 * share a cell of every level, so looking at each level with entries finds every candidate.
	 */
	class FCellGrid
	{
	public:
		explicit FCellGrid(int32 InResolution) : Resolution(InResolution)
		{
			for (int32 Side = Resolution; ; Side = (Side + 1) / 2)
			{
				Levels.AddDefaulted();
				Levels.Last().Side = Side;
				if (Side == 1) { break; }
			}
		}

		void Add(int32 Group, const FAccepted& Entry, int32 Index)
		{
			int32 Level = 0;
			while (Level + 1 < Levels.Num() && CellCount(Levels[Level].Side, Entry) > MaxCellsPerFace) { ++Level; }
			FLevel& At = Levels[Level];
			FRange Range = RangeOf(At.Side, Entry.MinU, Entry.MaxU, Entry.MinV, Entry.MaxV);
			for (int32 Column = Range.Column0; Column <= Range.Column1; ++Column)
			{
				for (int32 Row = Range.Row0; Row <= Range.Row1; ++Row) { At.Cells.FindOrAdd(Key(Group, Column, Row)).Add(Index); }
			}
		}

		/** Every entry whose cells meet the box, each once, in the order they were accepted. */
		void Gather(int32 Group, double MinU, double MaxU, double MinV, double MaxV, TArray<int32>& OutCandidates) const
		{
			OutCandidates.Reset();
			for (const FLevel& At : Levels)
			{
				if (At.Cells.IsEmpty()) { continue; }
				const FRange Range = RangeOf(At.Side, MinU, MaxU, MinV, MaxV);
				const int64 Covered = int64(Range.Column1 - Range.Column0 + 1) * int64(Range.Row1 - Range.Row0 + 1);
				if (Covered <= At.Cells.Num())
				{
					for (int32 Column = Range.Column0; Column <= Range.Column1; ++Column)
					{
						for (int32 Row = Range.Row0; Row <= Range.Row1; ++Row)
						{
							if (const TArray<int32>* Cell = At.Cells.Find(Key(Group, Column, Row))) { OutCandidates.Append(*Cell); }
						}
					}
				}
				else
				{
					// A box over more cells than are in use: walk the cells in use instead.
					for (const TPair<uint64, TArray<int32>>& Cell : At.Cells)
					{
						const int32 CellGroup = int32(uint32(Cell.Key >> 32));
						const int32 Column = int32((Cell.Key >> 16) & 0xffff);
						const int32 Row = int32(Cell.Key & 0xffff);
						if (CellGroup == Group && Column >= Range.Column0 && Column <= Range.Column1 && Row >= Range.Row0 && Row <= Range.Row1)
						{
							OutCandidates.Append(Cell.Value);
						}
					}
				}
			}
			OutCandidates.Sort();
			int32 Kept = 0;
			for (int32 Index = 0; Index < OutCandidates.Num(); ++Index)
			{
				if (Index == 0 || OutCandidates[Index] != OutCandidates[Index - 1]) { OutCandidates[Kept++] = OutCandidates[Index]; }
			}
			OutCandidates.SetNum(Kept);
		}

	private:
		struct FLevel
		{
			int32 Side = 1;
			TMap<uint64, TArray<int32>> Cells;
		};
		struct FRange
		{
			int32 Column0;
			int32 Column1;
			int32 Row0;
			int32 Row1;
		};

		static uint64 Key(int32 Group, int32 Column, int32 Row) { return (uint64(uint32(Group)) << 32) | (uint64(Column) << 16) | uint64(Row); }

		static int32 CellOf(int32 Side, double Value, bool bHigh)
		{
			// Truncation toward zero, then clamped to the grid.
			const double Scaled = double(Side) * Value;
			const int64 Cell = (int64)Scaled;
			return bHigh ? (int32)FMath::Min<int64>(Side - 1, Cell) : (int32)FMath::Max<int64>(0, FMath::Min<int64>(Side - 1, Cell));
		}

		static FRange RangeOf(int32 Side, double MinU, double MaxU, double MinV, double MaxV)
		{
			FRange Range;
			Range.Column0 = CellOf(Side, MinU, false);
			Range.Column1 = FMath::Max(Range.Column0, CellOf(Side, MaxU, true));
			Range.Row0 = CellOf(Side, MinV, false);
			Range.Row1 = FMath::Max(Range.Row0, CellOf(Side, MaxV, true));
			return Range;
		}

		static int64 CellCount(int32 Side, const FAccepted& Entry)
		{
			const FRange Range = RangeOf(Side, Entry.MinU, Entry.MaxU, Entry.MinV, Entry.MaxV);
			return int64(Range.Column1 - Range.Column0 + 1) * int64(Range.Row1 - Range.Row0 + 1);
		}

		int32 Resolution;
		TArray<FLevel> Levels;
	};
}

double TeskuUv::SignedArea(const FTeskuUvFace& Face)
{
	return ((Face.V2 - Face.V0) * (Face.U1 - Face.U0) - (Face.V1 - Face.V0) * (Face.U2 - Face.U0)) / 2.0;
}

int32 TeskuUv::GridSize(int32 FaceCount)
{
	const int32 Root = (int32)FMath::Sqrt((double)FMath::Max(FaceCount, 0));
	return FMath::Clamp(Root, 16, 512);
}

int32 TeskuUv::CountMirroredFaces(const TArray<FTeskuUvFace>& Faces)
{
	int32 Count = 0;
	for (const FTeskuUvFace& Face : Faces)
	{
		const double Area = SignedArea(Face);
		if (FMath::IsNaN(Area) || Area < -1e-10) { ++Count; }
	}
	return Count;
}

double TeskuUv::TriangleOverlapArea(const FVector2D A[3], const FVector2D B[3])
{
	using namespace Tesku::Private::UvValidation;
	// Sutherland-Hodgman: the first triangle clipped by each edge of the second.
	TArray<FVector2D> Polygon = {A[0], A[1], A[2]};
	TArray<FVector2D> Clipped;
	for (int32 Edge = 0; Edge < 3; ++Edge)
	{
		if (Polygon.IsEmpty()) { return 0.0; }
		const FVector2D& From = B[Edge];
		const FVector2D& To = B[(Edge + 1) % 3];
		Clipped.Reset();
		FVector2D Previous = Polygon.Last();
		double PreviousSide = Cross(From, To, Previous);
		for (const FVector2D& Current : Polygon)
		{
			const double CurrentSide = Cross(From, To, Current);
			if ((PreviousSide >= 0.0) != (CurrentSide >= 0.0))
			{
				Clipped.Add(Previous + (Current - Previous) * (PreviousSide / (PreviousSide - CurrentSide)));
			}
			if (CurrentSide >= 0.0) { Clipped.Add(Current); }
			Previous = Current;
			PreviousSide = CurrentSide;
		}
		Swap(Polygon, Clipped);
	}
	double Twice = 0.0;
	for (int32 Index = 0; Index < Polygon.Num(); ++Index)
	{
		const FVector2D& P = Polygon[Index];
		const FVector2D& Q = Polygon[(Index + 1) % Polygon.Num()];
		Twice += P.X * Q.Y - Q.X * P.Y;
	}
	return FMath::Abs(Twice) / 2.0;
}

FString TeskuUv::ValidateUvs(const TArray<FTeskuUvFace>& Faces, int32 GridResolution)
{
	using namespace Tesku::Private::UvValidation;
	FCellGrid Grid(FMath::Max(GridResolution, 1));
	TArray<FAccepted> Accepted;
	Accepted.Reserve(Faces.Num());
	TArray<int32> Candidates;
	double Overlap = 0.0;
	double TotalArea = 0.0;
	double DegenerateSum = 0.0;
	int32 FirstDegenerate = INDEX_NONE;

	for (const FTeskuUvFace& Face : Faces)
	{
		const double Coordinates[6] = {Face.U0, Face.V0, Face.U1, Face.V1, Face.U2, Face.V2};
		for (const double Value : Coordinates)
		{
			if (!FMath::IsFinite(Value)) { return FString::Printf(TEXT("face %d has non-finite UV coordinates"), Face.Face); }
		}
		for (const double Value : Coordinates)
		{
			if (Value < -OutsideTolerance || Value > 1.0 + OutsideTolerance) { return FString::Printf(TEXT("face %d has UV coordinates outside 0-1"), Face.Face); }
		}
		TotalArea += Face.Area;
		const double Signed = SignedArea(Face);
		if (FMath::Abs(Signed) <= DegenerateArea)
		{
			DegenerateSum += Face.Area;
			if (FirstDegenerate == INDEX_NONE) { FirstDegenerate = Face.Face; }
			continue;
		}

		FAccepted Entry;
		Entry.MinU = FMath::Min3(Face.U0, Face.U1, Face.U2);
		Entry.MaxU = FMath::Max3(Face.U0, Face.U1, Face.U2);
		Entry.MinV = FMath::Min3(Face.V0, Face.V1, Face.V2);
		Entry.MaxV = FMath::Max3(Face.V0, Face.V1, Face.V2);
		Entry.Corners[0] = FVector2D(Face.U0, Face.V0);
		Entry.Corners[1] = Signed >= 0.0 ? FVector2D(Face.U1, Face.V1) : FVector2D(Face.U2, Face.V2);
		Entry.Corners[2] = Signed >= 0.0 ? FVector2D(Face.U2, Face.V2) : FVector2D(Face.U1, Face.V1);
		Entry.Face = Face.Face;

		Grid.Gather(Face.Group, Entry.MinU, Entry.MaxU, Entry.MinV, Entry.MaxV, Candidates);
		for (const int32 Index : Candidates)
		{
			const FAccepted& Other = Accepted[Index];
			if (!(Entry.MaxU > Other.MinU && Entry.MinU < Other.MaxU && Entry.MaxV > Other.MinV && Entry.MinV < Other.MaxV)) { continue; }
			if (Separated(Entry.Corners, Other.Corners)) { continue; }
			const double Shared = TriangleOverlapArea(Entry.Corners, Other.Corners);
			if (Shared > DegenerateArea)
			{
				Overlap += Shared;
				if (Overlap > OverlapLimit) { return FString::Printf(TEXT("faces %d and %d overlap in one material's UV map"), Other.Face, Face.Face); }
			}
		}
		Grid.Add(Face.Group, Entry, Accepted.Num());
		Accepted.Add(Entry);
	}

	if (DegenerateSum > DegenerateShare * TotalArea) { return FString::Printf(TEXT("face %d has a degenerate UV triangle"), FirstDegenerate); }
	if (Accepted.IsEmpty()) { return TEXT("there are no textured UV triangles"); }
	return FString();
}
