/*
 * Read-only questions about a mesh: a SHA-1 digest of its contents, whether its corner normals and
 * tangents are usable, and whether it carries any vertex colour. The checks scan the vertex
 * instances and stop as soon as the answer is settled.
 */
#include "StaticMeshOperations.h"

#include "MeshAttributes.h"
#include "StaticMeshAttributes.h"

FSHAHash FStaticMeshOperations::ComputeSHAHash(const FMeshDescription& MeshDescription, bool bSkipTransientAttributes)
{
	FSHA1 Sha;
	MeshDescription.HashInto(Sha, bSkipTransientAttributes);
	// The digest can be read only after Final has closed the hash.
	Sha.Final();
	FSHAHash Hash;
	Sha.GetHash(Hash.Hash);
	return Hash;
}

void FStaticMeshOperations::AreNormalsAndTangentsValid(const FMeshDescription& MeshDescription, bool& bHasInvalidNormals, bool& bHasInvalidTangents)
{
	const FStaticMeshConstAttributes Attributes(MeshDescription);
	const TVertexInstanceAttributesConstRef<FVector3f> Normals = Attributes.GetVertexInstanceNormals();
	const TVertexInstanceAttributesConstRef<FVector3f> Tangents = Attributes.GetVertexInstanceTangents();
	// A missing attribute counts as invalid, and that flag also keeps the loop from indexing it. A
	// mesh with both attributes but no corners reports neither as invalid.
	bHasInvalidNormals = !Normals.IsValid();
	bHasInvalidTangents = !Tangents.IsValid();
	for (const FVertexInstanceID InstanceID : MeshDescription.VertexInstances().GetElementIDs())
	{
		if (!bHasInvalidNormals && (Normals[InstanceID].IsNearlyZero() || Normals[InstanceID].ContainsNaN())) { bHasInvalidNormals = true; }
		if (!bHasInvalidTangents && (Tangents[InstanceID].IsNearlyZero() || Tangents[InstanceID].ContainsNaN())) { bHasInvalidTangents = true; }
		if (bHasInvalidNormals && bHasInvalidTangents) { return; }
	}
}

bool FStaticMeshOperations::HasInvalidVertexInstanceNormalsOrTangents(const FMeshDescription& MeshDescription)
{
	bool bHasInvalidNormals = false;
	bool bHasInvalidTangents = false;
	AreNormalsAndTangentsValid(MeshDescription, bHasInvalidNormals, bHasInvalidTangents);
	return bHasInvalidNormals || bHasInvalidTangents;
}

bool FStaticMeshOperations::HasVertexColor(const FMeshDescription& MeshDescription)
{
	const TVertexInstanceAttributesConstRef<FVector4f> Colors = FStaticMeshConstAttributes(MeshDescription).GetVertexInstanceColors();
	if (!Colors.IsValid()) { return false; }
	const FVector4f White(1.0f, 1.0f, 1.0f, 1.0f);
	for (const FVertexInstanceID InstanceID : MeshDescription.VertexInstances().GetElementIDs())
	{
		// The comparison is exact and includes alpha, so white at alpha 0.5 on one corner is
		// enough. All white gives the same answer as no colour attribute.
		if (Colors[InstanceID] != White) { return true; }
	}
	return false;
}
