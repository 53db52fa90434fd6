/*
 * Mirrors a mesh across the XY plane of a frame and joins the image to the original. The mesh
 * becomes a triangle soup, which is first cut down to the part in front of the plane if asked.
 * Then vertices get their reflected partners, triangles are repeated over those partners with
 * their winding turned, and the soup is built back into the mesh. Cut and weld share one
 * tolerance, so the points made by the cut also count as lying on the plane.
 */
#include "GeometryScript/MeshBooleanFunctions.h"

#include "Operations/MeshSoup.h"
#include "UDynamicMesh.h"

using namespace UE::Geometry;

// Registers the class for ApplyMeshBoolean as well, which is defined in another source file; a
// class may be registered only once.
IMPLEMENT_CLASS(UGeometryScriptLibrary_MeshBooleanFunctions)

namespace Tesku::Private::MeshMirrorFunctions
{
	/** Keeps the part of the soup in front of the plane (Distance >= 0), splitting triangles that cross it. */
	void CutSoup(FMeshSoup& Soup, TFunctionRef<double(const FVector3d&)> Distance, double Tolerance)
	{
		TArray<double> Side;
		for (const FVector3d& P : Soup.Positions)
		{
			const double D = Distance(P);
			// Near points are snapped to exactly 0, so that a triangle barely touching the plane
			// is not split into slivers.
			Side.Add(FMath::Abs(D) <= Tolerance ? 0.0 : D);
		}
		TMap<uint64, int32> Crossings;
		auto Crossing = [&](int32 A, int32 B)
		{
			// The smaller id goes first, so both triangles of an edge find the same crossing
			// vertex and the cut stays closed: edges 7 to 3 and 3 to 7 give one key.
			const uint64 Key = (uint64(uint32(FMath::Min(A, B))) << 32) | uint32(FMath::Max(A, B));
			if (const int32* Found = Crossings.Find(Key)) { return *Found; }
			// With sides 3 and -1 the crossing lies at 3 / 4 of the way from A to B. The signs
			// differ strictly here, so the divisor is not 0.
			const double T = Side[A] / (Side[A] - Side[B]);
			const int32 Id = Soup.AddVertex(FMath::Lerp(Soup.Positions[A], Soup.Positions[B], T));
			// Side must stay parallel to the soup's positions, so the new vertex gets its entry
			// too.
			Side.Add(0.0);
			return Crossings.Add(Key, Id);
		};
		TArray<FSoupTriangle> Kept;
		for (const FSoupTriangle& T : Soup.Triangles)
		{
			const double S[3] = {Side[T.V.A], Side[T.V.B], Side[T.V.C]};
			if (S[0] >= 0 && S[1] >= 0 && S[2] >= 0) { Kept.Add(T); continue; }
			if (S[0] <= 0 && S[1] <= 0 && S[2] <= 0) { continue; }
			// The polygon of the front part, corners with their UVs.
			TArray<int32> Poly;
			TArray<TArray<FVector2f>> PolyUVs;
			for (int32 Corner = 0; Corner < 3; ++Corner)
			{
				const int32 Next = (Corner + 1) % 3;
				auto CornerUVs = [&](int32 C)
				{
					TArray<FVector2f> UVs;
					for (int32 Layer = 0; Layer < Soup.NumUVLayers; ++Layer) { UVs.Add(Soup.GetUV(T, Layer, C)); }
					return UVs;
				};
				if (S[Corner] >= 0) { Poly.Add(T.V[Corner]); PolyUVs.Add(CornerUVs(Corner)); }
				if ((S[Corner] > 0 && S[Next] < 0) || (S[Corner] < 0 && S[Next] > 0))
				{
					const double F = S[Corner] / (S[Corner] - S[Next]);
					Poly.Add(Crossing(T.V[Corner], T.V[Next]));
					TArray<FVector2f> UVs = CornerUVs(Corner);
					const TArray<FVector2f> To = CornerUVs(Next);
					for (int32 Layer = 0; Layer < UVs.Num(); ++Layer) { UVs[Layer] = FMath::Lerp(UVs[Layer], To[Layer], float(F)); }
					PolyUVs.Add(UVs);
				}
			}
			// One corner in front leaves a triangle, two leave a quad that the fan splits in two.
			// The piece of a triangle is convex, so a fan from its first corner covers it.
			for (int32 Fan = 1; Fan + 1 < Poly.Num(); ++Fan)
			{
				FSoupTriangle Piece;
				Piece.Group = T.Group;
				Piece.MaterialID = T.MaterialID;
				const int32 Corners[3] = {0, Fan, Fan + 1};
				for (int32 Corner = 0; Corner < 3; ++Corner)
				{
					Piece.V[Corner] = Poly[Corners[Corner]];
					for (int32 Layer = 0; Layer < Soup.NumUVLayers; ++Layer)
					{
						if (T.UVSetMask & (1u << Layer)) { FMeshSoup::SetUV(Piece, Layer, Corner, PolyUVs[Corners[Corner]][Layer]); }
					}
				}
				Kept.Add(MoveTemp(Piece));
			}
		}
		Soup.Triangles = MoveTemp(Kept);
	}
}

