/*
 * Turns 3D triangles into flat UV charts and packs those charts into the unit square.
 * BuildProjectedCharts grows charts from seed faces, projects each one and splits those that
 * overlap themselves; FlattenChart lays out an existing chart, by projection first and on a circle
 * when that fails. Both paths judge their result with ChartOverlapsItself, which needs one UV per
 * point. PackCharts comes last, since it measures the UVs already there and rewrites them at one
 * common scale. SubChart carries source indices through each split, so a piece can be traced back
 * to where it began.
 */
#include "Parameterization/UVChartLayout.h"

namespace UE::Geometry::UVChartLayoutPrivate
{
	using UVLayout::SignedArea;

	// Upper limit on EmbedDisk's smoothing passes; it stops sooner once the points settle.
	constexpr int32 EmbeddingSweeps = 4000;
	/** A triangle whose box covers more cells than this is tested against every other instead, so the grid stays small. */
	constexpr int32 MaxCellsPerTriangle = 256;

	// The length is twice the triangle's area and the direction its normal, so adding these up
	// weights each face by its area. A triangle without area gives a zero vector.
	FVector3d FaceCross(const FUVLayoutChart& Chart, const FIndex3i& T)
	{
		const FVector3d& A = Chart.Points[T.A];
		return (Chart.Points[T.B] - A) ^ (Chart.Points[T.C] - A);
	}

	double ChartArea3D(const FUVLayoutChart& Chart)
	{
		double Area = 0.0;
		for (const FIndex3i& T : Chart.Triangles) { Area += 0.5 * FaceCross(Chart, T).Size(); }
		return Area;
	}

	// Areas are summed with their sign: clockwise triangles count against the others, and a
	// negative total tells EmbedDisk that the layout is mirrored.
	double ChartAreaUV(const FUVLayoutChart& Chart)
	{
		double Area = 0.0;
		for (const FIndex3i& T : Chart.Triangles) { Area += SignedArea(Chart.UVs[T.A], Chart.UVs[T.B], Chart.UVs[T.C]); }
		return Area;
	}

	/** Whether two triangles' insides meet: no edge of either has the other wholly on or outside it (within Margin). */
	bool InsidesMeet(const FVector2d P[3], const FVector2d Q[3], double Margin)
	{
		// Tries only A's edges as separating lines, so it has to be asked both ways round. Two
		// triangles that are apart have such a line along an edge of one of them.
		auto Separates = [Margin](const FVector2d A[3], const FVector2d B[3])
		{
			// Makes the inside the positive side whichever way A is wound.
			const double Orientation = SignedArea(A[0], A[1], A[2]) >= 0.0 ? 1.0 : -1.0;
			for (int32 Edge = 0; Edge < 3; ++Edge)
			{
				const FVector2d& From = A[Edge];
				const FVector2d& To = A[(Edge + 1) % 3];
				bool bAllOutside = true;
				for (int32 Corner = 0; Corner < 3 && bAllOutside; ++Corner)
				{
					// Twice the signed area of the edge and the corner. For the edge (0,0) to
					// (1,0) and the corner (0,-1) it is -1, which is outside when A runs
					// counter-clockwise.
					bAllOutside = Orientation * ((To.X - From.X) * (B[Corner].Y - From.Y) - (To.Y - From.Y) * (B[Corner].X - From.X)) <= Margin;
				}
				if (bAllOutside) { return true; }
			}
			return false;
		};
		return !Separates(P, Q) && !Separates(Q, P);
	}

	// Compares point indices, not positions: two points at the same place with different indices
	// do not count as shared.
	int32 SharedCorners(const FIndex3i& A, const FIndex3i& B)
	{
		return (B.Contains(A.A) ? 1 : 0) + (B.Contains(A.B) ? 1 : 0) + (B.Contains(A.C) ? 1 : 0);
	}

	// Any triangle wound clockwise counts as a fold, so a chart that is mirrored as a whole is
	// reported too.
	bool HasFolds(const FUVLayoutChart& Chart)
	{
		double Largest = 0.0;
		for (const FIndex3i& T : Chart.Triangles) { Largest = FMath::Max(Largest, FMath::Abs(SignedArea(Chart.UVs[T.A], Chart.UVs[T.B], Chart.UVs[T.C]))); }
		// Scaled by the largest triangle, so that slivers whose sign is only rounding do not count
		// as folds at any chart size.
		const double Tolerance = Largest * 1e-12;
		for (const FIndex3i& T : Chart.Triangles)
		{
			if (SignedArea(Chart.UVs[T.A], Chart.UVs[T.B], Chart.UVs[T.C]) < -Tolerance) { return true; }
		}
		return false;
	}

