// Compacting, storing, loading and hashing a mesh description.
#include "MeshDescription.h"

#include <cstring>

#include "Async/ParallelFor.h"
#include "Misc/SecureHash.h"
#include "Serialization/Archive.h"

namespace
{
	/**
	 * Bumped when the stored form changes. 1 holds every value; 2 holds a channel of one value once and
	 * leaves out the triangles' vertices, which are their corners' instances' vertices; 3 also leaves out
	 * the polygons' arrays where every polygon is the one triangle in its own slot. Versions not listed
	 * here are refused rather than misread.
	 */
	constexpr int32 MeshDescriptionStreamVersionEveryValue = 1;
	constexpr int32 MeshDescriptionStreamVersionPolygonsKept = 2;
	constexpr int32 MeshDescriptionStreamVersion = 3;
	constexpr int32 MeshDescriptionStreamMagic = 0x4D445331;

	template <typename IDType>
	void SerializeIDs(FArchive& Ar, TArray<IDType>& IDs)
	{
		int32 Num = IDs.Num();
		Ar << Num;
		if (Ar.IsLoading())
		{
			if (!Ar.IsAcceptableCount(Num, sizeof(int32))) { IDs.Reset(); return; }
			IDs.Reset();
			IDs.SetNum(Num);
		}
		// An ID is its int32 value: the whole array goes in one call.
		static_assert(sizeof(IDType) == sizeof(int32), "IDs are stored as their int32 values");
		if (IDs.Num() > 0) { Ar.Serialize(IDs.GetData(), (int64)IDs.Num() * (int64)sizeof(int32)); }
	}

	template <typename IDType, int32 N>
	void SerializeLists(FArchive& Ar, TArray<TMeshIDList<IDType, N>>& Lists)
	{
		int32 Num = Lists.Num();
		Ar << Num;
		static_assert(sizeof(IDType) == sizeof(int32), "IDs are stored as their int32 values");
		if (!Ar.IsLoading())
		{
			// Each list's count and values, gathered and written in large pieces: the bytes of one value at a time.
			constexpr int32 FlushAt = 64 * 1024;
			TArray<int32> Out;
			Out.Reserve(FlushAt + 64);
			for (const TMeshIDList<IDType, N>& List : Lists)
			{
				Out.Add(List.Num());
				for (const IDType ID : List) { Out.Add(ID.GetValue()); }
				if (Out.Num() >= FlushAt) { Ar.Serialize(Out.GetData(), (int64)Out.Num() * (int64)sizeof(int32)); Out.Reset(); }
			}
			if (Out.Num() > 0) { Ar.Serialize(Out.GetData(), (int64)Out.Num() * (int64)sizeof(int32)); }
			return;
		}
		Lists.Reset();
		if (!Ar.IsAcceptableCount(Num, sizeof(int32))) { return; }
		Lists.SetNum(Num);
		for (TMeshIDList<IDType, N>& List : Lists)
		{
			int32 Count = 0;
			Ar << Count;
			if (!Ar.IsAcceptableCount(Count, sizeof(int32))) { return; }
			// A list's values come in one call (in pieces for long lists).
			constexpr int32 PieceSize = 64;
			IDType Piece[PieceSize];
			for (int32 Done = 0; Done < Count && !Ar.IsError(); Done += PieceSize)
			{
				const int32 Take = FMath::Min(PieceSize, Count - Done);
				Ar.Serialize(Piece, (int64)Take * (int64)sizeof(int32));
				if (Ar.IsError()) { break; }
				for (int32 Index = 0; Index < Take; ++Index) { List.Add(Piece[Index]); }
			}
			if (Ar.IsError()) { return; }
		}
	}

	template <typename IDType>
	TArray<IDType> Reordered(const TArray<IDType>& Source, const TArray<int32>& OldToNew, int32 NewCount, int32 Stride, const TArray<int32>* ValueMap)
	{
		TArray<IDType> Result;
		Result.Init(IDType(INDEX_NONE), NewCount * Stride);
		for (int32 Old = 0; Old < OldToNew.Num(); ++Old)
		{
			const int32 New = OldToNew[Old];
			if (New == INDEX_NONE) { continue; }
			for (int32 Corner = 0; Corner < Stride; ++Corner)
			{
				const int32 Value = Source[Old * Stride + Corner].GetValue();
				Result[New * Stride + Corner] = IDType(ValueMap ? (ValueMap->IsValidIndex(Value) ? (*ValueMap)[Value] : INDEX_NONE) : Value);
			}
		}
		return Result;
	}

