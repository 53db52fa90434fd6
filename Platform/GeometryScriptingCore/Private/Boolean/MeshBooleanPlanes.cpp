/*
 * Computes a boolean by cutting each mesh's triangles with the planes of the other and keeping the
 * parts on the wanted side. Run turns the triangles into convex pieces, builds one partition tree
 * per mesh, and has each tree clip the pieces held by the other, with inversions between the
 * passes so that every kind is worked out as a union. What remains goes to Assemble, which welds
 * corners, adds the corners neighbours have on shared sides, triangulates, and accepts the surface
 * only if it is closed. SplitPiece is the one place where a point is judged against a plane while
 * cutting, so building and clipping share its tolerance. The clipping order in Run matters, since
 * it decides which copy of two coincident faces survives.
 */
#include "Boolean/MeshBooleanPlanes.h"

#include "Operations/PrimitiveBuilder.h"

namespace Tesku::Private::MeshBooleanPlanes
{
	using namespace UE::Geometry;

	/** Pieces beyond this many mean the tree is cutting far more than the meshes hold. */
	constexpr int32 MaxPieces = 400000;

	// The points P with Normal · P = W. Normal has unit length when it comes from PlaneOf, so
	// Normal · P - W is a true distance and can be compared with Epsilon.
	struct FPlane3
	{
		FVector3d Normal = FVector3d::ZeroVector;
		double W = 0.0;

		// Negating both terms keeps the same set of points and swaps front and back: z = 2 facing
		// up is (0,0,1), W 2, and flipped it is (0,0,-1), W -2.
		void Flip()
		{
			Normal = -Normal;
			W = -W;
		}
	};

	/** A convex piece of one source triangle, its corners in order around its plane. */
	struct FPiece
	{
		TArray<FVector3d> Points;
		FPlane3 Plane;
		/** The source triangle: A's first, then B's. */
		int32 Source = 0;
		bool bFlipped = false;

		// Corner order and plane have to turn together. Assemble projects the corners by the
		// plane's normal and drops triangles that come out clockwise, so a piece with only one of
		// the two reversed would vanish there.
		void Flip()
		{
			for (int32 Low = 0, High = Points.Num() - 1; Low < High; ++Low, --High) { Swap(Points[Low], Points[High]); }
			Plane.Flip();
			bFlipped = !bFlipped;
		}
	};

	// The values are bits, so OR-ing the sides of several points sums them up: InFront | Behind is
	// Across, and OnPlane adds nothing. A triangle with one corner on the plane and two in front
	// gives 0 | 1 | 1 = InFront and is not cut.
	enum : uint8
	{
		OnPlane = 0,
		InFront = 1,
		Behind = 2,
		Across = 3
	};

	struct FSplit
	{
		TArray<FPiece> Front;
		TArray<FPiece> Back;
	};