	/** The connected parts (over shared edges) of a set of the chart's triangles. */
	void AddConnectedParts(const FUVLayoutChart& Chart, const TArray<TArray<int32>>& Neighbours, const TArray<int32>& Subset, TArray<FUVLayoutChart>& OutParts)
	{
		// Triangles of the subset not yet given to a part. Neighbours outside the subset are never
		// in it, which is what stops the walk at the subset's edge.
		TSet<int32> Left(Subset);
		for (const int32 Start : Subset)
		{
			if (!Left.Contains(Start)) { continue; }
			TArray<int32> Part = {Start};
			Left.Remove(Start);
			for (int32 Index = 0; Index < Part.Num(); ++Index)
			{
				for (const int32 Next : Neighbours[Part[Index]])
				{
					// Remove returns how many it took out, so this tests and claims the triangle
					// at once and none can join two parts.
					if (Left.Remove(Next) > 0) { Part.Add(Next); }
				}
			}
			OutParts.Add(UVLayout::SubChart(Chart, Part));
		}
	}

	/** A disk laid onto a circle: its border by length around, every inner point the mean of its neighbours. */
	bool EmbedDisk(FUVLayoutChart& Chart)
	{
		const int32 Num = Chart.Points.Num();
		TMap<uint64, int32> EdgeUse;
		// The smaller index goes in the high half, so the edges 3-7 and 7-3 of two adjoining
		// triangles get the same key.
		auto Key = [](int32 A, int32 B) { return (uint64(uint32(FMath::Min(A, B))) << 32) | uint32(FMath::Max(A, B)); };
		for (const FIndex3i& T : Chart.Triangles)
		{
			for (int32 Edge = 0; Edge < 3; ++Edge) { ++EdgeUse.FindOrAdd(Key(T[Edge], T[(Edge + 1) % 3])); }
		}
		// The border: edges used once, as directed in their triangle, forming exactly one loop.
		TMap<int32, int32> Next;
		for (const FIndex3i& T : Chart.Triangles)
		{
			for (int32 Edge = 0; Edge < 3; ++Edge)
			{
				const int32 From = T[Edge];
				const int32 To = T[(Edge + 1) % 3];
				const int32 Uses = EdgeUse[Key(From, To)];
				// More than two triangles on one edge is not a surface that can be laid flat as a
				// disk.
				if (Uses > 2) { return false; }
				if (Uses == 1)
				{
					// Two border edges leaving the same point mean that borders touch there or
					// that triangles disagree in winding; neither gives one clear loop.
					if (Next.Contains(From)) { return false; }
					Next.Add(From, To);
				}
			}
		}
		// Points minus edges plus triangles is 1 for a disk: a square of two triangles gives 4 - 5
		// + 2. A ring gives 0, and a closed surface has no border at all. Points that no triangle
		// uses also upset the count.
		if (Next.IsEmpty() || Num - EdgeUse.Num() + Chart.Triangles.Num() != 1) { return false; }
		TArray<int32> Loop;
		int32 At = Next.CreateConstIterator()->Key;
		// The bound ends the walk even if it runs into a cycle that misses its first point.
		while (Loop.Num() <= Next.Num())
		{
			Loop.Add(At);
			const int32* To = Next.Find(At);
			if (!To) { return false; }
			At = *To;
			if (At == Loop[0]) { break; }
		}
		// A loop shorter than the set of border edges means there is a second border, such as a
		// hole.
		if (Loop.Num() != Next.Num() || Loop.Num() < 3) { return false; }

		TArray<uint8> OnBorder;
		OnBorder.Init(0, Num);
		double Perimeter = 0.0;
		for (int32 Index = 0; Index < Loop.Num(); ++Index) { Perimeter += FVector3d::Dist(Chart.Points[Loop[Index]], Chart.Points[Loop[(Index + 1) % Loop.Num()]]); }
		Chart.UVs.Init(FVector2d::ZeroVector, Num);
		double Walked = 0.0;
		for (int32 Index = 0; Index < Loop.Num(); ++Index)
		{
			// Border points keep distinct angles even where border edges have no length.
			const double Share = Perimeter > 0.0 ? 0.5 * (Walked / Perimeter + double(Index) / Loop.Num()) : double(Index) / Loop.Num();
			const double Angle = 2.0 * UE_DOUBLE_PI * Share;
			Chart.UVs[Loop[Index]] = FVector2d(FMath::Cos(Angle), FMath::Sin(Angle));
			OnBorder[Loop[Index]] = 1;
			Walked += FVector3d::Dist(Chart.Points[Loop[Index]], Chart.Points[Loop[(Index + 1) % Loop.Num()]]);
		}
		TArray<TArray<int32>> Neighbours;
		Neighbours.SetNum(Num);
		// Built from the distinct edges, so a neighbour reached through two triangles still weighs
		// once in the mean.
		for (const TPair<uint64, int32>& Edge : EdgeUse)
		{
			const int32 A = int32(Edge.Key >> 32);
			const int32 B = int32(Edge.Key & 0xffffffffu);
			Neighbours[A].Add(B);
			Neighbours[B].Add(A);
		}
		for (int32 Sweep = 0; Sweep < EmbeddingSweeps; ++Sweep)
		{
			double Moved = 0.0;
			for (int32 Index = 0; Index < Num; ++Index)
			{
				// Border points must stay put: they hold the layout open, and without them the
				// means would shrink it towards a single point.
				if (OnBorder[Index] || Neighbours[Index].IsEmpty()) { continue; }
				FVector2d Sum = FVector2d::ZeroVector;
				for (const int32 Other : Neighbours[Index]) { Sum += Chart.UVs[Other]; }
				const FVector2d Mean = Sum / double(Neighbours[Index].Num());
				Moved = FMath::Max(Moved, FVector2d::Distance(Mean, Chart.UVs[Index]));
				// Written in place, so later points in the same sweep already use the new position
				// and the layout settles in fewer sweeps.
				Chart.UVs[Index] = Mean;
			}
			// The circle has radius 1, so this is a distance relative to the layout's own size.
			if (Moved < 1e-13) { break; }
		}
		// The loop runs the way its triangles do; turn the layout over when that was clockwise.
		if (ChartAreaUV(Chart) < 0.0)
		{
			for (FVector2d& UV : Chart.UVs) { UV.X = -UV.X; }
		}
		return true;
	}

