/*
 * Turns mesh descriptions into the render data of a static mesh, one set of LOD resources per
 * description, and derives section settings and collision UVs from the result. The build works on
 * a copy of the inputs and goes LOD by LOD: it groups triangles by polygon group, gives each group
 * that keeps triangles a section and a material slot, then writes shared vertices and indices. A
 * stop flag can cut this short, but only after the slots of a LOD are recorded, so a stopped build
 * still yields them for the section info map. The collision helpers run later, on a mesh that
 * already holds its render data.
 */
#include "StaticMesh/StaticMeshBuild.h"

#include "Engine/StaticMesh.h"
#include "PhysicsEngine/BodySetup.h"
#include "StaticMeshResources.h"
#include "MeshDescription.h"
#include "StaticMeshAttributes.h"

namespace UE::Engine::Private
{
	namespace
	{
		// A null flag means the build can't be stopped. Relaxed order is enough because the flag
		// publishes no other data; a late look only costs some extra work.
		bool IsStopped(const std::atomic<bool>* Stop) { return Stop && Stop->load(std::memory_order_relaxed); }

		/** Triangles between two looks at the stop flag while the render vertices are made. */
		constexpr int32 TrianglesPerStopCheck = 1 << 16;
	}

	// Triangles are grouped first and the section slots appended to OutGroupMaterialIndices before
	// the first look at the stop flag, so a false return still leaves the slots complete.
	// OutResources is then unfinished and fit only for its storage. Its Sections must be empty on
	// entry, since sections are appended and their index is taken from the count.
	bool ReadLODResources(const FStaticMeshBuildInputs& Inputs, int32 LodIndex, const FMeshDescription& Description, FStaticMeshLODResources& OutResources,
		TArray<int32>* OutGroupMaterialIndices, const std::atomic<bool>* Stop)
	{
		const FMeshBuildSettings& Settings = Inputs.BuildSettings[LodIndex];
		FStaticMeshConstAttributes Attributes(Description);
		const TVertexAttributesConstRef<FVector3f> Positions = Attributes.GetVertexPositions();
		const TPolygonGroupAttributesConstRef<FName> SlotNames = Attributes.GetPolygonGroupMaterialSlotNames();
		const TVertexInstanceAttributesConstRef<FVector2f> UVs = Attributes.GetVertexInstanceUVs();
		const TVertexInstanceAttributesConstRef<FVector3f> Normals = Attributes.GetVertexInstanceNormals();
		const int32 UVChannels = UVs.GetNumChannels();
		OutResources.TexCoords.SetNum(UVChannels);
		// Never below one, even for a description without UV channels, when TexCoords itself holds
		// no array.
		OutResources.NumTexCoords = FMath::Max(UVChannels, 1);
		if (Settings.bGenerateLightmapUVs && Settings.DstLightmapIndex >= OutResources.NumTexCoords)
		{
			// The generated lightmap UVs get a channel of their own.
			OutResources.NumTexCoords = FMath::Min(Settings.DstLightmapIndex + 1, 8);
		}

		// A triangle's corners are three in a row of one array, their instances and their vertices alike:
		// read from the first triangle's on, not asked for one triangle at a time.
		const bool bAnyTriangleSlots = Description.Triangles().GetArraySize() > 0;
		const FVertexInstanceID* CornerInstances = bAnyTriangleSlots ? Description.GetTriangleVertexInstances(FTriangleID(0)).GetData() : nullptr;
		const FVertexID* CornerVertices = bAnyTriangleSlots ? Description.GetTriangleVertices(FTriangleID(0)).GetData() : nullptr;
		// Triangles by polygon group, in group order, as sections are.
		TArray<TArray<FTriangleID>> ByGroup;
		// Sized by the ID range, not by the number of groups, because IDs can have gaps: if groups
		// 0 and 2 remain, three lists are needed and list 1 stays empty.
		ByGroup.SetNum(Description.PolygonGroups().GetArraySize());
		// Each group's list grows once: a single-slot mesh puts every triangle in one.
		TArray<int32> GroupSizes;
		GroupSizes.Init(0, ByGroup.Num());
		const int32 NumGroupSlots = ByGroup.Num();
		for (const FTriangleID Triangle : Description.Triangles().GetElementIDs())
		{
			const int32 Group = Description.GetTrianglePolygonGroup(Triangle).GetValue();
			// The same range test as in the grouping loop below. The count is an upper bound, as
			// degenerate triangles are dropped only there.
			if (Group >= 0 && Group < NumGroupSlots) { ++GroupSizes.GetData()[Group]; }
		}
		for (int32 Group = 0; Group < NumGroupSlots; ++Group) { ByGroup[Group].Reserve(GroupSizes[Group]); }
		TArray<FTriangleID>* GroupTriangles = ByGroup.GetData();
		// A stopped build still groups the triangles: which groups keep any decides the sections it names.
		const FVector3f Scale(Settings.BuildScale3D);
		const FVector3f* PositionValues = Positions.IsValid() ? Positions.GetRawArray().GetData() : nullptr;
		for (const FTriangleID Triangle : Description.Triangles().GetElementIDs())
		{
			const FPolygonGroupID Group = Description.GetTrianglePolygonGroup(Triangle);
			if (Group.GetValue() < 0 || Group.GetValue() >= NumGroupSlots) { continue; }
			if (Settings.bRemoveDegenerates)
			{
				const FVertexID* Corners = CornerVertices + Triangle.GetValue() * 3;
				const FVector3f A = PositionValues[Corners[0].GetValue()], B = PositionValues[Corners[1].GetValue()], C = PositionValues[Corners[2].GetValue()];
				// The cross product is twice the triangle's area in length, so its square is
				// compared with a squared tolerance and no root is needed. Legs of 0.00001 at a
				// right angle give a square of 1e-20, below 1e-16, and the triangle goes; legs of
				// 0.001 give 1e-12 and it stays. Positions are still unscaled here, so
				// BuildScale3D has no say in it.
				if (((B - A) ^ (C - A)).SizeSquared() <= UE_SMALL_NUMBER * UE_SMALL_NUMBER) { continue; }
			}
			GroupTriangles[Group.GetValue()].Add(Triangle);
		}

		// Each section's slot, in section order: known once the triangles are grouped.
		TArray<int32> SectionSlots;
		{
			int32 GroupOrdinal = 0;
			for (const FPolygonGroupID Group : Description.PolygonGroups().GetElementIDs())
			{
				// Counted before empty groups are skipped, so a group's fallback slot doesn't
				// shift when another group loses its triangles. With three groups and the middle
				// one empty, the two sections use ordinals 0 and 2.
				const int32 Ordinal = GroupOrdinal++;
				if (ByGroup[Group.GetValue()].IsEmpty()) { continue; }
				const FName SlotName = SlotNames.IsValid() ? SlotNames[Group] : NAME_None;
				SectionSlots.Add(PolygonGroupMaterialIndex(Inputs, SlotNames.IsValid() ? &SlotName : nullptr, Ordinal));
			}
		}
		if (OutGroupMaterialIndices) { OutGroupMaterialIndices->Append(SectionSlots); }
		if (IsStopped(Stop)) { return false; }

		// Indexed by vertex instance ID, gaps included; INDEX_NONE marks an instance that has no
		// render vertex yet.
		TArray<int32> RenderIndexOfInstance;
		RenderIndexOfInstance.Init(INDEX_NONE, Description.VertexInstances().GetArraySize());
		int32 Corners = 0;
		for (const TArray<FTriangleID>& Triangles : ByGroup) { Corners += Triangles.Num() * 3; }
		// An instance makes at most one vertex, and so does a corner. A quad of two triangles
		// sharing four instances has 6 corners but needs room for 4 vertices.
		const int32 MostVertices = FMath::Min(Corners, Description.VertexInstances().Num());
		// Every array is sized once for the most it can hold and written through its pointer; the
		// vertex arrays are cut to what was used at the end. A large mesh has millions of corners.
		OutResources.Indices.SetNumUninitialized(Corners, false);
		OutResources.Positions.SetNumUninitialized(MostVertices, false);
		OutResources.Normals.SetNumUninitialized(MostVertices, false);
		for (TArray<FVector2f>& Channel : OutResources.TexCoords) { Channel.SetNumUninitialized(MostVertices, false); }
		const FVector3f* NormalValues = Normals.IsValid() ? Normals.GetRawArray().GetData() : nullptr;
		TArray<const FVector2f*> UVValues;
		TArray<FVector2f*> TexCoordValues;
		for (int32 Channel = 0; Channel < UVChannels; ++Channel)
		{
			UVValues.Add(UVs.GetRawArray(Channel).GetData());
			TexCoordValues.Add(OutResources.TexCoords[Channel].GetData());
		}
		const FVector2f* const* UVChannelValues = UVValues.GetData();
		FVector2f* const* TexCoordChannelValues = TexCoordValues.GetData();
		// These pointers hold only while the arrays keep their size; nothing may resize them
		// before the loop over the groups ends.
		FVector3f* OutPositions = OutResources.Positions.GetData();
		FVector3f* OutNormals = OutResources.Normals.GetData();
		uint32* OutIndices = OutResources.Indices.GetData();
		int32* RenderIndices = RenderIndexOfInstance.GetData();
		int32 NumVertices = 0;
		int32 NumIndices = 0;
		int32 SinceStopCheck = 0;
		for (const FPolygonGroupID Group : Description.PolygonGroups().GetElementIDs())
		{
			const TArray<FTriangleID>& Triangles = ByGroup[Group.GetValue()];
			if (Triangles.IsEmpty()) { continue; }
			// Matches the index into SectionSlots because both loops visit groups in the same
			// order and skip the same empty ones.
			const int32 SectionIndex = OutResources.Sections.Num();
			FStaticMeshSection& Section = OutResources.Sections.AddDefaulted_GetRef();
			Section.FirstIndex = (uint32)NumIndices;
			Section.NumTriangles = (uint32)Triangles.Num();
			uint32 MinIndex = MAX_uint32;
			uint32 MaxIndex = Section.MaxVertexIndex;
			for (const FTriangleID Triangle : Triangles)
			{
				if (++SinceStopCheck == TrianglesPerStopCheck)
				{
					SinceStopCheck = 0;
					// Leaves before the arrays are cut to size, so their tails may be
					// uninitialized.
					if (IsStopped(Stop)) { return false; }
				}
				const FVertexInstanceID* Instances = CornerInstances + Triangle.GetValue() * 3;
				const FVertexID* Vertices = CornerVertices + Triangle.GetValue() * 3;
				for (int32 Corner = 0; Corner < 3; ++Corner)
				{
					const int32 Instance = Instances[Corner].GetValue();
					int32& RenderIndex = RenderIndices[Instance];
					// Only the first use of an instance writes a vertex; later corners reuse its
					// index, across sections too. Triangles with instances 0 1 2 and 0 2 3 write
					// four vertices and the indices 0 1 2 0 2 3. Instances of one mesh vertex stay
					// separate, so each keeps its own normal and UVs.
					if (RenderIndex == INDEX_NONE)
					{
						RenderIndex = NumVertices++;
						// The corner's vertex is its instance's.
						OutPositions[RenderIndex] = PositionValues[Vertices[Corner].GetValue()] * Scale;
						OutNormals[RenderIndex] = NormalValues ? NormalValues[Instance] : FVector3f::ZeroVector;
						for (int32 Channel = 0; Channel < UVChannels; ++Channel) { TexCoordChannelValues[Channel][RenderIndex] = UVChannelValues[Channel][Instance]; }
					}
					OutIndices[NumIndices++] = (uint32)RenderIndex;
					MinIndex = FMath::Min(MinIndex, (uint32)RenderIndex);
					MaxIndex = FMath::Max(MaxIndex, (uint32)RenderIndex);
				}
			}
			Section.MinVertexIndex = MinIndex;
			Section.MaxVertexIndex = MaxIndex;

			const int32 MaterialIndex = SectionSlots[SectionIndex];
			const FMeshSectionInfoMap& Infos = Inputs.SectionInfoMap;
			// An entry already in the map wins over the slot derived from the polygon group, which
			// serves only for sections the map doesn't know.
			const FMeshSectionInfo Info = Infos.IsValidSection(LodIndex, SectionIndex) ? Infos.Get(LodIndex, SectionIndex) : FMeshSectionInfo(MaterialIndex);
			Section.MaterialIndex = Info.MaterialIndex;
			Section.bEnableCollision = Info.bEnableCollision;
			Section.bCastShadow = Info.bCastShadow;
			Section.bVisibleInRayTracing = Info.bVisibleInRayTracing;
			Section.bForceOpaque = Info.bForceOpaque;
		}
		OutResources.Indices.SetNum(NumIndices, false);
		OutResources.Positions.SetNum(NumVertices, false);
		OutResources.Normals.SetNum(NumVertices, false);
		for (TArray<FVector2f>& Channel : OutResources.TexCoords) { Channel.SetNum(NumVertices, false); }
		OutResources.MaxDeviation = 0.0f;
		return true;
	}