	/** Splits the piece by the plane; pieces in the plane go with the side they face. */
	void SplitPiece(const FPlane3& Plane, FPiece&& Piece, double Epsilon, FSplit& Out)
	{
		TArray<uint8> Sides;
		uint8 Whole = OnPlane;
		for (const FVector3d& P : Piece.Points)
		{
			const double T = FVector3d::DotProduct(Plane.Normal, P) - Plane.W;
			const uint8 Side = T < -Epsilon ? Behind : (T > Epsilon ? InFront : OnPlane);
			Sides.Add(Side);
			Whole |= Side;
		}
		switch (Whole)
		{
		// With every corner in the plane, facing decides: the same way as the plane goes to the
		// front, the opposite way to the back. Clip relies on this to keep or drop coincident
		// faces.
		case OnPlane:
			(FVector3d::DotProduct(Plane.Normal, Piece.Plane.Normal) > 0.0 ? Out.Front : Out.Back).Add(MoveTemp(Piece));
			return;
		case InFront: Out.Front.Add(MoveTemp(Piece)); return;
		case Behind: Out.Back.Add(MoveTemp(Piece)); return;
		default: break;
		}
		// Both halves inherit the plane of the whole piece instead of deriving one from their
		// corners, so repeated cuts do not let the plane drift and a thin sliver still has a
		// usable normal.
		FPiece Front{{}, Piece.Plane, Piece.Source, Piece.bFlipped};
		FPiece Back{{}, Piece.Plane, Piece.Source, Piece.bFlipped};
		const int32 Count = Piece.Points.Num();
		for (int32 I = 0; I < Count; ++I)
		{
			const int32 J = (I + 1) % Count;
			const FVector3d& VI = Piece.Points[I];
			const FVector3d& VJ = Piece.Points[J];
			// A corner on the plane passes both tests and goes into both halves, which therefore
			// share it without a new point being made.
			if (Sides[I] != Behind) { Front.Points.Add(VI); }
			if (Sides[I] != InFront) { Back.Points.Add(VI); }
			if ((Sides[I] | Sides[J]) == Across)
			{
				// The ends lie on opposite sides by more than Epsilon each, so the divisor cannot
				// be zero. With distances 3 at VI and -1 at VJ, T = -3 / -4 = 0.75, three quarters
				// of the way to VJ.
				const double T = (Plane.W - FVector3d::DotProduct(Plane.Normal, VI)) / FVector3d::DotProduct(Plane.Normal, VJ - VI);
				const FVector3d Cut = VI + (VJ - VI) * T;
				Front.Points.Add(Cut);
				Back.Points.Add(Cut);
			}
		}
		// A half with fewer than three corners has no area and is dropped.
		if (Front.Points.Num() >= 3) { Out.Front.Add(MoveTemp(Front)); }
		if (Back.Points.Num() >= 3) { Out.Back.Add(MoveTemp(Back)); }
	}

	/** A partition tree of a closed surface: behind a node's plane with no child there is inside. */
	class FTree
	{
	public:
		// Pieces holds the faces lying in Plane, whichever way they face. Front and Back are
		// indices into Nodes; a missing front child means the space there is outside the solid.
		struct FNode
		{
			FPlane3 Plane;
			TArray<FPiece> Pieces;
			int32 Front = INDEX_NONE;
			int32 Back = INDEX_NONE;
		};

		FTree(TArray<FPiece>&& Pieces, double InEpsilon) : Epsilon(InEpsilon)
		{
			if (Pieces.IsEmpty()) { return; }
			struct FWork { int32 Node; TArray<FPiece> Pieces; };
			// An explicit stack is used because the tree can be as deep as the mesh has faces: on
			// a convex mesh every plane has all the other faces behind it, which gives a single
			// chain.
			TArray<FWork> Stack;
			Nodes.AddDefaulted();
			Stack.Add({0, MoveTemp(Pieces)});
			while (!Stack.IsEmpty())
			{
				FWork Work = Stack.Pop();
				// The first piece's plane splits the rest; pieces in it stay at the node.
				const FPlane3 Plane = Work.Pieces[0].Plane;
				// Plane is a copy because the loop below moves Pieces[0] away. That piece lies in
				// its own plane, so it stays at this node instead of going down again, which is
				// what lets the work come to an end.
				Nodes[Work.Node].Plane = Plane;
				FSplit Split;
				for (FPiece& Piece : Work.Pieces)
				{
					FSplit Sides;
					SplitPiece(Plane, MoveTemp(Piece), Epsilon, Sides);
					// SplitPiece sends coplanar pieces to the front or back by facing, so both
					// lists are searched for pieces that belong to this node.
					for (FPiece& Front : Sides.Front) { (IsInPlane(Plane, Front) ? Nodes[Work.Node].Pieces : Split.Front).Add(MoveTemp(Front)); }
					for (FPiece& Back : Sides.Back) { (IsInPlane(Plane, Back) ? Nodes[Work.Node].Pieces : Split.Back).Add(MoveTemp(Back)); }
				}
				if (!Split.Front.IsEmpty())
				{
					// Adding a node may move the whole array, so nodes are reached by index and
					// looked up again after the addition; a reference to the parent held across
					// this line would dangle.
					const int32 Child = Nodes.AddDefaulted();
					Nodes[Work.Node].Front = Child;
					Stack.Add({Child, MoveTemp(Split.Front)});
				}
				if (!Split.Back.IsEmpty())
				{
					const int32 Child = Nodes.AddDefaulted();
					Nodes[Work.Node].Back = Child;
					Stack.Add({Child, MoveTemp(Split.Back)});
				}
			}
		}