	/** Corners of the convex hull of the points, counter-clockwise (monotone chain). */
	TArray<FVector2d> ConvexHull(TArray<FVector2d> Points)
	{
		Points.Sort([](const FVector2d& A, const FVector2d& B) { return A.X < B.X || (A.X == B.X && A.Y < B.Y); });
		if (Points.Num() < 3) { return Points; }
		TArray<FVector2d> Hull;
		Hull.SetNum(2 * Points.Num());
		int32 Count = 0;
		for (int32 Index = 0; Index < Points.Num(); ++Index)
		{
			// Drops points that make a right turn or lie on a straight line, leaving only true
			// corners.
			while (Count >= 2 && SignedArea(Hull[Count - 2], Hull[Count - 1], Points[Index]) <= 0.0) { --Count; }
			Hull[Count++] = Points[Index];
		}
		// Comes back along the upper side. Floor keeps the finished lower side, including its last
		// point, from being popped.
		for (int32 Index = Points.Num() - 2, Floor = Count + 1; Index >= 0; --Index)
		{
			while (Count >= Floor && SignedArea(Hull[Count - 2], Hull[Count - 1], Points[Index]) <= 0.0) { --Count; }
			Hull[Count++] = Points[Index];
		}
		// The way back ends on the starting point, which is already in the hull.
		--Count;
		Hull.SetNum(FMath::Max(Count, 1));
		return Hull;
	}

	/** Turns the chart to the angle of its smallest box (trying each hull edge's direction), then lays it flat. */
	void TurnToNarrowestBox(FUVLayoutChart& Chart)
	{
		const TArray<FVector2d> Hull = ConvexHull(Chart.UVs);
		// Points on one line have no box area to compare, so such a chart keeps its angle.
		if (Hull.Num() < 3) { return; }
		TArray<double> Angles;
		// Limits the work on round charts: a hull of 1000 corners is tried at every 7th edge, 143
		// angles in all.
		const int32 Step = FMath::Max(1, Hull.Num() / 128);
		for (int32 Index = 0; Index < Hull.Num(); Index += Step)
		{
			const FVector2d Edge = Hull[(Index + 1) % Hull.Num()] - Hull[Index];
			if (Edge.SizeSquared() > 0.0) { Angles.Add(FMath::Atan2(Edge.Y, Edge.X)); }
		}
		double BestArea = UE_DOUBLE_BIG_NUMBER;
		double BestAngle = 0.0;
		for (const double Angle : Angles)
		{
			const double C = FMath::Cos(-Angle);
			const double S = FMath::Sin(-Angle);
			FVector2d Min(UE_DOUBLE_BIG_NUMBER), Max(-UE_DOUBLE_BIG_NUMBER);
			for (const FVector2d& P : Hull)
			{
				const FVector2d R(C * P.X - S * P.Y, S * P.X + C * P.Y);
				Min = FVector2d(FMath::Min(Min.X, R.X), FMath::Min(Min.Y, R.Y));
				Max = FVector2d(FMath::Max(Max.X, R.X), FMath::Max(Max.Y, R.Y));
			}
			double Area = (Max.X - Min.X) * (Max.Y - Min.Y);
			// Prefer boxes lying flat: rows of a shelf pack waste less above them.
			double Turn = -Angle;
			if (Max.Y - Min.Y > Max.X - Min.X) { Turn += 0.5 * UE_DOUBLE_PI; }
			// The small margin lets the first of several equal boxes win, so rounding does not
			// decide between them.
			if (Area < BestArea * (1.0 - 1e-9)) { BestArea = Area; BestAngle = Turn; }
		}
		const double C = FMath::Cos(BestAngle);
		const double S = FMath::Sin(BestAngle);
		for (FVector2d& P : Chart.UVs) { P = FVector2d(C * P.X - S * P.Y, S * P.X + C * P.Y); }
	}

