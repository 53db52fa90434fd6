/*
 * Offsets, extrudes and bevels dynamic meshes. The offset only moves vertices in place. The
 * extrusion and the bevel change the topology: they read ids, normals and neighbours from the
 * unchanged mesh while they edit a triangle soup copied from it, and build the soup back into the
 * mesh as the last step. For this they rely on the soup listing vertices and triangles in the
 * mesh's own order without gaps, and they keep maps from mesh ids to soup indices.
 */
#include "GeometryScript/MeshModelingFunctions.h"

#include "GeometryScript/MeshSelectionFunctions.h"
#include "Operations/MeshSoup.h"
#include "UDynamicMesh.h"

using namespace UE::Geometry;

IMPLEMENT_CLASS(UGeometryScriptLibrary_MeshModelingFunctions)

namespace Tesku::Private::MeshModelingFunctions
{
	/** The displacement that moves every face around a vertex by Distance along its normal (least squares). */
	FVector3d OffsetOf(const FDynamicMesh3& Mesh, int32 Vid, double Distance, TArray<int32>& Scratch)
	{
		Mesh.GetVtxTriangles(Vid, Scratch);
		// M sums N * N^T and B sums N * Distance over the faces, the normal equations for a move X
		// with dot(N, X) = Distance. At a cube corner with normals along X, Y and Z, a distance of
		// 1 gives about (1, 1, 1), which moves each of the three faces by 1.
		double M[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
		FVector3d B = FVector3d::ZeroVector;
		FVector3d Mean = FVector3d::ZeroVector;
		for (const int32 Tid : Scratch)
		{
			const FVector3d N = Mesh.GetTriNormal(Tid);
			Mean += N;
			for (int32 Row = 0; Row < 3; ++Row) { for (int32 Col = 0; Col < 3; ++Col) { M[Row][Col] += N[Row] * N[Col]; } }
			B += N * Distance;
		}
		if (Scratch.Num() == 0) { return FVector3d::ZeroVector; }
		// A little of the identity keeps edges and flat areas solvable (the shortest solution wins).
		const double Trace = M[0][0] + M[1][1] + M[2][2];
		for (int32 Axis = 0; Axis < 3; ++Axis) { M[Axis][Axis] += 1e-6 * Trace; }
		auto Det = [](const double (&A)[3][3])
		{
			return A[0][0] * (A[1][1] * A[2][2] - A[1][2] * A[2][1]) - A[0][1] * (A[1][0] * A[2][2] - A[1][2] * A[2][0]) + A[0][2] * (A[1][0] * A[2][1] - A[1][1] * A[2][0]);
		};
		const double D = Det(M);
		// The plain move along the mean normal stands in when the system cannot be solved, for
		// instance when degenerate triangles have no normal.
		FVector3d Result = Mean.GetSafeNormal() * Distance;
		if (FMath::Abs(D) > 1e-18)
		{
			for (int32 Axis = 0; Axis < 3; ++Axis)
			{
				double Replaced[3][3];
				for (int32 Row = 0; Row < 3; ++Row) { for (int32 Col = 0; Col < 3; ++Col) { Replaced[Row][Col] = Col == Axis ? B[Row] : M[Row][Col]; } }
				// Cramer's rule: the component is the determinant with that column replaced by B,
				// divided by the determinant of M.
				Result[Axis] = Det(Replaced) / D;
			}
		}
		// Needle-sharp corners would shoot away; their move is capped.
		const double Cap = 4.0 * FMath::Abs(Distance);
		// The distance can be negative for an inward offset, hence its absolute value in the cap.
		// With a distance of 2 the move ends at 8 units at most.
		return Result.Size() > Cap ? Result.GetSafeNormal() * Cap : Result;
	}

	// The same three corner UVs are written to all layers, so that new faces have values wherever
	// the soup has a layer.
	FSoupTriangle NewTriangle(const FIndex3i& V, int32 Group, int32 MaterialID, const FVector2f (&UVs)[3], int32 Layers)
	{
		FSoupTriangle T;
		T.V = V;
		T.Group = Group;
		T.MaterialID = MaterialID;
		for (int32 Layer = 0; Layer < Layers; ++Layer)
		{
			for (int32 Corner = 0; Corner < 3; ++Corner) { FMeshSoup::SetUV(T, Layer, Corner, UVs[Corner]); }
		}
		return T;
	}

	/** Adds the quad A, B, C, D (in that order around) as two triangles with UVs of a unit square. */
	void AddQuad(FMeshSoup& Soup, int32 A, int32 B, int32 C, int32 D, int32 Group, int32 MaterialID, float UVScale)
	{
		const FVector2f Q[4] = {FVector2f(0, 0), FVector2f(UVScale, 0), FVector2f(UVScale, UVScale), FVector2f(0, UVScale)};
		const FVector2f First[3] = {Q[0], Q[1], Q[2]};
		const FVector2f Second[3] = {Q[0], Q[2], Q[3]};
		Soup.Triangles.Add(NewTriangle(FIndex3i(A, B, C), Group, MaterialID, First, Soup.NumUVLayers));
		Soup.Triangles.Add(NewTriangle(FIndex3i(A, C, D), Group, MaterialID, Second, Soup.NumUVLayers));
	}

	// Callers use the result as the id of new groups and count up from it; a mesh without groups
	// starts at 1.
	int32 NextGroup(const FDynamicMesh3& Mesh) { return Mesh.HasTriangleGroups() ? Mesh.MaxGroupID() : 1; }
}

UDynamicMesh* UGeometryScriptLibrary_MeshModelingFunctions::ApplyMeshOffset(UDynamicMesh* TargetMesh, FGeometryScriptMeshOffsetOptions Options, UGeometryScriptDebug* Debug)
{
	using namespace Tesku::Private::MeshModelingFunctions;
	if (!TargetMesh)
	{
		AppendError(Debug, EGeometryScriptErrorType::InvalidInputs, FText::FromString(TEXT("The target mesh is null.")));
		return TargetMesh;
	}
	TargetMesh->EditMesh([&](FDynamicMesh3& Mesh)
	{
		TArray<int32> Scratch;
		// Collected first and applied afterwards, because OffsetOf reads the normals of the
		// surrounding faces; moving vertices at once would tilt the faces that later ones depend
		// on.
		TArray<TPair<int32, FVector3d>> Moved;
		for (const int32 Vid : Mesh.VertexIndices())
		{
			if (Options.bFixedBoundary && Mesh.IsBoundaryVertex(Vid)) { continue; }
			Moved.Add({Vid, Mesh.GetVertex(Vid) + OffsetOf(Mesh, Vid, Options.OffsetDistance, Scratch)});
		}
		for (const TPair<int32, FVector3d>& Move : Moved) { Mesh.SetVertex(Move.Key, Move.Value); }
	}, EDynamicMeshChangeType::DeformationEdit, EDynamicMeshAttributeChangeFlags::VertexPositions);
	return TargetMesh;
}

UDynamicMesh* UGeometryScriptLibrary_MeshModelingFunctions::ApplyMeshLinearExtrudeFaces(UDynamicMesh* TargetMesh, FGeometryScriptMeshLinearExtrudeOptions Options,
	FGeometryScriptMeshSelection Selection, UGeometryScriptDebug* Debug)
{
	using namespace Tesku::Private::MeshModelingFunctions;
	if (!TargetMesh)
	{
		AppendError(Debug, EGeometryScriptErrorType::InvalidInputs, FText::FromString(TEXT("The target mesh is null.")));
		return TargetMesh;
	}
	TargetMesh->EditMesh([&](FDynamicMesh3& Mesh)
	{
		const TArray<int32> Chosen = Selection.IsEmpty() ? Mesh.TriangleIndices() : SelectedTriangles(Mesh, Selection);
		if (Chosen.Num() == 0) { return; }
		const TSet<int32> InRegion(Chosen);
		FVector3d Direction = Options.Direction.GetSafeNormal();
		// A direction of zero length cannot be used, so it falls back to the average normal too.
		if (Options.DirectionMode == EGeometryScriptLinearExtrudeDirection::AverageFaceNormal || Direction.IsZero())
		{
			Direction = FVector3d::ZeroVector;
			// Weighted by area, so many small triangles do not outvote a large one. If the normals
			// cancel, as on a whole closed mesh, the direction becomes straight up.
			for (const int32 Tid : Chosen) { Direction += Mesh.GetTriNormal(Tid) * Mesh.GetTriArea(Tid); }
			Direction = Direction.GetSafeNormal(UE_SMALL_NUMBER, FVector3d(0, 0, 1));
		}
		const FVector3d Move = Direction * double(Options.Distance);

		// The soup keeps the mesh's compacted ids: vertex i of the soup is the i-th live vertex.
		FMeshSoup Soup = FMeshSoup::FromMesh(Mesh);
		TArray<int32> SoupVertex, SoupTriangle;
		// Mesh ids may have gaps after deletions, soup indices do not: live vertices 0, 2 and 5
		// become 0, 1 and 2.
		SoupVertex.Init(INDEX_NONE, Mesh.MaxVertexID());
		SoupTriangle.Init(INDEX_NONE, Mesh.MaxTriangleID());
		{
			int32 Next = 0;
			for (const int32 Vid : Mesh.VertexIndices()) { SoupVertex[Vid] = Next++; }
			Next = 0;
			for (const int32 Tid : Mesh.TriangleIndices()) { SoupTriangle[Tid] = Next++; }
		}
		// Vertices on the region's rim are copied (the copy moves); those inside it just move.
		TMap<int32, int32> Copies;
		TArray<int32> Around;
		for (const int32 Tid : Chosen)
		{
			const FIndex3i Tri = Mesh.GetTriangle(Tid);
			for (int32 Corner = 0; Corner < 3; ++Corner)
			{
				const int32 Vid = Tri[Corner];
				// Corners are shared by several chosen triangles. Without this check an inner
				// vertex would be moved again for each of them, and a rim vertex copied again.
				if (Copies.Contains(Vid)) { continue; }
				Mesh.GetVtxTriangles(Vid, Around);
				// On the rim means lying on an open edge or touching a triangle outside the
				// region. The original vertex then stays where it is, for the neighbours and the
				// foot of the wall.
				bool bRim = Mesh.IsBoundaryVertex(Vid);
				for (const int32 Other : Around) { bRim = bRim || !InRegion.Contains(Other); }
				if (bRim) { Copies.Add(Vid, Soup.AddVertex(Mesh.GetVertex(Vid) + Move)); }
				else
				{
					Copies.Add(Vid, SoupVertex[Vid]);
					Soup.Positions[SoupVertex[Vid]] += Move;
				}
			}
		}
		const int32 WallGroup = NextGroup(Mesh);
		for (const int32 Tid : Chosen)
		{
			const FIndex3i Tri = Mesh.GetTriangle(Tid);
			// The walls below grow the triangle array, so the moved face is not held by reference.
			Soup.Triangles[SoupTriangle[Tid]].V = FIndex3i(Copies[Tri.A], Copies[Tri.B], Copies[Tri.C]);
			// The walls take the material of the face they rise from.
			const int32 MaterialID = Soup.Triangles[SoupTriangle[Tid]].MaterialID;
			for (int32 Corner = 0; Corner < 3; ++Corner)
			{
				const int32 From = Tri[Corner], To = Tri[(Corner + 1) % 3];
				const int32 Edge = Mesh.FindEdge(From, To);
				const FIndex2i Tris = Mesh.GetEdgeT(Edge);
				const int32 Other = Tris.A == Tid ? Tris.B : Tris.A;
				// An edge shared by two chosen triangles is inside the region and gets no wall. An
				// open edge or one toward an unchosen triangle does, so a closed mesh extruded as
				// a whole only moves.
				if (Other != FDynamicMesh3::InvalidID && InRegion.Contains(Other)) { continue; }
				// The wall runs From, To, To', From': it meets the neighbour (To, From) and the moved face (From', To').
				AddQuad(Soup, SoupVertex[From], SoupVertex[To], Copies[To], Copies[From], WallGroup, MaterialID, Options.UVScale);
			}
		}
		Soup.BuildInto(Mesh);
	}, EDynamicMeshChangeType::GeneralEdit, EDynamicMeshAttributeChangeFlags::MeshTopology);
	return TargetMesh;
}

UDynamicMesh* UGeometryScriptLibrary_MeshModelingFunctions::ApplyMeshPolygroupBevel(UDynamicMesh* TargetMesh, FGeometryScriptMeshBevelOptions Options, UGeometryScriptDebug* Debug)
{
	using namespace Tesku::Private::MeshModelingFunctions;
	if (!TargetMesh)
	{
		AppendError(Debug, EGeometryScriptErrorType::InvalidInputs, FText::FromString(TEXT("The target mesh is null.")));
		return TargetMesh;
	}
	const double Distance = FMath::Abs(double(Options.BevelDistance));
	bool bFailed = false;
	TargetMesh->EditMesh([&](FDynamicMesh3& Mesh)
	{
		if (!Mesh.HasTriangleGroups() || Distance <= 0.0) { return; }
		// Only edges between two triangles of different groups are bevelled; an open edge has no
		// second triangle and does not count.
		auto IsBorder = [&Mesh](int32 Edge)
		{
			const FIndex2i T = Mesh.GetEdgeT(Edge);
			return T.B != FDynamicMesh3::InvalidID && Mesh.GetTriangleGroup(T.A) != Mesh.GetTriangleGroup(T.B);
		};
		auto InFilter = [&Options](const FVector3d& P) { return !Options.bApplyFilterBox || !Options.FilterBox.IsValid || Options.FilterBox.IsInside(P); };
		FMeshSoup Soup = FMeshSoup::FromMesh(Mesh);
		TArray<int32> SoupVertex;
		SoupVertex.Init(INDEX_NONE, Mesh.MaxVertexID());
		{
			int32 Next = 0;
			for (const int32 Vid : Mesh.VertexIndices()) { SoupVertex[Vid] = Next++; }
		}
		// Each vertex on a border gets one inset copy per group around it.
		TMap<uint64, int32> Inset;
		// The vertex fills the upper 32 bits and the group the lower ones, so each pair has a key
		// of its own.
		auto KeyOf = [](int32 Vid, int32 Group) { return (uint64(uint32(Vid)) << 32) | uint32(Group); };
		TArray<int32> Around;
		for (const int32 Vid : Mesh.VertexIndices())
		{
			TArray<int32> BorderEdges;
			for (const int32 Edge : Mesh.GetVtxEdges(Vid)) { if (IsBorder(Edge)) { BorderEdges.Add(Edge); } }
			if (BorderEdges.Num() == 0 || !InFilter(Mesh.GetVertex(Vid))) { continue; }
			const FVector3d P = Mesh.GetVertex(Vid);
			// Taken over all edges at the vertex, not just the borders. The step is later held to
			// 0.49 of it, so the insets from both ends of an edge cannot meet along it: on an edge
			// of length 2 each moves 0.98 at most.
			double Shortest = UE_DOUBLE_BIG_NUMBER;
			for (const int32 Edge : Mesh.GetVtxEdges(Vid))
			{
				Shortest = FMath::Min(Shortest, FVector3d::Dist(P, Mesh.GetVertex(Mesh.GetEdgeV(Edge).OtherElement(Vid))));
			}
			Mesh.GetVtxTriangles(Vid, Around);
			TSet<int32> Groups;
			for (const int32 Tid : Around) { Groups.Add(Mesh.GetTriangleGroup(Tid)); }
			// A cube corner where three groups meet gets three copies, each shifted into its own
			// face.
			for (const int32 Group : Groups)
			{
				FVector3d Normal = FVector3d::ZeroVector, Centroid = FVector3d::ZeroVector;
				int32 Count = 0;
				for (const int32 Tid : Around)
				{
					if (Mesh.GetTriangleGroup(Tid) != Group) { continue; }
					Normal += Mesh.GetTriNormal(Tid);
					Centroid += Mesh.GetTriCentroid(Tid);
					++Count;
				}
				Normal = Normal.GetSafeNormal();
				// Points from the vertex toward the middle of the group's triangles around it. It
				// decides which side of a border is inside the group and serves as the direction
				// when the borders give none.
				const FVector3d Inward = (Centroid / FMath::Max(Count, 1)) - P;
				TArray<FVector3d> Along;
				for (const int32 Edge : BorderEdges)
				{
					const FIndex2i T = Mesh.GetEdgeT(Edge);
					if (Mesh.GetTriangleGroup(T.A) != Group && Mesh.GetTriangleGroup(T.B) != Group) { continue; }
					FVector3d D = Mesh.GetVertex(Mesh.GetEdgeV(Edge).OtherElement(Vid)) - P;
					// Flattened into the group's mean plane, so that the inset slides along the
					// face and does not leave it.
					D = (D - Normal * FVector3d::DotProduct(D, Normal)).GetSafeNormal();
					Along.Add(D);
				}
				FVector3d Direction = FVector3d::ZeroVector;
				double Step = Distance;
				if (Along.Num() == 2)
				{
					const FVector3d Bisector = Along[0] + Along[1];
					// Two unit directions that nearly cancel mean the border runs almost straight
					// through the vertex. Their sum is then too short to give a reliable
					// direction, and the perpendicular to the border is used.
					if (Bisector.Size() > 0.2)
					{
						Direction = Bisector.GetSafeNormal();
						const double Half = 0.5 * FMath::Acos(FMath::Clamp(FVector3d::DotProduct(Along[0], Along[1]), -1.0, 1.0));
						// Moving along the bisector by Distance / sin(half the angle) leaves the
						// copy at Distance from both borders. At a right angle the half is 45
						// degrees, so a distance of 1 gives a step of about 1.41. The lower bound
						// of 0.2 limits the step to five times the distance at sharp corners.
						Step = Distance / FMath::Max(FMath::Sin(Half), 0.2);
					}
					else { Direction = FVector3d::CrossProduct(Normal, Along[0]).GetSafeNormal(); }
				}
				else if (Along.Num() == 1) { Direction = FVector3d::CrossProduct(Normal, Along[0]).GetSafeNormal(); }
				// Reached when no border of the group or more than two of them meet here, or when
				// the cases above gave no usable direction.
				if (Direction.IsZero()) { Direction = (Inward - Normal * FVector3d::DotProduct(Inward, Normal)).GetSafeNormal(); }
				// A cross product may point to either side, and at a reflex corner the bisector
				// points out of the face; both are turned inward here.
				if (FVector3d::DotProduct(Direction, Inward) < 0.0) { Direction = -Direction; }
				// An inset longer than the edges it runs along would fold the face.
				Step = FMath::Min(Step, 0.49 * Shortest);
				Inset.Add(KeyOf(Vid, Group), Soup.AddVertex(P + Direction * Step));
			}
		}
		// No border vertex passed the filter, so the mesh is left without a rebuild.
		if (Inset.Num() == 0) { return; }
		// The soup index a corner of the given group uses now: its inset copy or, where the vertex
		// has none, the original vertex.
		auto Moved = [&](int32 Vid, int32 Group)
		{
			const int32* Found = Inset.Find(KeyOf(Vid, Group));
			return Found ? *Found : SoupVertex[Vid];
		};
		// Counts along with the live triangles, which is the order the soup holds them in.
		int32 Index = 0;
		for (const int32 Tid : Mesh.TriangleIndices())
		{
			const FIndex3i Tri = Mesh.GetTriangle(Tid);
			const int32 Group = Mesh.GetTriangleGroup(Tid);
			Soup.Triangles[Index++].V = FIndex3i(Moved(Tri.A, Group), Moved(Tri.B, Group), Moved(Tri.C, Group));
		}
		// Strips along the borders; their edges at each vertex, turned around, close the corners.
		const int32 MaterialID = Options.SetMaterialID;
		int32 NextGroupID = NextGroup(Mesh);
		// Strips between the same two groups share one new group, whichever side comes first:
		// groups 3 and 7 give the same key as 7 and 3.
		TMap<uint64, int32> StripGroups;
		TMap<int32, TArray<TPair<int32, int32>>> CornerEdges;
		for (const int32 Edge : Mesh.EdgeIndices())
		{
			if (!IsBorder(Edge)) { continue; }
			const FIndex2i Ends = Mesh.GetEdgeV(Edge);
			// Asking for one of the two groups is enough, since a vertex that gets insets gets one
			// for each group around it.
			if (!Inset.Contains(KeyOf(Ends.A, Mesh.GetTriangleGroup(Mesh.GetEdgeT(Edge).A))) || !Inset.Contains(KeyOf(Ends.B, Mesh.GetTriangleGroup(Mesh.GetEdgeT(Edge).A))))
			{
				continue;
			}
			const FIndex2i Tris = Mesh.GetEdgeT(Edge);
			// A runs Ends in its own order (First to Second); the other triangle runs them back.
			const FIndex3i TA = Mesh.GetTriangle(Tris.A);
			const int32 CornerA = TA.IndexOf(Ends.A);
			// Tells whether triangle A runs the edge from Ends.A to Ends.B. The strip needs this
			// winding to face the same way as the faces beside it.
			const bool bForward = TA[(CornerA + 1) % 3] == Ends.B;
			const int32 First = bForward ? Ends.A : Ends.B, Second = bForward ? Ends.B : Ends.A;
			const int32 G = Mesh.GetTriangleGroup(Tris.A), H = Mesh.GetTriangleGroup(Tris.B);
			const int32 FirstG = Moved(First, G), SecondG = Moved(Second, G), FirstH = Moved(First, H), SecondH = Moved(Second, H);
			const uint64 PairKey = (uint64(uint32(FMath::Min(G, H))) << 32) | uint32(FMath::Max(G, H));
			int32* StripGroup = StripGroups.Find(PairKey);
			const int32 Group = StripGroup ? *StripGroup : StripGroups.Add(PairKey, NextGroupID++);
			// Around: Second(G), First(G), First(H), Second(H).
			AddQuad(Soup, SecondG, FirstG, FirstH, SecondH, Group, MaterialID, 1.0f);
			// The strip runs from First(G) to First(H) here, so the cap must run back from
			// First(H) to First(G). At a cube corner three such pairs chain through the three
			// copies into one loop; at the other end the strip's direction is opposite, and so is
			// the pair.
			CornerEdges.FindOrAdd(First).Add({FirstH, FirstG});
			CornerEdges.FindOrAdd(Second).Add({SecondG, SecondH});
		}
		for (TPair<int32, TArray<TPair<int32, int32>>>& Corner : CornerEdges)
		{
			// Each entry is a cap edge (the strip's edge here, turned around); two strips of one border cancel.
			TMap<int32, int32> NextOf;
			// Where a border simply passes through a vertex, its two strips meet in the same edge
			// and enter it once in each direction. Both entries drop out, as there is no gap to
			// fill.
			for (const TPair<int32, int32>& E : Corner.Value)
			{
				bool bCancelled = false;
				for (const TPair<int32, int32>& Other : Corner.Value) { bCancelled = bCancelled || (Other.Key == E.Value && Other.Value == E.Key); }
				if (!bCancelled) { NextOf.Add(E.Key, E.Value); }
			}
			// Fewer than three edges enclose no area, so no cap is needed.
			if (NextOf.Num() < 3) { continue; }
			TArray<int32> Loop;
			int32 At = NextOf.CreateConstIterator()->Key;
			// Follows the edges from an arbitrary start until a vertex repeats or has no
			// successor; the count is a further bound on the walk.
			while (Loop.Num() <= NextOf.Num() && !Loop.Contains(At))
			{
				Loop.Add(At);
				const int32* Next = NextOf.Find(At);
				if (!Next) { break; }
				At = *Next;
			}
			// The walk missed some of the edges, so they do not form a single loop. This corner
			// gets no cap and the rest of the bevel goes on; the caller hears of it through the
			// warning after the edit.
			if (Loop.Num() != NextOf.Num()) { bFailed = true; continue; }
			const int32 Group = NextGroupID++;
			const FVector2f UVs[3] = {FVector2f(0, 0), FVector2f(1, 0), FVector2f(0, 1)};
			for (int32 Fan = 1; Fan + 1 < Loop.Num(); ++Fan)
			{
				Soup.Triangles.Add(NewTriangle(FIndex3i(Loop[0], Loop[Fan], Loop[Fan + 1]), Group, MaterialID, UVs, Soup.NumUVLayers));
			}
		}
		// A mesh without material ids needs them once the new faces use a material other than 0.
		Soup.bHasMaterialIDs = Soup.bHasMaterialIDs || MaterialID != 0;
		Soup.BuildInto(Mesh);
	}, EDynamicMeshChangeType::GeneralEdit, EDynamicMeshAttributeChangeFlags::MeshTopology);
	if (bFailed)
	{
		AppendWarning(Debug, EGeometryScriptErrorType::OperationFailed, FText::FromString(TEXT("Some bevel corners could not be closed.")));
	}
	return TargetMesh;
}
