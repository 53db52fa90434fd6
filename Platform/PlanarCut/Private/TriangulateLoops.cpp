#include "CutMesh.h"

namespace UE::PlanarCut
{
	namespace
	{
		struct FLoop2
		{
			TArray<int32> Indices;
			TArray<FVector2D> Points;
			double Area = 0;
		};

		double Cross(const FVector2D& A, const FVector2D& B, const FVector2D& C) { return (B.X - A.X) * (C.Y - A.Y) - (B.Y - A.Y) * (C.X - A.X); }

		double SignedArea(const TArray<FVector2D>& Points)
		{
			double Area = 0;
			for (int32 Index = 0, Prev = Points.Num() - 1; Index < Points.Num(); Prev = Index++)
			{
				Area += Points[Prev].X * Points[Index].Y - Points[Index].X * Points[Prev].Y;
			}
			return Area * 0.5;
		}

		bool Contains(const TArray<FVector2D>& Polygon, const FVector2D& Point)
		{
			bool bInside = false;
			for (int32 Index = 0, Prev = Polygon.Num() - 1; Index < Polygon.Num(); Prev = Index++)
			{
				const FVector2D& A = Polygon[Index];
				const FVector2D& B = Polygon[Prev];
				if ((A.Y > Point.Y) != (B.Y > Point.Y) && Point.X < (B.X - A.X) * (Point.Y - A.Y) / (B.Y - A.Y) + A.X) { bInside = !bInside; }
			}
			return bInside;
		}

		/** True when segments AB and CD cross at a point inside both (touching at an end does not count). */
		bool SegmentsCross(const FVector2D& A, const FVector2D& B, const FVector2D& C, const FVector2D& D)
		{
			const double D1 = Cross(A, B, C);
			const double D2 = Cross(A, B, D);
			const double D3 = Cross(C, D, A);
			const double D4 = Cross(C, D, B);
			return ((D1 > 0 && D2 < 0) || (D1 < 0 && D2 > 0)) && ((D3 > 0 && D4 < 0) || (D3 < 0 && D4 > 0));
		}

		bool SegmentClear(const FVector2D& From, const FVector2D& To, const TArray<FVector2D>& Polygon)
		{
			for (int32 Index = 0, Prev = Polygon.Num() - 1; Index < Polygon.Num(); Prev = Index++)
			{
				if (SegmentsCross(From, To, Polygon[Prev], Polygon[Index])) { return false; }
			}
			return true;
		}

		/** Joins a hole (wound the other way) into the outline through a cut from the hole's rightmost point to a visible outline point. */
		void BridgeHole(FLoop2& Outline, const FLoop2& Hole, const TArray<FLoop2*>& OtherHoles)
		{
			int32 Right = 0;
			for (int32 Index = 1; Index < Hole.Points.Num(); ++Index)
			{
				if (Hole.Points[Index].X > Hole.Points[Right].X) { Right = Index; }
			}
			const FVector2D& M = Hole.Points[Right];
			int32 Best = INDEX_NONE;
			double BestDistance = UE_DOUBLE_BIG_NUMBER;
			for (int32 Index = 0; Index < Outline.Points.Num(); ++Index)
			{
				const double Distance = FVector2D::DistSquared(Outline.Points[Index], M);
				if (Distance >= BestDistance) { continue; }
				bool bClear = SegmentClear(M, Outline.Points[Index], Outline.Points) && SegmentClear(M, Outline.Points[Index], Hole.Points);
				for (int32 Other = 0; bClear && Other < OtherHoles.Num(); ++Other) { bClear = SegmentClear(M, Outline.Points[Index], OtherHoles[Other]->Points); }
				if (bClear)
				{
					Best = Index;
					BestDistance = Distance;
				}
			}
			if (Best == INDEX_NONE) { Best = 0; }
			FLoop2 Joined;
			for (int32 Index = 0; Index <= Best; ++Index)
			{
				Joined.Indices.Add(Outline.Indices[Index]);
				Joined.Points.Add(Outline.Points[Index]);
			}
			for (int32 Step = 0; Step <= Hole.Points.Num(); ++Step)
			{
				const int32 Index = (Right + Step) % Hole.Points.Num();
				Joined.Indices.Add(Hole.Indices[Index]);
				Joined.Points.Add(Hole.Points[Index]);
			}
			for (int32 Index = Best; Index < Outline.Points.Num(); ++Index)
			{
				Joined.Indices.Add(Outline.Indices[Index]);
				Joined.Points.Add(Outline.Points[Index]);
			}
			Joined.Area = Outline.Area + Hole.Area;
			Outline = MoveTemp(Joined);
		}

		bool InsideTriangle(const FVector2D& P, const FVector2D& A, const FVector2D& B, const FVector2D& C)
		{
			return Cross(A, B, P) > 0 && Cross(B, C, P) > 0 && Cross(C, A, P) > 0;
		}