	// One chart's box during packing. Min and Size are in the chart's own UV units, Offset in the
	// unit square. Chart keeps the index into the caller's array, because the items are sorted.
	struct FPackItem
	{
		int32 Chart = 0;
		FVector2d Min = FVector2d::ZeroVector;
		FVector2d Size = FVector2d::ZeroVector;
		FVector2d Offset = FVector2d::ZeroVector;
	};

	/**
	 * Shelves of boxes of these sizes (tallest first) at Scale with Gutter around each, each corner
	 * handed to Place(index, corner); false when they do not fit the unit square. It reads only the
	 * sizes, so the many tries of a search stay in the cache.
	 */
	template <typename FPlace>
	bool ShelfPack(const TArray<FVector2d>& Sizes, double Scale, double Gutter, FPlace&& Place)
	{
		double X = Gutter;
		double Y = Gutter;
		double RowHeight = 0.0;
		for (int32 Index = 0; Index < Sizes.Num(); ++Index)
		{
			const FVector2d Size = Sizes.GetData()[Index] * Scale;
			if (Size.X + 2.0 * Gutter > 1.0) { return false; }
			// A box opens a new row only if the current one already holds something. With a gutter
			// of 0.1 and three boxes of 0.3 by 0.3, two fit at X 0.1 and 0.5; the third would
			// reach 1.3 and starts a row at Y 0.5.
			if (X > Gutter && X + Size.X + Gutter > 1.0)
			{
				X = Gutter;
				Y += RowHeight + Gutter;
				RowHeight = 0.0;
				// Rows only go up: once a row starts above the square, the last one ends above it too.
				if (Y + Gutter > 1.0) { return false; }
			}
			// Called before it is known whether the rest fits, so corners are of use only when the
			// result is true.
			Place(Index, FVector2d(X, Y));
			X += Size.X + Gutter;
			RowHeight = FMath::Max(RowHeight, Size.Y);
		}
		return Y + RowHeight + Gutter <= 1.0;
	}

	bool ShelfFits(const TArray<FVector2d>& Sizes, double Scale, double Gutter)
	{
		return ShelfPack(Sizes, Scale, Gutter, [](int32, const FVector2d&) {});
	}

	/** The largest scale at which the boxes fit with the gutter, 0 when not even points fit. */
	double LargestScale(const TArray<FVector2d>& Sizes, double Gutter, double Upper)
	{
		// At scale 0 only the gutters take up room; if even those overflow, no scale can help.
		if (!ShelfFits(Sizes, 0.0, Gutter)) { return 0.0; }
		double Low = 0.0;
		double High = Upper;
		for (int32 Step = 0; Step < 48; ++Step)
		{
			// Low only ever holds a scale that was tried and fitted, so the value returned can be
			// packed again with the same sizes and gutter.
			const double Mid = 0.5 * (Low + High);
			(ShelfFits(Sizes, Mid, Gutter) ? Low : High) = Mid;
		}
		return Low;
	}
}

