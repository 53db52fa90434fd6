#include "StaticMesh/StaticMeshBuild.h"

#include "Engine/StaticMesh.h"
#include "PhysicsEngine/BodySetup.h"
#include "StaticMeshResources.h"
#include "MeshDescription.h"
#include "StaticMeshAttributes.h"

namespace UE::Engine::Private
{
	void ReadLODResources(const UStaticMesh& Mesh, int32 LodIndex, const FMeshDescription& Description, FStaticMeshLODResources& OutResources,
		TArray<int32>* OutGroupMaterialIndices)
	{
		const FStaticMeshSourceModel& Source = Mesh.GetSourceModel(LodIndex);
		const FMeshBuildSettings& Settings = Source.BuildSettings;
		FStaticMeshConstAttributes Attributes(Description);
		const TVertexAttributesConstRef<FVector3f> Positions = Attributes.GetVertexPositions();
		const TPolygonGroupAttributesConstRef<FName> SlotNames = Attributes.GetPolygonGroupMaterialSlotNames();
		const TVertexInstanceAttributesConstRef<FVector2f> UVs = Attributes.GetVertexInstanceUVs();
		const TVertexInstanceAttributesConstRef<FVector3f> Normals = Attributes.GetVertexInstanceNormals();
		const int32 UVChannels = UVs.GetNumChannels();
		OutResources.TexCoords.SetNum(UVChannels);
		OutResources.NumTexCoords = FMath::Max(UVChannels, 1);
		if (Settings.bGenerateLightmapUVs && Settings.DstLightmapIndex >= OutResources.NumTexCoords)
		{
			// The generated lightmap UVs get a channel of their own.
			OutResources.NumTexCoords = FMath::Min(Settings.DstLightmapIndex + 1, 8);
		}

		// Triangles by polygon group, in group order, as sections are.
		TArray<TArray<FTriangleID>> ByGroup;
		ByGroup.SetNum(Description.PolygonGroups().GetArraySize());
		// Each group's list grows once: a single-slot mesh puts every triangle in one.
		TArray<int32> GroupSizes;
		GroupSizes.Init(0, ByGroup.Num());
		for (const FTriangleID Triangle : Description.Triangles().GetElementIDs())
		{
			const int32 Group = Description.GetTrianglePolygonGroup(Triangle).GetValue();
			if (GroupSizes.IsValidIndex(Group)) { ++GroupSizes.GetData()[Group]; }
		}
		for (int32 Group = 0; Group < ByGroup.Num(); ++Group) { ByGroup[Group].Reserve(GroupSizes[Group]); }
		const FVector3f Scale(Settings.BuildScale3D);
		const FVector3f* PositionValues = Positions.IsValid() ? Positions.GetRawArray().GetData() : nullptr;
		for (const FTriangleID Triangle : Description.Triangles().GetElementIDs())
		{
			const FPolygonGroupID Group = Description.GetTrianglePolygonGroup(Triangle);
			if (!ByGroup.IsValidIndex(Group.GetValue())) { continue; }
			if (Settings.bRemoveDegenerates)
			{
				const FVertexID* Corners = Description.GetTriangleVertices(Triangle).GetData();
				const FVector3f A = PositionValues[Corners[0].GetValue()], B = PositionValues[Corners[1].GetValue()], C = PositionValues[Corners[2].GetValue()];
				if (((B - A) ^ (C - A)).SizeSquared() <= UE_SMALL_NUMBER * UE_SMALL_NUMBER) { continue; }
			}
			ByGroup[Group.GetValue()].Add(Triangle);
		}

		TArray<int32> RenderIndexOfInstance;
		RenderIndexOfInstance.Init(INDEX_NONE, Description.VertexInstances().GetArraySize());
		const int32 Corners = Description.Triangles().Num() * 3;
		const int32 MostVertices = FMath::Min(Corners, Description.VertexInstances().Num());
		OutResources.Indices.Reserve(Corners);
		OutResources.Positions.Reserve(MostVertices);
		OutResources.Normals.Reserve(MostVertices);
		// Each channel's values and output are looked up once, not per corner: a large mesh has millions of corners.
		TArray<const FVector2f*> UvValues;
		TArray<TArray<FVector2f>*> UvOut;
		for (int32 Channel = 0; Channel < UVChannels; ++Channel)
		{
			UvValues.Add(UVs.GetRawArray(Channel).GetData());
			OutResources.TexCoords[Channel].Reserve(MostVertices);
			UvOut.Add(&OutResources.TexCoords[Channel]);
		}
		const FVector3f* NormalValues = Normals.IsValid() ? Normals.GetRawArray().GetData() : nullptr;
		int32* RenderIndices = RenderIndexOfInstance.GetData();
		TArray<FVector3f>& PositionOut = OutResources.Positions;
		TArray<FVector3f>& NormalOut = OutResources.Normals;
		TArray<uint32>& IndexOut = OutResources.Indices;
		int32 GroupOrdinal = 0;
		for (const FPolygonGroupID Group : Description.PolygonGroups().GetElementIDs())
		{
			const int32 Ordinal = GroupOrdinal++;
			const TArray<FTriangleID>& Triangles = ByGroup[Group.GetValue()];
			if (Triangles.IsEmpty()) { continue; }
			const int32 SectionIndex = OutResources.Sections.Num();
			FStaticMeshSection& Section = OutResources.Sections.AddDefaulted_GetRef();
			Section.FirstIndex = (uint32)IndexOut.Num();
			Section.NumTriangles = (uint32)Triangles.Num();
			uint32 MinVertex = MAX_uint32;
			uint32 MaxVertex = Section.MaxVertexIndex;
			for (const FTriangleID Triangle : Triangles)
			{
				const FVertexInstanceID* TriangleCorners = Description.GetTriangleVertexInstances(Triangle).GetData();
				for (int32 Corner = 0; Corner < 3; ++Corner)
				{
					const int32 Instance = TriangleCorners[Corner].GetValue();
					int32& RenderIndex = RenderIndices[Instance];
					if (RenderIndex == INDEX_NONE)
					{
						RenderIndex = PositionOut.Num();
						PositionOut.Add(PositionValues[Description.GetVertexInstanceVertex(FVertexInstanceID(Instance)).GetValue()] * Scale);
						NormalOut.Add(NormalValues ? NormalValues[Instance] : FVector3f::ZeroVector);
						for (int32 Channel = 0; Channel < UVChannels; ++Channel) { UvOut[Channel]->Add(UvValues[Channel][Instance]); }
					}
					IndexOut.Add((uint32)RenderIndex);
					MinVertex = FMath::Min(MinVertex, (uint32)RenderIndex);
					MaxVertex = FMath::Max(MaxVertex, (uint32)RenderIndex);
				}
			}
			Section.MinVertexIndex = MinVertex;
			Section.MaxVertexIndex = MaxVertex;

			const FName SlotName = SlotNames.IsValid() ? SlotNames[Group] : NAME_None;
			const int32 MaterialIndex = PolygonGroupMaterialIndex(Mesh, SlotNames.IsValid() ? &SlotName : nullptr, Ordinal);
			if (OutGroupMaterialIndices) { OutGroupMaterialIndices->Add(MaterialIndex); }
			const FMeshSectionInfoMap& Infos = Mesh.GetSectionInfoMap();
			const FMeshSectionInfo Info = Infos.IsValidSection(LodIndex, SectionIndex) ? Infos.Get(LodIndex, SectionIndex) : FMeshSectionInfo(MaterialIndex);
			Section.MaterialIndex = Info.MaterialIndex;
			Section.bEnableCollision = Info.bEnableCollision;
			Section.bCastShadow = Info.bCastShadow;
			Section.bVisibleInRayTracing = Info.bVisibleInRayTracing;
			Section.bForceOpaque = Info.bForceOpaque;
		}
		OutResources.MaxDeviation = 0.0f;
	}