	/** Each corner's vertex is its instance's; a free corner (no instance) has none. */
	void RebuildTriangleVertices(const TArray<FVertexInstanceID>& Corners, const TArray<FVertexID>& InstanceToVertex, TArray<FVertexID>& OutVertices)
	{
		OutVertices.Reset();
		UE::MeshDescription::Private::ReserveOnLargePages(OutVertices, Corners.Num());
		OutVertices.SetNumUninitialized(Corners.Num());
		const FVertexInstanceID* In = Corners.GetData();
		const FVertexID* Vertices = InstanceToVertex.GetData();
		const uint32 NumInstances = (uint32)InstanceToVertex.Num();
		FVertexID* Out = OutVertices.GetData();
		// Large meshes in ranges over the workers: each range writes only its own corners.
		constexpr int32 CornersPerRange = 256 * 1024;
		ParallelForRanges(Corners.Num(), CornersPerRange, [&](int32 First, int32 End) {
			for (int32 Corner = First; Corner < End; ++Corner)
			{
				const uint32 Instance = (uint32)In[Corner].GetValue();
				Out[Corner] = Instance < NumInstances ? Vertices[Instance] : FVertexID(INDEX_NONE);
			}
		});
	}

	/**
	 * Whether every polygon is the one triangle in the same slot, with that triangle's corners, in their
	 * order, as its contour and the triangle's group as its own: what a description made a triangle at a
	 * time holds. Its polygons are then made again from its triangles on load.
	 */
	bool PolygonsAreTheirTriangles(bool bEverySlotUsed, const TArray<FVertexInstanceID>& TriangleToInstances, const TArray<FPolygonID>& TriangleToPolygon,
		const TArray<FPolygonGroupID>& TriangleToGroup, const TArray<TMeshIDList<FVertexInstanceID, 4>>& PolygonToContour,
		const TArray<FPolygonGroupID>& PolygonToGroup)
	{
		const int32 Num = TriangleToPolygon.Num();
		if (!bEverySlotUsed || PolygonToContour.Num() != Num || PolygonToGroup.Num() != Num || TriangleToGroup.Num() != Num || TriangleToInstances.Num() != Num * 3)
		{
			return false;
		}
		const FVertexInstanceID* Corners = TriangleToInstances.GetData();
		const FPolygonID* Polygons = TriangleToPolygon.GetData();
		const FPolygonGroupID* TriangleGroups = TriangleToGroup.GetData();
		const TMeshIDList<FVertexInstanceID, 4>* Contours = PolygonToContour.GetData();
		const FPolygonGroupID* PolygonGroups = PolygonToGroup.GetData();
		for (int32 Slot = 0; Slot < Num; ++Slot)
		{
			const TMeshIDList<FVertexInstanceID, 4>& Contour = Contours[Slot];
			if (Polygons[Slot].GetValue() != Slot || PolygonGroups[Slot] != TriangleGroups[Slot] || Contour.Num() != 3
				|| std::memcmp(Contour.GetData(), Corners + Slot * 3, 3 * sizeof(FVertexInstanceID)) != 0)
			{
				return false;
			}
		}
		return true;
	}

	/** The polygons of a description whose every polygon is the triangle in its slot (see PolygonsAreTheirTriangles). */
	void RebuildPolygonsFromTriangles(const TArray<FVertexInstanceID>& TriangleToInstances, const TArray<FPolygonGroupID>& TriangleToGroup,
		TArray<FPolygonID>& OutTriangleToPolygon, TArray<TMeshIDList<FVertexInstanceID, 4>>& OutPolygonToContour, TArray<FPolygonGroupID>& OutPolygonToGroup)
	{
		const int32 Num = TriangleToGroup.Num();
		OutPolygonToGroup = TriangleToGroup;
		OutTriangleToPolygon.Reset();
		OutTriangleToPolygon.SetNumUninitialized(Num);
		OutPolygonToContour.Reset();
		OutPolygonToContour.SetNum(Num);
		const FVertexInstanceID* Corners = TriangleToInstances.GetData();
		FPolygonID* Polygons = OutTriangleToPolygon.GetData();
		TMeshIDList<FVertexInstanceID, 4>* Contours = OutPolygonToContour.GetData();
		// Large meshes in ranges over the workers: each range writes only its own slots.
		constexpr int32 SlotsPerRange = 64 * 1024;
		ParallelForRanges(Num, SlotsPerRange, [&](int32 First, int32 End) {
			for (int32 Slot = First; Slot < End; ++Slot)
			{
				Polygons[Slot] = FPolygonID(Slot);
				for (int32 Corner = 0; Corner < 3; ++Corner) { Contours[Slot].Add(Corners[Slot * 3 + Corner]); }
			}
		});
	}

