/*
 * Combines two triangle meshes by cutting each along the other. Run works in a fixed order: Gather
 * snaps both meshes to one integer grid, Intersect finds the segments where triangle pairs cross,
 * Split cuts triangles along them, and Classify decides which pieces lie inside the other mesh.
 * The operation then keeps, drops or flips pieces. Side tests use exact integers, while crossing
 * points are computed in floating point. Contact that the exact tests can't settle makes Run fail,
 * and the plane-based method takes over.
 */
#include "Boolean/MeshBooleanArrangement.h"

#include "Boolean/MeshBooleanPlanes.h"
#include "Operations/PrimitiveBuilder.h"

namespace Tesku::Private::MeshBooleanArrangement
{
	using namespace UE::Geometry;
	using FWide = __int128;

	// An input vertex as whole multiples of Step. Crossing points get no grid entry, so Orient can
	// be asked about input vertices only.
	struct FGridPoint
	{
		int64 X = 0, Y = 0, Z = 0;
	};

	/** The sign of the volume of (A, B, C, D), exact: coordinates are below 2^41, so the products fit. */
	int32 Orient(const FGridPoint& A, const FGridPoint& B, const FGridPoint& C, const FGridPoint& D)
	{
		const FWide BX = B.X - A.X, BY = B.Y - A.Y, BZ = B.Z - A.Z;
		const FWide CX = C.X - A.X, CY = C.Y - A.Y, CZ = C.Z - A.Z;
		const FWide DX = D.X - A.X, DY = D.Y - A.Y, DZ = D.Z - A.Z;
		// Positive when D lies on the side that the normal (B - A) x (C - A) points to: A at the
		// origin and B, C, D one unit along X, Y, Z give 1. Zero means the four points share a
		// plane.
		const FWide Det = BX * (CY * DZ - CZ * DY) - BY * (CX * DZ - CZ * DX) + BZ * (CX * DY - CY * DX);
		return Det > 0 ? 1 : (Det < 0 ? -1 : 0);
	}

	/** A point where an edge of one mesh passes through a triangle of the other. */
	struct FCrossingKey
	{
		// The lower vertex id comes first, so the two triangles sharing an edge, which walk it in
		// opposite directions, look up the same crossing.
		int32 EdgeLow, EdgeHigh, Triangle;
		bool operator==(const FCrossingKey& Other) const { return EdgeLow == Other.EdgeLow && EdgeHigh == Other.EdgeHigh && Triangle == Other.Triangle; }
		friend uint32 GetTypeHash(const FCrossingKey& Key) { return HashCombine(HashCombine(GetTypeHash(Key.EdgeLow), GetTypeHash(Key.EdgeHigh)), GetTypeHash(Key.Triangle)); }
	};

	// The input edge a crossing point lies on. Split uses it to tell points on a triangle's border
	// from points in its interior.
	struct FCrossing
	{
		int32 EdgeLow, EdgeHigh;
	};

	// Direction doesn't matter: (7, 3) and (3, 7) both put 3 in the high half and 7 in the low
	// half.
	uint64 EdgeKey(int32 A, int32 B) { return (uint64(uint32(FMath::Min(A, B))) << 32) | uint32(FMath::Max(A, B)); }

	// Part of an input triangle, or a whole uncut one. Its corners index the shared Positions, and
	// it remembers which mesh it came from.
	struct FPiece
	{
		FSoupTriangle Triangle;
		bool bFromB = false;
	};

	class FArrangement
	{
	public:
		FArrangement(const FMeshSoup& InA, const FMeshSoup& InB) : A(InA), B(InB) {}