TArray<TArray<int32>> UE::Geometry::UVLayout::EdgeNeighbours(const TArray<FIndex3i>& Triangles)
{
	TMap<uint64, TArray<int32>> ByEdge;
	for (int32 Tri = 0; Tri < Triangles.Num(); ++Tri)
	{
		for (int32 Edge = 0; Edge < 3; ++Edge)
		{
			const int32 A = Triangles[Tri][Edge];
			const int32 B = Triangles[Tri][(Edge + 1) % 3];
			ByEdge.FindOrAdd((uint64(uint32(FMath::Min(A, B))) << 32) | uint32(FMath::Max(A, B))).Add(Tri);
		}
	}
	TArray<TArray<int32>> Neighbours;
	Neighbours.SetNum(Triangles.Num());
	for (const TPair<uint64, TArray<int32>>& Edge : ByEdge)
	{
		for (const int32 Tri : Edge.Value)
		{
			for (const int32 Other : Edge.Value)
			{
				// Triangles may share two edges, hence AddUnique. Where three or more meet on one
				// edge, each is a neighbour of all the others.
				if (Other != Tri) { Neighbours[Tri].AddUnique(Other); }
			}
		}
	}
	return Neighbours;
}

void UE::Geometry::UVLayout::ProjectChart(FUVLayoutChart& Chart, const FVector3d& InAxis)
{
	const FVector3d Axis = InAxis.GetSafeNormal();
	// Crosses with Z unless the axis is nearly parallel to it, where that product would almost
	// vanish; X is used then.
	const FVector3d Tangent = (FMath::Abs(Axis.Z) < 0.9 ? FVector3d(0, 0, 1) ^ Axis : FVector3d(1, 0, 0) ^ Axis).GetSafeNormal();
	// In this order triangles facing along the axis come out counter-clockwise, which the fold
	// test relies on. Both directions have unit length, so faces square to the axis keep their
	// size.
	const FVector3d Bitangent = Axis ^ Tangent;
	Chart.UVs.SetNum(Chart.Points.Num());
	for (int32 Index = 0; Index < Chart.Points.Num(); ++Index) { Chart.UVs[Index] = FVector2d(Chart.Points[Index] | Tangent, Chart.Points[Index] | Bitangent); }
}

UE::Geometry::FUVLayoutChart UE::Geometry::UVLayout::SubChart(const FUVLayoutChart& Chart, const TArray<int32>& Triangles)
{
	FUVLayoutChart Part;
	TMap<int32, int32> Local;
	for (const int32 Tri : Triangles)
	{
		FIndex3i Corners;
		for (int32 Corner = 0; Corner < 3; ++Corner)
		{
			const int32 Point = Chart.Triangles[Tri][Corner];
			int32* Found = Local.Find(Point);
			if (!Found)
			{
				// Each point is copied on first use only, so triangles that shared a point still
				// share it in the part.
				Found = &Local.Add(Point, Part.Points.Add(Chart.Points[Point]));
				if (Chart.UVs.IsValidIndex(Point)) { Part.UVs.Add(Chart.UVs[Point]); }
				// Passes on the original index rather than this chart's own: if point 7 came from
				// source point 42, the part records 42. A chart with no source list is itself the
				// source.
				Part.SourcePoints.Add(Chart.SourcePoints.IsValidIndex(Point) ? Chart.SourcePoints[Point] : Point);
			}
			Corners[Corner] = *Found;
		}
		Part.Triangles.Add(Corners);
		Part.SourceTriangles.Add(Chart.SourceTriangles.IsValidIndex(Tri) ? Chart.SourceTriangles[Tri] : Tri);
	}
	return Part;
}

