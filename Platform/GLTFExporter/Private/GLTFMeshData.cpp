#include "GLTFMeshData.h"

#include "Engine/StaticMesh.h"
#include "MeshDescription.h"
#include "StaticMeshAttributes.h"
#include "StaticMeshOperations.h"

namespace UE::GLTFExporter::Private::MeshData
{
	/** The LOD's triangles by section, as the static mesh build makes them: groups in order, empty ones left out. */
	TArray<TArray<FTriangleID>> SectionTriangles(const FMeshDescription& Description, bool bRemoveDegenerates)
	{
		const TVertexAttributesConstRef<FVector3f> Positions = FStaticMeshConstAttributes(Description).GetVertexPositions();
		TArray<TArray<FTriangleID>> ByGroup;
		ByGroup.SetNum(Description.PolygonGroups().GetArraySize());
		for (const FTriangleID Triangle : Description.Triangles().GetElementIDs())
		{
			const FPolygonGroupID Group = Description.GetTrianglePolygonGroup(Triangle);
			if (!ByGroup.IsValidIndex(Group.GetValue())) { continue; }
			if (bRemoveDegenerates)
			{
				const TArrayView<const FVertexID> Corners = Description.GetTriangleVertices(Triangle);
				const FVector3f A = Positions[Corners[0]], B = Positions[Corners[1]], C = Positions[Corners[2]];
				if (((B - A) ^ (C - A)).SizeSquared() <= UE_SMALL_NUMBER * UE_SMALL_NUMBER) { continue; }
			}
			ByGroup[Group.GetValue()].Add(Triangle);
		}
		TArray<TArray<FTriangleID>> Sections;
		for (const FPolygonGroupID Group : Description.PolygonGroups().GetElementIDs())
		{
			if (!ByGroup[Group.GetValue()].IsEmpty()) { Sections.Add(MoveTemp(ByGroup[Group.GetValue()])); }
		}
		return Sections;
	}

	FVector3f UnitOr(const FVector3f& Candidate, const FVector3f& Fallback)
	{
		const float Length = Candidate.Size();
		return (FMath::IsFinite(Length) && Length > UE_SMALL_NUMBER) ? Candidate / Length : Fallback;
	}
}

bool UE::GLTFExporter::Private::GatherPrimitives(const UStaticMesh& Mesh, float UniformScale, bool bVertexColors, TArray<FGLTFPrimitiveData>& OutPrimitives,
	FString& OutError)
{
	using namespace MeshData;
	OutPrimitives.Reset();
	const FMeshDescription* Source = Mesh.GetMeshDescription(0);
	const FStaticMeshRenderData* RenderData = Mesh.GetRenderData();
	if (!Source || !RenderData || RenderData->LODResources.IsEmpty() || Mesh.GetNumSourceModels() == 0)
	{
		OutError = FString::Printf(TEXT("%s has not been built"), *Mesh.GetName());
		return false;
	}
	const FMeshBuildSettings& Settings = Mesh.GetSourceModel(0).BuildSettings;
	const FVector3f BuildScale(Settings.BuildScale3D);

	// Normals as the build makes them: recomputed when asked or when some are missing.
	const FMeshDescription* Description = Source;
	TArray<FVector3f> RebuiltNormals;
	const bool bRebuildNormals = Settings.bRecomputeNormals || !FStaticMeshConstAttributes(*Source).GetVertexInstanceNormals().IsValid()
		|| FStaticMeshOperations::HasInvalidVertexInstanceNormalsOrTangents(*Source);
	if (bRebuildNormals)
	{
		EComputeNTBsFlags Flags = EComputeNTBsFlags::WeightedNTBs;
		if (Settings.bRecomputeNormals) { Flags |= EComputeNTBsFlags::Normals; }
		RebuiltNormals = FStaticMeshOperations::ComputeVertexInstanceNormals(*Source, Flags);
	}

	const TArray<TArray<FTriangleID>> Sections = SectionTriangles(*Description, Settings.bRemoveDegenerates);
	const TArray<FStaticMeshSection>& Built = RenderData->LODResources[0].Sections;
	if (Sections.Num() != Built.Num())
	{
		OutError = FString::Printf(TEXT("%s has changed since it was built"), *Mesh.GetName());
		return false;
	}

	const FStaticMeshConstAttributes Attributes(*Description);
	const TVertexAttributesConstRef<FVector3f> Positions = Attributes.GetVertexPositions();
	const TVertexInstanceAttributesConstRef<FVector3f> Normals = Attributes.GetVertexInstanceNormals();
	const TVertexInstanceAttributesConstRef<FVector2f> Uvs = Attributes.GetVertexInstanceUVs();
	const TVertexInstanceAttributesConstRef<FVector4f> Colors = Attributes.GetVertexInstanceColors();
	const bool bHasUvs = Uvs.IsValid() && Uvs.GetNumChannels() > 0;
	const bool bWriteColors = bVertexColors && Colors.IsValid() && FStaticMeshOperations::HasVertexColor(*Description);
	// Normals follow the inverse of a non-uniform build scale.
	const FVector3f NormalScale(1.0f / BuildScale.X, 1.0f / BuildScale.Y, 1.0f / BuildScale.Z);

	TArray<int32> LocalIndex;
	LocalIndex.Init(INDEX_NONE, Description->VertexInstances().GetArraySize());
	for (int32 SectionIndex = 0; SectionIndex < Sections.Num(); ++SectionIndex)
	{
		FGLTFPrimitiveData& Primitive = OutPrimitives.AddDefaulted_GetRef();
		Primitive.MaterialIndex = Built[SectionIndex].MaterialIndex;
		TArray<FVertexInstanceID> Used;
		for (const FTriangleID Triangle : Sections[SectionIndex])
		{
			const TArrayView<const FVertexID> Corners = Description->GetTriangleVertices(Triangle);
			const FVector3f A = Positions[Corners[0]] * BuildScale, B = Positions[Corners[1]] * BuildScale, C = Positions[Corners[2]] * BuildScale;
			// The engine's front side is the one its corners run clockwise from.
			const FVector3f FaceNormal = UnitOr((C - A) ^ (B - A), FVector3f(0.0f, 0.0f, 1.0f));
			for (const FVertexInstanceID Instance : Description->GetTriangleVertexInstances(Triangle))
			{
				int32& Local = LocalIndex[Instance.GetValue()];
				if (Local == INDEX_NONE)
				{
					Local = Primitive.Positions.Num();
					Used.Add(Instance);
					const FVector3f Position = Positions[Description->GetVertexInstanceVertex(Instance)] * BuildScale * UniformScale;
					Primitive.Positions.Add(ToGltfAxes(Position));
					const FVector3f Normal = bRebuildNormals ? RebuiltNormals[Instance.GetValue()] * NormalScale
						: Normals.IsValid() ? Normals[Instance] * NormalScale : FVector3f::ZeroVector;
					Primitive.Normals.Add(ToGltfAxes(UnitOr(Normal, FaceNormal)));
					Primitive.TexCoords.Add(bHasUvs ? Uvs.Get(Instance, 0) : FVector2f::ZeroVector);
					if (bWriteColors) { Primitive.Colors.Add(Colors[Instance]); }
				}
				Primitive.Indices.Add((uint32)Local);
			}
		}
		for (const FVertexInstanceID Instance : Used) { LocalIndex[Instance.GetValue()] = INDEX_NONE; }
	}
	return true;
}