	int32 CountUsed(const TArray<int32>& OldToNew)
	{
		int32 Count = 0;
		for (const int32 New : OldToNew) { Count += New != INDEX_NONE ? 1 : 0; }
		return Count;
	}

	/** Collects values four bytes at a time into a block, so that each element is not a call of the digest. */
	class FBufferedDigest
	{
	public:
		explicit FBufferedDigest(UE::MeshDescription::FHashFeed InFeed) : Feed(InFeed) {}
		~FBufferedDigest() { Flush(); }
		/** Room for Count values (at most a block's), written in order by the caller. */
		uint32* Take(int32 Count)
		{
			if (Used + Count > BlockValues) { Flush(); }
			uint32* Room = Block + Used;
			Used += Count;
			return Room;
		}
		void Int(int32 Value) { *Take(1) = (uint32)Value; }
		void Bytes(const void* Data, uint64 Length)
		{
			Flush();
			Feed(static_cast<const uint8*>(Data), Length);
		}
		void Flush()
		{
			// The values' bytes in memory order: what one digest call per value gave.
			if (Used > 0) { Feed(reinterpret_cast<const uint8*>(Block), sizeof(uint32) * (uint64)Used); }
			Used = 0;
		}

	private:
		static constexpr int32 BlockValues = 16 * 1024;
		UE::MeshDescription::FHashFeed Feed;
		uint32 Block[BlockValues];
		int32 Used = 0;
	};

	/** Slot numbers hashed a run at a time where they are not listed: fits a block. */
	constexpr int32 SlotRun = 4096;

	/** No slot is free: the slots in use are 0 .. Num - 1. */
	template <typename ElementIDType>
	bool AllSlotsUsed(const TMeshElementContainer<ElementIDType>& Elements) { return Elements.Num() == Elements.GetArraySize(); }

	/** The attributes' values of the slots in use: listed only where a slot is free. */
	template <typename ElementIDType>
	void HashAttributesOf(const TMeshElementContainer<ElementIDType>& Elements, UE::MeshDescription::FHashFeed Feed, bool bSkipTransient)
	{
		// A list of every slot of millions would be made only to be read straight.
		if (AllSlotsUsed(Elements))
		{
			Elements.GetAttributes().Hash(Feed, Elements.Num(), nullptr, bSkipTransient);
			return;
		}
		const TArray<int32> Slots = Elements.GetUsedSlots();
		Elements.GetAttributes().Hash(Feed, Slots.Num(), Slots.GetData(), bSkipTransient);
	}
}

