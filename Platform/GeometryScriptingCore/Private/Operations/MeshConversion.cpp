/*
 * Converts between mesh descriptions, whose corners are vertex instances carrying values, and
 * dynamic meshes, whose overlays hold shared elements. Towards the dynamic mesh, triangles are
 * gathered and appended in bulk, then each layer merges equal values at a vertex through
 * TElementsByVertex. The other way, corners with the same FCornerKey share one vertex instance.
 * Both directions swap the last two corners, because the two formats wind their front faces
 * oppositely, so a round trip restores the winding.
 */
#include "Operations/MeshConversion.h"

#include <cstring>
#include "MeshDescription.h"
#include "StaticMeshAttributes.h"
#include "StaticMeshOperations.h"

namespace Tesku::Private::MeshConversion
{
	/** A corner's identity in the description: its vertex and its elements. */
	struct FCornerKey
	{
		// Slot 0 holds the vertex, slot 1 the normal element or a code for the face, and slots 2
		// to 5 the elements of up to four UV channels. -1 marks a UV channel that is unused or not
		// set.
		int32 Values[6] = {-1, -1, -1, -1, -1, -1};
		bool operator==(const FCornerKey& Other) const
		{
			for (int32 Index = 0; Index < 6; ++Index) { if (Values[Index] != Other.Values[Index]) { return false; } }
			return true;
		}
		friend uint32 GetTypeHash(const FCornerKey& Key)
		{
			uint32 Hash = 2166136261u;
			for (const int32 Value : Key.Values) { Hash = (Hash ^ uint32(Value)) * 16777619u; }
			return Hash;
		}
	};
}

namespace Tesku::Private::MeshConversion
{
	/**
	 * The elements an overlay's vertices get, by exact value: a vertex has only a few, so a short
	 * chain per vertex finds a match without hashing every corner. The values go to the overlay in
	 * one append once every corner has its element.
	 */
	template <typename ValueType>
	struct TElementsByVertex
	{
		// Head of each vertex's chain: the local index of its newest element, or InvalidID for
		// none.
		TArray<int32> FirstOfVertex;
		// Parallel to Values: the next older element at the same vertex.
		TArray<int32> NextOfElement;
		TArray<ValueType> Values;
		// The overlay id that local index 0 will get, so ids can be handed out before the values
		// are appended.
		int32 FirstElement = 0;

		template <typename OverlayType>
		TElementsByVertex(int32 Vertices, const OverlayType& Overlay, int32 ExpectedElements) : FirstElement(Overlay.MaxElementID())
		{
			FirstOfVertex.Init(UE::Geometry::IndexConstants::InvalidID, Vertices);
			NextOfElement.Reserve(ExpectedElements);
			Values.Reserve(ExpectedElements);
		}

		// Returns the overlay id for a value at a vertex. With FirstElement 10, two different
		// values at a fresh vertex get 10 and 11 if they are the first two added, and asking for
		// the first again walks the chain and returns 10.
		int32 FindOrAdd(int32 Vertex, const ValueType& Value)
		{
			// Must come before the pointers are taken, as growing the array can move its storage.
			while (Vertex >= FirstOfVertex.Num()) { FirstOfVertex.Add(UE::Geometry::IndexConstants::InvalidID); }
			int32* First = FirstOfVertex.GetData() + Vertex;
			const int32* Next = NextOfElement.GetData();
			const ValueType* Held = Values.GetData();
			for (int32 Local = *First; Local != UE::Geometry::IndexConstants::InvalidID; Local = Next[Local])
			{
				// The bits, not the numbers: +0 and -0 stay apart, as the values were given.
				if (std::memcmp(&Held[Local], &Value, sizeof(ValueType)) == 0) { return FirstElement + Local; }
			}
			// The new element goes in front of the chain, so its link takes the old head before
			// the head is replaced.
			const int32 Local = Values.Add(Value);
			NextOfElement.Add(*First);
			*First = Local;
			return FirstElement + Local;
		}

		template <typename OverlayType>
		void AppendTo(OverlayType& Overlay) const
		{
			// The ids handed out assume that nothing else was added to the overlay since
			// construction.
			check(Overlay.MaxElementID() == FirstElement);
			Overlay.AppendElements(Values);
		}
	};
}

namespace UE::Geometry
{
	int32 CountMaterialSlots(const FDynamicMesh3& Mesh)
	{
		// Starting at 0 gives at least one slot, even for an empty mesh. Ids 0 and 2 give three
		// slots, since slots are numbered up to the largest id.
		int32 Largest = 0;
		if (const FDynamicMeshMaterialAttribute* IDs = Mesh.HasAttributes() ? Mesh.Attributes()->GetMaterialID() : nullptr)
		{
			for (const int32 Tid : Mesh.TriangleIndices()) { Largest = FMath::Max(Largest, IDs->GetValue(Tid)); }
		}
		return Largest + 1;
	}