	void TakeStorage(FStaticMeshLODResources& Into, FStaticMeshLODResources& From)
	{
		Into.Sections = MoveTemp(From.Sections);
		Into.Positions = MoveTemp(From.Positions);
		Into.Normals = MoveTemp(From.Normals);
		Into.Indices = MoveTemp(From.Indices);
		Into.TexCoords = MoveTemp(From.TexCoords);
		Into.Sections.Reset();
		Into.Positions.Reset();
		Into.Normals.Reset();
		Into.Indices.Reset();
		for (TArray<FVector2f>& Channel : Into.TexCoords) { Channel.Reset(); }
	}

	void BuildLODResources(UStaticMesh& Mesh, int32 LodIndex, const FMeshDescription& Description, FStaticMeshLODResources& OutResources)
	{
		TArray<int32> GroupMaterialIndices;
		ReadLODResources(Mesh, LodIndex, Description, OutResources, &GroupMaterialIndices);
		// Sections the maps do not name yet take their polygon group's slot.
		FMeshSectionInfoMap& Infos = Mesh.GetSectionInfoMap();
		FMeshSectionInfoMap& Originals = Mesh.GetOriginalSectionInfoMap();
		for (int32 SectionIndex = 0; SectionIndex < GroupMaterialIndices.Num(); ++SectionIndex)
		{
			if (!Infos.IsValidSection(LodIndex, SectionIndex)) { Infos.Set(LodIndex, SectionIndex, FMeshSectionInfo(GroupMaterialIndices[SectionIndex])); }
			if (!Originals.IsValidSection(LodIndex, SectionIndex)) { Originals.Set(LodIndex, SectionIndex, FMeshSectionInfo(GroupMaterialIndices[SectionIndex])); }
		}
	}