void FMeshDescription::Compact(FElementIDRemappings& OutRemappings)
{
	OutRemappings.NewVertexIndexLookup = VertexElements.Compact();
	OutRemappings.NewVertexInstanceIndexLookup = VertexInstanceElements.Compact();
	OutRemappings.NewEdgeIndexLookup = EdgeElements.Compact();
	OutRemappings.NewTriangleIndexLookup = TriangleElements.Compact();
	OutRemappings.NewPolygonIndexLookup = PolygonElements.Compact();
	OutRemappings.NewPolygonGroupIndexLookup = PolygonGroupElements.Compact();

	const TArray<int32>& Vertices = OutRemappings.NewVertexIndexLookup;
	const TArray<int32>& Instances = OutRemappings.NewVertexInstanceIndexLookup;
	const TArray<int32>& Edges = OutRemappings.NewEdgeIndexLookup;
	const TArray<int32>& Triangles = OutRemappings.NewTriangleIndexLookup;
	const TArray<int32>& Polygons = OutRemappings.NewPolygonIndexLookup;
	const TArray<int32>& Groups = OutRemappings.NewPolygonGroupIndexLookup;

	InstanceToVertex = Reordered(InstanceToVertex, Instances, CountUsed(Instances), 1, &Vertices);
	EdgeToVertices = Reordered(EdgeToVertices, Edges, CountUsed(Edges), 2, &Vertices);
	const int32 NumTriangles = CountUsed(Triangles);
	TriangleToInstances = Reordered(TriangleToInstances, Triangles, NumTriangles, 3, &Instances);
	TriangleToVertices = Reordered(TriangleToVertices, Triangles, NumTriangles, 3, &Vertices);
	TriangleToEdges = Reordered(TriangleToEdges, Triangles, NumTriangles, 3, &Edges);
	TriangleToPolygon = Reordered(TriangleToPolygon, Triangles, NumTriangles, 1, &Polygons);
	TriangleToGroup = Reordered(TriangleToGroup, Triangles, NumTriangles, 1, &Groups);
	const int32 NumPolygons = CountUsed(Polygons);
	PolygonToGroup = Reordered(PolygonToGroup, Polygons, NumPolygons, 1, &Groups);
	TArray<TMeshIDList<FVertexInstanceID, 4>> NewContours;
	NewContours.SetNum(NumPolygons);
	for (int32 Old = 0; Old < Polygons.Num(); ++Old)
	{
		if (Polygons[Old] == INDEX_NONE) { continue; }
		for (const FVertexInstanceID InstanceID : PolygonToContour[Old]) { NewContours[Polygons[Old]].Add(FVertexInstanceID(Instances[InstanceID.GetValue()])); }
	}
	PolygonToContour = MoveTemp(NewContours);
	RebuildAdjacency();
}

std::mutex& FMeshDescription::LinksMutex()
{
	// One lock for every description: the lists are made once per load, so it is rarely taken.
	static std::mutex Mutex;
	return Mutex;
}

void FMeshDescription::ReleaseDerivedLinks()
{
	std::lock_guard<std::mutex> Lock(LinksMutex());
	Lazy.Lists = FDerivedLinks();
	Lazy.bMade.store(false, std::memory_order_release);
}

void FMeshDescription::MakeLinks() const
{
	std::lock_guard<std::mutex> Lock(LinksMutex());
	if (Lazy.bMade.load(std::memory_order_relaxed)) { return; }
	// Making the lists changes no stored state: to every caller the description is the same.
	const_cast<FMeshDescription*>(this)->RebuildAdjacency();
}

void FMeshDescription::RebuildAdjacency()
{
	FDerivedLinks& Lists = Lazy.Lists;
	Lists = FDerivedLinks();
	Lists.VertexToInstances.SetNum(VertexElements.GetArraySize());
	Lists.VertexToEdges.SetNum(VertexElements.GetArraySize());
	Lists.InstanceToTriangles.SetNum(VertexInstanceElements.GetArraySize());
	Lists.EdgeToTriangles.SetNum(EdgeElements.GetArraySize());
	Lists.PolygonToTriangles.SetNum(PolygonElements.GetArraySize());
	Lists.GroupToPolygons.SetNum(PolygonGroupElements.GetArraySize());

	for (const FVertexInstanceID InstanceID : VertexInstanceElements.GetElementIDs())
	{
		Lists.VertexToInstances[InstanceToVertex[InstanceID.GetValue()].GetValue()].Add(InstanceID);
	}
	for (const FEdgeID EdgeID : EdgeElements.GetElementIDs())
	{
		const FVertexID V0 = EdgeToVertices[EdgeID.GetValue() * 2];
		const FVertexID V1 = EdgeToVertices[EdgeID.GetValue() * 2 + 1];
		Lists.VertexToEdges[V0.GetValue()].Add(EdgeID);
		if (V1 != V0) { Lists.VertexToEdges[V1.GetValue()].Add(EdgeID); }
	}
	for (const FTriangleID TriangleID : TriangleElements.GetElementIDs())
	{
		for (int32 Corner = 0; Corner < 3; ++Corner)
		{
			Lists.InstanceToTriangles[TriangleToInstances[TriangleID.GetValue() * 3 + Corner].GetValue()].AddUnique(TriangleID);
			Lists.EdgeToTriangles[TriangleToEdges[TriangleID.GetValue() * 3 + Corner].GetValue()].AddUnique(TriangleID);
		}
		Lists.PolygonToTriangles[TriangleToPolygon[TriangleID.GetValue()].GetValue()].Add(TriangleID);
	}
	for (const FPolygonID PolygonID : PolygonElements.GetElementIDs())
	{
		Lists.GroupToPolygons[PolygonToGroup[PolygonID.GetValue()].GetValue()].Add(PolygonID);
	}
	Lazy.bMade.store(true, std::memory_order_release);
}

