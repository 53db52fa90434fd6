#include "InterchangeCollision.h"

#include "Engine/StaticMesh.h"
#include "PhysicsEngine/BodySetup.h"
#include "StaticMeshResources.h"

#include <limits>

namespace UE::Interchange::Private::Collision
{
	/** The nine directions of an 18-sided k-DOP: the axes, and the diagonals of the XY, XZ and YZ planes. */
	const FVector Directions[9] = {FVector(1, 0, 0), FVector(0, 1, 0), FVector(0, 0, 1), FVector(1, 1, 0), FVector(1, -1, 0), FVector(1, 0, 1),
		FVector(1, 0, -1), FVector(0, 1, 1), FVector(0, 1, -1)};

	struct FPlane3
	{
		FVector Normal;
		double Distance = 0.0;
	};

	/** The point on all three planes; false when they do not meet in one point. */
	bool Intersect(const FPlane3& A, const FPlane3& B, const FPlane3& C, FVector& Out)
	{
		const FVector BC = FVector::CrossProduct(B.Normal, C.Normal);
		const double Det = FVector::DotProduct(A.Normal, BC);
		if (FMath::Abs(Det) < 1e-9) { return false; }
		Out = (BC * A.Distance + FVector::CrossProduct(C.Normal, A.Normal) * B.Distance + FVector::CrossProduct(A.Normal, B.Normal) * C.Distance) / Det;
		return true;
	}

	/** The corners of the k-DOP around the points: every meeting of three of its planes that lies inside all of them. */
	TArray<FVector> KDopCorners(const TArray<FVector3f>& Points)
	{
		TArray<FPlane3> Planes;
		for (const FVector& Raw : Directions)
		{
			const FVector Direction = Raw.GetSafeNormal();
			double Min = std::numeric_limits<double>::max();
			double Max = std::numeric_limits<double>::lowest();
			for (const FVector3f& Point : Points)
			{
				const double Along = FVector::DotProduct(FVector(Point), Direction);
				Min = FMath::Min(Min, Along);
				Max = FMath::Max(Max, Along);
			}
			Planes.Add({Direction, Max});
			Planes.Add({-Direction, -Min});
		}
		const double Tolerance = 1e-4 * FMath::Max(1.0, FMath::Abs(Planes[0].Distance) + FMath::Abs(Planes[1].Distance));
		TArray<FVector> Corners;
		for (int32 A = 0; A < Planes.Num(); ++A)
		{
			for (int32 B = A + 1; B < Planes.Num(); ++B)
			{
				for (int32 C = B + 1; C < Planes.Num(); ++C)
				{
					FVector Corner;
					if (!Intersect(Planes[A], Planes[B], Planes[C], Corner)) { continue; }
					const bool bInside = !Planes.ContainsByPredicate([&](const FPlane3& Plane) {
						return FVector::DotProduct(Plane.Normal, Corner) > Plane.Distance + Tolerance;
					});
					if (bInside && !Corners.ContainsByPredicate([&](const FVector& Known) { return Known.Equals(Corner, Tolerance); })) { Corners.Add(Corner); }
				}
			}
		}
		return Corners;
	}
}

void UE::Interchange::Private::AddConvexCollision(UStaticMesh& Mesh)
{
	using namespace UE::Interchange::Private::Collision;
	const FStaticMeshRenderData* RenderData = Mesh.GetRenderData();
	// Collision the user made for the mesh stays through a re-import.
	if (!RenderData || RenderData->LODResources.IsEmpty() || Mesh.bCustomizedCollision) { return; }
	Mesh.CreateBodySetup();
	UBodySetup* Body = Mesh.GetBodySetup();
	if (!Body) { return; }
	Body->Modify();
	Body->RemoveSimpleCollision();
	FKConvexElem Convex;
	Convex.VertexData = KDopCorners(RenderData->LODResources[0].Positions);
	Convex.UpdateElemBox();
	if (Convex.IndexData.IsEmpty())
	{
		Body->CollisionTraceFlag = CTF_UseComplexAsSimple;
	}
	else
	{
		Body->AggGeom.ConvexElems.Add(MoveTemp(Convex));
		Body->CollisionTraceFlag = CTF_UseDefault;
	}
	Body->InvalidatePhysicsData();
	Body->CreatePhysicsMeshes();
}