		/** The parts of the pieces outside this tree's solid. */
		TArray<FPiece> Clip(TArray<FPiece>&& Pieces, int32& InOutBudget) const
		{
			TArray<FPiece> Kept;
			if (Nodes.IsEmpty())
			{
				return MoveTemp(Pieces);
			}
			struct FWork { int32 Node; TArray<FPiece> Pieces; };
			TArray<FWork> Stack;
			Stack.Add({0, MoveTemp(Pieces)});
			while (!Stack.IsEmpty())
			{
				FWork Work = Stack.Pop();
				const FNode& Node = Nodes[Work.Node];
				FSplit Split;
				for (FPiece& Piece : Work.Pieces) { SplitPiece(Node.Plane, MoveTemp(Piece), Epsilon, Split); }
				// The budget counts pieces at each node they pass, not just the final ones: a
				// piece that goes down through ten nodes uses ten. It is shared by all the passes
				// of a run, and the empty array returned on overrun is no result, so callers must
				// test the budget.
				InOutBudget -= Split.Front.Num() + Split.Back.Num();
				if (InOutBudget < 0) { return {}; }
				if (Node.Front != INDEX_NONE) { Stack.Add({Node.Front, MoveTemp(Split.Front)}); }
				else { Kept.Append(MoveTemp(Split.Front)); }
				// Behind a plane with nothing further is inside: those parts go.
				if (Node.Back != INDEX_NONE) { Stack.Add({Node.Back, MoveTemp(Split.Back)}); }
			}
			return Kept;
		}

		/** Removes the parts of this tree's pieces that lie inside the other's solid. */
		bool ClipTo(const FTree& Other, int32& InOutBudget)
		{
			for (FNode& Node : Nodes)
			{
				Node.Pieces = Other.Clip(MoveTemp(Node.Pieces), InOutBudget);
				if (InOutBudget < 0) { return false; }
			}
			return true;
		}

		/** Turns the solid inside out. */
		void Invert()
		{
			// Swapping the children along with the planes keeps the tree valid without a rebuild:
			// a missing back child, which meant inside, becomes a missing front child, which means
			// outside.
			for (FNode& Node : Nodes)
			{
				for (FPiece& Piece : Node.Pieces) { Piece.Flip(); }
				Node.Plane.Flip();
				Swap(Node.Front, Node.Back);
			}
		}

		// Moves the pieces out, so the tree has planes but no faces afterwards.
		void TakePieces(TArray<FPiece>& Out)
		{
			for (FNode& Node : Nodes) { Out.Append(MoveTemp(Node.Pieces)); }
		}

	private:
		bool IsInPlane(const FPlane3& Plane, const FPiece& Piece) const
		{
			for (const FVector3d& P : Piece.Points)
			{
				if (FMath::Abs(FVector3d::DotProduct(Plane.Normal, P) - Plane.W) > Epsilon) { return false; }
			}
			return true;
		}

		TArray<FNode> Nodes;
		double Epsilon = 0.0;
	};

	/** Point positions merged within a tolerance, looked up through a grid of that cell size. */
	class FWelder
	{
	public:
		// The floor on the cell size keeps KeyOf from dividing by zero when the tolerance is zero.
		explicit FWelder(double InTolerance) : Tolerance(InTolerance), Cell(FMath::Max(InTolerance, 1e-12)) {}

		int32 Add(const FVector3d& P)
		{
			const FIntVector Key = KeyOf(P);
			// Cells are as wide as the tolerance, so a point within reach differs by at most one
			// cell along each axis and these 27 cells are enough.
			for (int32 DX = -1; DX <= 1; ++DX) for (int32 DY = -1; DY <= 1; ++DY) for (int32 DZ = -1; DZ <= 1; ++DZ)
			{
				if (const TArray<int32>* Bucket = Grid.Find(FIntVector(Key.X + DX, Key.Y + DY, Key.Z + DZ)))
				{
					for (const int32 Candidate : *Bucket)
					{
						// The first match wins, not the nearest, and the stored position is never
						// moved. The outcome therefore depends on the order in which points are
						// added.
						if (FVector3d::DistSquared(Positions[Candidate], P) <= Tolerance * Tolerance) { return Candidate; }
					}
				}
			}
			const int32 Index = Positions.Add(P);
			Grid.FindOrAdd(Key).Add(Index);
			return Index;
		}

