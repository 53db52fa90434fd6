/*
 * Cuts pieces of a geometry collection into the cells described by a set of planes and adds the
 * results as child bones of the piece that was cut. The constructors store planes with the cells
 * on either side; the cut turns these into half-spaces per cell, brings each piece into the cells'
 * space, clips it cell by cell and transforms the results back. Geometries that were cut are
 * removed only after the loop over all bones, so indices stay valid during it. The arguments of
 * the latest call are kept in one shared record for tests.
 */
#include "PlanarCut.h"

#include "CutMesh.h"
#include "GeometryCollection/GeometryCollection.h"
#include "Modules/ModuleManager.h"
#include "PlanarCutPlugin.h"
#include "Testing/PlanarCutTesting.h"
#include "Voronoi/Voronoi.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

using UE::PlanarCut::FCutMesh;

namespace
{
	// A cut overwrites the argument fields before doing any work, while Calls adds up until
	// ResetPlanarCutRequests.
	UE::Testing::FPlanarCutRequest LastRequest;

	/** One side of a plane that a cell keeps: PlaneDot <= 0 of the plane as stored here. */
	struct FHalfSpace
	{
		FPlane Plane;
	};

	// Bounds stays invalid when the cell's planes have no corners, which the cut reads as an
	// unbounded cell.
	struct FCellShape
	{
		TArray<FHalfSpace> Sides;
		FBox Bounds = FBox(ForceInit);
	};

	TArray<FCellShape> CellShapes(const FPlanarCells& Cells, double Grout)
	{
		TArray<FCellShape> Shapes;
		Shapes.SetNum(Cells.NumCells);
		const double Shrink = FMath::Max(Grout, 0.0) * 0.5;
		for (int32 Plane = 0; Plane < Cells.Planes.Num(); ++Plane)
		{
			const FPlane& P = Cells.Planes[Plane];
			const TPair<int32, int32>& Sides = Cells.PlaneCells[Plane];
			auto AddSide = [&](int32 Cell, const FPlane& Kept)
			{
				if (!Shapes.IsValidIndex(Cell)) { return; }
				// PlaneDot subtracts W, so a smaller W moves the plane into the kept side. With
				// Grout 2 and the plane x = 10, the cell behind keeps x <= 9 and the one in front,
				// whose flipped W goes from -10 to -11, keeps x >= 11.
				Shapes[Cell].Sides.Add({FPlane(Kept.X, Kept.Y, Kept.Z, Kept.W - Shrink)});
				for (const int32 Corner : Cells.PlaneBoundaries[Plane])
				{
					// The corners are taken before the grout is applied, so the box may be
					// slightly larger than the cell that is left.
					if (Cells.PlaneBoundaryVertices.IsValidIndex(Corner)) { Shapes[Cell].Bounds += Cells.PlaneBoundaryVertices[Corner]; }
				}
			};
			AddSide(Sides.Key, P);
			AddSide(Sides.Value, P.Flip());
		}
		return Shapes;
	}

	struct FPositionKey
	{
		float X, Y, Z;
		bool operator==(const FPositionKey& Other) const { return X == Other.X && Y == Other.Y && Z == Other.Z; }
	};
	struct FPositionHash
	{
		size_t operator()(const FPositionKey& Key) const
		{
			uint32 Bits[3];
			std::memcpy(Bits, &Key, sizeof(Bits));
			// Hashes the bits although equality compares values, so 0.0 and -0.0 would be equal
			// keys with different hashes. ReadGeometry must therefore normalise the sign of zero
			// before building a key.
			return (size_t(Bits[0]) * 73856093u) ^ (size_t(Bits[1]) * 19349663u) ^ (size_t(Bits[2]) * 83492791u);
		}
	};