	// Out is cleared first, so its former content is lost. GroupToMaterial maps polygon group ids
	// to material ids; a group outside it uses its own id.
	void ConvertMeshDescriptionToDynamicMesh(const FMeshDescription& Source, FDynamicMesh3& Out, const TArray<int32>& GroupToMaterial)
	{
		Out.Clear();
		Out.EnableTriangleGroups();
		Out.EnableAttributes();
		Out.Attributes()->EnableMaterialID();
		const FStaticMeshConstAttributes Attributes(Source);
		const TVertexAttributesConstRef<FVector3f> Positions = Attributes.GetVertexPositions();
		const TVertexInstanceAttributesConstRef<FVector2f> UVs = Attributes.GetVertexInstanceUVs();
		const TVertexInstanceAttributesConstRef<FVector3f> Normals = Attributes.GetVertexInstanceNormals();
		const int32 UVChannels = UVs.IsValid() ? UVs.GetNumChannels() : 0;
		Out.Attributes()->SetNumUVLayers(UVChannels);

		TArray<int32> VertexMap;
		// Sized for the highest id, not the count, because deleted vertices leave gaps in the
		// description.
		VertexMap.Init(IndexConstants::InvalidID, Source.Vertices().GetArraySize());
		for (const FVertexID Vertex : Source.Vertices().GetElementIDs()) { VertexMap[Vertex.GetValue()] = Out.AppendVertex(FVector3d(Positions[Vertex])); }

		// Elements are shared by the instances of one vertex that hold the same value.
		using namespace Tesku::Private::MeshConversion;
		FDynamicMeshAttributeSet& Layers = *Out.Attributes();
		FDynamicMeshMaterialAttribute& MaterialIDs = *Layers.GetMaterialID();
		FDynamicMeshNormalOverlay* NormalLayer = Normals.IsValid() ? Layers.PrimaryNormals() : nullptr;
		TArray<FDynamicMeshUVOverlay*> UVLayers;
		for (int32 Channel = 0; Channel < UVChannels; ++Channel) { UVLayers.Add(Layers.GetUVLayer(Channel)); }

		// The triangles go in at once; one that cannot join the surface gets corners of its own.
		const int32 SourceTriangles = Source.Triangles().Num();
		TArray<FIndex3i> Triangles;
		TArray<int32> PolygonGroups;
		TArray<int32> SourceIDs;
		TArray<FVertexInstanceID> Corners;
		Triangles.SetNumUninitialized(SourceTriangles);
		PolygonGroups.SetNumUninitialized(SourceTriangles);
		SourceIDs.SetNumUninitialized(SourceTriangles);
		Corners.SetNumUninitialized(SourceTriangles * 3);
		const int32* Welded = VertexMap.GetData();
		int32 Gathered = 0;
		int32 LastInstance = -1;
		for (const FTriangleID Triangle : Source.Triangles().GetElementIDs())
		{
			const TArrayView<const FVertexInstanceID> Instances = Source.GetTriangleVertexInstances(Triangle);
			// Corners A, C, B: the description's front face is the other winding.
			FVertexInstanceID* Own = Corners.GetData() + Gathered * 3;
			// Instances 10, 11, 12 are stored as 10, 12, 11. Tri is filled from this swapped
			// order, so corner n of a triangle and corner n of its instances always belong
			// together.
			Own[0] = Instances[0];
			Own[1] = Instances[2];
			Own[2] = Instances[1];
			FIndex3i& Tri = Triangles.GetData()[Gathered];
			for (int32 Corner = 0; Corner < 3; ++Corner)
			{
				Tri[Corner] = Welded[Source.GetVertexInstanceVertex(Own[Corner]).GetValue()];
				// The largest instance id is kept so that one check per channel can cover the
				// unchecked raw reads below.
				LastInstance = FMath::Max(LastInstance, Own[Corner].GetValue());
			}
			PolygonGroups.GetData()[Gathered] = Source.GetTrianglePolygonGroup(Triangle).GetValue();
			SourceIDs.GetData()[Gathered] = Triangle.GetValue();
			++Gathered;
		}
		check(Gathered == SourceTriangles);
		// Compared again after the append: a higher number means that some triangle was given
		// vertices of its own.
		const int32 VerticesBefore = Out.MaxVertexID();
		TArray<int32> Answers;
		// Answers has one entry per gathered triangle: its id in Out, or a negative number if it
		// was not added.
		Out.AppendTriangles(Triangles, SourceIDs, Answers, FDynamicMesh3::ERefusedTriangle::GiveOwnCorners);

		// What each added triangle holds: its id, its mesh corners and where its description corners are.
		// When every triangle went in on its own corners, those are the gathered arrays themselves.
		bool bAsGathered = Out.MaxVertexID() == VerticesBefore;
		for (int32 Index = 0; Index < SourceTriangles && bAsGathered; ++Index) { bAsGathered = Answers.GetData()[Index] >= 0; }
		TArray<int32> Tids;
		TArray<FIndex3i> TidCorners;
		TArray<int32> Kept;
		TArray<int32> TidMaterials;
		TidMaterials.SetNumUninitialized(SourceTriangles);
		// The copies are needed only if a triangle was left out or has other vertices than those
		// gathered.
		if (!bAsGathered)
		{
			Tids.SetNumUninitialized(SourceTriangles);
			TidCorners.SetNumUninitialized(SourceTriangles);
			Kept.SetNumUninitialized(SourceTriangles);
		}
		int32 Added = 0;
		// Closes the gaps left by triangles that were not added. Answers 0, -1, 1 give Tids 0, 1
		// and Kept 0, 2, so Kept leads back to the gathered corners.
		for (int32 Index = 0; Index < SourceTriangles; ++Index)
		{
			const int32 Tid = Answers.GetData()[Index];
			if (Tid < 0) { continue; }
			if (!bAsGathered)
			{
				Tids.GetData()[Added] = Tid;
				// Read from the mesh, since a triangle with corners of its own no longer uses the
				// gathered vertices.
				TidCorners.GetData()[Added] = Out.GetTriangle(Tid);
				Kept.GetData()[Added] = Index;
			}
			const int32 Group = PolygonGroups.GetData()[Index];
			TidMaterials.GetData()[Added] = GroupToMaterial.IsValidIndex(Group) ? GroupToMaterial[Group] : Group;
			++Added;
		}
		TidMaterials.SetNum(Added);
		const TArrayView<const int32> AddedIDs = bAsGathered ? TArrayView<const int32>(Answers) : TArrayView<const int32>(Tids.GetData(), Added);
		const TArrayView<const FIndex3i> AddedCorners = bAsGathered ? TArrayView<const FIndex3i>(Triangles) : TArrayView<const FIndex3i>(TidCorners.GetData(), Added);
		// Null means that added and gathered indices are the same.
		const int32* SourceIndex = bAsGathered ? nullptr : Kept.GetData();
		MaterialIDs.SetValues(AddedIDs, TidMaterials);

		// Each layer's elements in corner order, each value read straight from its channel.
		TArray<FIndex3i> Elements;
		Elements.SetNumUninitialized(Added);
		// Fills one layer: the mesh vertex picks the chain to search, and the description's corner
		// supplies the value. Elements is reused between layers because every entry is
		// overwritten.
		auto FillLayer = [&](auto& Layer, auto& ElementsByVertex, const auto* Values)
		{
			FIndex3i* Out3 = Elements.GetData();
			const FIndex3i* On = AddedCorners.GetData();
			for (int32 Index = 0; Index < Added; ++Index)
			{
				const FVertexInstanceID* Instances = Corners.GetData() + (SourceIndex ? SourceIndex[Index] : Index) * 3;
				for (int32 Corner = 0; Corner < 3; ++Corner) { Out3[Index][Corner] = ElementsByVertex.FindOrAdd(On[Index][Corner], Values[Instances[Corner].GetValue()]); }
			}
			// The elements must be in the overlay before triangles refer to them.
			ElementsByVertex.AppendTo(Layer);
			Layer.SetTriangles(AddedIDs, Elements, AddedCorners);
		};
		for (int32 Channel = 0; Channel < UVChannels; ++Channel)
		{
			const TArrayView<const FVector2f> Values = UVs.GetRawArray(Channel);
			check(LastInstance < Values.Num());
			// One element per vertex is only the expected number to reserve; seams add more. The
			// helper is made afresh for each layer, since element ids belong to one overlay.
			TElementsByVertex<FVector2f> UVElements(Out.MaxVertexID(), *UVLayers[Channel], Out.MaxVertexID());
			FillLayer(*UVLayers[Channel], UVElements, Values.GetData());
		}
		if (NormalLayer)
		{
			const TArrayView<const FVector3f> Values = Normals.GetRawArray();
			check(LastInstance < Values.Num());
			TElementsByVertex<FVector3f> NormalElements(Out.MaxVertexID(), *NormalLayer, Out.MaxVertexID());
			FillLayer(*NormalLayer, NormalElements, Values.GetData());
		}
	}