		TArray<FVector3d> Positions;

	private:
		// With the tolerance Run sets, 1e-7 of the largest coordinate, a key stays near ten
		// million at most, well within int32.
		FIntVector KeyOf(const FVector3d& P) const { return FIntVector(FMath::FloorToInt32(P.X / Cell), FMath::FloorToInt32(P.Y / Cell), FMath::FloorToInt32(P.Z / Cell)); }

		double Tolerance;
		double Cell;
		TMap<FIntVector, TArray<int32>> Grid;
	};

	/** The welded points that lie on a segment, found through a coarse grid walked along it. */
	class FPointsNearSegments
	{
	public:
		// Keeps a reference to the positions and indexes them once, so the array must outlive this
		// object and must not change while it is in use.
		FPointsNearSegments(const TArray<FVector3d>& InPositions, double InCell, double InTolerance)
			: Positions(InPositions), Cell(FMath::Max(InCell, 1e-9)), Tolerance(InTolerance)
		{
			for (int32 Index = 0; Index < Positions.Num(); ++Index) { Grid.FindOrAdd(KeyOf(Positions[Index])).Add(Index); }
		}

		/** The points strictly between From and To within the tolerance of the segment, in order along it. */
		TArray<int32> Between(int32 From, int32 To, TSet<FIntVector>& Seen, TSet<int32>& Tried) const
		{
			TArray<TPair<double, int32>> Along;
			const FVector3d& P = Positions[From];
			const FVector3d D = Positions[To] - P;
			const double Length = D.Size();
			if (Length <= Tolerance) { return {}; }
			Seen.Reset();
			Tried.Reset();
			// Samples are at most one cell apart, so the cells around them cover everything near
			// the segment. A length of 10 with cells of 4 gives 3 steps, 3.33 apart.
			const int32 Steps = FMath::Max(1, FMath::CeilToInt32(Length / Cell));
			for (int32 Step = 0; Step <= Steps; ++Step)
			{
				const FIntVector Key = KeyOf(P + D * (double(Step) / Steps));
				for (int32 DX = -1; DX <= 1; ++DX) for (int32 DY = -1; DY <= 1; ++DY) for (int32 DZ = -1; DZ <= 1; ++DZ)
				{
					const FIntVector Near(Key.X + DX, Key.Y + DY, Key.Z + DZ);
					// Neighbouring samples share most of their 27 cells. Seen skips those already
					// searched; it and Tried belong to the caller so that their memory is reused
					// from side to side.
					if (Seen.Contains(Near)) { continue; }
					Seen.Add(Near);
					const TArray<int32>* Bucket = Grid.Find(Near);
					if (!Bucket) { continue; }
					for (const int32 Candidate : *Bucket)
					{
						if (Candidate == From || Candidate == To || Tried.Contains(Candidate)) { continue; }
						Tried.Add(Candidate);
						const double T = FVector3d::DotProduct(Positions[Candidate] - P, D) / (Length * Length);
						// Points within the tolerance of either end are left out, as they would
						// add a side of almost no length. Both ends are treated alike, so a
						// neighbour walking this side the other way can pick up the same points in
						// reverse.
						if (T * Length <= Tolerance || (1.0 - T) * Length <= Tolerance) { continue; }
						if (FVector3d::DistSquared(P + D * T, Positions[Candidate]) <= Tolerance * Tolerance) { Along.Add({T, Candidate}); }
					}
				}
			}
			Along.Sort([](const TPair<double, int32>& L, const TPair<double, int32>& R) { return L.Key < R.Key; });
			TArray<int32> Points;
			for (const TPair<double, int32>& Entry : Along) { Points.Add(Entry.Value); }
			return Points;
		}

	private:
		FIntVector KeyOf(const FVector3d& P) const { return FIntVector(FMath::FloorToInt32(P.X / Cell), FMath::FloorToInt32(P.Y / Cell), FMath::FloorToInt32(P.Z / Cell)); }

		const TArray<FVector3d>& Positions;
		double Cell;
		double Tolerance;
		TMap<FIntVector, TArray<int32>> Grid;
	};