bool UE::Geometry::UVLayout::ChartOverlapsItself(const FUVLayoutChart& Chart)
{
	using namespace UE::Geometry::UVChartLayoutPrivate;
	const int32 Triangles = Chart.Triangles.Num();
	// An empty chart does not overlap; one whose UVs do not match its points is reported as
	// overlapping, so callers treat it as not laid out.
	if (Triangles == 0 || Chart.UVs.Num() != Chart.Points.Num()) { return Triangles > 0; }
	if (HasFolds(Chart)) { return true; }
	if (Triangles < 2) { return false; }
	FBox2d Bounds(ForceInit);
	for (const FVector2d& UV : Chart.UVs) { Bounds += UV; }
	const FVector2d Size = Bounds.GetSize();
	// Corners that coincide up to rounding are apart, not overlapping.
	const double Margin = 1e-10 * FMath::Max(Size.X * Size.Y, 1e-300);
	// About one cell per triangle: 100 triangles give a grid of 10 by 10. The limit of 256 also
	// keeps X * 1024 + Y unique for each cell.
	const int32 Side = FMath::Clamp((int32)FMath::Sqrt((double)Triangles), 1, 256);
	auto CellOf = [&](double Value, double Min, double Extent) { return FMath::Clamp((int32)((Value - Min) / FMath::Max(Extent, 1e-300) * Side), 0, Side - 1); };
	TMap<int32, TArray<int32>> Cells;
	TArray<int32> Large;
	TArray<int32> Candidates;
	for (int32 Tri = 0; Tri < Triangles; ++Tri)
	{
		const FIndex3i& T = Chart.Triangles[Tri];
		const FVector2d P[3] = {Chart.UVs[T.A], Chart.UVs[T.B], Chart.UVs[T.C]};
		FBox2d Box(ForceInit);
		for (const FVector2d& Corner : P) { Box += Corner; }
		const int32 X0 = CellOf(Box.Min.X, Bounds.Min.X, Size.X), X1 = CellOf(Box.Max.X, Bounds.Min.X, Size.X);
		const int32 Y0 = CellOf(Box.Min.Y, Bounds.Min.Y, Size.Y), Y1 = CellOf(Box.Max.Y, Bounds.Min.Y, Size.Y);
		// Needs at least 17 by 17 cells, so it first happens in charts of 289 triangles.
		const bool bLarge = (X1 - X0 + 1) * (Y1 - Y0 + 1) > MaxCellsPerTriangle;
		Candidates.Reset();
		if (bLarge)
		{
			// A large triangle meets anything: test all that came before.
			for (int32 Other = 0; Other < Tri; ++Other) { Candidates.Add(Other); }
		}
		else
		{
			// Large triangles are never entered in the cells, so smaller ones have to be tested
			// against them from this list.
			Candidates.Append(Large);
			for (int32 X = X0; X <= X1; ++X)
			{
				for (int32 Y = Y0; Y <= Y1; ++Y)
				{
					if (const TArray<int32>* Cell = Cells.Find(X * 1024 + Y)) { Candidates.Append(*Cell); }
				}
			}
			// A triangle can turn up in several cells; sorting puts its copies side by side, and
			// the check against Previous then skips them.
			Candidates.Sort();
		}
		int32 Previous = INDEX_NONE;
		for (const int32 Other : Candidates)
		{
			if (Other == Previous) { continue; }
			Previous = Other;
			const FIndex3i& O = Chart.Triangles[Other];
			// Neighbours across an edge only meet where the chart folds, and folds were tested above.
			if (SharedCorners(T, O) >= 2) { continue; }
			const FVector2d Q[3] = {Chart.UVs[O.A], Chart.UVs[O.B], Chart.UVs[O.C]};
			// Triangles with next to no area have no inside to meet.
			if (FMath::Abs(SignedArea(Q[0], Q[1], Q[2])) <= Margin || FMath::Abs(SignedArea(P[0], P[1], P[2])) <= Margin) { continue; }
			if (InsidesMeet(P, Q, Margin)) { return true; }
		}
		if (bLarge) { Large.Add(Tri); continue; }
		// Entered only after its own test, so each pair is looked at once, by the later triangle.
		for (int32 X = X0; X <= X1; ++X)
		{
			for (int32 Y = Y0; Y <= Y1; ++Y) { Cells.FindOrAdd(X * 1024 + Y).Add(Tri); }
		}
	}
	return false;
}

bool UE::Geometry::UVLayout::FlattenChart(FUVLayoutChart& Chart, double ConeDegrees)
{
	using namespace UE::Geometry::UVChartLayoutPrivate;
	if (Chart.Triangles.IsEmpty()) { return false; }
	FVector3d Mean = FVector3d::ZeroVector;
	// The sum is an area-weighted normal. On a closed surface it comes out near zero, which rules
	// out projection.
	for (const FIndex3i& T : Chart.Triangles) { Mean += FaceCross(Chart, T); }
	const FVector3d Axis = Mean.GetSafeNormal();
	const double ConeCos = FMath::Cos(FMath::DegreesToRadians(ConeDegrees));
	bool bInCone = !Axis.IsNearlyZero();
	for (int32 Index = 0; Index < Chart.Triangles.Num() && bInCone; ++Index)
	{
		const FVector3d Normal = FaceCross(Chart, Chart.Triangles[Index]).GetSafeNormal();
		// Faces without area have no direction and cannot break the cone.
		bInCone = Normal.IsNearlyZero() || (Normal | Axis) >= ConeCos;
	}
	bool bLaid = false;
	if (bInCone)
	{
		ProjectChart(Chart, Axis);
		bLaid = !ChartOverlapsItself(Chart);
	}
	if (!bLaid)
	{
		// Also reached when the projection was tried and overlapped; its UVs are then overwritten.
		// When this fails too, the UVs left behind are not a usable layout.
		bLaid = EmbedDisk(Chart) && !ChartOverlapsItself(Chart);
		if (bLaid)
		{
			// The circle's size means nothing: give the chart its surface's area.
			const double AreaUV = ChartAreaUV(Chart);
			const double Area3D = ChartArea3D(Chart);
			// Areas grow with the square of the scale: a surface of area 4 laid out with area 1 is
			// scaled by 2.
			const double Scale = AreaUV > 0.0 && Area3D > 0.0 ? FMath::Sqrt(Area3D / AreaUV) : 1.0;
			for (FVector2d& UV : Chart.UVs) { UV *= Scale; }
		}
	}
	return bLaid;
}

