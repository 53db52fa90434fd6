#include "TeskuUvValidation.h"

#include "Dom/JsonObject.h"
#include "Jobs/TeskuJobContext.h"
#include "Jobs/TeskuJobWait.h"

namespace Tesku::Private::UvValidation
{
	constexpr double OutsideTolerance = 0.000001;
	constexpr double DegenerateArea = 1e-10;
	constexpr double OverlapLimit = 1e-6;
	constexpr double DegenerateShare = 0.001;
	/** Faces checked between two looks at whether the check should stop. */
	constexpr int32 StopCheckFaces = 16384;
	/** A face whose box covers more cells than this is kept at a coarser level of the grid, so memory stays bounded. */
	constexpr int64 MaxCellsPerFace = 64;

	/** A face the overlap check looks at; its box and corners are read from the face when needed, so a large layout takes little more memory. */
	struct FAccepted
	{
		const FTeskuUvFace* Face;
		/** The face's material, numbered from 0 in the order they first appear. */
		int32 Group;
		/** Whether its corners run clockwise, so that they are taken as 0, 2, 1. */
		bool bClockwise;

		double MinU() const { return FMath::Min3(Face->U0, Face->U1, Face->U2); }
		double MaxU() const { return FMath::Max3(Face->U0, Face->U1, Face->U2); }
		double MinV() const { return FMath::Min3(Face->V0, Face->V1, Face->V2); }
		double MaxV() const { return FMath::Max3(Face->V0, Face->V1, Face->V2); }

		/** The corners counter-clockwise. */
		void Corners(FVector2D Out[3]) const
		{
			Out[0] = FVector2D(Face->U0, Face->V0);
			Out[1] = bClockwise ? FVector2D(Face->U2, Face->V2) : FVector2D(Face->U1, Face->V1);
			Out[2] = bClockwise ? FVector2D(Face->U1, Face->V1) : FVector2D(Face->U2, Face->V2);
		}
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
	 * Cells of several resolutions, per material: level L has ceil(N / 2^L) cells a side. Two boxes
	 * that overlap share a cell of every level, so looking at each level with entries finds every
	 * candidate. Every face's cells are counted first, so each level keeps its entries in one flat
	 * array, a cell's entries side by side in the order they were accepted.
	 */
	class FCellGrid
	{
	public:
		/** A level is only used when its cells for every material fit within the budget. */
		FCellGrid(int32 Resolution, int32 InNumGroups, const TArray<FAccepted>& InEntries) : Entries(InEntries), NumGroups(InNumGroups)
		{
			const int64 CellBudget = FMath::Max<int64>(int64(512) * 512, int64(Entries.Num()) * 4);
			for (int32 Side = Resolution; ; Side = (Side + 1) / 2)
			{
				if (int64(Side) * Side * NumGroups <= CellBudget || Side == 1)
				{
					Levels.AddDefaulted();
					Levels.Last().Side = Side;
				}
				if (Side == 1) { break; }
			}
		}

		/** Lays the cells out for the entries before End, with those before Added in them already. */
		void Layout(int32 End, int32 Added)
		{
			for (FLevel& At : Levels)
			{
				At.Starts.Reset();
				At.Used.Reset();
			}
			for (int32 Index = LevelOf.Num(); Index < End; ++Index)
			{
				int32 Level = 0;
				while (Level + 1 < Levels.Num() && CellCount(Levels[Level].Side, Entries[Index]) > MaxCellsPerFace) { ++Level; }
				LevelOf.Add(uint8(Level));
			}
			for (int32 Index = 0; Index < End; ++Index)
			{
				FLevel& At = Levels[LevelOf[Index]];
				if (At.Starts.IsEmpty()) { At.Starts.SetNumZeroed(int32(int64(At.Side) * At.Side * NumGroups) + 1); }
				ForEachCell(At, Entries[Index], [&At](int32 Cell) { ++At.Starts[Cell + 1]; });
			}
			for (FLevel& At : Levels)
			{
				if (At.Starts.IsEmpty()) { continue; }
				At.GroupUsed.Reset();
				At.GroupUsed.SetNumZeroed(NumGroups + 1);
				const int32 CellsPerGroup = At.Side * At.Side;
				for (int32 Cell = 0; Cell + 1 < At.Starts.Num(); ++Cell)
				{
					if (At.Starts[Cell + 1] > 0)
					{
						At.Used.Add(Cell);
						++At.GroupUsed[Cell / CellsPerGroup + 1];
					}
					At.Starts[Cell + 1] += At.Starts[Cell];
				}
				for (int32 Group = 0; Group < NumGroups; ++Group) { At.GroupUsed[Group + 1] += At.GroupUsed[Group]; }
				At.Entries.SetNumUninitialized(At.Starts.Last());
				At.Filled = At.Starts;
			}
			for (int32 Index = 0; Index < Added; ++Index) { Add(Index); }
		}