	/** The plane of a source triangle; zero normal for one of no area. */
	FPlane3 PlaneOf(const FVector3d& P0, const FVector3d& P1, const FVector3d& P2)
	{
		FPlane3 Plane;
		Plane.Normal = FVector3d::CrossProduct(P1 - P0, P2 - P0).GetSafeNormal(0.0);
		// Taking W at the centroid shares the rounding among the three corners instead of
		// favouring one.
		Plane.W = FVector3d::DotProduct(Plane.Normal, (P0 + P1 + P2) / 3.0);
		return Plane;
	}

	// Works on references to both inputs, which must stay alive and unchanged through Run. The
	// tolerances and the group offset are set there before anything else uses them.
	class FBooleanByPlanes
	{
	public:
		FBooleanByPlanes(const FMeshSoup& InA, const FMeshSoup& InB) : A(InA), B(InB) {}

		bool Run(EMeshBooleanKind Kind, FMeshSoup& Out, FString& OutError)
		{
			double Largest = 1.0;
			for (const FVector3d& P : A.Positions) { Largest = FMath::Max(Largest, P.GetAbsMax()); }
			for (const FVector3d& P : B.Positions) { Largest = FMath::Max(Largest, P.GetAbsMax()); }
			// Far above the rounding of a cut point, far below any feature a model is made of.
			Epsilon = Largest * 1e-9;
			// Wider than Epsilon because one crossing can be computed from different pieces with
			// slightly different results, and those have to become one point. With a largest
			// coordinate of 500, Epsilon is 5e-7 and this is 5e-5.
			WeldTolerance = Largest * 1e-7;
			GroupOffset = 0;
			// B's groups are moved past A's so the two never merge: if A uses groups 0 to 4 the
			// offset is 5, and B's group 0 becomes 5.
			for (const FSoupTriangle& T : A.Triangles) { GroupOffset = FMath::Max(GroupOffset, T.Group + 1); }

			FTree TreeA(PiecesOf(A, 0), Epsilon);
			FTree TreeB(PiecesOf(B, A.Triangles.Num()), Epsilon);
			int32 Budget = MaxPieces;
			bool bWithin = true;
			bool bFlipResult = false;
			switch (Kind)
			{
			case EMeshBooleanKind::Union:
				bWithin = TreeA.ClipTo(TreeB, Budget) && TreeB.ClipTo(TreeA, Budget);
				// The second pass with B inverted removes duplicates. Where faces of A and B
				// coincide and face the same way, both survive the first passes; turned over, B's
				// copy opposes A's plane, falls behind it and goes. Coincident faces that oppose
				// each other are already gone from both meshes by then.
				TreeB.Invert();
				bWithin = bWithin && TreeB.ClipTo(TreeA, Budget);
				TreeB.Invert();
				break;
			case EMeshBooleanKind::Difference:
				// A minus B is the complement of (complement of A) union B, so this is the union
				// sequence with A inverted. Only the pieces are turned back at the end, since the
				// trees are not needed again.
				TreeA.Invert();
				bWithin = TreeA.ClipTo(TreeB, Budget) && TreeB.ClipTo(TreeA, Budget);
				TreeB.Invert();
				bWithin = bWithin && TreeB.ClipTo(TreeA, Budget);
				TreeB.Invert();
				bFlipResult = true;
				break;
			case EMeshBooleanKind::Intersection:
				// The intersection is the complement of the union of both complements. B is
				// clipped once before its own inversion, so that its copy of a face coinciding
				// with one of A and facing the same way goes here, leaving A's copy to stand.
				TreeA.Invert();
				bWithin = TreeB.ClipTo(TreeA, Budget);
				TreeB.Invert();
				bWithin = bWithin && TreeA.ClipTo(TreeB, Budget) && TreeB.ClipTo(TreeA, Budget);
				bFlipResult = true;
				break;
			}
			if (!bWithin)
			{
				OutError = TEXT("The meshes cut each other into too many pieces.");
				return false;
			}
			TArray<FPiece> Pieces;
			TreeA.TakePieces(Pieces);
			TreeB.TakePieces(Pieces);
			if (bFlipResult) { for (FPiece& Piece : Pieces) { Piece.Flip(); } }
			if (!Assemble(Pieces, Out))
			{
				OutError = TEXT("The meshes touch where the intersection cannot be settled: the cut surface does not close.");
				return false;
			}
			return true;
		}

