// Static mesh descriptions built by hand: boxes and quads with normals, tangents, UVs and slot names; and the stored form that tells two apart.
#pragma once

#include "CoreMinimal.h"
#include "MeshDescription.h"
#include "Serialization/MemoryWriter.h"
#include "StaticMeshAttributes.h"

namespace UE::Testing
{
	/** The description's stored form: two descriptions are alike when these bytes are. */
	inline TArray<uint8> StoredBytes(FMeshDescription& Mesh)
	{
		TArray<uint8> Stored;
		FMemoryWriter Writer(Stored);
		Mesh.Serialize(Writer);
		return Stored;
	}

	/** Adds a quad (corners in the engine's winding for Normal) with its own four instances, normals and UVs. */
	inline FPolygonID AddQuad(FMeshDescription& Mesh, FPolygonGroupID Group, const FVector3f Corners[4], const FVector3f& Normal)
	{
		FStaticMeshAttributes Attributes(Mesh);
		const FVector2f UVs[4] = {FVector2f(0, 0), FVector2f(1, 0), FVector2f(1, 1), FVector2f(0, 1)};
		TArray<FVertexInstanceID> Instances;
		for (int32 Corner = 0; Corner < 4; ++Corner)
		{
			const FVertexID Vertex = Mesh.CreateVertex();
			Attributes.GetVertexPositions()[Vertex] = Corners[Corner];
			const FVertexInstanceID Instance = Mesh.CreateVertexInstance(Vertex);
			Attributes.GetVertexInstanceNormals()[Instance] = Normal;
			Attributes.GetVertexInstanceUVs()[Instance] = UVs[Corner];
			Instances.Add(Instance);
		}
		return Mesh.CreatePolygon(Group, Instances);
	}

	/** A new group with the slot name. */
	inline FPolygonGroupID AddSlot(FMeshDescription& Mesh, const TCHAR* SlotName)
	{
		const FPolygonGroupID Group = Mesh.CreatePolygonGroup();
		FStaticMeshAttributes(Mesh).GetPolygonGroupMaterialSlotNames()[Group] = SlotName;
		return Group;
	}

	/** An axis-aligned box of six quads, each face in the named slot, normals pointing out, tangents computed. */
	inline FMeshDescription MakeBox(const FVector3f& Min, const FVector3f& Max, const TCHAR* SlotName = TEXT("Default"))
	{
		FMeshDescription Mesh;
		FStaticMeshAttributes(Mesh).Register();
		const FPolygonGroupID Group = AddSlot(Mesh, SlotName);
		auto P = [&](int32 X, int32 Y, int32 Z) { return FVector3f(X ? Max.X : Min.X, Y ? Max.Y : Min.Y, Z ? Max.Z : Min.Z); };
		// Seen from outside each face runs clockwise, which faces it outwards in the engine's winding.
		const FVector3f Faces[6][4] = {
			{P(0, 0, 1), P(0, 1, 1), P(1, 1, 1), P(1, 0, 1)},
			{P(0, 0, 0), P(1, 0, 0), P(1, 1, 0), P(0, 1, 0)},
			{P(1, 0, 0), P(1, 0, 1), P(1, 1, 1), P(1, 1, 0)},
			{P(0, 0, 0), P(0, 1, 0), P(0, 1, 1), P(0, 0, 1)},
			{P(0, 1, 0), P(1, 1, 0), P(1, 1, 1), P(0, 1, 1)},
			{P(0, 0, 0), P(0, 0, 1), P(1, 0, 1), P(1, 0, 0)},
		};
		const FVector3f Normals[6] = {FVector3f(0, 0, 1), FVector3f(0, 0, -1), FVector3f(1, 0, 0), FVector3f(-1, 0, 0), FVector3f(0, 1, 0), FVector3f(0, -1, 0)};
		for (int32 Face = 0; Face < 6; ++Face) { AddQuad(Mesh, Group, Faces[Face], Normals[Face]); }
		return Mesh;
	}

	/** The face normal the engine's winding gives a triangle: (C - A) x (B - A). */
	inline FVector WindingNormal(const FMeshDescription& Mesh, FTriangleID Triangle)
	{
		const TVertexAttributesConstRef<FVector3f> Positions = FStaticMeshConstAttributes(Mesh).GetVertexPositions();
		const TArrayView<const FVertexID> Vertices = Mesh.GetTriangleVertices(Triangle);
		const FVector A(Positions[Vertices[0]]);
		return ((FVector(Positions[Vertices[2]]) - A) ^ (FVector(Positions[Vertices[1]]) - A)).GetSafeNormal();
	}

	/** A change of one value of a description, named for the test's message. */
	struct FDescriptionChange
	{
		const char* Name;
		TFunction<void(FMeshDescription&)> Apply;
	};

	/** One change of each kind a digest of a description (made with MakeBox) must see. */
	inline TArray<FDescriptionChange> DescriptionChanges()
	{
		return {
			{"a vertex moves", [](FMeshDescription& M) { FStaticMeshAttributes(M).GetVertexPositions()[FVertexID(5)].Z += 0.001f; }},
			{"a UV changes", [](FMeshDescription& M) { FStaticMeshAttributes(M).GetVertexInstanceUVs()[FVertexInstanceID(3)].X = 0.5f; }},
			{"a normal changes", [](FMeshDescription& M) { FStaticMeshAttributes(M).GetVertexInstanceNormals()[FVertexInstanceID(3)] = FVector3f(0, 1, 0); }},
			{"a slot is renamed", [](FMeshDescription& M) { FStaticMeshAttributes(M).GetPolygonGroupMaterialSlotNames()[FPolygonGroupID(0)] = TEXT("Other"); }},
			{"an edge turns hard", [](FMeshDescription& M) { FStaticMeshAttributes(M).GetEdgeHardnesses()[FEdgeID(0)] = true; }},
			{"a polygon flips", [](FMeshDescription& M) { M.ReversePolygonFacing(FPolygonID(2)); }},
			{"a polygon is deleted", [](FMeshDescription& M) { M.DeletePolygon(FPolygonID(1)); }},
			{"a vertex is added", [](FMeshDescription& M) { M.CreateVertex(); }},
		};
	}
}