void UE::Geometry::UVLayout::SplitOverlappingCharts(TArray<FUVLayoutChart>& Charts)
{
	using namespace UE::Geometry::UVChartLayoutPrivate;
	TArray<FUVLayoutChart> Done;
	TArray<FUVLayoutChart> Work = MoveTemp(Charts);
	while (!Work.IsEmpty())
	{
		FUVLayoutChart Chart = Work.Pop();
		// Single triangles are accepted as they are. Larger charts always split into two non-empty
		// halves, 5 triangles into 2 and 3, so the work comes to an end.
		if (Chart.Triangles.Num() < 2 || !ChartOverlapsItself(Chart))
		{
			Done.Add(MoveTemp(Chart));
			continue;
		}
		// Halves in the order of a walk from the first triangle: the first half is one piece.
		const TArray<TArray<int32>> Neighbours = UVLayout::EdgeNeighbours(Chart.Triangles);
		TArray<int32> Order;
		TArray<uint8> Seen;
		Seen.Init(0, Chart.Triangles.Num());
		for (int32 Start = 0; Start < Chart.Triangles.Num(); ++Start)
		{
			if (Seen[Start]) { continue; }
			Seen[Start] = 1;
			Order.Add(Start);
			// Order doubles as the queue: the walk starts at the triangle just added and runs
			// until no unseen neighbour is left.
			for (int32 Index = Order.Num() - 1; Index < Order.Num(); ++Index)
			{
				for (const int32 Next : Neighbours[Order[Index]])
				{
					if (!Seen[Next]) { Seen[Next] = 1; Order.Add(Next); }
				}
			}
		}
		const int32 Half = Order.Num() / 2;
		AddConnectedParts(Chart, Neighbours, TArray<int32>(Order.GetData(), Half), Work);
		// The second half may fall into several pieces. They all go back to Work and are tested
		// again, keeping the UVs they had.
		AddConnectedParts(Chart, Neighbours, TArray<int32>(Order.GetData() + Half, Order.Num() - Half), Work);
	}
	Charts = MoveTemp(Done);
}

TArray<UE::Geometry::FUVLayoutChart> UE::Geometry::UVLayout::BuildProjectedCharts(const TArray<FVector3d>& Points, const TArray<FIndex3i>& Triangles, double ConeDegrees)
{
	using namespace UE::Geometry::UVChartLayoutPrivate;
	const TArray<TArray<int32>> Neighbours = UVLayout::EdgeNeighbours(Triangles);
	TArray<FVector3d> Normals;
	Normals.SetNum(Triangles.Num());
	for (int32 Tri = 0; Tri < Triangles.Num(); ++Tri)
	{
		const FIndex3i& T = Triangles[Tri];
		Normals[Tri] = ((Points[T.B] - Points[T.A]) ^ (Points[T.C] - Points[T.A])).GetSafeNormal();
	}
	// Compared against dot products of unit normals: a cone of 60 degrees accepts a face when its
	// product with the axis is at least 0.5.
	const double ConeCos = FMath::Cos(FMath::DegreesToRadians(ConeDegrees));
	TArray<int32> ChartOf;
	ChartOf.Init(INDEX_NONE, Triangles.Num());
	TArray<TArray<int32>> Members;
	TArray<FVector3d> Axes;
	// Faces with a normal seed charts; faces without one join whichever chart reaches them.
	for (int32 Pass = 0; Pass < 2; ++Pass)
	{
		for (int32 Seed = 0; Seed < Triangles.Num(); ++Seed)
		{
			// After the first pass each face with a normal belongs to a chart, so the second pass
			// only gathers the remaining faces without one.
			if (ChartOf[Seed] != INDEX_NONE || (Pass == 0 && Normals[Seed].IsNearlyZero())) { continue; }
			const int32 Chart = Members.AddDefaulted();
			const FVector3d Axis = Normals[Seed].IsNearlyZero() ? FVector3d(0, 0, 1) : Normals[Seed];
			Axes.Add(Axis);
			TArray<int32>& Chosen = Members[Chart];
			Chosen.Add(Seed);
			ChartOf[Seed] = Chart;
			for (int32 Index = 0; Index < Chosen.Num(); ++Index)
			{
				for (const int32 Next : Neighbours[Chosen[Index]])
				{
					// Measured against the seed's normal, not the neighbour's, so a chart cannot
					// creep round a curved surface a few degrees at a time.
					if (ChartOf[Next] != INDEX_NONE || !(Normals[Next].IsNearlyZero() || (Normals[Next] | Axis) >= ConeCos)) { continue; }
					ChartOf[Next] = Chart;
					Chosen.Add(Next);
				}
			}
		}
	}
	TArray<FUVLayoutChart> Charts;
	Charts.Reserve(Members.Num());
	FUVLayoutChart Whole;
	Whole.Points = Points;
	Whole.Triangles = Triangles;
	for (int32 Chart = 0; Chart < Members.Num(); ++Chart)
	{
		FUVLayoutChart& Made = Charts.Add_GetRef(UVLayout::SubChart(Whole, Members[Chart]));
		// Every face is within the cone of the first one, so its projection cannot fold.
		ProjectChart(Made, Axes[Chart]);
	}
	// Parts that do not fold can still land on top of each other, as the turns of a spiral ramp
	// do.
	SplitOverlappingCharts(Charts);
	return Charts;
}

