#include "GeometryTestSupport.h"

#include "UDynamicMesh.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

using namespace UE::Geometry;

namespace Tesku::GeometryTests
{
	double SignedVolume(const FDynamicMesh3& Mesh)
	{
		double Volume = 0.0;
		for (const int32 Tid : Mesh.TriangleIndices())
		{
			FVector3d A, B, C;
			Mesh.GetTriVertices(Tid, A, B, C);
			Volume += FVector3d::DotProduct(A, FVector3d::CrossProduct(B, C)) / 6.0;
		}
		return Volume;
	}

	bool AllUVsInUnitSquare(const FDynamicMesh3& Mesh)
	{
		if (!Mesh.HasAttributes() || !Mesh.Attributes()->PrimaryUV()) { return false; }
		const FDynamicMeshUVOverlay* UVs = Mesh.Attributes()->PrimaryUV();
		for (const int32 Tid : Mesh.TriangleIndices())
		{
			if (!UVs->IsSetTriangle(Tid)) { return false; }
			const FIndex3i Elements = UVs->GetTriangle(Tid);
			for (int32 Corner = 0; Corner < 3; ++Corner)
			{
				const FVector2f UV = UVs->GetElement(Elements[Corner]);
				if (!(UV.X >= -1e-6f && UV.X <= 1.0f + 1e-6f && UV.Y >= -1e-6f && UV.Y <= 1.0f + 1e-6f)) { return false; }
			}
		}
		return true;
	}

	int32 CountFacing(const FDynamicMesh3& Mesh, const FVector3d& Direction)
	{
		int32 Count = 0;
		const FVector3d Unit = Direction.GetSafeNormal();
		for (const int32 Tid : Mesh.TriangleIndices())
		{
			if (FVector3d::DotProduct(Mesh.GetTriNormal(Tid), Unit) > FMath::Cos(FMath::DegreesToRadians(1.0))) { ++Count; }
		}
		return Count;
	}

	UDynamicMesh* NewMesh()
	{
		return NewObject<UDynamicMesh>(GetTransientPackage());
	}
}