	private:
		const FSoupTriangle& SourceTriangle(int32 Source) const { return Source < A.Triangles.Num() ? A.Triangles[Source] : B.Triangles[Source - A.Triangles.Num()]; }
		const FMeshSoup& SourceSoup(int32 Source) const { return Source < A.Triangles.Num() ? A : B; }

		TArray<FPiece> PiecesOf(const FMeshSoup& Soup, int32 FirstSource) const
		{
			TArray<FPiece> Pieces;
			Pieces.Reserve(Soup.Triangles.Num());
			for (int32 Index = 0; Index < Soup.Triangles.Num(); ++Index)
			{
				const FIndex3i V = Soup.Triangles[Index].V;
				FPiece Piece;
				Piece.Points = {Soup.Positions[V.A], Soup.Positions[V.B], Soup.Positions[V.C]};
				Piece.Plane = PlaneOf(Piece.Points[0], Piece.Points[1], Piece.Points[2]);
				// Counts skipped triangles too, so Source stays a direct index into A's triangles
				// followed by B's.
				Piece.Source = FirstSource + Index;
				// A triangle of no area bounds nothing; its neighbours close over it once welded.
				if (Piece.Plane.Normal.IsZero()) { continue; }
				Pieces.Add(MoveTemp(Piece));
			}
			return Pieces;
		}

		/** Welds the pieces, puts the points that lie on their sides into them, triangulates and checks the surface is closed. */
		bool Assemble(const TArray<FPiece>& Pieces, FMeshSoup& Out) const
		{
			FWelder Welder(WeldTolerance);
			TArray<TArray<int32>> Loops;
			Loops.Reserve(Pieces.Num());
			double EdgeSum = 0.0;
			int32 EdgeCount = 0;
			for (const FPiece& Piece : Pieces)
			{
				// A loop is added even for a piece that collapses, since Loops and Pieces are
				// matched by index further down.
				TArray<int32>& Loop = Loops.AddDefaulted_GetRef();
				for (const FVector3d& P : Piece.Points)
				{
					const int32 Index = Welder.Add(P);
					// Corners welded together would give a side of no length, so repeats in a row
					// are dropped here, and the one across the end of the loop just below.
					if (Loop.IsEmpty() || Loop.Last() != Index) { Loop.Add(Index); }
				}
				while (Loop.Num() > 1 && Loop.Last() == Loop[0]) { Loop.Pop(); }
				for (int32 Corner = 0; Corner < Piece.Points.Num(); ++Corner)
				{
					EdgeSum += FVector3d::Dist(Piece.Points[Corner], Piece.Points[(Corner + 1) % Piece.Points.Num()]);
					++EdgeCount;
				}
			}
			const TArray<FVector3d>& Positions = Welder.Positions;
			// Cells the size of an average side keep both the walk along a side and the number of
			// points in each cell short.
			const FPointsNearSegments Near(Positions, EdgeCount > 0 ? EdgeSum / EdgeCount : 1.0, WeldTolerance);
			TSet<FIntVector> Seen;
			TSet<int32> Tried;

			FMeshSoup Result;
			Result.NumUVLayers = FMath::Max(A.NumUVLayers, B.NumUVLayers);
			Result.bHasMaterialIDs = A.bHasMaterialIDs || B.bHasMaterialIDs;
			Result.bHasGroups = true;
			Result.Positions = Positions;
			for (int32 PieceIndex = 0; PieceIndex < Pieces.Num(); ++PieceIndex)
			{
				const TArray<int32>& Loop = Loops[PieceIndex];
				// Welding can shrink a sliver to two points or one; it then has no area to fill.
				if (Loop.Num() < 3) { continue; }
				// A neighbour cut finer along a shared side has corners on it: they join this side too.
				TArray<int32> Ring;
				for (int32 Corner = 0; Corner < Loop.Num(); ++Corner)
				{
					const int32 From = Loop[Corner];
					const int32 To = Loop[(Corner + 1) % Loop.Num()];
					Ring.Add(From);
					Ring.Append(Near.Between(From, To, Seen, Tried));
				}
				const FPiece& Piece = Pieces[PieceIndex];
				const FPlaneAxes Flat(Piece.Plane.Normal);
				TArray<FVector2d> Polygon;
				for (const int32 Index : Ring) { Polygon.Add(Flat(Positions[Index])); }
				for (const FIndex3i& T : TriangulateSimplePolygon(Polygon))
				{
					const FIndex3i V(Ring[T.A], Ring[T.B], Ring[T.C]);
					if (V.A == V.B || V.B == V.C || V.C == V.A) { continue; }
					const FVector2d F0 = Polygon[T.A], F1 = Polygon[T.B], F2 = Polygon[T.C];
					// Points added along a side are in line with its ends, so the triangulation
					// can give triangles of no area. These are left out, and should that open a
					// gap, IsClosed finds it.
					if (((F1 - F0) ^ (F2 - F0)) <= 0.0) { continue; }
					Result.Triangles.Add(MakeTriangle(Piece, V, Positions));
				}
			}
			// The surface is built in a local mesh, so a failed check leaves Out as it was.
			if (!IsClosed(Result)) { return false; }
			Out = MoveTemp(Result);
			return true;
		}

