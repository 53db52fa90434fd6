// What the renderer draws of a static mesh: its first LOD, from the built render data, or from the
// LOD's description as the build would make it while the mesh has no render data yet.
#include "StaticMesh/StaticMeshSceneMesh.h"

#include "Engine/StaticMesh.h"
#include "PrimitiveSceneProxy.h"
#include "StaticMesh/StaticMeshBuild.h"
#include "StaticMeshResources.h"

namespace Tesku::Private::StaticMeshSceneMesh
{
	/** The renderer checks every index and section range when it copies the mesh, so they are handed on as they are. */
	void FromRenderData(const FStaticMeshLODResources& LOD, FPrimitiveMeshData& Out)
	{
		Out.Positions = LOD.Positions;
		// Data built before normals were kept has none; the renderer then lights each face flat.
		if (LOD.Normals.Num() == LOD.Positions.Num()) { Out.Normals = LOD.Normals; }
		if (!LOD.TexCoords.IsEmpty() && LOD.TexCoords[0].Num() == LOD.Positions.Num()) { Out.UVs = LOD.TexCoords[0]; }
		Out.Indices = LOD.Indices;
		for (const FStaticMeshSection& Section : LOD.Sections)
		{
			FPrimitiveMeshData::FSection& Drawn = Out.Sections.AddDefaulted_GetRef();
			Drawn.FirstIndex = Section.FirstIndex;
			Drawn.NumTriangles = Section.NumTriangles;
			Drawn.MaterialIndex = Section.MaterialIndex;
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
	// Not built (yet): the description as the build would make it, again each frame since nothing versions it.
	const FMeshDescription* Description = Mesh.GetNumSourceModels() > 0 ? Mesh.GetMeshDescription(0) : nullptr;
	if (!Description) { return; }
	Proxy.MeshSource = nullptr;
	Proxy.BuildMesh = [&Mesh, Description](FPrimitiveMeshData& Out)
	{
		FStaticMeshLODResources LOD;
		UE::Engine::Private::ReadLODResources(UE::Engine::Private::FStaticMeshBuildInputs::From(Mesh, 1), 0, *Description, LOD);
		FromRenderData(LOD, Out);
	};
}
