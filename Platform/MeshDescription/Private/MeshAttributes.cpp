#include "MeshAttributes.h"

namespace MeshAttribute
{
	namespace Vertex
	{
		const FName Position(TEXT("Position"));
	}
	namespace VertexInstance
	{
		const FName TextureCoordinate(TEXT("TextureCoordinate"));
		const FName Normal(TEXT("Normal"));
		const FName Tangent(TEXT("Tangent"));
		const FName BinormalSign(TEXT("BinormalSign"));
		const FName Color(TEXT("Color"));
	}
	namespace Edge
	{
		const FName IsHard(TEXT("IsHard"));
	}
	namespace Triangle
	{
		const FName Normal(TEXT("Normal"));
		const FName Tangent(TEXT("Tangent"));
		const FName Binormal(TEXT("Binormal"));
	}
	namespace PolygonGroup
	{
		const FName ImportedMaterialSlotName(TEXT("ImportedMaterialSlotName"));
	}
}

void FMeshAttributes::Register(bool bKeepExistingAttribute)
{
	// An attribute already there with the right type keeps its values either way: registering a
	// filled description again must never wipe its geometry.
	MeshDescription.VertexAttributes().RegisterAttribute<FVector3f>(MeshAttribute::Vertex::Position, 1, FVector3f::ZeroVector, EMeshAttributeFlags::Lerpable | EMeshAttributeFlags::Mandatory);
}