		/** The triangle with its source's group, material and UVs at its corners. */
		FSoupTriangle MakeTriangle(const FPiece& Piece, const FIndex3i& V, const TArray<FVector3d>& Positions) const
		{
			const FSoupTriangle& Source = SourceTriangle(Piece.Source);
			const FMeshSoup& Soup = SourceSoup(Piece.Source);
			const bool bFromB = Piece.Source >= A.Triangles.Num();
			FSoupTriangle Out;
			Out.V = V;
			Out.Group = Source.Group + (bFromB ? GroupOffset : 0);
			Out.MaterialID = Source.MaterialID;
			// Listed in the order of Source.V even when the piece was turned over, so each
			// position still goes with its own corner of Source.
			const FVector3d SourceCorners[3] = {Soup.Positions[Source.V.A], Soup.Positions[Source.V.B], Soup.Positions[Source.V.C]};
			const FVector3d Points[3] = {Positions[V.A], Positions[V.B], Positions[V.C]};
			Soup.CarryUVs(Source, SourceCorners, Points, Out);
			return Out;
		}

		/** Every side of every triangle is met once by a side running the other way. */
		static bool IsClosed(const FMeshSoup& Soup)
		{
			TMap<uint64, int32> Sides;
			// Packs a directed side into one number, the start in the high half and the end in the
			// low half, so 3 to 7 and 7 to 3 are different keys.
			auto Key = [](int32 From, int32 To) { return (uint64(uint32(From)) << 32) | uint32(To); };
			for (const FSoupTriangle& T : Soup.Triangles)
			{
				for (int32 Corner = 0; Corner < 3; ++Corner)
				{
					int32& Count = Sides.FindOrAdd(Key(T.V[Corner], T.V[(Corner + 1) % 3]));
					// A side used twice in the same direction fails at once, which also rejects an
					// edge where four triangles meet. A mesh with no triangles passes, so the
					// intersection of two meshes that lie apart succeeds with an empty result.
					if (++Count > 1) { return false; }
				}
			}
			for (const TPair<uint64, int32>& Side : Sides)
			{
				const int32 From = int32(Side.Key >> 32), To = int32(Side.Key & 0xffffffffu);
				if (!Sides.Contains(Key(To, From))) { return false; }
			}
			return true;
		}

		const FMeshSoup& A;
		const FMeshSoup& B;
		double Epsilon = 0.0;
		double WeldTolerance = 0.0;
		int32 GroupOffset = 0;
	};
}

namespace UE::Geometry
{
	bool ComputeMeshBooleanByPlanes(const FMeshSoup& A, const FMeshSoup& B, EMeshBooleanKind Kind, FMeshSoup& Out, FString& OutError)
	{
		Tesku::Private::MeshBooleanPlanes::FBooleanByPlanes Boolean(A, B);
		// Out is written only after Run has finished reading both inputs, so it may be the same
		// mesh as A or B.
		FMeshSoup Result;
		if (!Boolean.Run(Kind, Result, OutError)) { return false; }
		Out = MoveTemp(Result);
		return true;
	}
}
