// Compacting, storing, loading and hashing a mesh description.
#include "MeshDescription.h"

#include <cstring>

#include "Misc/SecureHash.h"
#include "Serialization/Archive.h"

namespace
{
	/** Bumped when the stored form changes; older streams are refused rather than misread. */
	constexpr int32 MeshDescriptionStreamVersion = 1;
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
		if (Ar.IsLoading())
		{
			if (!Ar.IsAcceptableCount(Num, sizeof(int32))) { Lists.Reset(); return; }
			Lists.Reset();
			Lists.SetNum(Num);
		}
		for (TMeshIDList<IDType, N>& List : Lists)
		{
			int32 Count = List.Num();
			Ar << Count;
			if (Ar.IsLoading())
			{
				if (!Ar.IsAcceptableCount(Count, sizeof(int32))) { return; }
				List.Reset();
				for (int32 Index = 0; Index < Count && !Ar.IsError(); ++Index)
				{
					int32 Value = INDEX_NONE;
					Ar << Value;
					List.Add(IDType(Value));
				}
			}
			else
			{
				for (const IDType ID : List) { int32 Value = ID.GetValue(); Ar << Value; }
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

void FMeshDescription::RebuildAdjacency()
{
	VertexToInstances.Reset();
	VertexToInstances.SetNum(VertexElements.GetArraySize());
	VertexToEdges.Reset();
	VertexToEdges.SetNum(VertexElements.GetArraySize());
	InstanceToTriangles.Reset();
	InstanceToTriangles.SetNum(VertexInstanceElements.GetArraySize());
	EdgeToTriangles.Reset();
	EdgeToTriangles.SetNum(EdgeElements.GetArraySize());
	PolygonToTriangles.Reset();
	PolygonToTriangles.SetNum(PolygonElements.GetArraySize());
	GroupToPolygons.Reset();
	GroupToPolygons.SetNum(PolygonGroupElements.GetArraySize());

	for (const FVertexInstanceID InstanceID : VertexInstanceElements.GetElementIDs())
	{
		VertexToInstances[InstanceToVertex[InstanceID.GetValue()].GetValue()].Add(InstanceID);
	}
	for (const FEdgeID EdgeID : EdgeElements.GetElementIDs())
	{
		const FVertexID V0 = EdgeToVertices[EdgeID.GetValue() * 2];
		const FVertexID V1 = EdgeToVertices[EdgeID.GetValue() * 2 + 1];
		VertexToEdges[V0.GetValue()].Add(EdgeID);
		if (V1 != V0) { VertexToEdges[V1.GetValue()].Add(EdgeID); }
	}
	for (const FTriangleID TriangleID : TriangleElements.GetElementIDs())
	{
		for (int32 Corner = 0; Corner < 3; ++Corner)
		{
			InstanceToTriangles[TriangleToInstances[TriangleID.GetValue() * 3 + Corner].GetValue()].AddUnique(TriangleID);
			EdgeToTriangles[TriangleToEdges[TriangleID.GetValue() * 3 + Corner].GetValue()].AddUnique(TriangleID);
		}
		PolygonToTriangles[TriangleToPolygon[TriangleID.GetValue()].GetValue()].Add(TriangleID);
	}
	for (const FPolygonID PolygonID : PolygonElements.GetElementIDs())
	{
		GroupToPolygons[PolygonToGroup[PolygonID.GetValue()].GetValue()].Add(PolygonID);
	}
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
	for (const FVertexInstanceID InstanceID : VertexInstanceElements.GetElementIDs())
	{
		if (!IsVertexValid(InstanceToVertex[InstanceID.GetValue()])) { return false; }
	}
	for (const FEdgeID EdgeID : EdgeElements.GetElementIDs())
	{
		if (!IsVertexValid(EdgeToVertices[EdgeID.GetValue() * 2]) || !IsVertexValid(EdgeToVertices[EdgeID.GetValue() * 2 + 1])) { return false; }
	}
	for (const FPolygonID PolygonID : PolygonElements.GetElementIDs())
	{
		const TMeshIDList<FVertexInstanceID, 4>& Contour = PolygonToContour[PolygonID.GetValue()];
		if (Contour.Num() < 3 || !IsPolygonGroupValid(PolygonToGroup[PolygonID.GetValue()])) { return false; }
		for (const FVertexInstanceID InstanceID : Contour) { if (!IsVertexInstanceValid(InstanceID)) { return false; } }
	}
	for (const FTriangleID TriangleID : TriangleElements.GetElementIDs())
	{
		const int32 Base = TriangleID.GetValue() * 3;
		const FPolygonID PolygonID = TriangleToPolygon[TriangleID.GetValue()];
		if (!IsPolygonValid(PolygonID) || TriangleToGroup[TriangleID.GetValue()] != PolygonToGroup[PolygonID.GetValue()]) { return false; }
		for (int32 Corner = 0; Corner < 3; ++Corner)
		{
			const FVertexInstanceID InstanceID = TriangleToInstances[Base + Corner];
			if (!IsVertexInstanceValid(InstanceID) || TriangleToVertices[Base + Corner] != InstanceToVertex[InstanceID.GetValue()]) { return false; }
			const FEdgeID EdgeID = TriangleToEdges[Base + Corner];
			if (!IsEdgeValid(EdgeID)) { return false; }
			const FVertexID From = TriangleToVertices[Base + Corner];
			const FVertexID To = TriangleToVertices[Base + (Corner + 1) % 3];
			const FVertexID E0 = EdgeToVertices[EdgeID.GetValue() * 2];
			const FVertexID E1 = EdgeToVertices[EdgeID.GetValue() * 2 + 1];
			if (!((E0 == From && E1 == To) || (E0 == To && E1 == From))) { return false; }
		}
	}
	return true;
}

void FMeshDescription::Serialize(FArchive& Ar)
{
	int32 Magic = MeshDescriptionStreamMagic;
	int32 Version = MeshDescriptionStreamVersion;
	Ar << Magic << Version;
	if (Ar.IsLoading() && (Magic != MeshDescriptionStreamMagic || Version != MeshDescriptionStreamVersion))
	{
		Empty();
		Ar.SetError();
		return;
	}

	bool bOk = VertexElements.SerializeSlots(Ar) && VertexInstanceElements.SerializeSlots(Ar) && EdgeElements.SerializeSlots(Ar)
		&& TriangleElements.SerializeSlots(Ar) && PolygonElements.SerializeSlots(Ar) && PolygonGroupElements.SerializeSlots(Ar);
	if (bOk)
	{
		SerializeIDs(Ar, InstanceToVertex);
		SerializeIDs(Ar, EdgeToVertices);
		SerializeIDs(Ar, TriangleToInstances);
		SerializeIDs(Ar, TriangleToVertices);
		SerializeIDs(Ar, TriangleToEdges);
		SerializeIDs(Ar, TriangleToPolygon);
		SerializeIDs(Ar, TriangleToGroup);
		SerializeLists(Ar, PolygonToContour);
		SerializeIDs(Ar, PolygonToGroup);
		bOk = !Ar.IsError();
	}
	bOk = bOk && VertexElements.SerializeAttributes(Ar) && VertexInstanceElements.SerializeAttributes(Ar) && EdgeElements.SerializeAttributes(Ar)
		&& TriangleElements.SerializeAttributes(Ar) && PolygonElements.SerializeAttributes(Ar) && PolygonGroupElements.SerializeAttributes(Ar);
	if (!Ar.IsLoading()) { return; }
	if (!bOk || Ar.IsError() || !ValidateLoaded())
	{
		// A damaged description is dropped whole: half a mesh would render and hash as something else.
		*this = FMeshDescription();
		Ar.SetError();
		return;
	}
	RebuildAdjacency();
	for (const FPolygonID PolygonID : PolygonElements.GetElementIDs())
	{
		if (PolygonToTriangles[PolygonID.GetValue()].Num() == 0) { *this = FMeshDescription(); Ar.SetError(); return; }
	}
}

void FMeshDescription::HashInto(FSHA1& Sha, bool bSkipTransientAttributes) const
{
	HashInto([&Sha](const uint8* Data, uint64 Length) { Sha.Update(Data, Length); }, bSkipTransientAttributes);
}

void FMeshDescription::HashInto(UE::MeshDescription::FHashFeed Feed, bool bSkipTransientAttributes) const
{
	TUniquePtr<FBufferedDigest> Digest = MakeUnique<FBufferedDigest>(Feed);
	auto HashSlots = [&Digest](const TArray<int32>& Slots)
	{
		Digest->Int(Slots.Num());
		if (Slots.Num() > 0) { Digest->Bytes(Slots.GetData(), sizeof(int32) * (uint64)Slots.Num()); }
	};
	const TArray<int32> VertexSlots = VertexElements.GetUsedSlots();
	const TArray<int32> InstanceSlots = VertexInstanceElements.GetUsedSlots();
	const TArray<int32> EdgeSlots = EdgeElements.GetUsedSlots();
	const TArray<int32> TriangleSlots = TriangleElements.GetUsedSlots();
	const TArray<int32> PolygonSlots = PolygonElements.GetUsedSlots();
	const TArray<int32> GroupSlots = PolygonGroupElements.GetUsedSlots();
	HashSlots(VertexSlots);
	HashSlots(InstanceSlots);
	HashSlots(EdgeSlots);
	HashSlots(TriangleSlots);
	HashSlots(PolygonSlots);
	HashSlots(GroupSlots);
	// When the slots in use are the first ones (increasing, the last is Num - 1), a list of ids is its values one after the other.
	static_assert(sizeof(FVertexID) == sizeof(int32), "an id is its value");
	auto IsPrefix = [](const TArray<int32>& Slots) { return Slots.IsEmpty() || Slots.Last() == Slots.Num() - 1; };
	if (IsPrefix(InstanceSlots)) { Digest->Bytes(InstanceToVertex.GetData(), sizeof(int32) * (uint64)InstanceSlots.Num()); }
	else { for (const int32 Slot : InstanceSlots) { Digest->Int(InstanceToVertex[Slot].GetValue()); } }
	if (IsPrefix(EdgeSlots)) { Digest->Bytes(EdgeToVertices.GetData(), sizeof(int32) * 2 * (uint64)EdgeSlots.Num()); }
	else { for (const int32 Slot : EdgeSlots) { Digest->Int(EdgeToVertices[Slot * 2].GetValue()); Digest->Int(EdgeToVertices[Slot * 2 + 1].GetValue()); } }
	for (const int32 Slot : TriangleSlots)
	{
		uint32* Values = Digest->Take(5);
		for (int32 Corner = 0; Corner < 3; ++Corner) { Values[Corner] = (uint32)TriangleToInstances[Slot * 3 + Corner].GetValue(); }
		Values[3] = (uint32)TriangleToPolygon[Slot].GetValue();
		Values[4] = (uint32)TriangleToGroup[Slot].GetValue();
	}
	for (const int32 Slot : PolygonSlots)
	{
		const TArrayView<const FVertexInstanceID> Contour = PolygonToContour[Slot].View();
		if (Contour.Num() + 2 > 1024)
		{
			Digest->Int(PolygonToGroup[Slot].GetValue());
			Digest->Int(Contour.Num());
			Digest->Bytes(Contour.GetData(), sizeof(int32) * (uint64)Contour.Num());
			continue;
		}
		uint32* Values = Digest->Take(Contour.Num() + 2);
		Values[0] = (uint32)PolygonToGroup[Slot].GetValue();
		Values[1] = (uint32)Contour.Num();
		std::memcpy(Values + 2, Contour.GetData(), sizeof(int32) * (size_t)Contour.Num());
	}
	Digest.Reset();
	VertexElements.GetAttributes().Hash(Feed, VertexSlots, bSkipTransientAttributes);
	VertexInstanceElements.GetAttributes().Hash(Feed, InstanceSlots, bSkipTransientAttributes);
	EdgeElements.GetAttributes().Hash(Feed, EdgeSlots, bSkipTransientAttributes);
	TriangleElements.GetAttributes().Hash(Feed, TriangleSlots, bSkipTransientAttributes);
	PolygonElements.GetAttributes().Hash(Feed, PolygonSlots, bSkipTransientAttributes);
	PolygonGroupElements.GetAttributes().Hash(Feed, GroupSlots, bSkipTransientAttributes);
}