		/** Makes the entry a candidate for the entries after it. */
		void Add(int32 Index)
		{
			FLevel& At = Levels[LevelOf[Index]];
			ForEachCell(At, Entries[Index], [&At, Index](int32 Cell) { At.Entries[At.Filled[Cell]++] = Index; });
		}

		/** Every entry added so far whose cells meet the box, each once, in the order they were accepted. */
		void Gather(const FAccepted& Box, TArray<int32>& OutCandidates) const
		{
			OutCandidates.Reset();
			int32 NumCells = 0;
			for (const FLevel& At : Levels)
			{
				if (At.Starts.IsEmpty()) { continue; }
				const int32 FirstUsed = At.GroupUsed[Box.Group];
				const int32 EndUsed = At.GroupUsed[Box.Group + 1];
				if (FirstUsed == EndUsed) { continue; }
				const FRange Range = RangeOf(At.Side, Box.MinU(), Box.MaxU(), Box.MinV(), Box.MaxV());
				const int64 Covered = int64(Range.Column1 - Range.Column0 + 1) * int64(Range.Row1 - Range.Row0 + 1);
				auto Take = [&At, &OutCandidates, &NumCells](int32 Cell)
				{
					const int32 First = At.Starts[Cell];
					const int32 Count = At.Filled[Cell] - First;
					if (Count > 0)
					{
						OutCandidates.Append(At.Entries.GetData() + First, Count);
						++NumCells;
					}
				};
				if (Covered <= EndUsed - FirstUsed) { ForEachCell(At, Box, Take); }
				else
				{
					// A box over more cells than are in use: walk the cells in use instead.
					const int32 Base = Box.Group * At.Side * At.Side;
					for (int32 Used = FirstUsed; Used < EndUsed; ++Used)
					{
						const int32 Local = At.Used[Used] - Base;
						const int32 Row = Local / At.Side;
						const int32 Column = Local % At.Side;
						if (Column >= Range.Column0 && Column <= Range.Column1 && Row >= Range.Row0 && Row <= Range.Row1) { Take(At.Used[Used]); }
					}
				}
			}
			// One cell's entries are in order and each there once already.
			if (NumCells <= 1) { return; }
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
			/** Per cell (material, row, column), where its entries begin in Entries; one more at the end. */
			TArray<int32> Starts;
			/** Per cell, where its next entry goes: the entries added so far end there. */
			TArray<int32> Filled;
			TArray<int32> Entries;
			/** The cells any entry will be in, ascending, so those of one material follow one another. */
			TArray<int32> Used;
			/** Per material, where its cells begin in Used; one more at the end. */
			TArray<int32> GroupUsed;
		};
		struct FRange
		{
			int32 Column0;
			int32 Column1;
			int32 Row0;
			int32 Row1;
		};

		template <typename FunctionType>
		static void ForEachCell(const FLevel& At, const FAccepted& Box, FunctionType&& Function)
		{
			const FRange Range = RangeOf(At.Side, Box.MinU(), Box.MaxU(), Box.MinV(), Box.MaxV());
			const int32 Base = Box.Group * At.Side * At.Side;
			// Row by row: faces listed along U write and read cells side by side.
			for (int32 Row = Range.Row0; Row <= Range.Row1; ++Row)
			{
				for (int32 Column = Range.Column0; Column <= Range.Column1; ++Column) { Function(Base + Row * At.Side + Column); }
			}
		}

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
			const FRange Range = RangeOf(Side, Entry.MinU(), Entry.MaxU(), Entry.MinV(), Entry.MaxV());
			return int64(Range.Column1 - Range.Column0 + 1) * int64(Range.Row1 - Range.Row0 + 1);
		}

