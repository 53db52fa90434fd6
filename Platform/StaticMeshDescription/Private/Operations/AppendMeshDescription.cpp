/*
 * Copies one mesh into another by giving every source vertex, edge and corner a new or matching
 * element in the target, then building the polygons from those copies. Each stage leaves a map
 * from source ID to target ID that the next one reads, so the order is fixed: groups, vertices,
 * edges, vertex instances, polygons. Appended vertices are not welded to vertices the target
 * already had. The list version repeats this for each mesh with the same settings.
 */
#include "StaticMeshOperations.h"

#include "MeshAttributes.h"
#include "MeshTransformer.h"
#include "StaticMeshAttributes.h"

namespace
{
	/** The default group mapping: a source group joins the target's group of the same imported slot name, or a new one. */
	void MergeGroupsBySlotName(const FMeshDescription& SourceMesh, FMeshDescription& TargetMesh, PolygonGroupMap& RemapPolygonGroup)
	{
		const TPolygonGroupAttributesConstRef<FName> SourceNames = FStaticMeshConstAttributes(SourceMesh).GetPolygonGroupMaterialSlotNames();
		const TPolygonGroupAttributesRef<FName> TargetNames = FStaticMeshAttributes(TargetMesh).GetPolygonGroupMaterialSlotNames();
		for (const FPolygonGroupID SourceGroupID : SourceMesh.PolygonGroups().GetElementIDs())
		{
			// Without slot names in the source, every group counts as NAME_None, so all of them
			// end up in one target group.
			const FName SlotName = SourceNames.IsValid() ? SourceNames[SourceGroupID] : NAME_None;
			FPolygonGroupID TargetGroupID(INDEX_NONE);
			// The target's groups are searched afresh for each source group, so one created a
			// moment ago is found too: two source groups named "Wood" share one target group. If
			// several target groups bear the name, the first one wins.
			for (const FPolygonGroupID Candidate : TargetMesh.PolygonGroups().GetElementIDs())
			{
				if (TargetNames[Candidate] == SlotName) { TargetGroupID = Candidate; break; }
			}
			if (TargetGroupID == INDEX_NONE)
			{
				TargetGroupID = TargetMesh.CreatePolygonGroup();
				TargetNames[TargetGroupID] = SlotName;
			}
			RemapPolygonGroup.Add(SourceGroupID, TargetGroupID);
		}
	}
}

