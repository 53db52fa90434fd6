#include "CutMesh.h"
#include "Testing/PlanarCutTesting.h"

#include <atomic>
#include <cfloat>

namespace UE::PlanarCut
{
	namespace
	{
		std::atomic<UE::Testing::ECapCornerSearch> CornerSearch{UE::Testing::ECapCornerSearch::Tree};

		struct FLoop2
		{
			TArray<int32> Indices;
			TArray<FVector2D> Points;
			double Area = 0;
		};

		// Forced inline: the ear tests run these for every corner near every ear.
		FORCEINLINE double Cross(const FVector2D& A, const FVector2D& B, const FVector2D& C) { return (B.X - A.X) * (C.Y - A.Y) - (B.Y - A.Y) * (C.X - A.X); }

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

		FORCEINLINE bool InsideTriangle(const FVector2D& P, const FVector2D& A, const FVector2D& B, const FVector2D& C)
		{
			return Cross(A, B, P) > 0 && Cross(B, C, P) > 0 && Cross(C, A, P) > 0;
		}

		/**
		 * A uniform grid over the reflex corners' bounds. The cells an ear's box reaches are the
		 * corners it tests, so every search asks the grid which ones those are and answers alike.
		 */
		struct FCellMap
		{
			FCellMap(const TArray<FVector2D>& Points, const TArray<int32>& Corners)
			{
				for (const int32 Corner : Corners) { Bounds += Points[Corner]; }
				Side = FMath::Clamp((int32)FMath::Sqrt((float)Corners.Num()), 1, 256);
				if (!Bounds.bIsValid) { return; }
				const FVector2D Size = Bounds.GetSize();
				Scale = FVector2D(Size.X > 0 ? Side / Size.X : 0.0, Size.Y > 0 ? Side / Size.Y : 0.0);
			}

			/** The cells the triangle's box covers, or false when it misses every corner. */
			bool Reach(const FVector2D& A, const FVector2D& B, const FVector2D& C, FIntPoint& Min, FIntPoint& Max) const
			{
				if (!Bounds.bIsValid) { return false; }
				const double MinX = FMath::Min3(A.X, B.X, C.X), MaxX = FMath::Max3(A.X, B.X, C.X);
				const double MinY = FMath::Min3(A.Y, B.Y, C.Y), MaxY = FMath::Max3(A.Y, B.Y, C.Y);
				if (MaxX < Bounds.Min.X || MinX > Bounds.Max.X || MaxY < Bounds.Min.Y || MinY > Bounds.Max.Y) { return false; }
				Min = FIntPoint(CellX(MinX), CellY(MinY));
				Max = FIntPoint(CellX(MaxX), CellY(MaxY));
				return true;
			}

			// Clamped before the cast: a tiny box scales far coordinates past what an int holds.
			int32 CellX(double X) const { return (int32)FMath::Clamp((X - Bounds.Min.X) * Scale.X, 0.0, Side - 1.0); }
			int32 CellY(double Y) const { return (int32)FMath::Clamp((Y - Bounds.Min.Y) * Scale.Y, 0.0, Side - 1.0); }

			FBox2D Bounds = FBox2D(ForceInit);
			FVector2D Scale = FVector2D::ZeroVector;
			int32 Side = 1;
		};

		/** The reflex corners of a polygon binned in the cells of their grid. */
		class FReflexGrid
		{
		public:
			FReflexGrid(const TArray<FVector2D>& Points, const TArray<int32>& Corners)
				: Map(Points, Corners)
			{
				Cells.SetNum(Map.Side * Map.Side);
				if (!Map.Bounds.bIsValid) { return; }
				for (const int32 Corner : Corners) { Cells[Map.CellX(Points[Corner].X) + Map.CellY(Points[Corner].Y) * Map.Side].Add(Corner); }
			}

			void Drop(int32) {}

			/** Calls Visit on every corner binned where the triangle's box reaches, until Visit answers false; false then. */
			template <typename FVisit>
			bool ForEachIn(const FVector2D& A, const FVector2D& B, const FVector2D& C, FVisit&& Visit) const
			{
				FIntPoint Min, Max;
				if (!Map.Reach(A, B, C, Min, Max)) { return true; }
				for (int32 Y = Min.Y; Y <= Max.Y; ++Y)
				{
					for (int32 X = Min.X; X <= Max.X; ++X)
					{
						for (const int32 Corner : Cells[X + Y * Map.Side])
						{
							if (!Visit(Corner)) { return false; }
						}
					}
				}
				return true;
			}

		private:
			FCellMap Map;
			TArray<TArray<int32>> Cells;
		};

