#include "TeskuUvValidation.h"

#include "Dom/JsonObject.h"
#include "Jobs/TeskuJobContext.h"
#include "Jobs/TeskuJobWait.h"
#include "TeskuMeshUvFaces.h"
#include "TeskuTextureInputChecks.h"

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

	/** A face's box in the UV square. */
	struct FBox
	{
		double MinU;
		double MaxU;
		double MinV;
		double MaxV;
	};

	FBox BoxOf(const FTeskuUvFace& Face)
	{
		return FBox{FMath::Min3(Face.U0, Face.U1, Face.U2), FMath::Max3(Face.U0, Face.U1, Face.U2), FMath::Min3(Face.V0, Face.V1, Face.V2),
			FMath::Max3(Face.V0, Face.V1, Face.V2)};
	}

	/** The corners counter-clockwise: 0, 2, 1 when they run clockwise. */
	void CornersOf(const FTeskuUvFace& Face, FVector2D Out[3])
	{
		const bool bClockwise = TeskuUv::SignedArea(Face) < 0.0;
		Out[0] = FVector2D(Face.U0, Face.V0);
		Out[1] = bClockwise ? FVector2D(Face.U2, Face.V2) : FVector2D(Face.U1, Face.V1);
		Out[2] = bClockwise ? FVector2D(Face.U1, Face.V1) : FVector2D(Face.U2, Face.V2);
	}

	/** Why the face cannot be checked at all (a corner not finite, or outside the square); empty when it can. */
	FString ReadProblem(const FTeskuUvFace& Face)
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
		return FString();
	}

	bool IsDegenerate(const FTeskuUvFace& Face) { return FMath::Abs(TeskuUv::SignedArea(Face)) <= DegenerateArea; }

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
	 * Cells of several resolutions over one material's faces: level L has ceil(N / 2^L) cells a side.
	 * Two boxes that overlap share a cell of every level, so looking at each level with entries finds
	 * every candidate. Every face's cells are counted first, so each level keeps its entries in one
	 * flat array, a cell's entries side by side in the order they were accepted. Entries are the
	 * material's faces numbered from 0; their boxes are asked for when needed, so the grid holds
	 * nothing per face but its cells.
	 */
	template <typename BoxFunctionType>
	class FCellGrid
	{
	public:
		FCellGrid(int32 Resolution, const BoxFunctionType& InBoxOfEntry) : BoxOfEntry(InBoxOfEntry)
		{
			for (int32 Side = Resolution; ; Side = (Side + 1) / 2)
			{
				Levels.AddDefaulted();
				Levels.Last().Side = Side;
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
				const FBox Box = BoxOfEntry(Index);
				int32 Level = 0;
				while (Level + 1 < Levels.Num() && CellCount(Levels[Level].Side, Box) > MaxCellsPerFace) { ++Level; }
				LevelOf.Add(uint8(Level));
			}
			for (int32 Index = 0; Index < End; ++Index)
			{
				FLevel& At = Levels[LevelOf[Index]];
				if (At.Starts.IsEmpty()) { At.Starts.SetNumZeroed(At.Side * At.Side + 1); }
				ForEachCell(At, BoxOfEntry(Index), [&At](int32 Cell) { ++At.Starts[Cell + 1]; });
			}
			for (FLevel& At : Levels)
			{
				if (At.Starts.IsEmpty()) { continue; }
				for (int32 Cell = 0; Cell + 1 < At.Starts.Num(); ++Cell)
				{
					if (At.Starts[Cell + 1] > 0) { At.Used.Add(Cell); }
					At.Starts[Cell + 1] += At.Starts[Cell];
				}
				At.Entries.SetNumUninitialized(At.Starts.Last());
				At.Filled = At.Starts;
			}
			for (int32 Index = 0; Index < Added; ++Index) { Add(Index); }
		}

		/** Makes the entry a candidate for the entries after it. */
		void Add(int32 Index)
		{
			FLevel& At = Levels[LevelOf[Index]];
			ForEachCell(At, BoxOfEntry(Index), [&At, Index](int32 Cell) { At.Entries[At.Filled[Cell]++] = Index; });
		}

		/** Every entry added so far whose cells meet the box, each once, in the order they were accepted. */
		void Gather(const FBox& Box, TArray<int32>& OutCandidates) const
		{
			OutCandidates.Reset();
			int32 NumCells = 0;
			for (const FLevel& At : Levels)
			{
				if (At.Starts.IsEmpty() || At.Used.IsEmpty()) { continue; }
				const FRange Range = RangeOf(At.Side, Box);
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
				if (Covered <= At.Used.Num()) { ForEachCell(At, Box, Take); }
				else
				{
					// A box over more cells than are in use: walk the cells in use instead.
					for (const int32 Cell : At.Used)
					{
						const int32 Row = Cell / At.Side;
						const int32 Column = Cell % At.Side;
						if (Column >= Range.Column0 && Column <= Range.Column1 && Row >= Range.Row0 && Row <= Range.Row1) { Take(Cell); }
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
			/** Per cell (row, column), where its entries begin in Entries; one more at the end. */
			TArray<int32> Starts;
			/** Per cell, where its next entry goes: the entries added so far end there. */
			TArray<int32> Filled;
			TArray<int32> Entries;
			/** The cells any entry will be in, ascending. */
			TArray<int32> Used;
		};
		struct FRange
		{
			int32 Column0;
			int32 Column1;
			int32 Row0;
			int32 Row1;
		};

		template <typename FunctionType>
		static void ForEachCell(const FLevel& At, const FBox& Box, FunctionType&& Function)
		{
			const FRange Range = RangeOf(At.Side, Box);
			// Row by row: faces listed along U write and read cells side by side.
			for (int32 Row = Range.Row0; Row <= Range.Row1; ++Row)
			{
				for (int32 Column = Range.Column0; Column <= Range.Column1; ++Column) { Function(Row * At.Side + Column); }
			}
		}

		static int32 CellOf(int32 Side, double Value, bool bHigh)
		{
			// Truncation toward zero, then clamped to the grid.
			const double Scaled = double(Side) * Value;
			const int64 Cell = (int64)Scaled;
			return bHigh ? (int32)FMath::Min<int64>(Side - 1, Cell) : (int32)FMath::Max<int64>(0, FMath::Min<int64>(Side - 1, Cell));
		}

		static FRange RangeOf(int32 Side, const FBox& Box)
		{
			FRange Range;
			Range.Column0 = CellOf(Side, Box.MinU, false);
			Range.Column1 = FMath::Max(Range.Column0, CellOf(Side, Box.MaxU, true));
			Range.Row0 = CellOf(Side, Box.MinV, false);
			Range.Row1 = FMath::Max(Range.Row0, CellOf(Side, Box.MaxV, true));
			return Range;
		}

		static int64 CellCount(int32 Side, const FBox& Box)
		{
			const FRange Range = RangeOf(Side, Box);
			return int64(Range.Column1 - Range.Column0 + 1) * int64(Range.Row1 - Range.Row0 + 1);
		}

		const BoxFunctionType& BoxOfEntry;
		TArray<FLevel> Levels;
		/** Per entry, the level its cells are in. */
		TArray<uint8> LevelOf;
	};

	/** An area two faces of one material share, by their slots: the later face first. */
	struct FSharedArea
	{
		int32 Face;
		int32 Earlier;
		double Area;
	};

	/**
	 * The check over any list of faces: Faces.Num() slots, IsFace(Slot) for those in use, Get(Slot)
	 * the face, Corners(Slot) a face with at least its corners and Area(Slot) its weight. Materials are checked one after another, each with a grid
	 * of its own; the areas they share are then added up in the order of the faces, as a check of
	 * every face against all before it would add them, so the answer does not depend on the split.
	 */
	template <typename FacesType>
	FString ValidateFaces(const FacesType& Faces, int32 GridResolution, const TFunction<bool()>& ShouldStop)
	{
		// First the faces up to the first that cannot be checked at all; a face only meets those before it.
		// Materials numbered from 0 in the order they first appear.
		TMap<int32, int32> Groups;
		int32 LastGroup = 0;
		int32 LastGroupIndex = INDEX_NONE;
		auto GroupIndexOf = [&Groups, &LastGroup, &LastGroupIndex](int32 Group)
		{
			if (LastGroupIndex == INDEX_NONE || Group != LastGroup)
			{
				LastGroup = Group;
				LastGroupIndex = Groups.FindOrAdd(Group, Groups.Num());
			}
			return LastGroupIndex;
		};
		/** Per material, its accepted faces; then where they begin in Members, one more at the end. */
		TArray<int32> GroupStarts;
		double TotalArea = 0.0;
		double DegenerateSum = 0.0;
		int32 FirstDegenerate = INDEX_NONE;
		int32 NumAccepted = 0;
		int32 EndSlot = Faces.Num();
		FString Unreadable;
		for (int32 Slot = 0; Slot < Faces.Num(); ++Slot)
		{
			if (!Faces.IsFace(Slot)) { continue; }
			const FTeskuUvFace& Face = Faces.Get(Slot);
			Unreadable = ReadProblem(Face);
			if (!Unreadable.IsEmpty())
			{
				EndSlot = Slot;
				break;
			}
			const double Area = Faces.Area(Slot);
			TotalArea += Area;
			if (IsDegenerate(Face))
			{
				DegenerateSum += Area;
				if (FirstDegenerate == INDEX_NONE) { FirstDegenerate = Face.Face; }
				continue;
			}
			const int32 GroupIndex = GroupIndexOf(Face.Group);
			if (GroupIndex == GroupStarts.Num()) { GroupStarts.Add(0); }
			++GroupStarts[GroupIndex];
			++NumAccepted;
		}

		// The accepted faces' slots, material by material, each material's in order.
		const int32 NumGroups = GroupStarts.Num();
		for (int32 Group = 0, Sum = 0; Group < NumGroups; ++Group)
		{
			const int32 Count = GroupStarts[Group];
			GroupStarts[Group] = Sum;
			Sum += Count;
		}
		GroupStarts.Add(NumAccepted);
		TArray<int32> Members;
		Members.SetNumUninitialized(NumAccepted);
		{
			TArray<int32> Next = GroupStarts;
			LastGroupIndex = INDEX_NONE;
			for (int32 Slot = 0; Slot < EndSlot; ++Slot)
			{
				if (!Faces.IsFace(Slot)) { continue; }
				const FTeskuUvFace& Face = Faces.Get(Slot);
				if (!IsDegenerate(Face)) { Members[Next[GroupIndexOf(Face.Group)]++] = Slot; }
			}
		}

		TArray<FSharedArea> Shared;
		TArray<int32> Candidates;
		int32 NumChecked = 0;
		for (int32 Group = 0; Group < NumGroups; ++Group)
		{
			const int32* GroupSlots = Members.GetData() + GroupStarts[Group];
			const int32 Count = GroupStarts[Group + 1] - GroupStarts[Group];
			const auto BoxOfEntry = [&Faces, GroupSlots](int32 Entry) { return BoxOf(Faces.Corners(GroupSlots[Entry])); };
			// Cells about as small as the whole layout's grid would have, and fewer for a material of few faces.
			const int32 Side = FMath::Min(FMath::Max(GridResolution, 1), FMath::Max(16, 2 * (int32)FMath::Sqrt((double)Count)));
			FCellGrid<decltype(BoxOfEntry)> Grid(Side, BoxOfEntry);
			// Past this, the faces after it can only add to a sum that is over the limit already.
			double GroupOverlap = 0.0;
			int32 LaidOut = 0;
			for (int32 Index = 0; Index < Count && GroupOverlap <= OverlapLimit; ++Index)
			{
				// The first faces are laid out on their own, so a layout that fails early is not laid out whole.
				if (Index == LaidOut)
				{
					LaidOut = LaidOut == 0 ? FMath::Min(Count, 4096) : Count;
					Grid.Layout(LaidOut, Index);
				}
				if (ShouldStop && NumChecked % StopCheckFaces == 0 && ShouldStop()) { return FString(); }
				++NumChecked;
				const FTeskuUvFace& Entry = Faces.Corners(GroupSlots[Index]);
				const FBox Box = BoxOf(Entry);
				FVector2D Corners[3];
				CornersOf(Entry, Corners);
				Grid.Gather(Box, Candidates);
				for (const int32 OtherIndex : Candidates)
				{
					const FTeskuUvFace& Other = Faces.Corners(GroupSlots[OtherIndex]);
					const FBox OtherBox = BoxOf(Other);
					if (!(Box.MaxU > OtherBox.MinU && Box.MinU < OtherBox.MaxU && Box.MaxV > OtherBox.MinV && Box.MinV < OtherBox.MaxV)) { continue; }
					// The shared area lies within the boxes' shared box: where that holds under half the
					// least area that counts, so does the shared area, rounding and all (neighbours whose
					// boxes overlap only by rounding are not clipped).
					const double SharedBox = (FMath::Min(Box.MaxU, OtherBox.MaxU) - FMath::Max(Box.MinU, OtherBox.MinU))
						* (FMath::Min(Box.MaxV, OtherBox.MaxV) - FMath::Max(Box.MinV, OtherBox.MinV));
					if (SharedBox <= DegenerateArea / 2.0) { continue; }
					FVector2D OtherCorners[3];
					CornersOf(Other, OtherCorners);
					if (Separated(Corners, OtherCorners)) { continue; }
					const double Area = TeskuUv::TriangleOverlapArea(Corners, OtherCorners);
					if (Area > DegenerateArea)
					{
						Shared.Add(FSharedArea{GroupSlots[Index], GroupSlots[OtherIndex], Area});
						GroupOverlap += Area;
						if (GroupOverlap > OverlapLimit) { break; }
					}
				}
				Grid.Add(Index);
			}
		}
		Shared.Sort([](const FSharedArea& A, const FSharedArea& B) { return A.Face != B.Face ? A.Face < B.Face : A.Earlier < B.Earlier; });
		double Overlap = 0.0;
		for (const FSharedArea& Area : Shared)
		{
			Overlap += Area.Area;
			if (Overlap > OverlapLimit)
			{
				return FString::Printf(TEXT("faces %d and %d overlap in one material's UV map"), Faces.Get(Area.Earlier).Face, Faces.Get(Area.Face).Face);
			}
		}

		if (!Unreadable.IsEmpty()) { return Unreadable; }
		if (DegenerateSum > DegenerateShare * TotalArea) { return FString::Printf(TEXT("face %d has a degenerate UV triangle"), FirstDegenerate); }
		if (NumAccepted == 0) { return TEXT("there are no textured UV triangles"); }
		return FString();
	}

	/** A list of faces as the check reads it. */
	struct FFaceArray
	{
		const TArray<FTeskuUvFace>& Faces;

		int32 Num() const { return Faces.Num(); }
		bool IsFace(int32) const { return true; }
		const FTeskuUvFace& Get(int32 Slot) const { return Faces[Slot]; }
		const FTeskuUvFace& Corners(int32 Slot) const { return Faces[Slot]; }
		double Area(int32 Slot) const { return Faces[Slot].Area; }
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
	return ValidateFaces(FFaceArray{Faces}, GridResolution, ShouldStop);
}

FString TeskuUv::ValidateMeshUvs(const FMeshDescription& Mesh, int32 Channel, int32 GridResolution, const TFunction<bool()>& ShouldStop)
{
	using namespace Tesku::Private::UvValidation;
	if (!IsUvChannelUsable(Mesh, Channel)) { return ValidateUvs(TArray<FTeskuUvFace>(), GridResolution, ShouldStop); }
	return ValidateFaces(FTeskuMeshUvFaces(Mesh, Channel), GridResolution, ShouldStop);
}
