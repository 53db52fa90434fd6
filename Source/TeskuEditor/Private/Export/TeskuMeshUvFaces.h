// FTeskuMeshUvFaces: the UV triangles of a mesh description's channel, read one at a time in place,
// as the layout check takes them: a large mesh needs no list of its faces.
#pragma once

#include "CoreMinimal.h"
#include "MeshDescription.h"
#include "StaticMeshAttributes.h"
#include "TeskuTextureInputChecks.h"
#include "TeskuUvFace.h"

class FTeskuMeshUvFaces
{
public:
	/** The channel must be one the description has. */
	FTeskuMeshUvFaces(const FMeshDescription& InMesh, int32 InChannel)
		: Mesh(InMesh), Channel(InChannel),
		Uvs(InMesh.VertexInstanceAttributes().GetAttributesRef<FVector2f>(MeshAttribute::VertexInstance::TextureCoordinate)),
		Positions(InMesh.VertexAttributes().GetAttributesRef<FVector3f>(MeshAttribute::Vertex::Position))
	{
	}

	/** Triangle slots, used or free, in the order the faces are listed. */
	int32 Num() const { return Mesh.Triangles().GetArraySize(); }
	bool IsFace(int32 Slot) const { return Mesh.Triangles().IsValid(FTriangleID(Slot)); }

	/** The face of a used slot: polygon group, polygon id, U and 1 - V; its area left at 1.0. */
	FTeskuUvFace Get(int32 Slot) const
	{
		FTeskuUvFace Face = Corners(Slot);
		Face.Group = Mesh.GetTrianglePolygonGroup(FTriangleID(Slot)).GetValue();
		Face.Face = Mesh.GetTrianglePolygon(FTriangleID(Slot)).GetValue();
		return Face;
	}

	/** Only the corners of a used slot's face (U and 1 - V): what the overlap test reads of a face again and again. */
	FTeskuUvFace Corners(int32 Slot) const
	{
		const TArrayView<const FVertexInstanceID> Instances = Mesh.GetTriangleVertexInstances(FTriangleID(Slot));
		return TeskuUv::FaceFromUvs(Uvs.Get(Instances[0], Channel), Uvs.Get(Instances[1], Channel), Uvs.Get(Instances[2], Channel));
	}

	/** The surface area of a used slot's triangle, or 1.0 when there are no positions. */
	double Area(int32 Slot) const
	{
		if (!Positions.IsValid()) { return 1.0; }
		const TArrayView<const FVertexInstanceID> Corners = Mesh.GetTriangleVertexInstances(FTriangleID(Slot));
		const FVector3f P0 = Positions[Mesh.GetVertexInstanceVertex(Corners[0])];
		const FVector3f P1 = Positions[Mesh.GetVertexInstanceVertex(Corners[1])];
		const FVector3f P2 = Positions[Mesh.GetVertexInstanceVertex(Corners[2])];
		return 0.5 * double(FVector3f::CrossProduct(P1 - P0, P2 - P0).Size());
	}

private:
	const FMeshDescription& Mesh;
	int32 Channel;
	TVertexInstanceAttributesConstRef<FVector2f> Uvs;
	TVertexAttributesConstRef<FVector3f> Positions;
};
