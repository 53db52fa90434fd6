// What the renderer draws of a static mesh: its first LOD, from the built render data, or straight
// from the LOD's description while the mesh has no render data yet. Both are read as they are:
// indices outside the vertices and sections outside the indices are left out, never trusted.
#include "StaticMesh/StaticMeshSceneMesh.h"

#include "Engine/StaticMesh.h"
#include "MeshDescription.h"
#include "PrimitiveSceneProxy.h"
#include "StaticMesh/StaticMeshBuild.h"
#include "StaticMeshAttributes.h"
#include "StaticMeshResources.h"

namespace Tesku::Private::StaticMeshSceneMesh
{
	void FromRenderData(const FStaticMeshLODResources& LOD, FPrimitiveMeshData& Out)
	{
		Out.Positions = LOD.Positions;
		// Data built before normals were kept has none; the renderer then lights each face flat.
		if (LOD.Normals.Num() == LOD.Positions.Num()) { Out.Normals = LOD.Normals; }
		if (!LOD.TexCoords.IsEmpty() && LOD.TexCoords[0].Num() == LOD.Positions.Num()) { Out.UVs = LOD.TexCoords[0]; }
		const uint32 NumVertices = (uint32)LOD.Positions.Num();
		for (const FStaticMeshSection& Section : LOD.Sections)
		{
			FPrimitiveMeshData::FSection& Drawn = Out.Sections.AddDefaulted_GetRef();
			Drawn.FirstIndex = (uint32)Out.Indices.Num();
			Drawn.MaterialIndex = Section.MaterialIndex;
			const uint64 End = FMath::Min<uint64>((uint64)Section.FirstIndex + (uint64)Section.NumTriangles * 3, (uint64)LOD.Indices.Num());
			for (uint64 Index = Section.FirstIndex; Index + 3 <= End; Index += 3)
			{
				const uint32 A = LOD.Indices[(int32)Index], B = LOD.Indices[(int32)Index + 1], C = LOD.Indices[(int32)Index + 2];
				if (A >= NumVertices || B >= NumVertices || C >= NumVertices) { continue; }
				Out.Indices.Append({A, B, C});
			}
			Drawn.NumTriangles = ((uint32)Out.Indices.Num() - Drawn.FirstIndex) / 3;
		}
	}

	void FromDescription(const UStaticMesh& Mesh, const FMeshDescription& Description, FPrimitiveMeshData& Out)
	{
		FStaticMeshConstAttributes Attributes(Description);
		const TVertexAttributesConstRef<FVector3f> Positions = Attributes.GetVertexPositions();
		const TVertexInstanceAttributesConstRef<FVector3f> Normals = Attributes.GetVertexInstanceNormals();
		const TVertexInstanceAttributesConstRef<FVector2f> UVs = Attributes.GetVertexInstanceUVs();
		const TPolygonGroupAttributesConstRef<FName> SlotNames = Attributes.GetPolygonGroupMaterialSlotNames();
		const bool bUVs = UVs.IsValid() && UVs.GetNumChannels() > 0;
		const FVector3f Scale(Mesh.GetNumSourceModels() > 0 ? Mesh.GetSourceModel(0).BuildSettings.BuildScale3D : FVector::OneVector);

		TArray<TArray<FTriangleID>> ByGroup;
		ByGroup.SetNum(Description.PolygonGroups().GetArraySize());
		for (const FTriangleID Triangle : Description.Triangles().GetElementIDs())
		{
			const FPolygonGroupID Group = Description.GetTrianglePolygonGroup(Triangle);
			if (ByGroup.IsValidIndex(Group.GetValue())) { ByGroup[Group.GetValue()].Add(Triangle); }
		}
		TArray<int32> RenderIndexOfInstance;
		RenderIndexOfInstance.Init(INDEX_NONE, Description.VertexInstances().GetArraySize());
		int32 Ordinal = 0;
		for (const FPolygonGroupID Group : Description.PolygonGroups().GetElementIDs())
		{
			const int32 GroupOrdinal = Ordinal++;
			const TArray<FTriangleID>& Triangles = ByGroup[Group.GetValue()];
			if (Triangles.IsEmpty()) { continue; }
			const int32 SectionIndex = Out.Sections.Num();
			FPrimitiveMeshData::FSection& Section = Out.Sections.AddDefaulted_GetRef();
			Section.FirstIndex = (uint32)Out.Indices.Num();
			Section.NumTriangles = (uint32)Triangles.Num();
			const FName SlotName = SlotNames.IsValid() ? SlotNames[Group] : NAME_None;
			const FMeshSectionInfoMap& Infos = Mesh.GetSectionInfoMap();
			Section.MaterialIndex = Infos.IsValidSection(0, SectionIndex) ? Infos.Get(0, SectionIndex).MaterialIndex
																		   : UE::Engine::Private::PolygonGroupMaterialIndex(Mesh, SlotNames.IsValid() ? &SlotName : nullptr, GroupOrdinal);
			for (const FTriangleID Triangle : Triangles)
			{
				for (const FVertexInstanceID Instance : Description.GetTriangleVertexInstances(Triangle))
				{
					int32& RenderIndex = RenderIndexOfInstance[Instance.GetValue()];
					if (RenderIndex == INDEX_NONE)
					{
						RenderIndex = Out.Positions.Add(Positions[Description.GetVertexInstanceVertex(Instance)] * Scale);
						Out.Normals.Add(Normals.IsValid() ? Normals[Instance] : FVector3f::ZeroVector);
						Out.UVs.Add(bUVs ? UVs.Get(Instance, 0) : FVector2f::ZeroVector);
					}
					Out.Indices.Add((uint32)RenderIndex);
				}
			}
		}
	}

	uint64 MixVersion(uint64 Hash, uint64 Value)
	{
		return (Hash ^ (Value + 0x9e3779b97f4a7c15ull + (Hash << 6) + (Hash >> 2))) * 0x100000001b3ull;
	}
}

void UE::Engine::Private::SetStaticMeshSource(const UStaticMesh& Mesh, FPrimitiveSceneProxy& Proxy)
{
	using namespace Tesku::Private::StaticMeshSceneMesh;
	const FStaticMeshRenderData* RenderData = Mesh.GetRenderData();
	if (RenderData && !RenderData->LODResources.IsEmpty() && RenderData->LODResources[0].GetNumVertices() > 0)
	{
		const FStaticMeshLODResources& LOD = RenderData->LODResources[0];
		// A rebuild makes new render data and counts itself: either changes the version.
		uint64 Version = MixVersion(0xcbf29ce484222325ull, (uint64)(UPTRINT)RenderData);
		Version = MixVersion(Version, (uint64)Mesh.BuildCount);
		Version = MixVersion(Version, (uint64)LOD.Positions.Num());
		Version = MixVersion(Version, (uint64)LOD.Indices.Num());
		Version = MixVersion(Version, (uint64)LOD.Sections.Num());
		Proxy.MeshSource = &Mesh;
		Proxy.MeshVersion = Version;
		Proxy.BuildMesh = [&LOD](FPrimitiveMeshData& Out) { FromRenderData(LOD, Out); };
		return;
	}
	// Not built (yet): the description as it stands, made again each frame since nothing versions it.
	const FMeshDescription* Description = Mesh.GetNumSourceModels() > 0 ? Mesh.GetMeshDescription(0) : nullptr;
	if (!Description) { return; }
	Proxy.MeshSource = nullptr;
	Proxy.BuildMesh = [&Mesh, Description](FPrimitiveMeshData& Out) { FromDescription(Mesh, *Description, Out); };
}