		bool Run(EMeshBooleanKind Kind, FMeshSoup& Out, FString& OutError)
		{
			Gather();
			if (!Intersect(OutError)) { return false; }
			TArray<FPiece> Pieces;
			for (int32 Tri = 0; Tri < Triangles.Num(); ++Tri)
			{
				if (!Split(Tri, Pieces))
				{
					OutError = TEXT("The meshes touch where the intersection cannot be settled (faces in one plane, or an edge through an edge).");
					return false;
				}
			}
			Classify(Pieces);
			Out = FMeshSoup();
			Out.NumUVLayers = FMath::Max(A.NumUVLayers, B.NumUVLayers);
			Out.bHasMaterialIDs = A.bHasMaterialIDs || B.bHasMaterialIDs;
			Out.bHasGroups = true;
			// The whole vertex array is copied so that piece indices stay valid; vertices used by
			// no kept triangle remain in it.
			Out.Positions = Positions;
			for (int32 Index = 0; Index < Pieces.Num(); ++Index)
			{
				const bool bInside = Inside[Component[Index]] != 0;
				const bool bB = Pieces[Index].bFromB;
				bool bKeep = false, bFlip = false;
				switch (Kind)
				{
				case EMeshBooleanKind::Union: bKeep = !bInside; break;
				case EMeshBooleanKind::Intersection: bKeep = bInside; break;
				// A minus B is A's surface outside B plus B's surface inside A. The latter is
				// flipped because it now bounds the remaining solid from the other side.
				case EMeshBooleanKind::Difference: bKeep = bB ? bInside : !bInside; bFlip = bB; break;
				}
				if (!bKeep) { continue; }
				FSoupTriangle T = Pieces[Index].Triangle;
				if (bFlip) { FMeshSoup::Flip(T); }
				Out.Triangles.Add(MoveTemp(T));
			}
			return true;
		}

	private:
		void Gather()
		{
			CountA = A.Positions.Num();
			FAxisAlignedBox3d Bounds;
			for (const FVector3d& P : A.Positions) { Bounds.Contain(P); }
			for (const FVector3d& P : B.Positions) { Bounds.Contain(P); }
			// One scale serves both meshes, so their vertices land on the same grid. A largest
			// coordinate of 1024 gives a Step of 2^-30; the floor of 1e-6 keeps Step above zero
			// when everything sits at the origin.
			const double Largest = FMath::Max3(FMath::Max(FMath::Abs(Bounds.Min.X), FMath::Abs(Bounds.Max.X)),
				FMath::Max(FMath::Abs(Bounds.Min.Y), FMath::Abs(Bounds.Max.Y)), FMath::Max(FMath::Abs(Bounds.Min.Z), FMath::Abs(Bounds.Max.Z)));
			// Every coordinate becomes a multiple of Step below 2^40 in size.
			Step = FMath::Max(Largest, 1e-6) / double(1ll << 40);
			auto Snap = [this](const FVector3d& P)
			{
				FGridPoint G{int64(FMath::RoundToDouble(P.X / Step)), int64(FMath::RoundToDouble(P.Y / Step)), int64(FMath::RoundToDouble(P.Z / Step))};
				Grid.Add(G);
				// Positions are rebuilt from the grid, so the floating-point work sees the same
				// snapped shape as the exact tests.
				Positions.Add(FVector3d(double(G.X) * Step, double(G.Y) * Step, double(G.Z) * Step));
			};
			for (const FVector3d& P : A.Positions) { Snap(P); }
			for (const FVector3d& P : B.Positions) { Snap(P); }
			// Keeps the polygroups of the two meshes apart: if A's highest group is 4, B's group 0
			// becomes 5.
			const int32 GroupOffset = [this]()
			{
				int32 Max = 0;
				for (const FSoupTriangle& T : A.Triangles) { Max = FMath::Max(Max, T.Group); }
				return Max + 1;
			}();
			for (const FSoupTriangle& T : A.Triangles) { Triangles.Add(T); FromB.Add(0); }
			for (const FSoupTriangle& T : B.Triangles)
			{
				FSoupTriangle Moved = T;
				// B's vertices follow A's in the shared arrays, so its indices move up by A's
				// vertex count.
				Moved.V = FIndex3i(T.V.A + CountA, T.V.B + CountA, T.V.C + CountA);
				Moved.Group += GroupOffset;
				Triangles.Add(MoveTemp(Moved));
				FromB.Add(1);
			}
			Segments.SetNum(Triangles.Num());
		}