	/** The geometry's triangles with equal positions joined, in the cells' space. */
	FCutMesh ReadGeometry(const FGeometryCollection& Source, int32 Geometry, const FTransform& ToCells)
	{
		FCutMesh Mesh;
		std::unordered_map<FPositionKey, int32, FPositionHash> Welded;
		TArray<int32> Remap;
		const int32 First = Source.VertexStart[Geometry];
		for (int32 Vertex = First; Vertex < First + Source.VertexCount[Geometry]; ++Vertex)
		{
			const FVector3f& P = Source.Vertex[Vertex];
			// Adding 0.0f turns -0.0f into +0.0f and leaves other values alone, as the hash
			// requires.
			const FPositionKey Key{P.X + 0.0f, P.Y + 0.0f, P.Z + 0.0f};
			auto Found = Welded.find(Key);
			// Joining compares the stored floats exactly, before the transform, so rounding in the
			// transform cannot separate equal corners. Points that differ even slightly stay
			// apart.
			if (Found == Welded.end()) { Found = Welded.emplace(Key, Mesh.Positions.Add(ToCells.TransformPosition(FVector(P)))).first; }
			Remap.Add(Found->second);
		}
		for (int32 Face = Source.FaceStart[Geometry]; Face < Source.FaceStart[Geometry] + Source.FaceCount[Geometry]; ++Face)
		{
			// Faces hold indices into the whole collection: with First at 100, (102, 100, 101)
			// becomes (2, 0, 1). Faces reaching outside the geometry's own vertices are skipped.
			const FIntVector T = Source.Indices[Face] - FIntVector(First, First, First);
			if (!Remap.IsValidIndex(T.X) || !Remap.IsValidIndex(T.Y) || !Remap.IsValidIndex(T.Z)) { continue; }
			const FIntVector Corners(Remap[T.X], Remap[T.Y], Remap[T.Z]);
			// Joining can collapse a thin triangle onto an edge or a point; such a triangle has no
			// area and would disturb the search for open edges.
			if (Corners.X == Corners.Y || Corners.Y == Corners.Z || Corners.Z == Corners.X) { continue; }
			Mesh.AddTriangle(Corners, Source.MaterialID[Face], Source.Internal[Face]);
		}
		return Mesh;
	}

	/** The triangles (with their vertices) whose extent on X overlaps [MinX, MaxX]. */
	FCutMesh TrianglesInSlab(const FCutMesh& Mesh, const TArray<int32>& ByMinX, const TArray<double>& MinX, const TArray<double>& MaxX, double Low, double High)
	{
		FCutMesh Part;
		TArray<int32> Remap;
		Remap.Init(INDEX_NONE, Mesh.Positions.Num());
		auto Use = [&](int32 Vertex)
		{
			if (Remap[Vertex] == INDEX_NONE) { Remap[Vertex] = Part.Positions.Add(Mesh.Positions[Vertex]); }
			return Remap[Vertex];
		};
		for (const int32 Triangle : ByMinX)
		{
			// ByMinX is in ascending order of MinX, so no later triangle can reach the slab. MaxX
			// has no such order, which is why the next test only skips.
			if (MinX[Triangle] > High) { break; }
			if (MaxX[Triangle] < Low) { continue; }
			const FIntVector& T = Mesh.Triangles[Triangle];
			const int32 A = Use(T.X);
			const int32 B = Use(T.Y);
			const int32 C = Use(T.Z);
			Part.AddTriangle(FIntVector(A, B, C), Mesh.MaterialIDs[Triangle], Mesh.Internal[Triangle]);
		}
		return Part;
	}

	/** The part of the mesh inside every half-space, closed on each. */
	FCutMesh ClipToSides(FCutMesh Mesh, const TArray<FHalfSpace>& Sides, int32 CapMaterial, double Tolerance)
	{
		for (const FHalfSpace& Side : Sides)
		{
			if (Mesh.IsEmpty()) { break; }
			// Each result is capped before the next plane cuts it, so later planes trim the
			// earlier caps too and the part stays closed along the edges where planes meet.
			Mesh = UE::PlanarCut::ClipAndCap(Mesh, Side.Plane, CapMaterial, Tolerance);
		}
		return Mesh;
	}