	void ConvertDynamicMeshToMeshDescription(const FDynamicMesh3& Source, FMeshDescription& Out, const TArray<FName>& SlotNames)
	{
		using namespace Tesku::Private::MeshConversion;
		FStaticMeshAttributes Attributes(Out);
		// Registers the attributes before the references below are fetched from them.
		Attributes.Register();
		const FDynamicMeshAttributeSet* Layers = Source.Attributes();
		// Four is what FCornerKey has slots for; further layers are not converted.
		const int32 UVChannels = Layers ? FMath::Min(Layers->NumUVLayers(), 4) : 0;
		TVertexInstanceAttributesRef<FVector2f> UVs = Attributes.GetVertexInstanceUVs();
		// At least one channel is made, filled with zeros when the mesh has no UV layer.
		UVs.SetNumChannels(FMath::Max(UVChannels, 1));
		TVertexInstanceAttributesRef<FVector3f> Normals = Attributes.GetVertexInstanceNormals();
		TVertexAttributesRef<FVector3f> Positions = Attributes.GetVertexPositions();

		const int32 Slots = CountMaterialSlots(Source);
		TArray<FPolygonGroupID> Groups;
		for (int32 Slot = 0; Slot < Slots; ++Slot)
		{
			const FPolygonGroupID Group = Out.CreatePolygonGroup();
			Attributes.GetPolygonGroupMaterialSlotNames()[Group] = SlotNames.IsValidIndex(Slot) ? SlotNames[Slot] : FName(*FString::Printf(TEXT("Slot_%d"), Slot));
			Groups.Add(Group);
		}
		TArray<FVertexID> VertexMap;
		// Indexed by vertex id, so it spans gaps; entries in the gaps stay unset and no triangle
		// asks for them.
		VertexMap.SetNum(Source.MaxVertexID());
		for (const int32 Vid : Source.VertexIndices())
		{
			const FVertexID Vertex = Out.CreateVertex();
			Positions[Vertex] = FVector3f(Source.GetVertex(Vid));
			VertexMap[Vid] = Vertex;
		}
		const FDynamicMeshNormalOverlay* NormalLayer = Layers ? Layers->PrimaryNormals() : nullptr;
		const FDynamicMeshMaterialAttribute* MaterialIDs = Layers ? Layers->GetMaterialID() : nullptr;
		// Lets corners share an instance only when their vertex, normal and every converted UV
		// element agree.
		TMap<FCornerKey, FVertexInstanceID> Instances;
		for (const int32 Tid : Source.TriangleIndices())
		{
			const FIndex3i Tri = Source.GetTriangle(Tid);
			const bool bHasNormals = NormalLayer && NormalLayer->IsSetTriangle(Tid);
			const FVector3f FaceNormal(Source.GetTriNormal(Tid));
			FVertexInstanceID Corners[3];
			for (int32 Corner = 0; Corner < 3; ++Corner)
			{
				FCornerKey Key;
				Key.Values[0] = Tri[Corner];
				// Without normals the code is unique to the triangle: triangle 0 gives -2,
				// triangle 1 gives -3. Neighbours therefore never share an instance, and each
				// keeps its own face normal. Element ids are not negative, so the two cannot
				// clash.
				Key.Values[1] = bHasNormals ? NormalLayer->GetTriangle(Tid)[Corner] : -2 - Tid;
				for (int32 Channel = 0; Channel < UVChannels; ++Channel)
				{
					const FDynamicMeshUVOverlay* Layer = Layers->GetUVLayer(Channel);
					Key.Values[2 + Channel] = Layer->IsSetTriangle(Tid) ? Layer->GetTriangle(Tid)[Corner] : -1;
				}
				// All values of the instance follow from the key, so one that is found needs no
				// further writing.
				if (const FVertexInstanceID* Found = Instances.Find(Key)) { Corners[Corner] = *Found; continue; }
				const FVertexInstanceID Instance = Out.CreateVertexInstance(VertexMap[Tri[Corner]]);
				// Slot 1 is an element id only when the triangle has normals; otherwise it is the
				// code and must not be looked up.
				Normals[Instance] = bHasNormals ? NormalLayer->GetElement(Key.Values[1]) : FaceNormal;
				for (int32 Channel = 0; Channel < FMath::Max(UVChannels, 1); ++Channel)
				{
					const int32 Element = Channel < UVChannels ? Key.Values[2 + Channel] : -1;
					UVs.Set(Instance, Channel, Element >= 0 ? Layers->GetUVLayer(Channel)->GetElement(Element) : FVector2f(0, 0));
				}
				Instances.Add(Key, Instance);
				Corners[Corner] = Instance;
			}
			// The slots reach up to the largest id, so the clamp acts on negative ids, which go to
			// slot 0.
			const int32 Slot = MaterialIDs ? FMath::Clamp(MaterialIDs->GetValue(Tid), 0, Slots - 1) : 0;
			const FVertexInstanceID Ordered[3] = {Corners[0], Corners[2], Corners[1]};
			Out.CreateTriangle(Groups[Slot], TArrayView<const FVertexInstanceID>(Ordered, 3));
		}
	}
}
