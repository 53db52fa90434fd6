// FStaticMeshAttributes: the attributes a static mesh's description carries (normals, tangents,
// binormal signs, colours, UV channels, hard edges, imported material slot names) and references to them.
#pragma once

#include "CoreMinimal.h"
#include "MeshAttributes.h"
#include "MeshDescription.h"

// Typed, writable access to the attributes of one description. Each getter looks its attribute up
// again by name and value type and returns a reference into the description, so writing through it
// changes the mesh. The attribute has to be registered first; callers that cannot be sure of that
// test IsValid on the reference, as the UV channel operations do.
class STATICMESHDESCRIPTION_API FStaticMeshAttributes : public FMeshAttributes
{
public:
	// Explicit, so a description never turns into this wrapper unasked where a function expects
	// one.
	explicit FStaticMeshAttributes(FMeshDescription& InMeshDescription) : FMeshAttributes(InMeshDescription) {}

	/** Registers every static mesh attribute; those already there with the right type keep their values. */
	void Register(bool bKeepExistingAttribute = false) override;
	/** The per-triangle normal, tangent and binormal that tangent computations fill. */
	void RegisterTriangleNormalAndTangentAttributes();

	// Kept per vertex instance, not per vertex: corners that meet at one position can hold
	// different normals, which is what lets an edge look sharp.
	TVertexInstanceAttributesRef<FVector3f> GetVertexInstanceNormals() { return MeshDescription.VertexInstanceAttributes().GetAttributesRef<FVector3f>(MeshAttribute::VertexInstance::Normal); }
	TVertexInstanceAttributesRef<FVector3f> GetVertexInstanceTangents() { return MeshDescription.VertexInstanceAttributes().GetAttributesRef<FVector3f>(MeshAttribute::VertexInstance::Tangent); }
	// One float stands in for the whole binormal, which is rebuilt as the cross product of normal
	// and tangent times this sign. Where the UVs are mirrored the sign is negative, and a
	// mirroring transform has to flip it.
	TVertexInstanceAttributesRef<float> GetVertexInstanceBinormalSigns() { return MeshDescription.VertexInstanceAttributes().GetAttributesRef<float>(MeshAttribute::VertexInstance::BinormalSign); }
	TVertexInstanceAttributesRef<FVector4f> GetVertexInstanceColors() { return MeshDescription.VertexInstanceAttributes().GetAttributesRef<FVector4f>(MeshAttribute::VertexInstance::Color); }
	// All UV channels live in this one attribute, so the reference also carries the channel count
	// that the UV channel operations read and change.
	TVertexInstanceAttributesRef<FVector2f> GetVertexInstanceUVs() { return MeshDescription.VertexInstanceAttributes().GetAttributesRef<FVector2f>(MeshAttribute::VertexInstance::TextureCoordinate); }
	TEdgeAttributesRef<bool> GetEdgeHardnesses() { return MeshDescription.EdgeAttributes().GetAttributesRef<bool>(MeshAttribute::Edge::IsHard); }
	// The three triangle getters read what ComputeTriangleTangentsAndNormals fills in, and it
	// registers these attributes itself.
	TTriangleAttributesRef<FVector3f> GetTriangleNormals() { return MeshDescription.TriangleAttributes().GetAttributesRef<FVector3f>(MeshAttribute::Triangle::Normal); }
	TTriangleAttributesRef<FVector3f> GetTriangleTangents() { return MeshDescription.TriangleAttributes().GetAttributesRef<FVector3f>(MeshAttribute::Triangle::Tangent); }
	// Stored as a full vector, unlike the vertex instances, which keep only a sign.
	TTriangleAttributesRef<FVector3f> GetTriangleBinormals() { return MeshDescription.TriangleAttributes().GetAttributesRef<FVector3f>(MeshAttribute::Triangle::Binormal); }
	// Appending merges polygon groups by this name when no delegate is bound, so changing a name
	// changes which groups end up together.
	TPolygonGroupAttributesRef<FName> GetPolygonGroupMaterialSlotNames() { return MeshDescription.PolygonGroupAttributes().GetAttributesRef<FName>(MeshAttribute::PolygonGroup::ImportedMaterialSlotName); }
};

// The read-only twin, for code that is handed a const description. Its getters repeat the names
// and value types used above; a pair that drifts apart would look up different attributes for
// reading and writing.
class STATICMESHDESCRIPTION_API FStaticMeshConstAttributes : public FMeshConstAttributes
{
public:
	// The wrapper may be a temporary: GenerateUV takes its positions from one and goes on using
	// the reference after the wrapper is gone.
	explicit FStaticMeshConstAttributes(const FMeshDescription& InMeshDescription) : FMeshConstAttributes(InMeshDescription) {}

	TVertexInstanceAttributesConstRef<FVector3f> GetVertexInstanceNormals() const { return MeshDescription.VertexInstanceAttributes().GetAttributesRef<FVector3f>(MeshAttribute::VertexInstance::Normal); }
	TVertexInstanceAttributesConstRef<FVector3f> GetVertexInstanceTangents() const { return MeshDescription.VertexInstanceAttributes().GetAttributesRef<FVector3f>(MeshAttribute::VertexInstance::Tangent); }
	TVertexInstanceAttributesConstRef<float> GetVertexInstanceBinormalSigns() const { return MeshDescription.VertexInstanceAttributes().GetAttributesRef<float>(MeshAttribute::VertexInstance::BinormalSign); }
	TVertexInstanceAttributesConstRef<FVector4f> GetVertexInstanceColors() const { return MeshDescription.VertexInstanceAttributes().GetAttributesRef<FVector4f>(MeshAttribute::VertexInstance::Color); }
	TVertexInstanceAttributesConstRef<FVector2f> GetVertexInstanceUVs() const { return MeshDescription.VertexInstanceAttributes().GetAttributesRef<FVector2f>(MeshAttribute::VertexInstance::TextureCoordinate); }
	TEdgeAttributesConstRef<bool> GetEdgeHardnesses() const { return MeshDescription.EdgeAttributes().GetAttributesRef<bool>(MeshAttribute::Edge::IsHard); }
	TTriangleAttributesConstRef<FVector3f> GetTriangleNormals() const { return MeshDescription.TriangleAttributes().GetAttributesRef<FVector3f>(MeshAttribute::Triangle::Normal); }
	TTriangleAttributesConstRef<FVector3f> GetTriangleTangents() const { return MeshDescription.TriangleAttributes().GetAttributesRef<FVector3f>(MeshAttribute::Triangle::Tangent); }
	TTriangleAttributesConstRef<FVector3f> GetTriangleBinormals() const { return MeshDescription.TriangleAttributes().GetAttributesRef<FVector3f>(MeshAttribute::Triangle::Binormal); }
	TPolygonGroupAttributesConstRef<FName> GetPolygonGroupMaterialSlotNames() const { return MeshDescription.PolygonGroupAttributes().GetAttributesRef<FName>(MeshAttribute::PolygonGroup::ImportedMaterialSlotName); }
};
