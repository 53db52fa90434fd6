// The attribute names every mesh description uses, and FMeshAttributes, which registers the core
// one (vertex positions) and hands out typed references to it.
#pragma once

#include "CoreMinimal.h"
#include "MeshAttributeArray.h"
#include "MeshDescription.h"

namespace MeshAttribute
{
	namespace Vertex
	{
		// TriangulateOutline looks positions up by this name too, and falls back to a fan when
		// they are not found.
		extern MESHDESCRIPTION_API const FName Position;
	}
	namespace VertexInstance
	{
		// Declaring a name registers nothing; FMeshAttributes has a typed getter for vertex
		// positions only.
		extern MESHDESCRIPTION_API const FName TextureCoordinate;
		extern MESHDESCRIPTION_API const FName Normal;
		extern MESHDESCRIPTION_API const FName Tangent;
		extern MESHDESCRIPTION_API const FName BinormalSign;
		extern MESHDESCRIPTION_API const FName Color;
	}
	namespace Edge
	{
		extern MESHDESCRIPTION_API const FName IsHard;
	}
	namespace Triangle
	{
		extern MESHDESCRIPTION_API const FName Normal;
		extern MESHDESCRIPTION_API const FName Tangent;
		extern MESHDESCRIPTION_API const FName Binormal;
	}
	namespace PolygonGroup
	{
		extern MESHDESCRIPTION_API const FName ImportedMaterialSlotName;
	}
}

// Wraps a description without owning it: the description must outlive this object.
class MESHDESCRIPTION_API FMeshAttributes
{
public:
	explicit FMeshAttributes(FMeshDescription& InMeshDescription) : MeshDescription(InMeshDescription) {}
	virtual ~FMeshAttributes() = default;

	/** Registers vertex positions; one already there with the right type keeps its values. */
	virtual void Register(bool bKeepExistingAttribute = false);

	// Looked up by name and type on every call. The result can be invalid when no such attribute
	// is registered, so check IsValid first.
	TVertexAttributesRef<FVector3f> GetVertexPositions() { return MeshDescription.VertexAttributes().GetAttributesRef<FVector3f>(MeshAttribute::Vertex::Position); }
	TVertexAttributesConstRef<FVector3f> GetVertexPositions() const
	{
		// A const method does not make the object behind a reference member const. Without the
		// cast the mutable VertexAttributes overload would be chosen, not the read-only one.
		return static_cast<const FMeshDescription&>(MeshDescription).VertexAttributes().GetAttributesRef<FVector3f>(MeshAttribute::Vertex::Position);
	}

protected:
	FMeshDescription& MeshDescription;
};

// The read-only counterpart, for callers that hold only a const description.
class MESHDESCRIPTION_API FMeshConstAttributes
{
public:
	explicit FMeshConstAttributes(const FMeshDescription& InMeshDescription) : MeshDescription(InMeshDescription) {}
	virtual ~FMeshConstAttributes() = default;

	// No cast is needed here, as the member itself refers to a const description.
	TVertexAttributesConstRef<FVector3f> GetVertexPositions() const { return MeshDescription.VertexAttributes().GetAttributesRef<FVector3f>(MeshAttribute::Vertex::Position); }

protected:
	const FMeshDescription& MeshDescription;
};