		const TArray<FAccepted>& Entries;
		int32 NumGroups;
		TArray<FLevel> Levels;
		/** Per entry, the level its cells are in. */
		TArray<uint8> LevelOf;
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
	// Sutherland-Hodgman: the first triangle clipped by each edge of the second. A clip keeps at most
	// half as many corners again as it has (3, 4, 6, 9), rounding put aside.
	FVector2D Polygon[9] = {A[0], A[1], A[2]};
	int32 NumPolygon = 3;
	FVector2D Clipped[9];
	for (int32 Edge = 0; Edge < 3; ++Edge)
	{
		if (NumPolygon == 0) { return 0.0; }
		const FVector2D& From = B[Edge];
		const FVector2D& To = B[(Edge + 1) % 3];
		int32 NumClipped = 0;
		FVector2D Previous = Polygon[NumPolygon - 1];
		double PreviousSide = Cross(From, To, Previous);
		for (int32 Index = 0; Index < NumPolygon; ++Index)
		{
			const FVector2D Current = Polygon[Index];
			const double CurrentSide = Cross(From, To, Current);
			if ((PreviousSide >= 0.0) != (CurrentSide >= 0.0))
			{
				Clipped[NumClipped++] = Previous + (Current - Previous) * (PreviousSide / (PreviousSide - CurrentSide));
			}
			if (CurrentSide >= 0.0) { Clipped[NumClipped++] = Current; }
			Previous = Current;
			PreviousSide = CurrentSide;
		}
		for (int32 Index = 0; Index < NumClipped; ++Index) { Polygon[Index] = Clipped[Index]; }
		NumPolygon = NumClipped;
	}
	double Twice = 0.0;
	for (int32 Index = 0; Index < NumPolygon; ++Index)
	{
		const FVector2D& P = Polygon[Index];
		const FVector2D& Q = Polygon[(Index + 1) % NumPolygon];
		Twice += P.X * Q.Y - Q.X * P.Y;
	}
	return FMath::Abs(Twice) / 2.0;
}

namespace Tesku::Private::UvValidation
{
	TFunction<void()>& BeforeCheck()
	{
		static TFunction<void()> Hook;
		return Hook;
	}
}

void TeskuUv::SetBeforeCheckForTesting(TFunction<void()> Hook)
{
	Tesku::Private::UvValidation::BeforeCheck() = MoveTemp(Hook);
}

TValueOrError<FString, FTeskuError> TeskuUv::ValidateUvsOnWorker(const TSharedRef<const TArray<FTeskuUvFace>, ESPMode::ThreadSafe>& Faces)
{
	const TSharedRef<FString> Problem = MakeShared<FString>();
	const TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Checked = FTeskuJobWait::RunAndWait(CheckJobKind(), TEXT("Checking the UV layout"),
		[Faces, Problem](FTeskuJobContext& Context) -> TValueOrError<TSharedPtr<FJsonObject>, FTeskuError>
		{
			if (Tesku::Private::UvValidation::BeforeCheck()) { Tesku::Private::UvValidation::BeforeCheck()(); }
			Context.Progress(FString::Printf(TEXT("Checking %d UV triangles"), Faces->Num()), 0.0f);
			*Problem = ValidateUvs(*Faces, GridSize(Faces->Num()), [&Context] { return Context.IsCancelled(); });
			if (Context.IsCancelled()) { return MakeError(FTeskuError::Cancelled()); }
			return MakeValue(MakeShared<FJsonObject>());
		});
	if (Checked.HasError()) { return MakeError(Checked.GetError()); }
	return MakeValue(*Problem);
}

FString TeskuUv::ValidateUvs(const TArray<FTeskuUvFace>& Faces, int32 GridResolution, const TFunction<bool()>& ShouldStop)
{
	using namespace Tesku::Private::UvValidation;
	// First the faces up to the first that cannot be checked at all; a face only meets those before it.
	TArray<FAccepted> Accepted;
	Accepted.Reserve(Faces.Num());
	TMap<int32, int32> Groups;
	int32 LastGroup = 0;
	int32 LastGroupIndex = INDEX_NONE;
	double TotalArea = 0.0;
	double DegenerateSum = 0.0;
	int32 FirstDegenerate = INDEX_NONE;
	FString Unreadable;

	for (const FTeskuUvFace& Face : Faces)
	{
		const double Coordinates[6] = {Face.U0, Face.V0, Face.U1, Face.V1, Face.U2, Face.V2};
		for (const double Value : Coordinates)
		{
			if (!FMath::IsFinite(Value)) { Unreadable = FString::Printf(TEXT("face %d has non-finite UV coordinates"), Face.Face); break; }
		}
		for (int32 Index = 0; Index < 6 && Unreadable.IsEmpty(); ++Index)
		{
			const double Value = Coordinates[Index];
			if (Value < -OutsideTolerance || Value > 1.0 + OutsideTolerance) { Unreadable = FString::Printf(TEXT("face %d has UV coordinates outside 0-1"), Face.Face); }
		}
		if (!Unreadable.IsEmpty()) { break; }
		TotalArea += Face.Area;
		const double Signed = SignedArea(Face);
		if (FMath::Abs(Signed) <= DegenerateArea)
		{
			DegenerateSum += Face.Area;
			if (FirstDegenerate == INDEX_NONE) { FirstDegenerate = Face.Face; }
			continue;
		}

		if (LastGroupIndex == INDEX_NONE || Face.Group != LastGroup)
		{
			LastGroup = Face.Group;
			LastGroupIndex = Groups.FindOrAdd(Face.Group, Groups.Num());
		}
		FAccepted& Entry = Accepted.AddDefaulted_GetRef();
		Entry.Face = &Face;
		Entry.Group = LastGroupIndex;
		Entry.bClockwise = Signed < 0.0;
	}

	FCellGrid Grid(FMath::Max(GridResolution, 1), Groups.Num(), Accepted);
	TArray<int32> Candidates;
	double Overlap = 0.0;
	int32 LaidOut = 0;
	for (int32 Index = 0; Index < Accepted.Num(); ++Index)
	{
		// The first faces are laid out on their own, so a layout that fails early is not laid out whole.
		if (Index == LaidOut)
		{
			LaidOut = LaidOut == 0 ? FMath::Min(Accepted.Num(), 4096) : Accepted.Num();
			Grid.Layout(LaidOut, Index);
		}
		if (ShouldStop && Index % StopCheckFaces == 0 && ShouldStop()) { return FString(); }
		const FAccepted& Entry = Accepted[Index];
		const double MinU = Entry.MinU();
		const double MaxU = Entry.MaxU();
		const double MinV = Entry.MinV();
		const double MaxV = Entry.MaxV();
		FVector2D Corners[3];
		Entry.Corners(Corners);
		Grid.Gather(Entry, Candidates);
		for (const int32 OtherIndex : Candidates)
		{
			const FAccepted& Other = Accepted[OtherIndex];
			const double OtherMinU = Other.MinU();
			const double OtherMaxU = Other.MaxU();
			const double OtherMinV = Other.MinV();
			const double OtherMaxV = Other.MaxV();
			if (!(MaxU > OtherMinU && MinU < OtherMaxU && MaxV > OtherMinV && MinV < OtherMaxV)) { continue; }
			// The shared area lies within the boxes' shared box: where that holds under half the
			// least area that counts, so does the shared area, rounding and all (neighbours whose
			// boxes overlap only by rounding are not clipped).
			const double SharedBox = (FMath::Min(MaxU, OtherMaxU) - FMath::Max(MinU, OtherMinU)) * (FMath::Min(MaxV, OtherMaxV) - FMath::Max(MinV, OtherMinV));
			if (SharedBox <= DegenerateArea / 2.0) { continue; }
			FVector2D OtherCorners[3];
			Other.Corners(OtherCorners);
			if (Separated(Corners, OtherCorners)) { continue; }
			const double Shared = TriangleOverlapArea(Corners, OtherCorners);
			if (Shared > DegenerateArea)
			{
				Overlap += Shared;
				if (Overlap > OverlapLimit) { return FString::Printf(TEXT("faces %d and %d overlap in one material's UV map"), Other.Face->Face, Entry.Face->Face); }
			}
		}
		Grid.Add(Index);
	}

	if (!Unreadable.IsEmpty()) { return Unreadable; }
	if (DegenerateSum > DegenerateShare * TotalArea) { return FString::Printf(TEXT("face %d has a degenerate UV triangle"), FirstDegenerate); }
	if (Accepted.IsEmpty()) { return TEXT("there are no textured UV triangles"); }
	return FString();
}