		FVector3d Min3(int32 Tri) const
		{
			const FIndex3i V = Triangles[Tri].V;
			return Positions[V.A].ComponentMin(Positions[V.B]).ComponentMin(Positions[V.C]);
		}
		FVector3d Max3(int32 Tri) const
		{
			const FIndex3i V = Triangles[Tri].V;
			return Positions[V.A].ComponentMax(Positions[V.B]).ComponentMax(Positions[V.C]);
		}

		/** The crossing of edge (P, Q) through triangle Tri, made once; INDEX_NONE when it misses, -2 when it only touches. */
		int32 Crossing(int32 P, int32 Q, int32 Tri)
		{
			const FCrossingKey Key{FMath::Min(P, Q), FMath::Max(P, Q), Tri};
			// Neighbouring triangles ask for the same crossing and must get the same vertex id, or
			// their pieces would not join up. Misses and touches are remembered too.
			if (const int32* Found = Crossings.Find(Key)) { return *Found; }
			const FIndex3i V = Triangles[Tri].V;
			const int32 SP = Orient(Grid[V.A], Grid[V.B], Grid[V.C], Grid[P]);
			const int32 SQ = Orient(Grid[V.A], Grid[V.B], Grid[V.C], Grid[Q]);
			int32 Result = INDEX_NONE;
			// One end exactly on the plane counts as a touch, even beyond the triangle's border.
			// An edge lying wholly in the plane counts as a miss and leaves the touch to its
			// triangle's other edges.
			if (SP == 0 || SQ == 0) { Result = SP == SQ ? INDEX_NONE : -2; }
			else if (SP != SQ)
			{
				// The side on which the line through P and Q passes each border edge. Three equal
				// signs mean it goes through the interior.
				const int32 O1 = Orient(Grid[P], Grid[Q], Grid[V.A], Grid[V.B]);
				const int32 O2 = Orient(Grid[P], Grid[Q], Grid[V.B], Grid[V.C]);
				const int32 O3 = Orient(Grid[P], Grid[Q], Grid[V.C], Grid[V.A]);
				if (O1 == 0 || O2 == 0 || O3 == 0)
				{
					// A zero means the line meets a border edge's line. Signs 1, 0, 1 are a touch
					// on the border, while 1, 0, -1 pass outside and are a miss.
					Result = (O1 == O2 || O1 == 0 || O2 == 0) && (O2 == O3 || O2 == 0 || O3 == 0) && (O1 == O3 || O1 == 0 || O3 == 0) ? -2 : INDEX_NONE;
				}
				else if (O1 == O2 && O2 == O3)
				{
					const FVector3d& PA = Positions[V.A];
					const FVector3d N = FVector3d::CrossProduct(Positions[V.B] - PA, Positions[V.C] - PA);
					const double DP = FVector3d::DotProduct(Positions[P] - PA, N);
					const double DQ = FVector3d::DotProduct(Positions[Q] - PA, N);
					// The distances have opposite signs, so DP = 3 and DQ = -1 put the point 3/4
					// of the way from P to Q. PA refers into Positions and must not be read after
					// this Add, which can move the array.
					Result = Positions.Add(FMath::Lerp(Positions[P], Positions[Q], DP / (DP - DQ)));
					CrossingInfo.Add(Result, FCrossing{FMath::Min(P, Q), FMath::Max(P, Q)});
				}
			}
			Crossings.Add(Key, Result);
			return Result;
		}