	// Reset empties an array but keeps its allocation, so the next build fills the old room
	// instead of allocating again. From loses its arrays; its other fields aren't carried over.
	// TexCoords keeps its channel arrays, each emptied, until ReadLODResources sets their number.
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

	// Inputs must hold build settings and a screen size for each description, and no description
	// may be null. Replaced may have fewer LODs than are built; the rest start with fresh arrays.
	// Without descriptions, Out.RenderData ends up null.
	void BuildRenderData(const FStaticMeshBuildInputs& Inputs, TArrayView<const FMeshDescription* const> Descriptions,
		TArray<FStaticMeshLODResources>&& Replaced, FStaticMeshBuildResult& Out, const std::atomic<bool>* Stop)
	{
		TUniquePtr<FStaticMeshRenderData> NewData = MakeUnique<FStaticMeshRenderData>();
		Out.GroupMaterialIndices.Reset();
		Out.bStopped = false;
		// Shared by the LODs, so the bounds enclose them all. It stays invalid if none has a
		// vertex, and the bounds are then zero.
		FBox Box(ForceInit);
		for (int32 Lod = 0; Lod < Descriptions.Num(); ++Lod)
		{
			FStaticMeshLODResources& Resources = NewData->LODResources.AddDefaulted_GetRef();
			if (Replaced.IsValidIndex(Lod)) { TakeStorage(Resources, Replaced[Lod]); }
			// The slot list is added before the LOD is read, so list N belongs to LOD N even when
			// the build stops.
			if (!ReadLODResources(Inputs, Lod, *Descriptions[Lod], Resources, &Out.GroupMaterialIndices.AddDefaulted_GetRef(), Stop))
			{
				Out.bStopped = true;
				// Goes on rather than returning, because the remaining LODs still have to record
				// their section slots.
				continue;
			}
			// The bounds of the floats, widened once: the same box as adding every point, without a conversion per point.
			if (!Resources.Positions.IsEmpty())
			{
				FVector3f Low = Resources.Positions[0];
				FVector3f High = Low;
				for (const FVector3f& Position : Resources.Positions)
				{
					Low = Low.ComponentMin(Position);
					High = High.ComponentMax(Position);
				}
				Box += FVector(Low);
				Box += FVector(High);
			}
			// LODs past index 7 write entry 7 as well, so with ten LODs it ends up with the size
			// of LOD 9.
			NewData->ScreenSize[FMath::Min(Lod, 7)] = Inputs.ScreenSizes[Lod];
		}
		if (NewData->LODResources.IsEmpty())
		{
			Out.RenderData.Reset();
			return;
		}
		// Kept only for the room of its arrays.
		if (Out.bStopped)
		{
			Out.RenderData = MoveTemp(NewData);
			return;
		}
		NewData->Bounds = Box.IsValid ? FBoxSphereBounds(Box) : FBoxSphereBounds(ForceInit);
		Out.RenderData = MoveTemp(NewData);
	}