namespace
{
	/** A container's used flags, read through plain pointers: a loaded mesh is checked in one pass an array. */
	struct FUsedSlots
	{
		const uint8* Flags;
		int32 Num;

		template <typename IDType>
		explicit FUsedSlots(const TMeshElementContainer<IDType>& Container) : Flags(Container.GetUsedFlags().GetData()), Num(Container.GetUsedFlags().Num()) {}
		bool operator()(int32 Index) const { return Index >= 0 && Index < Num && Flags[Index] != 0; }
	};
}

bool FMeshDescription::ValidateLoaded() const
{
	if (InstanceToVertex.Num() != VertexInstanceElements.GetArraySize() || EdgeToVertices.Num() != EdgeElements.GetArraySize() * 2
		|| TriangleToInstances.Num() != TriangleElements.GetArraySize() * 3 || TriangleToVertices.Num() != TriangleElements.GetArraySize() * 3
		|| TriangleToEdges.Num() != TriangleElements.GetArraySize() * 3 || TriangleToPolygon.Num() != TriangleElements.GetArraySize()
		|| TriangleToGroup.Num() != TriangleElements.GetArraySize() || PolygonToContour.Num() != PolygonElements.GetArraySize()
		|| PolygonToGroup.Num() != PolygonElements.GetArraySize())
	{
		return false;
	}
	const FUsedSlots Vertex(VertexElements), Instance(VertexInstanceElements), Edge(EdgeElements), Triangle(TriangleElements), Polygon(PolygonElements),
		Group(PolygonGroupElements);
	const FVertexID* InstanceVertices = InstanceToVertex.GetData();
	for (int32 Slot = 0; Slot < Instance.Num; ++Slot)
	{
		if (Instance.Flags[Slot] && !Vertex(InstanceVertices[Slot].GetValue())) { return false; }
	}
	const FVertexID* EdgeVertices = EdgeToVertices.GetData();
	for (int32 Slot = 0; Slot < Edge.Num; ++Slot)
	{
		if (Edge.Flags[Slot] && (!Vertex(EdgeVertices[Slot * 2].GetValue()) || !Vertex(EdgeVertices[Slot * 2 + 1].GetValue()))) { return false; }
	}
	const FPolygonGroupID* PolygonGroups = PolygonToGroup.GetData();
	for (int32 Slot = 0; Slot < Polygon.Num; ++Slot)
	{
		if (!Polygon.Flags[Slot]) { continue; }
		const TMeshIDList<FVertexInstanceID, 4>& Contour = PolygonToContour.GetData()[Slot];
		if (Contour.Num() < 3 || !Group(PolygonGroups[Slot].GetValue())) { return false; }
		for (const FVertexInstanceID InstanceID : Contour) { if (!Instance(InstanceID.GetValue())) { return false; } }
	}
	// Every polygon is made of at least one triangle.
	TArray<uint8> PolygonHasTriangle;
	PolygonHasTriangle.SetNumZeroed(Polygon.Num);
	uint8* HasTriangle = PolygonHasTriangle.GetData();
	const FVertexInstanceID* Corners = TriangleToInstances.GetData();
	const FVertexID* CornerVertices = TriangleToVertices.GetData();
	const FEdgeID* CornerEdges = TriangleToEdges.GetData();
	const FPolygonID* TrianglePolygons = TriangleToPolygon.GetData();
	const FPolygonGroupID* TriangleGroups = TriangleToGroup.GetData();
	for (int32 Slot = 0; Slot < Triangle.Num; ++Slot)
	{
		if (!Triangle.Flags[Slot]) { continue; }
		const int32 PolygonIndex = TrianglePolygons[Slot].GetValue();
		if (!Polygon(PolygonIndex) || TriangleGroups[Slot] != PolygonGroups[PolygonIndex]) { return false; }
		HasTriangle[PolygonIndex] = 1;
		const int32 Base = Slot * 3;
		for (int32 Corner = 0; Corner < 3; ++Corner)
		{
			const int32 InstanceIndex = Corners[Base + Corner].GetValue();
			if (!Instance(InstanceIndex) || CornerVertices[Base + Corner] != InstanceVertices[InstanceIndex]) { return false; }
			const int32 EdgeIndex = CornerEdges[Base + Corner].GetValue();
			if (!Edge(EdgeIndex)) { return false; }
			const FVertexID From = CornerVertices[Base + Corner];
			const FVertexID To = CornerVertices[Base + (Corner + 1) % 3];
			const FVertexID E0 = EdgeVertices[EdgeIndex * 2];
			const FVertexID E1 = EdgeVertices[EdgeIndex * 2 + 1];
			if (!((E0 == From && E1 == To) || (E0 == To && E1 == From))) { return false; }
		}
	}
	for (int32 Slot = 0; Slot < Polygon.Num; ++Slot)
	{
		if (Polygon.Flags[Slot] && !HasTriangle[Slot]) { return false; }
	}
	return true;
}