		bool Intersect(FString& OutError)
		{
			// B's triangles in a uniform grid of cells about a triangle across.
			double Extent = 0.0;
			for (int32 Tri = 0; Tri < Triangles.Num(); ++Tri) { Extent += (Max3(Tri) - Min3(Tri)).GetMax(); }
			// The average of the triangles' longest box sides. The floor of 16 steps keeps the
			// division in CellOf away from zero.
			const double Cell = FMath::Max(Extent / FMath::Max(Triangles.Num(), 1), Step * 16.0);
			auto CellOf = [Cell](const FVector3d& P) { return FIntVector(FMath::FloorToInt32(P.X / Cell), FMath::FloorToInt32(P.Y / Cell), FMath::FloorToInt32(P.Z / Cell)); };
			TMap<FIntVector, TArray<int32>> Cells;
			for (int32 Tri = 0; Tri < Triangles.Num(); ++Tri)
			{
				if (!FromB[Tri]) { continue; }
				const FIntVector Lo = CellOf(Min3(Tri)), Hi = CellOf(Max3(Tri));
				// A triangle is listed in every cell its box covers, so looking up the cells of
				// A's box can't miss a B triangle whose box meets it.
				for (int32 X = Lo.X; X <= Hi.X; ++X) for (int32 Y = Lo.Y; Y <= Hi.Y; ++Y) for (int32 Z = Lo.Z; Z <= Hi.Z; ++Z) { Cells.FindOrAdd(FIntVector(X, Y, Z)).Add(Tri); }
			}
			TArray<int32> Stamp;
			Stamp.Init(INDEX_NONE, Triangles.Num());
			for (int32 TA = 0; TA < Triangles.Num(); ++TA)
			{
				if (FromB[TA]) { continue; }
				const FVector3d MinA = Min3(TA), MaxA = Max3(TA);
				const FIntVector Lo = CellOf(MinA), Hi = CellOf(MaxA);
				for (int32 X = Lo.X; X <= Hi.X; ++X) for (int32 Y = Lo.Y; Y <= Hi.Y; ++Y) for (int32 Z = Lo.Z; Z <= Hi.Z; ++Z)
				{
					const TArray<int32>* Bucket = Cells.Find(FIntVector(X, Y, Z));
					if (!Bucket) { continue; }
					for (const int32 TB : *Bucket)
					{
						// A B triangle can sit in several visited cells. Stamping it with the
						// current A triangle tests each pair once without clearing the array
						// between rounds.
						if (Stamp[TB] == TA) { continue; }
						Stamp[TB] = TA;
						const FVector3d MinB = Min3(TB), MaxB = Max3(TB);
						if (MinB.X > MaxA.X || MinB.Y > MaxA.Y || MinB.Z > MaxA.Z || MaxB.X < MinA.X || MaxB.Y < MinA.Y || MaxB.Z < MinA.Z) { continue; }
						if (!IntersectPair(TA, TB))
						{
							OutError = TEXT("The meshes touch where the intersection cannot be settled (faces in one plane, or an edge through an edge).");
							return false;
						}
					}
				}
			}
			return true;
		}

		bool IntersectPair(int32 TA, int32 TB)
		{
			// Faces in one plane whose boxes meet are contact the crossing tests cannot settle.
			const FIndex3i VA = Triangles[TA].V, VB = Triangles[TB].V;
			// A B triangle without area gives zero for each point and is turned away here as well.
			if (Orient(Grid[VB.A], Grid[VB.B], Grid[VB.C], Grid[VA.A]) == 0 && Orient(Grid[VB.A], Grid[VB.B], Grid[VB.C], Grid[VA.B]) == 0
				&& Orient(Grid[VB.A], Grid[VB.B], Grid[VB.C], Grid[VA.C]) == 0)
			{
				return false;
			}
			TArray<int32> Found;
			// First A's edges through B's triangle, then B's edges through A's.
			for (int32 Pass = 0; Pass < 2; ++Pass)
			{
				const int32 Edges = Pass == 0 ? TA : TB;
				const int32 Through = Pass == 0 ? TB : TA;
				const FIndex3i V = Triangles[Edges].V;
				for (int32 Corner = 0; Corner < 3; ++Corner)
				{
					const int32 Point = Crossing(V[Corner], V[(Corner + 1) % 3], Through);
					if (Point == -2) { return false; }
					if (Point != INDEX_NONE) { Found.Add(Point); }
				}
			}
			if (Found.Num() == 0) { return true; }
			// Two triangles that cross cleanly meet in one segment, and each end of it is an edge
			// of one passing through the other. Another count can't be cut reliably.
			if (Found.Num() != 2) { return false; }
			// Both triangles get the same vertex ids, so their pieces meet along the cut without a
			// gap. Cut records the edge so that Classify won't join pieces across it.
			Segments[TA].Add({Found[0], Found[1]});
			Segments[TB].Add({Found[0], Found[1]});
			Cut.Add(EdgeKey(Found[0], Found[1]));
			return true;
		}