	// Existing entries are left alone, so edited section settings survive a rebuild. When several
	// builds are added in turn, the first to name a section decides its slot.
	void AddMissingSections(FMeshSectionInfoMap& Infos, const TArray<TArray<int32>>& GroupMaterialIndices)
	{
		for (int32 Lod = 0; Lod < GroupMaterialIndices.Num(); ++Lod)
		{
			const TArray<int32>& Slots = GroupMaterialIndices[Lod];
			for (int32 SectionIndex = 0; SectionIndex < Slots.Num(); ++SectionIndex)
			{
				if (!Infos.IsValidSection(Lod, SectionIndex)) { Infos.Set(Lod, SectionIndex, FMeshSectionInfo(Slots[SectionIndex])); }
			}
		}
	}

	// A slot name found among the imported ones gives its first position there. Otherwise the
	// group's ordinal is clamped to the list: with three names, ordinal 5 gives slot 2, and with
	// none the result is 0.
	int32 PolygonGroupMaterialIndex(const FStaticMeshBuildInputs& Inputs, const FName* SlotName, int32 GroupOrdinal)
	{
		const int32 Imported = SlotName ? Inputs.ImportedSlotNames.IndexOfByKey(*SlotName) : INDEX_NONE;
		return Imported != INDEX_NONE ? Imported : FMath::Clamp(GroupOrdinal, 0, FMath::Max(Inputs.ImportedSlotNames.Num() - 1, 0));
	}

