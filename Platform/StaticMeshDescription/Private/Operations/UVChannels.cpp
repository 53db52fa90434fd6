/*
 * Edits the set of texture coordinate channels that all vertex instances share. Each function
 * fetches the attribute, checks every condition and only then changes the channels, so a false
 * return leaves the description as it was.
 */
#include "StaticMeshOperations.h"

#include "MeshAttributes.h"

bool FStaticMeshOperations::AddUVChannel(FMeshDescription& MeshDescription)
{
	TVertexInstanceAttributesRef<FVector2f> UVs = MeshDescription.VertexInstanceAttributes().GetAttributesRef<FVector2f>(MeshAttribute::VertexInstance::TextureCoordinate);
	// IsValid is tested first because the channel count is read through the same reference.
	if (!UVs.IsValid() || UVs.GetNumChannels() >= MAX_MESH_TEXTURE_COORDS_MD) { return false; }
	UVs.SetNumChannels(UVs.GetNumChannels() + 1);
	return true;
}

bool FStaticMeshOperations::InsertUVChannel(FMeshDescription& MeshDescription, int32 UVChannelIndex)
{
	TVertexInstanceAttributesRef<FVector2f> UVs = MeshDescription.VertexInstanceAttributes().GetAttributesRef<FVector2f>(MeshAttribute::VertexInstance::TextureCoordinate);
	// An index equal to the channel count is allowed and inserts at the end: with 2 channels, 0 to
	// 2 pass and 3 is refused.
	if (!UVs.IsValid() || UVChannelIndex < 0 || UVChannelIndex > UVs.GetNumChannels() || UVs.GetNumChannels() >= MAX_MESH_TEXTURE_COORDS_MD) { return false; }
	UVs.InsertChannel(UVChannelIndex);
	return true;
}

bool FStaticMeshOperations::RemoveUVChannel(FMeshDescription& MeshDescription, int32 UVChannelIndex)
{
	TVertexInstanceAttributesRef<FVector2f> UVs = MeshDescription.VertexInstanceAttributes().GetAttributesRef<FVector2f>(MeshAttribute::VertexInstance::TextureCoordinate);
	// A static mesh always keeps one channel.
	if (!UVs.IsValid() || UVs.GetNumChannels() <= 1 || UVChannelIndex < 0 || UVChannelIndex >= UVs.GetNumChannels()) { return false; }
	UVs.RemoveChannel(UVChannelIndex);
	return true;
}
