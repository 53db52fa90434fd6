/*
 * Measures and hashes dynamic meshes for the test suites. The two fingerprints feed ids and raw
 * value bits through one mixing step in a fixed walk over the mesh, so they depend on order as
 * well as content, and together they cover geometry, attributes and connectivity. The other checks
 * walk the triangles and reduce them to a volume, a yes or no, or a count. Both fingerprints read
 * the attribute set and its normals unchecked, so a mesh passed to them must have them.
 */
#include "GeometryTestSupport.h"

#include <cstring>

#include "UDynamicMesh.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

using namespace UE::Geometry;

namespace
{
	// Multiplying after each XOR makes the result depend on the order in which values are mixed
	// in.
	uint64 Mix(uint64 Hash, uint64 Value) { return (Hash ^ Value) * 1099511628211ull; }
	// Hashes the stored bits, not the number: a change in the last digit alters the print, and 0.0
	// differs from -0.0.
	uint64 Bits(float Value) { uint32 Raw; std::memcpy(&Raw, &Value, 4); return Raw; }
	uint64 Bits(double Value) { uint64 Raw; std::memcpy(&Raw, &Value, 8); return Raw; }
}

namespace Tesku::GeometryTests
{
	uint64 MeshFingerprint(const FDynamicMesh3& Mesh)
	{
		uint64 Hash = 14695981039346656037ull;
		Hash = Mix(Hash, Mesh.MaxVertexID());
		Hash = Mix(Hash, Mesh.MaxTriangleID());
		for (const int32 Vid : Mesh.VertexIndices())
		{
			const FVector3d P = Mesh.GetVertex(Vid);
			Hash = Mix(Mix(Mix(Mix(Hash, Vid), Bits(P.X)), Bits(P.Y)), Bits(P.Z));
		}
		const FDynamicMeshAttributeSet* Layers = Mesh.Attributes();
		for (const int32 Tid : Mesh.TriangleIndices())
		{
			const FIndex3i Tri = Mesh.GetTriangle(Tid);
			Hash = Mix(Mix(Mix(Mix(Hash, Tid), Tri.A), Tri.B), Tri.C);
			// A mesh without a material layer counts as id 0 throughout, so it prints the same as
			// one whose ids are all 0.
			Hash = Mix(Mix(Hash, Mesh.GetTriangleGroup(Tid)), (Layers->GetMaterialID() ? Layers->GetMaterialID()->GetValue(Tid) : 0));
			for (int32 Channel = 0; Channel < Layers->NumUVLayers(); ++Channel)
			{
				const FIndex3i Elements = Layers->GetUVLayer(Channel)->GetTriangle(Tid);
				for (int32 Corner = 0; Corner < 3; ++Corner)
				{
					const FVector2f UV = Layers->GetUVLayer(Channel)->GetElement(Elements[Corner]);
					Hash = Mix(Mix(Mix(Hash, Elements[Corner]), Bits(UV.X)), Bits(UV.Y));
				}
			}
			const FIndex3i Normals = Layers->PrimaryNormals()->GetTriangle(Tid);
			for (int32 Corner = 0; Corner < 3; ++Corner)
			{
				const FVector3f N = Layers->PrimaryNormals()->GetElement(Normals[Corner]);
				Hash = Mix(Mix(Mix(Mix(Hash, Normals[Corner]), Bits(N.X)), Bits(N.Y)), Bits(N.Z));
			}
		}
		return Hash;
	}

	uint64 MeshTopologyFingerprint(const FDynamicMesh3& Mesh)
	{
		uint64 Hash = 14695981039346656037ull;
		Hash = Mix(Mix(Mix(Hash, Mesh.MaxEdgeID()), Mesh.EdgeCount()), Mesh.MaxGroupID());
		for (const int32 Eid : Mesh.EdgeIndices())
		{
			const FIndex2i Ends = Mesh.GetEdgeV(Eid);
			const FIndex2i Tris = Mesh.GetEdgeT(Eid);
			// A border edge has -1 as its second triangle. The cast makes that 32 one-bits;
			// without it the value would widen to 64 and change the print.
			Hash = Mix(Mix(Mix(Mix(Mix(Hash, Eid), Ends.A), Ends.B), uint32(Tris.A)), uint32(Tris.B));
		}
		for (const int32 Vid : Mesh.VertexIndices())
		{
			Hash = Mix(Hash, Vid);
			for (const int32 Eid : Mesh.GetVtxEdges(Vid)) { Hash = Mix(Hash, Eid); }
		}
		for (const int32 Tid : Mesh.TriangleIndices())
		{
			const FIndex3i Edges = Mesh.GetTriEdges(Tid);
			Hash = Mix(Mix(Mix(Hash, Edges.A), Edges.B), Edges.C);
		}
		const FDynamicMeshAttributeSet* Layers = Mesh.Attributes();
		// Generic because the UV and normal overlays are different types.
		auto Parents = [&Hash](const auto& Overlay)
		{
			Hash = Mix(Mix(Hash, Overlay.MaxElementID()), Overlay.ElementCount());
			for (const int32 Element : Overlay.ElementIndices()) { Hash = Mix(Mix(Hash, Element), uint32(Overlay.GetParentVertex(Element))); }
		};
		for (int32 Channel = 0; Channel < Layers->NumUVLayers(); ++Channel) { Parents(*Layers->GetUVLayer(Channel)); }
		Parents(*Layers->PrimaryNormals());
		return Hash;
	}

	double SignedVolume(const FDynamicMesh3& Mesh)
	{
		double Volume = 0.0;
		for (const int32 Tid : Mesh.TriangleIndices())
		{
			FVector3d A, B, C;
			Mesh.GetTriVertices(Tid, A, B, C);
			// The signed tetrahedron between the triangle and the origin. Parts outside the
			// surface cancel, so a closed mesh may lie anywhere.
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
				// Written as a negated range so that NaN, which fails each comparison, is rejected
				// too.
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
			// A zero Direction stays zero after GetSafeNormal, so nothing is counted for it.
			if (FVector3d::DotProduct(Mesh.GetTriNormal(Tid), Unit) > FMath::Cos(FMath::DegreesToRadians(1.0))) { ++Count; }
		}
		return Count;
	}

	UDynamicMesh* NewMesh()
	{
		return NewObject<UDynamicMesh>(GetTransientPackage());
	}
}