	// An LODForCollision beyond the last LOD falls back to the last: 5 on a mesh with two LODs
	// picks LOD 1. The result points into the mesh's render data and must not outlive it. Null
	// means there is no LOD to use.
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
		// Cleared before the checks below, so data of an earlier build doesn't linger when UV
		// support is off or no LOD is left.
		Setup->UVInfo.Reset();
		const FStaticMeshLODResources* Resources = CollisionLODResources(Mesh);
		if (!Setup->bSupportUVsAndFaceRemap || !Resources) { return; }
		// Faces are numbered over the colliding sections only, as complex traces number them.
		for (const FStaticMeshSection& Section : Resources->Sections)
		{
			// Skipped sections take no face numbers: with sections of 10, 4 and 6 triangles and
			// the second not colliding, the third starts at face 10, not 14.
			if (!Section.bEnableCollision) { continue; }
			for (uint32 Index = Section.FirstIndex; Index < Section.FirstIndex + Section.NumTriangles * 3; ++Index) { Setup->UVInfo.IndexBuffer.Add((int32)Resources->Indices[Index]); }
		}
		// Vertices are copied whole, those of skipped sections too, because the indices above are
		// render indices and must still point at the right entry.
		for (const FVector3f& Position : Resources->Positions) { Setup->UVInfo.VertPositions.Add(FVector(Position)); }
		for (const TArray<FVector2f>& Channel : Resources->TexCoords)
		{
			TArray<FVector2D>& UVs = Setup->UVInfo.VertUVs.AddDefaulted_GetRef();
			for (const FVector2f& UV : Channel) { UVs.Add(FVector2D(UV)); }
		}
	}
}