		/**
		 * The reflex corners in outline order, their runs of consecutive corners under a tree of
		 * boxes. Ear clipping walks the outline and so cuts a fan of long thin ears whose boxes cover
		 * most of the outline: each ear only opens the runs whose box reaches the ear itself and
		 * whose cells its box covers. Corners clipped away or no longer reflex leave their run, whose
		 * box shrinks to the rest.
		 */
		class FReflexTree
		{
		public:
			FReflexTree(const TArray<FVector2D>& InPoints, const TArray<int32>& InCorners)
				: Points(InPoints), Corners(InCorners), Map(InPoints, InCorners)
			{
				CellOf.SetNum(Corners.Num());
				for (int32 Slot = 0; Slot < Corners.Num(); ++Slot)
				{
					const FVector2D& Point = Points[Corners[Slot]];
					CellOf[Slot] = Map.Bounds.bIsValid ? FIntPoint(Map.CellX(Point.X), Map.CellY(Point.Y)) : FIntPoint(0, 0);
				}
				Alive.Init(1, Corners.Num());
				SlotOf.Init(INDEX_NONE, Points.Num());
				for (int32 Slot = 0; Slot < Corners.Num(); ++Slot) { SlotOf[Corners[Slot]] = Slot; }
				const int32 Runs = (Corners.Num() + RunLength - 1) / RunLength;
				LeafBase = 1;
				while (LeafBase < Runs) { LeafBase *= 2; }
				Boxes.SetNum(2 * LeafBase);
				for (int32 Run = 0; Run < Runs; ++Run)
				{
					FRunBox& Box = Boxes[LeafBase + Run];
					for (int32 Slot = Run * RunLength; Slot < FMath::Min((Run + 1) * RunLength, Corners.Num()); ++Slot) { Box.Add(Points[Corners[Slot]], CellOf[Slot]); }
				}
				for (int32 Node = LeafBase - 1; Node >= 1; --Node) { Boxes[Node] = FRunBox::Union(Boxes[2 * Node], Boxes[2 * Node + 1]); }
			}

			/** The corner is no longer looked at. */
			void Drop(int32 Corner)
			{
				const int32 Slot = SlotOf.IsValidIndex(Corner) ? SlotOf[Corner] : INDEX_NONE;
				if (Slot == INDEX_NONE || !Alive[Slot]) { return; }
				Alive[Slot] = 0;
				const int32 Run = Slot / RunLength;
				FRunBox Box;
				for (int32 Other = Run * RunLength; Other < FMath::Min((Run + 1) * RunLength, Corners.Num()); ++Other)
				{
					if (Alive[Other]) { Box.Add(Points[Corners[Other]], CellOf[Other]); }
				}
				int32 Node = LeafBase + Run;
				Boxes[Node] = Box;
				for (Node /= 2; Node >= 1; Node /= 2) { Boxes[Node] = FRunBox::Union(Boxes[2 * Node], Boxes[2 * Node + 1]); }
			}

