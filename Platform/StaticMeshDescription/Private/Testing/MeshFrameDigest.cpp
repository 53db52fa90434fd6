/*
 * Runs the raw bytes of seven attribute arrays through one SHA-1 and returns the start of the
 * result as hex text.
 */
#include "Testing/MeshFrameDigest.h"

#include "Misc/SecureHash.h"
#include "StaticMeshAttributes.h"

FString UE::Testing::MeshFrameDigest(const FMeshDescription& Mesh)
{
	FSHA1 Sha;
	auto Feed = [&Sha](const auto& Ref) {
		if (!Ref.IsValid()) { return; }
		Sha.Update(reinterpret_cast<const uint8*>(Ref.GetRawArray().GetData()), uint64(Ref.GetRawArray().Num()) * sizeof(Ref.GetRawArray()[0]));
	};
	const FStaticMeshConstAttributes Attributes(Mesh);
	// The order of these calls is part of the result: swapping two arrays that differ gives
	// another digest for the same mesh.
	Feed(Attributes.GetVertexPositions());
	Feed(Attributes.GetVertexInstanceNormals());
	Feed(Attributes.GetVertexInstanceTangents());
	Feed(Attributes.GetVertexInstanceBinormalSigns());
	Feed(Attributes.GetTriangleNormals());
	Feed(Attributes.GetTriangleTangents());
	Feed(Attributes.GetTriangleBinormals());
	Sha.Final();
	uint8 Bytes[FSHA1::DigestSize];
	Sha.GetHash(Bytes);
	FString Hex;
	// Two digits a byte, zero padded, so the text is 16 characters long: a byte of 5 adds 05.
	for (int32 Index = 0; Index < 8; ++Index) { Hex += FString::Printf(TEXT("%02x"), Bytes[Index]); }
	return Hex;
}