	int32 PolygonGroupMaterialIndex(const UStaticMesh& Mesh, const FName* SlotName, int32 GroupOrdinal)
	{
		const int32 Imported = SlotName ? Mesh.GetMaterialIndexFromImportedMaterialSlotName(*SlotName) : INDEX_NONE;
		return Imported != INDEX_NONE ? Imported : FMath::Clamp(GroupOrdinal, 0, FMath::Max(Mesh.GetStaticMaterials().Num() - 1, 0));
	}

	const FStaticMeshLODResources* CollisionLODResources(const UStaticMesh& Mesh)
	{
		const FStaticMeshRenderData* RenderData = Mesh.GetRenderData();
		if (!RenderData || RenderData->LODResources.IsEmpty()) { return nullptr; }
		return &RenderData->LODResources[FMath::Clamp(Mesh.LODForCollision, 0, RenderData->LODResources.Num() - 1)];
	}

	void FillCollisionUVInfo(UStaticMesh& Mesh)
	{
		UBodySetup* Setup = Mesh.GetBodySetup();
		if (!Setup) { return; }
		Setup->UVInfo.Reset();
		const FStaticMeshLODResources* Resources = CollisionLODResources(Mesh);
		if (!Setup->bSupportUVsAndFaceRemap || !Resources) { return; }
		// Faces are numbered over the colliding sections only, as complex traces number them.
		for (const FStaticMeshSection& Section : Resources->Sections)
		{
			if (!Section.bEnableCollision) { continue; }
			for (uint32 Index = Section.FirstIndex; Index < Section.FirstIndex + Section.NumTriangles * 3; ++Index) { Setup->UVInfo.IndexBuffer.Add((int32)Resources->Indices[Index]); }
		}
		for (const FVector3f& Position : Resources->Positions) { Setup->UVInfo.VertPositions.Add(FVector(Position)); }
		for (const TArray<FVector2f>& Channel : Resources->TexCoords)
		{
			TArray<FVector2D>& UVs = Setup->UVInfo.VertUVs.AddDefaulted_GetRef();
			for (const FVector2f& UV : Channel) { UVs.Add(FVector2D(UV)); }
		}
	}
}