			/** Calls Visit on every corner of the runs that may reach inside the triangle, until Visit answers false; false then. */
			template <typename FVisit>
			bool ForEachIn(const FVector2D& A, const FVector2D& B, const FVector2D& C, FVisit&& Visit) const
			{
				FIntPoint CellMin, CellMax;
				if (Corners.IsEmpty() || !Map.Reach(A, B, C, CellMin, CellMax)) { return true; }
				// The grid's cells decide which corners an ear tests, as they did before the tree.
				// Within them the box and edge tests leave room for rounding: on a straight run of the
				// outline rounding alone decides whether a corner tests inside a flat ear, even from
				// beyond the ear's box, and that answer must not change.
				FRunBox Reach;
				Reach.Add(A, FIntPoint(0, 0));
				Reach.Add(B, FIntPoint(0, 0));
				Reach.Add(C, FIntPoint(0, 0));
				const double Scale = FMath::Max(Reach.Magnitude(), Boxes[1].Magnitude());
				const FVector2D* Edges[3][2] = {{&A, &B}, {&B, &C}, {&C, &A}};
				double Slack[3];
				double Longest = 0;
				for (int32 Edge = 0; Edge < 3; ++Edge)
				{
					const FVector2D& From = *Edges[Edge][0];
					const FVector2D& To = *Edges[Edge][1];
					const double Length = FMath::Abs(To.X - From.X) + FMath::Abs(To.Y - From.Y);
					Longest = FMath::Max(Longest, Length);
					// Far above the error of one cross product at this scale, twice over (the box's corner and the tested corner).
					Slack[Edge] = 64 * DBL_EPSILON * Length * 2 * Scale;
				}
				// A corner that tests inside lies within the ear with each edge pushed out by its
				// error; the corners move by at most the push over the sine of their angle, which
				// is unbounded for a flat ear: then only the edges prune.
				const double Doubled = Cross(A, B, C) - Slack[0];
				const double Push = Doubled > 0 ? 4 * FMath::Max3(Slack[0], Slack[1], Slack[2]) * Longest / Doubled + 1e-12 * Scale : UE_DOUBLE_BIG_NUMBER;
				const bool bBoxed = Push < Scale;
				Reach.MinX -= Push;
				Reach.MinY -= Push;
				Reach.MaxX += Push;
				Reach.MaxY += Push;
				// Read through plain pointers: this loop runs for every corner near every ear.
				const FRunBox* const BoxAt = Boxes.GetData();
				const FIntPoint* const CellAt = CellOf.GetData();
				const uint8* const AliveAt = Alive.GetData();
				const int32* const CornerAt = Corners.GetData();
				int32 Stack[64];
				int32 Top = 0;
				Stack[Top++] = 1;
				while (Top > 0)
				{
					const int32 Node = Stack[--Top];
					const FRunBox& Box = BoxAt[Node];
					if (Box.IsEmpty()) { continue; }
					if (Box.MaxCell.X < CellMin.X || Box.MinCell.X > CellMax.X || Box.MaxCell.Y < CellMin.Y || Box.MinCell.Y > CellMax.Y) { continue; }
					if (bBoxed && !Box.Overlaps(Reach)) { continue; }
					bool bBeyondAnEdge = false;
					for (int32 Edge = 0; Edge < 3 && !bBeyondAnEdge; ++Edge) { bBeyondAnEdge = Box.BeyondEdge(*Edges[Edge][0], *Edges[Edge][1], Slack[Edge]); }
					if (bBeyondAnEdge) { continue; }
					if (Node < LeafBase)
					{
						Stack[Top++] = 2 * Node + 1;
						Stack[Top++] = 2 * Node;
						continue;
					}
					const int32 Run = Node - LeafBase;
					for (int32 Slot = Run * RunLength; Slot < FMath::Min((Run + 1) * RunLength, Corners.Num()); ++Slot)
					{
						const FIntPoint& Cell = CellAt[Slot];
						if (!AliveAt[Slot] || Cell.X < CellMin.X || Cell.X > CellMax.X || Cell.Y < CellMin.Y || Cell.Y > CellMax.Y) { continue; }
						if (!Visit(CornerAt[Slot])) { return false; }
					}
				}
				return true;
			}

		private:
			static constexpr int32 RunLength = 4;

			struct FRunBox
			{
				double MinX = UE_DOUBLE_BIG_NUMBER, MinY = UE_DOUBLE_BIG_NUMBER;
				double MaxX = -UE_DOUBLE_BIG_NUMBER, MaxY = -UE_DOUBLE_BIG_NUMBER;
				FIntPoint MinCell = FIntPoint(MAX_int32, MAX_int32);
				FIntPoint MaxCell = FIntPoint(MIN_int32, MIN_int32);

				void Add(const FVector2D& Point, const FIntPoint& Cell)
				{
					MinCell = FIntPoint(FMath::Min(MinCell.X, Cell.X), FMath::Min(MinCell.Y, Cell.Y));
					MaxCell = FIntPoint(FMath::Max(MaxCell.X, Cell.X), FMath::Max(MaxCell.Y, Cell.Y));
					MinX = FMath::Min(MinX, Point.X);
					MinY = FMath::Min(MinY, Point.Y);
					MaxX = FMath::Max(MaxX, Point.X);
					MaxY = FMath::Max(MaxY, Point.Y);
				}
				static FRunBox Union(const FRunBox& First, const FRunBox& Second)
				{
					FRunBox Out;
					Out.MinX = FMath::Min(First.MinX, Second.MinX);
					Out.MinY = FMath::Min(First.MinY, Second.MinY);
					Out.MaxX = FMath::Max(First.MaxX, Second.MaxX);
					Out.MaxY = FMath::Max(First.MaxY, Second.MaxY);
					Out.MinCell = FIntPoint(FMath::Min(First.MinCell.X, Second.MinCell.X), FMath::Min(First.MinCell.Y, Second.MinCell.Y));
					Out.MaxCell = FIntPoint(FMath::Max(First.MaxCell.X, Second.MaxCell.X), FMath::Max(First.MaxCell.Y, Second.MaxCell.Y));
					return Out;
				}
				FORCEINLINE bool IsEmpty() const { return MinX > MaxX; }
				FORCEINLINE bool Overlaps(const FRunBox& Other) const { return MinX <= Other.MaxX && Other.MinX <= MaxX && MinY <= Other.MaxY && Other.MinY <= MaxY; }
				double Magnitude() const { return MinX > MaxX ? 0.0 : FMath::Max(FMath::Max(FMath::Abs(MinX), FMath::Abs(MaxX)), FMath::Max(FMath::Abs(MinY), FMath::Abs(MaxY))); }
				/** True when every point of the box lies clearly on the right of From -> To, where no corner of a counter-clockwise ear can be. */
				FORCEINLINE bool BeyondEdge(const FVector2D& From, const FVector2D& To, double Slack) const
				{
					const double DX = To.X - From.X;
					const double DY = To.Y - From.Y;
					// The cross product is linear in the point: its largest value on the box is at the corner facing the edge's left.
					const double X = DY > 0 ? MinX : MaxX;
					const double Y = DX > 0 ? MaxY : MinY;
					return DX * (Y - From.Y) - DY * (X - From.X) < -Slack;
				}
			};