bool UE::Geometry::UVLayout::PackCharts(TArray<FUVLayoutChart>& Charts, double Resolution, double GutterTexels, bool bRotate)
{
	using namespace UE::Geometry::UVChartLayoutPrivate;
	TArray<FPackItem> Items;
	Items.Reserve(Charts.Num());
	double Largest = 0.0;
	for (int32 Index = 0; Index < Charts.Num(); ++Index)
	{
		FUVLayoutChart& Chart = Charts[Index];
		// Charts without UVs take no space and are left untouched.
		if (Chart.UVs.IsEmpty()) { continue; }
		if (bRotate) { TurnToNarrowestBox(Chart); }
		FBox2d Box(ForceInit);
		for (const FVector2d& UV : Chart.UVs) { Box += UV; }
		FPackItem& Item = Items.AddDefaulted_GetRef();
		Item.Chart = Index;
		Item.Min = Box.Min;
		Item.Size = Box.GetSize();
		Largest = FMath::Max3(Largest, Item.Size.X, Item.Size.Y);
	}
	if (!(Largest > 0.0) || !FMath::IsFinite(Largest)) { return false; }
	// Tallest first gives rows of similar height, which wastes less room. The stable sort keeps
	// equal boxes in chart order, so the same input packs the same way.
	Items.StableSort([](const FPackItem& A, const FPackItem& B) { return A.Size.Y > B.Size.Y || (A.Size.Y == B.Size.Y && A.Size.X > B.Size.X); });
	TArray<FVector2d> Sizes;
	Sizes.Reserve(Items.Num());
	for (const FPackItem& Item : Items) { Sizes.Add(Item.Size); }

	// Many small charts leave no room for a full gutter: halve it until it costs less than half the scale.
	const double NoGutterScale = LargestScale(Sizes, 0.0, 1.0 / Largest);
	// From texels to a fraction of the square: 4 texels at a resolution of 1024 make about 0.0039.
	double Gutter = FMath::Max(GutterTexels, 0.0) / FMath::Max(Resolution, 1.0);
	double Scale = 0.0;
	for (int32 Try = 0; Try < 24; ++Try, Gutter *= 0.5)
	{
		Scale = LargestScale(Sizes, Gutter, (1.0 - 2.0 * Gutter) / Largest);
		// If the charts could reach 0.8 without a gutter, the first gutter that still allows 0.4
		// is taken.
		if (Scale >= 0.5 * NoGutterScale) { break; }
	}
	// Where no gutter left any room, the charts are packed touching.
	if (!(Scale > 0.0)) { Gutter = 0.0; Scale = NoGutterScale; }
	if (!(Scale > 0.0)) { return false; }
	ShelfPack(Sizes, Scale, Gutter, [&Items](int32 Index, const FVector2d& Corner) { Items[Index].Offset = Corner; });
	for (const FPackItem& Item : Items)
	{
		for (FVector2d& UV : Charts[Item.Chart].UVs)
		{
			// One scale for all charts, so their sizes relative to each other are kept.
			const FVector2d Placed = Item.Offset + (UV - Item.Min) * Scale;
			// Rounding can push a point slightly past the square's border; the clamp brings it
			// back.
			UV = FVector2d(FMath::Clamp(Placed.X, 0.0, 1.0), FMath::Clamp(Placed.Y, 0.0, 1.0));
		}
	}
	return true;
}