		/** The reflex corners of a polygon binned in a uniform grid over their bounds. */
		class FReflexGrid
		{
		public:
			FReflexGrid(const TArray<FVector2D>& Points, const TArray<int32>& Corners)
			{
				for (const int32 Corner : Corners) { Bounds += Points[Corner]; }
				Side = FMath::Clamp((int32)FMath::Sqrt((float)Corners.Num()), 1, 256);
				Cells.SetNum(Side * Side);
				if (!Bounds.bIsValid) { return; }
				const FVector2D Size = Bounds.GetSize();
				Scale = FVector2D(Size.X > 0 ? Side / Size.X : 0.0, Size.Y > 0 ? Side / Size.Y : 0.0);
				for (const int32 Corner : Corners) { Cells[CellX(Points[Corner].X) + CellY(Points[Corner].Y) * Side].Add(Corner); }
			}

			/** Calls Visit on every corner binned where the triangle's box reaches, until Visit answers false; false then. */
			template <typename FVisit>
			bool ForEachIn(const FVector2D& A, const FVector2D& B, const FVector2D& C, FVisit&& Visit) const
			{
				if (!Bounds.bIsValid) { return true; }
				const double MinX = FMath::Min3(A.X, B.X, C.X), MaxX = FMath::Max3(A.X, B.X, C.X);
				const double MinY = FMath::Min3(A.Y, B.Y, C.Y), MaxY = FMath::Max3(A.Y, B.Y, C.Y);
				if (MaxX < Bounds.Min.X || MinX > Bounds.Max.X || MaxY < Bounds.Min.Y || MinY > Bounds.Max.Y) { return true; }
				const int32 X1 = CellX(MaxX), Y1 = CellY(MaxY);
				for (int32 Y = CellY(MinY); Y <= Y1; ++Y)
				{
					for (int32 X = CellX(MinX); X <= X1; ++X)
					{
						for (const int32 Corner : Cells[X + Y * Side])
						{
							if (!Visit(Corner)) { return false; }
						}
					}
				}
				return true;
			}

		private:
			// Clamped before the cast: a tiny box scales far coordinates past what an int holds.
			int32 CellX(double X) const { return (int32)FMath::Clamp((X - Bounds.Min.X) * Scale.X, 0.0, Side - 1.0); }
			int32 CellY(double Y) const { return (int32)FMath::Clamp((Y - Bounds.Min.Y) * Scale.Y, 0.0, Side - 1.0); }

			FBox2D Bounds = FBox2D(ForceInit);
			FVector2D Scale = FVector2D::ZeroVector;
			int32 Side = 1;
			TArray<TArray<int32>> Cells;
		};

		/** Ear clipping of a counter-clockwise polygon; triangles keep its order. */
		void ClipEars(const FLoop2& Polygon, TArray<FIntVector>& Out)
		{
			const int32 Count = Polygon.Points.Num();
			if (Count < 3) { return; }
			TArray<int32> Prev, Next;
			Prev.SetNum(Count);
			Next.SetNum(Count);
			for (int32 Index = 0; Index < Count; ++Index)
			{
				Prev[Index] = (Index + Count - 1) % Count;
				Next[Index] = (Index + 1) % Count;
			}
			const TArray<FVector2D>& P = Polygon.Points;
			TArray<uint8> Reflex;
			Reflex.SetNum(Count);
			TArray<int32> ReflexList;
			for (int32 Index = 0; Index < Count; ++Index)
			{
				Reflex[Index] = Cross(P[Prev[Index]], P[Index], P[Next[Index]]) <= 0 ? 1 : 0;
				if (Reflex[Index]) { ReflexList.Add(Index); }
			}
			TArray<uint8> Removed;
			Removed.Init(0, Count);
			// Long cut outlines have many nearly straight corners that count as reflex: each ear
			// looks only at the reflex corners in the grid cells its box covers, not at all of them.
			const FReflexGrid Grid(P, ReflexList);
			auto IsEar = [&](int32 Index)
			{
				if (Reflex[Index]) { return false; }
				const FVector2D& A = P[Prev[Index]];
				const FVector2D& B = P[Index];
				const FVector2D& C = P[Next[Index]];
				return Grid.ForEachIn(A, B, C, [&](int32 Other)
				{
					if (Removed[Other] || !Reflex[Other] || Other == Prev[Index] || Other == Next[Index] || Other == Index) { return true; }
					// Bridge points repeat a position: one equal to a corner of the ear does not block it.
					if (P[Other] == A || P[Other] == B || P[Other] == C) { return true; }
					return !InsideTriangle(P[Other], A, B, C);
				});
			};
			auto Emit = [&](int32 Index) { Out.Add(FIntVector(Polygon.Indices[Prev[Index]], Polygon.Indices[Index], Polygon.Indices[Next[Index]])); };
			auto Unlink = [&](int32 Index)
			{
				Removed[Index] = 1;
				Next[Prev[Index]] = Next[Index];
				Prev[Next[Index]] = Prev[Index];
				for (const int32 Neighbour : {Prev[Index], Next[Index]})
				{
					if (Reflex[Neighbour] && Cross(P[Prev[Neighbour]], P[Neighbour], P[Next[Neighbour]]) > 0) { Reflex[Neighbour] = 0; }
				}
			};

			int32 Remaining = Count;
			int32 Current = 0;
			int32 Misses = 0;
			while (Remaining > 3)
			{
				if (IsEar(Current))
				{
					const int32 After = Next[Current];
					Emit(Current);
					Unlink(Current);
					--Remaining;
					Current = After;
					Misses = 0;
					continue;
				}
				Current = Next[Current];
				if (++Misses <= Remaining) { continue; }
				// No ear left (a degenerate outline): clip the most convex corner so the cap still closes.
				int32 Best = Current;
				double BestCross = -UE_DOUBLE_BIG_NUMBER;
				for (int32 Step = 0, Index = Current; Step < Remaining; ++Step, Index = Next[Index])
				{
					const double Value = Cross(P[Prev[Index]], P[Index], P[Next[Index]]);
					if (Value > BestCross) { BestCross = Value; Best = Index; }
				}
				Current = Next[Best];
				Emit(Best);
				Unlink(Best);
				--Remaining;
				Misses = 0;
			}
			Emit(Current);
		}
	}