			const TArray<FVector2D>& Points;
			TArray<int32> Corners;
			/** Per slot of Corners: still looked at. */
			TArray<uint8> Alive;
			/** Per point: its slot in Corners, if reflex at the start. */
			TArray<int32> SlotOf;
			TArray<FRunBox> Boxes;
			FCellMap Map;
			/** Per slot of Corners: its cell in the grid. */
			TArray<FIntPoint> CellOf;
			int32 LeafBase = 1;
		};

		/** Every reflex corner for every ear, whatever cells its box covers. */
		class FReflexList
		{
		public:
			FReflexList(const TArray<FVector2D>&, const TArray<int32>& InCorners) : Corners(InCorners) {}
			void Drop(int32) {}

			template <typename FVisit>
			bool ForEachIn(const FVector2D&, const FVector2D&, const FVector2D&, FVisit&& Visit) const
			{
				for (const int32 Corner : Corners)
				{
					if (!Visit(Corner)) { return false; }
				}
				return true;
			}

		private:
			const TArray<int32>& Corners;
		};

		/** Ear clipping of a counter-clockwise polygon; triangles keep its order. FSearch finds the reflex corners an ear may hold. */
		template <typename FSearch>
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
			// looks only at the reflex corners near it, not at all of them.
			FSearch Search(P, ReflexList);
			auto IsEar = [&](int32 Index)
			{
				if (Reflex[Index]) { return false; }
				const FVector2D& A = P[Prev[Index]];
				const FVector2D& B = P[Index];
				const FVector2D& C = P[Next[Index]];
				const int32 Before = Prev[Index];
				const int32 After = Next[Index];
				const FVector2D* const At = P.GetData();
				const uint8* const RemovedAt = Removed.GetData();
				const uint8* const ReflexAt = Reflex.GetData();
				return Search.ForEachIn(A, B, C, [&](int32 Other)
				{
					if (RemovedAt[Other] || !ReflexAt[Other] || Other == Before || Other == After || Other == Index) { return true; }
					// Bridge points repeat a position: one equal to a corner of the ear does not block it.
					const FVector2D& Point = At[Other];
					if (Point == A || Point == B || Point == C) { return true; }
					return !InsideTriangle(Point, A, B, C);
				});
			};
			auto Emit = [&](int32 Index) { Out.Add(FIntVector(Polygon.Indices[Prev[Index]], Polygon.Indices[Index], Polygon.Indices[Next[Index]])); };
			auto Unlink = [&](int32 Index)
			{
				Removed[Index] = 1;
				Search.Drop(Index);
				Next[Prev[Index]] = Next[Index];
				Prev[Next[Index]] = Prev[Index];
				for (const int32 Neighbour : {Prev[Index], Next[Index]})
				{
					if (Reflex[Neighbour] && Cross(P[Prev[Neighbour]], P[Neighbour], P[Next[Neighbour]]) > 0)
					{
						Reflex[Neighbour] = 0;
						Search.Drop(Neighbour);
					}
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
			switch (CornerSearch.load(std::memory_order_relaxed))
			{
			case UE::Testing::ECapCornerSearch::Grid: ClipEars<FReflexGrid>(Joined, Out); break;
			case UE::Testing::ECapCornerSearch::Every: ClipEars<FReflexList>(Joined, Out); break;
			default: ClipEars<FReflexTree>(Joined, Out); break;
			}
		}
		return Out;
	}
}

void UE::Testing::SetCapCornerSearch(ECapCornerSearch Search) { UE::PlanarCut::CornerSearch.store(Search, std::memory_order_relaxed); }

TArray<FIntVector> UE::Testing::TriangulateCapLoops(const TArray<FVector>& Positions, const TArray<TArray<int32>>& Loops, const FVector& Normal)
{
	return UE::PlanarCut::TriangulateLoops(Positions, Loops, Normal);
}
