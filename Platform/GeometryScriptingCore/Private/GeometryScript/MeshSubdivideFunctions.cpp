/*
 * Cuts the triangles of a mesh into a regular grid of smaller ones, working on a soup copy that is
 * built back into the mesh at the end. Points on an edge are looked up by the edge's two vertices,
 * so neighbouring triangles receive the same vertex and no crack opens. Cancelling before the
 * rebuild leaves the mesh unchanged.
 */
#include "GeometryScript/MeshSubdivideFunctions.h"

#include "Operations/MeshSoup.h"
#include "UDynamicMesh.h"
#include "Util/ProgressCancel.h"

using namespace UE::Geometry;

IMPLEMENT_CLASS(UGeometryScriptLibrary_MeshSubdivideFunctions)

namespace UE::Geometry
{
	/** Splits every triangle of the soup into Segments^2, points on shared edges shared. */
	void TessellateSoup(FMeshSoup& Soup, int32 Segments)
	{
		if (Segments <= 1) { return; }
		// Edge points are keyed by their step along the edge, which fits six bits.
		const int32 N = FMath::Min(Segments, 64);
		TMap<uint64, int32> EdgePoints;
		auto EdgePoint = [&](int32 From, int32 To, int32 Step) -> int32
		{
			// The ends return the original corners, so only steps 1 to N - 1 reach the map.
			if (Step == 0) { return From; }
			if (Step == N) { return To; }
			const bool bForward = From < To;
			const int32 Low = bForward ? From : To, High = bForward ? To : From;
			// Steps are counted from the lower vertex id, so both directions give one key: with N
			// = 4, step 1 from 7 to 3 becomes step 3 from 3 to 7.
			const int32 Along = bForward ? Step : N - Step;
			const uint64 Key = (uint64(uint32(Low)) * 0x100000000ull + uint32(High)) * 64 + uint64(Along);
			if (const int32* Found = EdgePoints.Find(Key)) { return *Found; }
			const FVector3d P = FMath::Lerp(Soup.Positions[Low], Soup.Positions[High], double(Along) / N);
			return EdgePoints.Add(Key, Soup.AddVertex(P));
		};
		TArray<FSoupTriangle> Result;
		Result.Reserve(Soup.Triangles.Num() * N * N);
		TArray<int32> Grid;
		for (const FSoupTriangle& T : Soup.Triangles)
		{
			// Copies, because vertices are added to the soup while these are still in use.
			const FVector3d A = Soup.Positions[T.V.A], B = Soup.Positions[T.V.B], C = Soup.Positions[T.V.C];
			// Point (I, J) is A + (B - A) I / N + (C - A) J / N.
			Grid.Init(INDEX_NONE, (N + 1) * (N + 1));
			auto Id = [&](int32 I, int32 J) -> int32&
			{
				return Grid[J * (N + 1) + I];
			};
			for (int32 J = 0; J <= N; ++J)
			{
				for (int32 I = 0; I + J <= N; ++I)
				{
					// The order of the cases settles the corners: the first row covers A and B,
					// the second case covers C, and the diagonal is left with points strictly
					// between B and C. Only interior points are new for this triangle alone; N = 3
					// has one, at (1, 1).
					if (J == 0) { Id(I, J) = EdgePoint(T.V.A, T.V.B, I); }
					else if (I == 0) { Id(I, J) = EdgePoint(T.V.A, T.V.C, J); }
					else if (I + J == N) { Id(I, J) = EdgePoint(T.V.B, T.V.C, J); }
					else { Id(I, J) = Soup.AddVertex(A + (B - A) * (double(I) / N) + (C - A) * (double(J) / N)); }
				}
			}
			auto Corner = [&](FSoupTriangle& Out, int32 Slot, int32 I, int32 J)
			{
				Out.V[Slot] = Id(I, J);
				const float U = float(I) / N, V = float(J) / N;
				for (int32 Layer = 0; Layer < Soup.NumUVLayers; ++Layer)
				{
					// A layer the source triangle does not set is skipped for its pieces too.
					if (!(T.UVSetMask & (1u << Layer))) { continue; }
					const FVector2f UV = Soup.GetUV(T, Layer, 0) * (1.0f - U - V) + Soup.GetUV(T, Layer, 1) * U + Soup.GetUV(T, Layer, 2) * V;
					FMeshSoup::SetUV(Out, Layer, Slot, UV);
				}
			};
			for (int32 J = 0; J < N; ++J)
			{
				for (int32 I = 0; I + J < N; ++I)
				{
					FSoupTriangle& Lower = Result.AddDefaulted_GetRef();
					Lower.Group = T.Group;
					Lower.MaterialID = T.MaterialID;
					Corner(Lower, 0, I, J); Corner(Lower, 1, I + 1, J); Corner(Lower, 2, I, J + 1);
					// Cells on the diagonal have no upper half. For N = 3 that makes 6 lower and 3
					// upper triangles, the 9 reserved above.
					if (I + J + 1 < N)
					{
						FSoupTriangle& Upper = Result.AddDefaulted_GetRef();
						Upper.Group = T.Group;
						Upper.MaterialID = T.MaterialID;
						Corner(Upper, 0, I + 1, J); Corner(Upper, 1, I + 1, J + 1); Corner(Upper, 2, I, J + 1);
					}
				}
			}
		}
		Soup.Triangles = MoveTemp(Result);
	}
}

bool UE::Geometry::UniformTessellateMesh(FDynamicMesh3& Mesh, int32 TessellationLevel, FProgressCancel* Progress)
{
	if (TessellationLevel <= 0) { return true; }
	if (FProgressCancel::StopBefore(Progress, 0.0f, TEXT("Splitting the triangles"))) { return false; }
	FMeshSoup Soup = FMeshSoup::FromMesh(Mesh);
	// The level counts the points added inside an edge: level 1 gives two segments and four
	// triangles per triangle.
	TessellateSoup(Soup, TessellationLevel + 1);
	if (FProgressCancel::StopBefore(Progress, 0.6f, TEXT("Building the mesh"))) { return false; }
	Soup.BuildInto(Mesh);
	return true;
}

UDynamicMesh* UGeometryScriptLibrary_MeshSubdivideFunctions::ApplyUniformTessellation(UDynamicMesh* TargetMesh, int32 TessellationLevel, UGeometryScriptDebug* Debug)
{
	if (!TargetMesh)
	{
		AppendError(Debug, EGeometryScriptErrorType::InvalidInputs, FText::FromString(TEXT("The target mesh is null.")));
		return TargetMesh;
	}
	// Returns before EditMesh, so a level that changes nothing does not count as an edit.
	if (TessellationLevel <= 0) { return TargetMesh; }
	TargetMesh->EditMesh([&](FDynamicMesh3& Mesh) { UniformTessellateMesh(Mesh, TessellationLevel); }, EDynamicMeshChangeType::GeneralEdit, EDynamicMeshAttributeChangeFlags::MeshTopology);
	return TargetMesh;
}