		/** Splits the triangle along its segments into pieces; false when the pieces would not tile it. */
		bool Split(int32 Tri, TArray<FPiece>& Pieces)
		{
			const FSoupTriangle& Source = Triangles[Tri];
			const FMeshSoup& Soup = FromB[Tri] ? B : A;
			if (Segments[Tri].Num() == 0)
			{
				Pieces.Add({Source, FromB[Tri] != 0});
				return true;
			}
			const FIndex3i V = Source.V;
			const FVector3d P0 = Positions[V.A], P1 = Positions[V.B], P2 = Positions[V.C];
			const FVector3d Normal = FVector3d::CrossProduct(P1 - P0, P2 - P0);
			const FPlaneAxes Flat(Normal);

			// Nodes: corners, points on the edges (in order along each edge), points inside.
			TMap<int32, TArray<int32>> Links;
			// Links are stored in both directions and without repeats, since the tracing below
			// walks each edge once each way.
			auto Link = [&Links](int32 X, int32 Y)
			{
				if (X == Y) { return; }
				Links.FindOrAdd(X).AddUnique(Y);
				Links.FindOrAdd(Y).AddUnique(X);
			};
			TSet<int32> Points;
			for (const TPair<int32, int32>& S : Segments[Tri]) { Points.Add(S.Key); Points.Add(S.Value); Link(S.Key, S.Value); }
			for (int32 Corner = 0; Corner < 3; ++Corner)
			{
				const int32 From = V[Corner], To = V[(Corner + 1) % 3];
				TArray<TPair<double, int32>> Along;
				for (const int32 Point : Points)
				{
					const FCrossing* Info = CrossingInfo.Find(Point);
					// Membership is decided by the recorded edge, not by distance, so rounding
					// can't push a point off the border.
					if (Info && Info->EdgeLow == FMath::Min(From, To) && Info->EdgeHigh == FMath::Max(From, To))
					{
						Along.Add({FVector3d::DistSquared(Positions[From], Positions[Point]), Point});
					}
				}
				// Squared distance gives the same order as distance. The border then becomes a
				// chain from corner through each point to the next corner.
				Along.Sort([](const TPair<double, int32>& L, const TPair<double, int32>& R) { return L.Key < R.Key; });
				int32 Previous = From;
				for (const TPair<double, int32>& Step : Along) { Link(Previous, Step.Value); Previous = Step.Value; }
				Link(Previous, To);
			}
			// Faces of the planar graph, each traced with its inside on the left.
			TMap<int32, TArray<int32>> Sorted;
			for (TPair<int32, TArray<int32>>& Node : Links)
			{
				const FVector2d At = Flat(Positions[Node.Key]);
				TArray<int32> Around = Node.Value;
				// Neighbours in counter-clockwise order of direction, which the turn below relies
				// on.
				Around.Sort([&](int32 L, int32 R)
				{
					const FVector2d DL = Flat(Positions[L]) - At, DR = Flat(Positions[R]) - At;
					return FMath::Atan2(DL.Y, DL.X) < FMath::Atan2(DR.Y, DR.X);
				});
				Sorted.Add(Node.Key, MoveTemp(Around));
			}
			TSet<uint64> Used;
			// Checks the tiling at the end: with an area of 1 and a loose inner loop of 0.2, the
			// border face still counts 1 and the loop adds 0.2, so the sum of 1.2 is rejected.
			const double Whole = 0.5 * FMath::Abs((Flat(P1) - Flat(P0)) ^ (Flat(P2) - Flat(P0)));
			double Covered = 0.0;
			for (const TPair<int32, TArray<int32>>& Node : Sorted)
			{
				for (const int32 First : Node.Value)
				{
					// A directed key, unlike EdgeKey: each direction of an edge borders a
					// different face and is used once.
					const uint64 Start = (uint64(uint32(Node.Key)) << 32) | uint32(First);
					if (Used.Contains(Start)) { continue; }
					TArray<int32> Loop;
					int32 From = Node.Key, To = First;
					while (true)
					{
						const uint64 Half = (uint64(uint32(From)) << 32) | uint32(To);
						if (Used.Contains(Half)) { break; }
						Used.Add(Half);
						Loop.Add(From);
						const TArray<int32>& Next = Sorted.FindChecked(To);
						const int32 Back = Next.IndexOfByKey(From);
						// Takes the neighbour just clockwise of the way back, which keeps the face
						// on the left. With four neighbours and the way back at index 0, this
						// picks index 3. A dead end turns round.
						const int32 Turn = Next[(Back + Next.Num() - 1) % Next.Num()];
						From = To;
						To = Turn;
						if (Loop.Num() > Links.Num() * 2) { return false; }
					}
					TArray<FVector2d> Polygon;
					for (const int32 Id : Loop) { Polygon.Add(Flat(Positions[Id])); }
					double Area = 0.0;
					for (int32 Index = 0; Index < Polygon.Num(); ++Index) { Area += Polygon[Index] ^ Polygon[(Index + 1) % Polygon.Num()]; }
					Area *= 0.5;
					// The loop round the outside runs clockwise, so its area is negative and it is
					// not a face.
					if (Area <= 0.0) { continue; }
					TSet<int32> Distinct(Loop);
					// A vertex met twice means that the loop pinches or has a line dangling into
					// it, so it is no simple polygon to triangulate.
					if (Distinct.Num() != Loop.Num()) { return false; }
					Covered += Area;
					for (const FIndex3i& Piece : TriangulateSimplePolygon(Polygon))
					{
						FPiece Out{Source, FromB[Tri] != 0};
						// The triangulation indexes the loop, so its corners are mapped back to
						// shared vertex ids.
						Out.Triangle.V = FIndex3i(Loop[Piece.A], Loop[Piece.B], Loop[Piece.C]);
						const FVector3d SourceCorners[3] = {P0, P1, P2};
						const FVector3d Points[3] = {Positions[Out.Triangle.V.A], Positions[Out.Triangle.V.B], Positions[Out.Triangle.V.C]};
						Soup.CarryUVs(Source, SourceCorners, Points, Out.Triangle);
						Pieces.Add(MoveTemp(Out));
					}
				}
			}
			// A loop inside the triangle that touches none of its edges would leave overlapping faces.
			return FMath::Abs(Covered - Whole) <= 1e-6 * FMath::Max(Whole, 1e-30);
		}