	/** The planes between a cell and the outside, each once (cells along one wall share its plane), kept side towards the cells. */
	TArray<FHalfSpace> OutsideWalls(const FPlanarCells& Cells)
	{
		TArray<FHalfSpace> Walls;
		for (int32 Plane = 0; Plane < Cells.Planes.Num(); ++Plane)
		{
			const TPair<int32, int32>& Sides = Cells.PlaneCells[Plane];
			// Skips planes with a cell on both sides or on neither. Cells (3, 5) are skipped, (3,
			// INDEX_NONE) keeps the plane as it is, and (INDEX_NONE, 3) flips it so that cell 3 is
			// on the kept side.
			if ((Sides.Key < 0) == (Sides.Value < 0)) { continue; }
			const FPlane Kept = Sides.Key >= 0 ? Cells.Planes[Plane] : Cells.Planes[Plane].Flip();
			bool bKnown = false;
			for (const FHalfSpace& Wall : Walls) { bKnown |= Wall.Plane.Equals(Kept, 1e-6); }
			if (!bKnown) { Walls.Add({Kept}); }
		}
		return Walls;
	}

	TArray<FHalfSpace> BoxSides(const FBox& Box)
	{
		// Lower sides negate both the axis and the limit: with Min.X = 5, PlaneDot is -x + 5,
		// which is <= 0 exactly when x >= 5.
		return {{FPlane(-1, 0, 0, -Box.Min.X)}, {FPlane(1, 0, 0, Box.Max.X)}, {FPlane(0, -1, 0, -Box.Min.Y)}, {FPlane(0, 1, 0, Box.Max.Y)},
			{FPlane(0, 0, -1, -Box.Min.Z)}, {FPlane(0, 0, 1, Box.Max.Z)}};
	}

	void Append(FCutMesh& Into, const FCutMesh& Part)
	{
		const int32 Offset = Into.Positions.Num();
		Into.Positions.Append(Part.Positions);
		for (int32 Triangle = 0; Triangle < Part.Triangles.Num(); ++Triangle)
		{
			// Indices move past the positions already present. Coinciding vertices of the two
			// meshes are not joined, so SplitIslands sees them as unconnected.
			Into.AddTriangle(Part.Triangles[Triangle] + FIntVector(Offset, Offset, Offset), Part.MaterialIDs[Triangle], Part.Internal[Triangle]);
		}
	}

	int32 InternalMaterialFor(const FGeometryCollection& Source, int32 Geometry, const FPlanarCells& Cells, bool bFromCollection)
	{
		if (!bFromCollection) { return Cells.InternalSurfaceMaterials.GlobalMaterialID; }
		if (Source.InternalMaterialIndex.IsValidIndex(Geometry) && Source.InternalMaterialIndex[Geometry] != INDEX_NONE) { return Source.InternalMaterialIndex[Geometry]; }
		// Otherwise the material the geometry's earlier cut faces use most.
		TMap<int32, int32> Uses;
		for (int32 Face = Source.FaceStart[Geometry]; Face < Source.FaceStart[Geometry] + Source.FaceCount[Geometry]; ++Face)
		{
			if (Source.Internal[Face]) { ++Uses.FindOrAdd(Source.MaterialID[Face]); }
		}
		int32 Best = Cells.InternalSurfaceMaterials.GlobalMaterialID;
		int32 BestCount = 0;
		for (const TPair<int32, int32>& Use : Uses)
		{
			// Equal counts go to the lower material, so the answer does not depend on the map's
			// order: 10 faces each of materials 4 and 2 give 2. Without earlier cut faces the
			// global material stays.
			if (Use.Value > BestCount || (Use.Value == BestCount && Use.Key < Best)) { Best = Use.Key; BestCount = Use.Value; }
		}
		return Best;
	}
}