void FMeshDescription::Serialize(FArchive& Ar)
{
	int32 Magic = MeshDescriptionStreamMagic;
	int32 Version = MeshDescriptionStreamVersion;
	Ar << Magic << Version;
	if (Ar.IsLoading() && (Magic != MeshDescriptionStreamMagic || (Version != MeshDescriptionStreamVersion && Version != MeshDescriptionStreamVersionPolygonsKept
		&& Version != MeshDescriptionStreamVersionEveryValue)))
	{
		Empty();
		Ar.SetError();
		return;
	}
	const bool bEveryValue = Version == MeshDescriptionStreamVersionEveryValue;
	const bool bPolygonsMayBeLeftOut = Version >= MeshDescriptionStreamVersion;
	const EMeshAttributeStreamForm Form = bEveryValue ? EMeshAttributeStreamForm::EveryValue : EMeshAttributeStreamForm::OneValueChannelsOnce;

	bool bOk = VertexElements.SerializeSlots(Ar) && VertexInstanceElements.SerializeSlots(Ar) && EdgeElements.SerializeSlots(Ar)
		&& TriangleElements.SerializeSlots(Ar) && PolygonElements.SerializeSlots(Ar) && PolygonGroupElements.SerializeSlots(Ar);
	if (bOk)
	{
		SerializeIDs(Ar, InstanceToVertex);
		SerializeIDs(Ar, EdgeToVertices);
		SerializeIDs(Ar, TriangleToInstances);
		if (bEveryValue) { SerializeIDs(Ar, TriangleToVertices); }
		SerializeIDs(Ar, TriangleToEdges);
		uint8 bPolygonsLeftOut = 0;
		if (bPolygonsMayBeLeftOut)
		{
			if (!Ar.IsLoading())
			{
				const bool bEverySlotUsed = AllSlotsUsed(TriangleElements) && AllSlotsUsed(PolygonElements) && TriangleElements.GetArraySize() == PolygonElements.GetArraySize();
				bPolygonsLeftOut = PolygonsAreTheirTriangles(bEverySlotUsed, TriangleToInstances, TriangleToPolygon, TriangleToGroup, PolygonToContour, PolygonToGroup) ? 1 : 0;
			}
			Ar << bPolygonsLeftOut;
		}
		if (!bPolygonsLeftOut) { SerializeIDs(Ar, TriangleToPolygon); }
		SerializeIDs(Ar, TriangleToGroup);
		if (!bPolygonsLeftOut)
		{
			SerializeLists(Ar, PolygonToContour);
			SerializeIDs(Ar, PolygonToGroup);
		}
		bOk = !Ar.IsError();
		if (bOk && Ar.IsLoading() && bPolygonsLeftOut)
		{
			// Only a description whose every triangle and polygon slot is in use, as many of each, was stored so.
			bOk = bPolygonsLeftOut == 1 && AllSlotsUsed(TriangleElements) && AllSlotsUsed(PolygonElements)
				&& TriangleElements.GetArraySize() == PolygonElements.GetArraySize() && TriangleToGroup.Num() == TriangleElements.GetArraySize()
				&& TriangleToInstances.Num() == TriangleElements.GetArraySize() * 3;
			if (bOk) { RebuildPolygonsFromTriangles(TriangleToInstances, TriangleToGroup, TriangleToPolygon, PolygonToContour, PolygonToGroup); }
		}
	}
	bOk = bOk && VertexElements.SerializeAttributes(Ar, Form) && VertexInstanceElements.SerializeAttributes(Ar, Form) && EdgeElements.SerializeAttributes(Ar, Form)
		&& TriangleElements.SerializeAttributes(Ar, Form) && PolygonElements.SerializeAttributes(Ar, Form) && PolygonGroupElements.SerializeAttributes(Ar, Form);
	if (!Ar.IsLoading()) { return; }
	if (bOk && !bEveryValue && !Ar.IsError()) { RebuildTriangleVertices(TriangleToInstances, InstanceToVertex, TriangleToVertices); }
	if (!bOk || Ar.IsError() || !ValidateLoaded())
	{
		// A damaged description is dropped whole: half a mesh would render and hash as something else.
		*this = FMeshDescription();
		Ar.SetError();
		return;
	}
	// The lists of who uses what are made when something first asks for them.
	Lazy.Lists = FDerivedLinks();
	Lazy.bMade.store(false, std::memory_order_release);
}