void FStaticMeshOperations::AppendMeshDescription(const FMeshDescription& SourceMesh, FMeshDescription& TargetMesh, FAppendSettings& AppendSettings)
{
	FStaticMeshAttributes TargetAttributes(TargetMesh);
	// Must come before the target refs are fetched: they are written below without a validity
	// check, while the source refs are checked because a source may lack an attribute.
	TargetAttributes.Register(true);
	const FStaticMeshConstAttributes SourceAttributes(SourceMesh);

	const TVertexAttributesConstRef<FVector3f> SourcePositions = SourceAttributes.GetVertexPositions();
	const TVertexInstanceAttributesConstRef<FVector3f> SourceNormals = SourceAttributes.GetVertexInstanceNormals();
	const TVertexInstanceAttributesConstRef<FVector3f> SourceTangents = SourceAttributes.GetVertexInstanceTangents();
	const TVertexInstanceAttributesConstRef<float> SourceBinormalSigns = SourceAttributes.GetVertexInstanceBinormalSigns();
	const TVertexInstanceAttributesConstRef<FVector4f> SourceColors = SourceAttributes.GetVertexInstanceColors();
	const TVertexInstanceAttributesConstRef<FVector2f> SourceUVs = SourceAttributes.GetVertexInstanceUVs();
	const TEdgeAttributesConstRef<bool> SourceHardnesses = SourceAttributes.GetEdgeHardnesses();

	const TVertexAttributesRef<FVector3f> TargetPositions = TargetAttributes.GetVertexPositions();
	const TVertexInstanceAttributesRef<FVector3f> TargetNormals = TargetAttributes.GetVertexInstanceNormals();
	const TVertexInstanceAttributesRef<FVector3f> TargetTangents = TargetAttributes.GetVertexInstanceTangents();
	const TVertexInstanceAttributesRef<float> TargetBinormalSigns = TargetAttributes.GetVertexInstanceBinormalSigns();
	const TVertexInstanceAttributesRef<FVector4f> TargetColors = TargetAttributes.GetVertexInstanceColors();
	const TVertexInstanceAttributesRef<FVector2f> TargetUVs = TargetAttributes.GetVertexInstanceUVs();
	const TEdgeAttributesRef<bool> TargetHardnesses = TargetAttributes.GetEdgeHardnesses();

	// The target keeps the larger channel count of the two.
	const int32 SourceChannels = SourceUVs.IsValid() ? FMath::Min(SourceUVs.GetNumChannels(), MAX_MESH_TEXTURE_COORDS_MD) : 0;
	// Channels are only ever added. A source with 3 and a target with 1 gives 3; a source with 1
	// and a target with 2 leaves 2, and the copy loop then writes channel 0 only.
	if (TargetUVs.GetNumChannels() < SourceChannels) { TargetUVs.SetNumChannels(SourceChannels); }

	const FMatrix Matrix = AppendSettings.MeshTransform.IsSet() ? AppendSettings.MeshTransform.GetValue().ToMatrixWithScale() : FMatrix::Identity;
	const FMeshTransformer Transformer(Matrix);
	const FVector3f Pivot(AppendSettings.MergedAssetPivot);

	TargetMesh.ReserveNewVertices(SourceMesh.Vertices().Num());
	TargetMesh.ReserveNewVertexInstances(SourceMesh.VertexInstances().Num());
	TargetMesh.ReserveNewEdges(SourceMesh.Edges().Num());
	TargetMesh.ReserveNewTriangles(SourceMesh.Triangles().Num());
	TargetMesh.ReserveNewPolygons(SourceMesh.Polygons().Num());

	PolygonGroupMap RemapPolygonGroup;
	// A bound delegate replaces the slot name matching entirely. It has to fill the map itself, as
	// polygons whose group is not in it are left out below.
	if (AppendSettings.PolygonGroupsDelegate.IsBound()) { AppendSettings.PolygonGroupsDelegate.Execute(SourceMesh, TargetMesh, RemapPolygonGroup); }
	else { MergeGroupsBySlotName(SourceMesh, TargetMesh, RemapPolygonGroup); }

	TArray<FVertexID> VertexMap;
	// Sized by the ID range, not the element count, because deleted elements leave gaps: vertices
	// 0, 2 and 5 need 6 entries though there are only 3. Unused entries stay INDEX_NONE.
	VertexMap.Init(FVertexID(INDEX_NONE), SourceMesh.Vertices().GetArraySize());
	for (const FVertexID SourceID : SourceMesh.Vertices().GetElementIDs())
	{
		const FVertexID TargetID = TargetMesh.CreateVertex();
		VertexMap[SourceID.GetValue()] = TargetID;
		// The pivot is taken off after the transform, so it is in the transformed space: x = 10
		// under a scale of 2 with a pivot at 5 lands on 15.
		if (SourcePositions.IsValid()) { TargetPositions[TargetID] = Transformer.Position(SourcePositions[SourceID]) - Pivot; }
	}
	for (const FEdgeID SourceID : SourceMesh.Edges().GetElementIDs())
	{
		const FVertexID V0 = VertexMap[SourceMesh.GetEdgeVertex(SourceID, 0).GetValue()];
		const FVertexID V1 = VertexMap[SourceMesh.GetEdgeVertex(SourceID, 1).GetValue()];
		// Both ends are vertices made in this call, so an edge can be found here only if an
		// earlier source edge joined the same two; it is then reused and takes the later hardness.
		FEdgeID TargetID = TargetMesh.GetVertexPairEdge(V0, V1);
		if (TargetID == INDEX_NONE) { TargetID = TargetMesh.CreateEdge(V0, V1); }
		if (SourceHardnesses.IsValid()) { TargetHardnesses[TargetID] = SourceHardnesses[SourceID]; }
	}
	TArray<FVertexInstanceID> InstanceMap;
	InstanceMap.Init(FVertexInstanceID(INDEX_NONE), SourceMesh.VertexInstances().GetArraySize());
	for (const FVertexInstanceID SourceID : SourceMesh.VertexInstances().GetElementIDs())
	{
		// A corner hangs on the copy of its own vertex, which is why the vertex map has to be
		// complete by now.
		const FVertexInstanceID TargetID = TargetMesh.CreateVertexInstance(VertexMap[SourceMesh.GetVertexInstanceVertex(SourceID).GetValue()]);
		InstanceMap[SourceID.GetValue()] = TargetID;
		if (SourceNormals.IsValid()) { TargetNormals[TargetID] = Transformer.Normal(SourceNormals[SourceID]); }
		if (SourceTangents.IsValid()) { TargetTangents[TargetID] = Transformer.Tangent(SourceTangents[SourceID]); }
		if (SourceBinormalSigns.IsValid()) { TargetBinormalSigns[TargetID] = Transformer.BinormalSign(SourceBinormalSigns[SourceID]); }
		if (AppendSettings.bMergeVertexColor && SourceColors.IsValid()) { TargetColors[TargetID] = SourceColors[SourceID]; }
		for (int32 Channel = 0; Channel < SourceChannels; ++Channel)
		{
			// A channel switched off for merging still exists in the target, but the new corners
			// are given no source value in it.
			if (AppendSettings.bMergeUVChannels[Channel]) { TargetUVs.Set(TargetID, Channel, SourceUVs.Get(SourceID, Channel)); }
		}
	}
	TArray<FVertexInstanceID> Contour;
	for (const FPolygonID SourceID : SourceMesh.Polygons().GetElementIDs())
	{
		const FPolygonGroupID* TargetGroupID = RemapPolygonGroup.Find(SourceMesh.GetPolygonPolygonGroup(SourceID));
		// Only the polygon is skipped when its group has no valid target; its vertices, edges and
		// corners have already been appended and remain.
		if (!TargetGroupID || !TargetMesh.IsPolygonGroupValid(*TargetGroupID)) { continue; }
		Contour.Reset();
		for (const FVertexInstanceID InstanceID : SourceMesh.GetPolygonVertexInstances(SourceID)) { Contour.Add(InstanceMap[InstanceID.GetValue()]); }
		// A mirroring transform reverses the winding, as ApplyTransform does.
		if (Transformer.bMirrors)
		{
			// Swaps from both ends inwards: A B C D becomes D C B A, and with three corners the
			// middle one stays in place.
			for (int32 Low = 0, High = Contour.Num() - 1; Low < High; ++Low, --High) { Swap(Contour[Low], Contour[High]); }
		}
		TargetMesh.CreatePolygon(*TargetGroupID, Contour);
	}
}

void FStaticMeshOperations::AppendMeshDescriptions(const TArray<const FMeshDescription*>& SourceMeshes, FMeshDescription& TargetMesh, FAppendSettings& AppendSettings)
{
	for (const FMeshDescription* SourceMesh : SourceMeshes)
	{
		// Null entries are skipped. Groups made for one mesh are already in the target when the
		// next is matched, so equal slot names across the list share a group.
		if (SourceMesh) { AppendMeshDescription(*SourceMesh, TargetMesh, AppendSettings); }
	}
}