UE::Testing::FPlanarCutRequest UE::Testing::GetLastPlanarCutRequest() { return LastRequest; }
void UE::Testing::ResetPlanarCutRequests() { LastRequest = UE::Testing::FPlanarCutRequest(); }

FPlanarCells::FPlanarCells(const FPlane& Plane)
{
	NumCells = 1;
	// The single cell lies behind the plane; the side in front belongs to no cell and is output
	// only when the outside is asked for.
	AddPlane(Plane, 0, INDEX_NONE);
}

FPlanarCells::FPlanarCells(TArrayView<const FVector> Sites, const FVoronoiDiagram& Voronoi)
{
	TArray<FVoronoiCellInfo> Infos;
	Voronoi.ComputeAllCells(Infos);
	NumCells = Sites.Num();
	for (int32 Cell = 0; Cell < Infos.Num(); ++Cell)
	{
		const FVoronoiCellInfo& Info = Infos[Cell];
		int32 Cursor = 0;
		for (int32 Face = 0; Face < Info.NumFaces() && Cursor < Info.Faces.Num(); ++Face)
		{
			const int32 Count = Info.Faces[Cursor];
			const int32 Neighbour = Info.Neighbors[Face];
			const int32 FirstCorner = Cursor + 1;
			// Faces is a run of corner counts, each followed by that many indices: 4, a, b, c, d,
			// 3, e, f, g moves the cursor from 0 to 5 to 9. It must advance before the checks
			// below, or a skipped face would leave it in the wrong place.
			Cursor += Count + 1;
			// A face between two cells is added once, by the lower cell.
			if (Neighbour >= 0 && Neighbour < Cell) { continue; }
			if (Count < 3 || FirstCorner + Count > Info.Faces.Num()) { continue; }
			TArray<int32> Boundary;
			for (int32 Corner = 0; Corner < Count; ++Corner) { Boundary.Add(PlaneBoundaryVertices.Add(Info.Vertices[Info.Faces[FirstCorner + Corner]])); }
			const FVector Normal = Info.Normals[Face].GetSafeNormal();
			const FVector& Origin = PlaneBoundaryVertices[Boundary[0]];
			// The cell is recorded as the one behind, so its normals have to point out of it for
			// the right side to be kept. Neighbours that are not cells become INDEX_NONE, which
			// makes the plane an outside wall.
			AddPlane(FPlane(Normal, Origin | Normal), Cell, Neighbour >= 0 && Neighbour < NumCells ? Neighbour : INDEX_NONE, Boundary);
		}
	}
}

void FPlanarCells::AddPlane(const FPlane& Plane, int32 CellIdxBehind, int32 CellIdxInFront, const TArray<int32>& PlaneBoundary)
{
	// The three arrays run in parallel: CellShapes and OutsideWalls read them with the same plane
	// number.
	Planes.Add(Plane);
	PlaneCells.Emplace(CellIdxBehind, CellIdxInFront);
	PlaneBoundaries.Add(PlaneBoundary);
}