		// Adds up the signed solid angles of one mesh's triangles as seen from P, in units of a
		// full sphere. For a closed mesh facing outwards this is about 1 inside and 0 outside. It
		// runs over the uncut input triangles, not the pieces.
		double Winding(const FVector3d& P, bool bAgainstB) const
		{
			double Sum = 0.0;
			for (int32 Tri = 0; Tri < Triangles.Num(); ++Tri)
			{
				if ((FromB[Tri] != 0) != bAgainstB) { continue; }
				const FIndex3i V = Triangles[Tri].V;
				const FVector3d X = Positions[V.A] - P, Y = Positions[V.B] - P, Z = Positions[V.C] - P;
				const double LX = X.Size(), LY = Y.Size(), LZ = Z.Size();
				const double Numerator = FVector3d::DotProduct(X, FVector3d::CrossProduct(Y, Z));
				const double Denominator = LX * LY * LZ + FVector3d::DotProduct(X, Y) * LZ + FVector3d::DotProduct(X, Z) * LY + FVector3d::DotProduct(Y, Z) * LX;
				// Atan2 with both signs kept gives the right angle even when the denominator is
				// negative, for a triangle filling more than half the view.
				Sum += 2.0 * FMath::Atan2(Numerator, Denominator);
			}
			return Sum / (4.0 * UE_DOUBLE_PI);
		}