void FMeshDescription::HashInto(FSHA1& Sha, bool bSkipTransientAttributes) const
{
	HashInto([&Sha](const uint8* Data, uint64 Length) { Sha.Update(Data, Length); }, bSkipTransientAttributes);
}

void FMeshDescription::HashInto(UE::MeshDescription::FHashFeed Feed, bool bSkipTransientAttributes) const
{
	for (int32 Part = 0; Part < NumHashParts; ++Part) { HashPartInto(Part, Feed, bSkipTransientAttributes); }
}

void FMeshDescription::HashPartInto(int32 Part, UE::MeshDescription::FHashFeed Feed, bool bSkipTransientAttributes) const
{
	// The digest is of the bytes in order, so a part ends wherever its blocks end.
	TUniquePtr<FBufferedDigest> Digest = MakeUnique<FBufferedDigest>(Feed);
	// When the slots in use are the first ones (increasing, the last is Num - 1), a list of ids is its values one after the other.
	static_assert(sizeof(FVertexID) == sizeof(int32), "an id is its value");
	auto IsPrefix = [](const TArray<int32>& Slots) { return Slots.IsEmpty() || Slots.Last() == Slots.Num() - 1; };
	// First the slots in use of each kind of element, a part each.
	if (Part < 6)
	{
		auto HashSlots = [&Digest](const auto& Elements) {
			// Where no slot is free the slots are 0 .. Num - 1: hashed without being listed first.
			if (AllSlotsUsed(Elements))
			{
				const int32 Num = Elements.Num();
				Digest->Int(Num);
				for (int32 First = 0; First < Num; First += SlotRun)
				{
					const int32 Run = FMath::Min(SlotRun, Num - First);
					uint32* Values = Digest->Take(Run);
					for (int32 Index = 0; Index < Run; ++Index) { Values[Index] = (uint32)(First + Index); }
				}
				return;
			}
			const TArray<int32> Slots = Elements.GetUsedSlots();
			Digest->Int(Slots.Num());
			if (Slots.Num() > 0) { Digest->Bytes(Slots.GetData(), sizeof(int32) * (uint64)Slots.Num()); }
		};
		switch (Part)
		{
		case 0: HashSlots(VertexElements); break;
		case 1: HashSlots(VertexInstanceElements); break;
		case 2: HashSlots(EdgeElements); break;
		case 3: HashSlots(TriangleElements); break;
		case 4: HashSlots(PolygonElements); break;
		default: HashSlots(PolygonGroupElements); break;
		}
		return;
	}
	switch (Part - 5)
	{
	case 1:
	{
		if (AllSlotsUsed(VertexInstanceElements)) { Digest->Bytes(InstanceToVertex.GetData(), sizeof(int32) * (uint64)VertexInstanceElements.Num()); }
		else
		{
			const TArray<int32> InstanceSlots = VertexInstanceElements.GetUsedSlots();
			if (IsPrefix(InstanceSlots)) { Digest->Bytes(InstanceToVertex.GetData(), sizeof(int32) * (uint64)InstanceSlots.Num()); }
			else { for (const int32 Slot : InstanceSlots) { Digest->Int(InstanceToVertex.GetData()[Slot].GetValue()); } }
		}
		if (AllSlotsUsed(EdgeElements)) { Digest->Bytes(EdgeToVertices.GetData(), sizeof(int32) * 2 * (uint64)EdgeElements.Num()); }
		else
		{
			const TArray<int32> EdgeSlots = EdgeElements.GetUsedSlots();
			if (IsPrefix(EdgeSlots)) { Digest->Bytes(EdgeToVertices.GetData(), sizeof(int32) * 2 * (uint64)EdgeSlots.Num()); }
			else { for (const int32 Slot : EdgeSlots) { Digest->Int(EdgeToVertices.GetData()[Slot * 2].GetValue()); Digest->Int(EdgeToVertices.GetData()[Slot * 2 + 1].GetValue()); } }
		}
		return;
	}
	case 2:
	{
		const FVertexInstanceID* Instances = TriangleToInstances.GetData();
		const FPolygonID* Polygons = TriangleToPolygon.GetData();
		const FPolygonGroupID* Groups = TriangleToGroup.GetData();
		auto HashTriangle = [&](int32 Slot) {
			uint32* Values = Digest->Take(5);
			for (int32 Corner = 0; Corner < 3; ++Corner) { Values[Corner] = (uint32)Instances[Slot * 3 + Corner].GetValue(); }
			Values[3] = (uint32)Polygons[Slot].GetValue();
			Values[4] = (uint32)Groups[Slot].GetValue();
		};
		if (AllSlotsUsed(TriangleElements)) { for (int32 Slot = 0; Slot < TriangleElements.Num(); ++Slot) { HashTriangle(Slot); } }
		else { for (const int32 Slot : TriangleElements.GetUsedSlots()) { HashTriangle(Slot); } }
		return;
	}
	case 3:
	{
		const TMeshIDList<FVertexInstanceID, 4>* Contours = PolygonToContour.GetData();
		const FPolygonGroupID* Groups = PolygonToGroup.GetData();
		auto HashPolygon = [&](int32 Slot) {
			const TArrayView<const FVertexInstanceID> Contour = Contours[Slot].View();
			if (Contour.Num() + 2 > 1024)
			{
				Digest->Int(Groups[Slot].GetValue());
				Digest->Int(Contour.Num());
				Digest->Bytes(Contour.GetData(), sizeof(int32) * (uint64)Contour.Num());
				return;
			}
			uint32* Values = Digest->Take(Contour.Num() + 2);
			Values[0] = (uint32)Groups[Slot].GetValue();
			Values[1] = (uint32)Contour.Num();
			std::memcpy(Values + 2, Contour.GetData(), sizeof(int32) * (size_t)Contour.Num());
		};
		if (AllSlotsUsed(PolygonElements)) { for (int32 Slot = 0; Slot < PolygonElements.Num(); ++Slot) { HashPolygon(Slot); } }
		else { for (const int32 Slot : PolygonElements.GetUsedSlots()) { HashPolygon(Slot); } }
		return;
	}
	default:
		break;
	}
	Digest.Reset();
	switch (Part - 5)
	{
	case 4: HashAttributesOf(VertexElements, Feed, bSkipTransientAttributes); break;
	case 5: HashAttributesOf(VertexInstanceElements, Feed, bSkipTransientAttributes); break;
	case 6: HashAttributesOf(EdgeElements, Feed, bSkipTransientAttributes); break;
	case 7: HashAttributesOf(TriangleElements, Feed, bSkipTransientAttributes); break;
	case 8: HashAttributesOf(PolygonElements, Feed, bSkipTransientAttributes); break;
	case 9: HashAttributesOf(PolygonGroupElements, Feed, bSkipTransientAttributes); break;
	default: break;
	}
}