int32 CutMultipleWithPlanarCells(FPlanarCells& Cells, FGeometryCollection& Source, const TArrayView<const int32>& TransformIndices, double Grout,
	double CollisionSampleSpacing, int32 RandomSeed, const TOptional<FTransform>& TransformCells, bool bIncludeOutsideCellInOutput,
	bool bSetDefaultInternalMaterialsFromCollection, FProgressCancel* Progress, FVector CellsOrigin, bool bSplitIslands)
{
	LastRequest.Grout = Grout;
	LastRequest.CollisionSampleSpacing = CollisionSampleSpacing;
	LastRequest.RandomSeed = RandomSeed;
	LastRequest.bTransformCells = TransformCells.IsSet();
	LastRequest.bIncludeOutsideCellInOutput = bIncludeOutsideCellInOutput;
	LastRequest.bSetDefaultInternalMaterialsFromCollection = bSetDefaultInternalMaterialsFromCollection;
	LastRequest.bProgress = Progress != nullptr;
	LastRequest.CellsOrigin = CellsOrigin;
	LastRequest.bSplitIslands = bSplitIslands;
	++LastRequest.Calls;

	const TArray<FCellShape> Shapes = CellShapes(Cells, Grout);
	const TArray<FHalfSpace> Walls = OutsideWalls(Cells);

	int32 FirstNewGeometry = INDEX_NONE;
	TArray<int32> CutGeometries;
	for (const int32 Bone : TransformIndices)
	{
		if (!Source.IsGeometry(Bone)) { continue; }
		const int32 Geometry = Source.TransformToGeometryIndex[Bone];
		// The cells stand at CellsOrigin (and TransformCells) in the collection's space; the piece is cut in the cells' own space.
		FTransform CellsToCollection = TransformCells.IsSet() ? TransformCells.GetValue() : FTransform::Identity;
		// The origin is added to the finished translation, so rotation and scale in TransformCells
		// do not affect it.
		CellsToCollection.SetTranslation(CellsToCollection.GetTranslation() + CellsOrigin);
		const FTransform BoneToCollection = Source.GlobalTransform(Bone);
		// Transforms apply from left to right: bone to collection, then collection to cells.
		const FTransform BoneToCells = BoneToCollection * CellsToCollection.Inverse();
		const FCutMesh Mesh = ReadGeometry(Source, Geometry, BoneToCells);
		if (Mesh.IsEmpty()) { continue; }
		const int32 CapMaterial = InternalMaterialFor(Source, Geometry, Cells, bSetDefaultInternalMaterialsFromCollection);

		FBox MeshBox(ForceInit);
		for (const FVector& Position : Mesh.Positions) { MeshBox += Position; }
		// Scales with the piece's diagonal: 300 units give 3e-4, while anything smaller than 1
		// unit uses 1e-6.
		const double Tolerance = 1e-6 * FMath::Max(MeshBox.GetSize().Size(), 1.0);

		// Triangles ordered by their lowest X, so each cell starts from the ones in its slab.
		TArray<double> MinX, MaxX;
		TArray<int32> ByMinX;
		for (int32 Triangle = 0; Triangle < Mesh.Triangles.Num(); ++Triangle)
		{
			const FIntVector& T = Mesh.Triangles[Triangle];
			MinX.Add(FMath::Min3(Mesh.Positions[T.X].X, Mesh.Positions[T.Y].X, Mesh.Positions[T.Z].X));
			MaxX.Add(FMath::Max3(Mesh.Positions[T.X].X, Mesh.Positions[T.Y].X, Mesh.Positions[T.Z].X));
			ByMinX.Add(Triangle);
		}
		// A stable sort keeps triangles with equal MinX in mesh order, so the same input gives the
		// same pieces.
		std::stable_sort(ByMinX.begin(), ByMinX.end(), [&MinX](int32 A, int32 B) { return MinX[A] < MinX[B]; });

		TArray<FCutMesh> Pieces;
		auto AddPieces = [&](const FCutMesh& Part)
		{
			if (Part.IsEmpty()) { return; }
			if (bSplitIslands) { Pieces.Append(UE::PlanarCut::SplitIslands(Part)); }
			else { Pieces.Add(UE::PlanarCut::Compact(Part)); }
		};
		for (const FCellShape& Shape : Shapes)
		{
			// A cell without corners (an unbounded plane's) is only limited by the piece itself.
			// The box is grown a little, so its planes never graze the cell's own corners.
			const FBox Bounds = Shape.Bounds.IsValid ? Shape.Bounds.ExpandBy(FMath::Max(1e-3 * Shape.Bounds.GetSize().GetMax(), 16 * Tolerance))
				: MeshBox.ExpandBy(16 * Tolerance);
			// A cell without sides would otherwise claim the whole piece, as nothing would clip
			// it.
			if (Shape.Sides.IsEmpty() || !Bounds.Intersect(MeshBox.ExpandBy(Tolerance))) { continue; }
			// Triangles clear of the cell's slab are dropped before clipping, far enough out that
			// the slab's own planes remove every edge they leave open.
			const double Margin = 4 * Tolerance;
			FCutMesh Part = TrianglesInSlab(Mesh, ByMinX, MinX, MaxX, Bounds.Min.X - Margin, Bounds.Max.X + Margin);
			// The box goes first to close what the slab selection left open. Being larger than the
			// cell, it adds caps that the cell's own sides then cut away.
			Part = ClipToSides(MoveTemp(Part), BoxSides(Bounds), CapMaterial, Tolerance);
			AddPieces(ClipToSides(MoveTemp(Part), Shape.Sides, CapMaterial, Tolerance));
		}
		if (bIncludeOutsideCellInOutput && !Walls.IsEmpty())
		{
			bool bAnyOutside = false;
			for (const FVector& Position : Mesh.Positions)
			{
				for (const FHalfSpace& Wall : Walls) { bAnyOutside |= Wall.Plane.PlaneDot(Position) > Tolerance; }
			}
			if (bAnyOutside)
			{
				// Outside every cell: beyond one wall while inside the walls before it.
				FCutMesh Outside;
				for (int32 Wall = 0; Wall < Walls.Num(); ++Wall)
				{
					TArray<FHalfSpace> Sides;
					for (int32 Before = 0; Before < Wall; ++Before) { Sides.Add(Walls[Before]); }
					// Flipped, because a half-space keeps PlaneDot <= 0 and this region lies
					// beyond the wall. With three walls the regions are beyond 0, inside 0 but
					// beyond 1, and inside 0 and 1 but beyond 2, so they do not overlap.
					Sides.Add({Walls[Wall].Plane.Flip()});
					Append(Outside, ClipToSides(Mesh, Sides, CapMaterial, Tolerance));
				}
				AddPieces(Outside);
			}
		}

		const FTransform CellsToBone = BoneToCells.Inverse();
		for (const FCutMesh& Piece : Pieces)
		{
			// A closed solid needs at least four triangles, as a tetrahedron has, so smaller
			// scraps get no bone.
			if (Piece.Triangles.Num() < 4) { continue; }
			TArray<FVector3f> Positions;
			for (const FVector& Position : Piece.Positions) { Positions.Add(FVector3f(CellsToBone.TransformPosition(Position))); }
			const int32 NewBone = Source.AddElements(1, FTransformCollection::TransformGroup);
			Source.Parent[NewBone] = Bone;
			Source.BoneName[NewBone] = FString::Printf(TEXT("%s_%d"), *Source.BoneName[Bone], Source.GetChildren(Bone).Num());
			const int32 NewGeometry = Source.AppendGeometry(NewBone, Positions, Piece.Triangles, Piece.MaterialIDs, Piece.Internal, CapMaterial);
			if (FirstNewGeometry == INDEX_NONE) { FirstNewGeometry = NewGeometry; }
		}
		if (!Pieces.IsEmpty()) { CutGeometries.Add(Geometry); }
	}
	// No bone or geometry has been added at this point, and returning here leaves the collection
	// unchanged.
	if (FirstNewGeometry == INDEX_NONE) { return INDEX_NONE; }
	// The cut bones keep only their pieces; the geometries before the new ones shift down.
	CutGeometries.Sort();
	int32 Shift = 0;
	// With geometries 1 and 4 cut and the first new one at 6, two entries before it disappear, so
	// the result is 4.
	for (const int32 Cut : CutGeometries) { Shift += Cut < FirstNewGeometry ? 1 : 0; }
	Source.RemoveGeometryElements(CutGeometries);
	Source.UpdateBoundingBox();
	return FirstNewGeometry - Shift;
}

IMPLEMENT_MODULE(FDefaultModuleImpl, PlanarCut)