		void Classify(const TArray<FPiece>& Pieces)
		{
			// Pieces joined by an edge that is not on the intersection lie on the same side.
			TArray<int32> Parent;
			Parent.SetNum(Pieces.Num());
			for (int32 Index = 0; Index < Pieces.Num(); ++Index) { Parent[Index] = Index; }
			// Finds the group's root and shortens the path on the way. It captures itself by
			// reference, so it must not outlive this method.
			TFunction<int32(int32)> Root = [&Parent, &Root](int32 X) { return Parent[X] == X ? X : (Parent[X] = Root(Parent[X])); };
			// One map per mesh, so a piece of A is never joined to a piece of B.
			TMap<uint64, int32> EdgeOwner[2];
			for (int32 Index = 0; Index < Pieces.Num(); ++Index)
			{
				const FIndex3i V = Pieces[Index].Triangle.V;
				for (int32 Corner = 0; Corner < 3; ++Corner)
				{
					const uint64 Key = EdgeKey(V[Corner], V[(Corner + 1) % 3]);
					if (Cut.Contains(Key)) { continue; }
					TMap<uint64, int32>& Owners = EdgeOwner[Pieces[Index].bFromB ? 1 : 0];
					if (const int32* Other = Owners.Find(Key)) { Parent[Root(Index)] = Root(*Other); }
					else { Owners.Add(Key, Index); }
				}
			}
			Component.SetNum(Pieces.Num());
			TMap<int32, int32> ComponentOf;
			TArray<int32> Representative;
			TArray<double> RepresentativeArea;
			for (int32 Index = 0; Index < Pieces.Num(); ++Index)
			{
				const int32 R = Root(Index);
				int32* Found = ComponentOf.Find(R);
				if (!Found)
				{
					Found = &ComponentOf.Add(R, Representative.Num());
					Representative.Add(Index);
					// Below any real area, so even a piece without area replaces it.
					RepresentativeArea.Add(-1.0);
				}
				Component[Index] = *Found;
				const FIndex3i V = Pieces[Index].Triangle.V;
				const double Area = FVector3d::CrossProduct(Positions[V.B] - Positions[V.A], Positions[V.C] - Positions[V.A]).Size();
				// The largest piece stands for its group because its centre is least affected by
				// rounding near the cut. The value is twice the area, which is fine for comparing.
				if (Area > RepresentativeArea[*Found]) { RepresentativeArea[*Found] = Area; Representative[*Found] = Index; }
			}
			Inside.SetNum(Representative.Num());
			for (int32 C = 0; C < Representative.Num(); ++C)
			{
				const FPiece& Piece = Pieces[Representative[C]];
				const FIndex3i V = Piece.Triangle.V;
				const FVector3d Centre = (Positions[V.A] + Positions[V.B] + Positions[V.C]) / 3.0;
				// Tested against the other mesh. One half lies midway between the outside and
				// inside values, leaving room for rounding either way.
				Inside[C] = Winding(Centre, !Piece.bFromB) > 0.5 ? 1 : 0;
			}
		}

		const FMeshSoup& A;
		const FMeshSoup& B;
		int32 CountA = 0;
		double Step = 1.0;
		TArray<FGridPoint> Grid;
		// A's vertices, then B's, then the crossing points; the first two parts line up with Grid.
		TArray<FVector3d> Positions;
		TArray<FSoupTriangle> Triangles;
		TArray<uint8> FromB;
		// For each input triangle, the cuts across it as pairs of vertex ids.
		TArray<TArray<TPair<int32, int32>>> Segments;
		TMap<FCrossingKey, int32> Crossings;
		TMap<int32, FCrossing> CrossingInfo;
		TSet<uint64> Cut;
		// For each piece, the number of its group, which is the index into Inside.
		TArray<int32> Component;
		TArray<uint8> Inside;
	};
}

namespace UE::Geometry
{
	bool ComputeMeshBoolean(const FMeshSoup& A, const FMeshSoup& B, EMeshBooleanKind Kind, FMeshSoup& Out, FString& OutError)
	{
		Tesku::Private::MeshBooleanArrangement::FArrangement Arrangement(A, B);
		// Built apart from Out, so a failed run leaves Out untouched for the second method. Its
		// message is dropped too, since that method reports its own errors.
		FMeshSoup Result;
		FString Degenerate;
		if (Arrangement.Run(Kind, Result, Degenerate))
		{
			Out = MoveTemp(Result);
			return true;
		}
		// Input that lines up exactly is settled by cutting along the planes with a tolerance.
		return ComputeMeshBooleanByPlanes(A, B, Kind, Out, OutError);
	}
}