	TArray<FIntVector> TriangulateLoops(const TArray<FVector>& Positions, const TArray<TArray<int32>>& Loops, const FVector& Normal)
	{
		TArray<FIntVector> Out;
		if (Loops.IsEmpty()) { return Out; }
		FVector U, V;
		Normal.FindBestAxisVectors(U, V);
		V = Normal ^ U;
		TArray<FLoop2> Flat;
		int32 Largest = 0;
		for (const TArray<int32>& Loop : Loops)
		{
			FLoop2& Entry = Flat.AddDefaulted_GetRef();
			Entry.Indices = Loop;
			for (const int32 Index : Loop) { Entry.Points.Emplace(Positions[Index] | U, Positions[Index] | V); }
			Entry.Area = SignedArea(Entry.Points);
			if (FMath::Abs(Entry.Area) > FMath::Abs(Flat[Largest].Area)) { Largest = Flat.Num() - 1; }
		}
		// The largest loop is an outline: mirror so that outlines run counter-clockwise.
		if (Flat[Largest].Area < 0)
		{
			for (FLoop2& Entry : Flat)
			{
				for (FVector2D& Point : Entry.Points) { Point.Y = -Point.Y; }
				Entry.Area = -Entry.Area;
			}
		}
		TArray<int32> Outlines;
		TArray<int32> Holes;
		for (int32 Index = 0; Index < Flat.Num(); ++Index) { (Flat[Index].Area >= 0 ? Outlines : Holes).Add(Index); }
		TArray<TArray<FLoop2*>> HolesOf;
		HolesOf.SetNum(Flat.Num());
		for (const int32 Hole : Holes)
		{
			int32 Owner = INDEX_NONE;
			for (const int32 Outline : Outlines)
			{
				if (Contains(Flat[Outline].Points, Flat[Hole].Points[0]) && (Owner == INDEX_NONE || Flat[Outline].Area < Flat[Owner].Area)) { Owner = Outline; }
			}
			if (Owner != INDEX_NONE) { HolesOf[Owner].Add(&Flat[Hole]); }
		}
		for (const int32 Outline : Outlines)
		{
			TArray<FLoop2*>& Inner = HolesOf[Outline];
			// Rightmost holes first, so each bridge sees the outline with the holes already joined.
			Inner.Sort([](const FLoop2& A, const FLoop2& B)
			{
				double MaxA = -UE_DOUBLE_BIG_NUMBER, MaxB = -UE_DOUBLE_BIG_NUMBER;
				for (const FVector2D& Point : A.Points) { MaxA = FMath::Max(MaxA, Point.X); }
				for (const FVector2D& Point : B.Points) { MaxB = FMath::Max(MaxB, Point.X); }
				return MaxA > MaxB;
			});
			FLoop2 Joined = Flat[Outline];
			for (int32 Hole = 0; Hole < Inner.Num(); ++Hole)
			{
				TArray<FLoop2*> Others;
				for (int32 Other = Hole + 1; Other < Inner.Num(); ++Other) { Others.Add(Inner[Other]); }
				BridgeHole(Joined, *Inner[Hole], Others);
			}
			ClipEars(Joined, Out);
		}
		return Out;
	}
}