UDynamicMesh* UGeometryScriptLibrary_MeshBooleanFunctions::ApplyMeshMirror(UDynamicMesh* TargetMesh, FTransform MirrorFrame, FGeometryScriptMeshMirrorOptions Options, UGeometryScriptDebug* Debug)
{
	using namespace Tesku::Private::MeshMirrorFunctions;
	if (!TargetMesh)
	{
		AppendError(Debug, EGeometryScriptErrorType::InvalidInputs, FText::FromString(TEXT("The target mesh is null.")));
		return TargetMesh;
	}
	const FVector3d Origin = MirrorFrame.GetLocation();
	const FVector3d Normal = MirrorFrame.GetUnitAxis(EAxis::Z) * (Options.bFlipCutSide ? -1.0 : 1.0);
	TargetMesh->EditMesh([&](FDynamicMesh3& Mesh)
	{
		FMeshSoup Soup = FMeshSoup::FromMesh(Mesh);
		// Scaled with the mesh: 0.0005 for a size of 500, and not below 0.000001 for small ones.
		const double Tolerance = 1e-6 * FMath::Max(Mesh.GetBounds().MaxDim(), 1.0);
		auto Distance = [&](const FVector3d& P) { return FVector3d::DotProduct(P - Origin, Normal); };
		if (Options.bApplyPlaneCut) { CutSoup(Soup, Distance, Tolerance); }
		// Taken before images are added, since the loop appends to the same array and must not
		// mirror its own output. The triangle count below is fixed for the same reason.
		const int32 Count = Soup.Positions.Num();
		TArray<int32> Image;
		Image.SetNum(Count);
		for (int32 Index = 0; Index < Count; ++Index)
		{
			const FVector3d P = Soup.Positions[Index];
			const double D = Distance(P);
			// Points on the plane are their own image, which welds the halves.
			Image[Index] = Options.bWeldAlongPlane && FMath::Abs(D) <= Tolerance ? Index : Soup.AddVertex(P - Normal * (2.0 * D));
		}
		const int32 Original = Soup.Triangles.Num();
		for (int32 Index = 0; Index < Original; ++Index)
		{
			FSoupTriangle Mirrored = Soup.Triangles[Index];
			Mirrored.V = FIndex3i(Image[Mirrored.V.A], Image[Mirrored.V.B], Image[Mirrored.V.C]);
			// A reflection turns faces inside out; the corners are swapped back.
			FMeshSoup::Flip(Mirrored);
			Soup.Triangles.Add(MoveTemp(Mirrored));
		}
		Soup.BuildInto(Mesh);
	}, EDynamicMeshChangeType::GeneralEdit, EDynamicMeshAttributeChangeFlags::MeshTopology);
	return TargetMesh;
}
