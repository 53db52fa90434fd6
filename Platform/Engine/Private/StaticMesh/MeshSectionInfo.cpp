/*
 * Keeps section settings in one map under a key packed from LOD and section, and places sockets
 * relative to a mesh component.
 */
#include "Engine/MeshSectionInfo.h"

#include "Engine/StaticMeshSocket.h"
#include "Components/StaticMeshComponent.h"
#include "UObject/PropertyTable.h"

namespace
{
	uint32 SectionKey(int32 LODIndex, int32 SectionIndex)
	{
		// LOD 1, section 2 gives 0x00010002. Both indices must fit in 16 bits, or different
		// sections share a key.
		return ((uint32)(LODIndex & 0xffff) << 16) | (uint32)(SectionIndex & 0xffff);
	}
}

FMeshSectionInfo FMeshSectionInfoMap::Get(int32 LODIndex, int32 SectionIndex) const
{
	if (const FMeshSectionInfo* Found = Map.Find(SectionKey(LODIndex, SectionIndex))) { return *Found; }
	// A LOD the map does not know takes the first LOD's info for the section.
	if (const FMeshSectionInfo* First = Map.Find(SectionKey(0, SectionIndex))) { return *First; }
	// Neither LOD knows the section: the info is made from its index and not stored.
	return FMeshSectionInfo(SectionIndex);
}

void FMeshSectionInfoMap::Set(int32 LODIndex, int32 SectionIndex, FMeshSectionInfo Info)
{
	// Replaces the info already under this key.
	Map.Add(SectionKey(LODIndex, SectionIndex), Info);
}

void FMeshSectionInfoMap::Remove(int32 LODIndex, int32 SectionIndex)
{
	Map.Remove(SectionKey(LODIndex, SectionIndex));
}

bool FMeshSectionInfoMap::IsValidSection(int32 LODIndex, int32 SectionIndex) const
{
	// Exact, unlike Get: a section known only through LOD 0 is not valid here.
	return Map.Contains(SectionKey(LODIndex, SectionIndex));
}

int32 FMeshSectionInfoMap::GetSectionNumber(int32 LODIndex) const
{
	int32 Count = 0;
	for (const TPair<uint32, FMeshSectionInfo>& Entry : Map)
	{
		// The upper half of the key is the LOD.
		if ((Entry.Key >> 16) == (uint32)LODIndex) { ++Count; }
	}
	return Count;
}

IMPLEMENT_CLASS(UStaticMeshSocket,
	Class.Property(TEXT("SocketName"), &ThisClass::SocketName, CPF_Edit);
	Class.Property(TEXT("RelativeLocation"), &ThisClass::RelativeLocation, CPF_Edit);
	Class.Property(TEXT("RelativeRotation"), &ThisClass::RelativeRotation, CPF_Edit);
	Class.Property(TEXT("RelativeScale"), &ThisClass::RelativeScale, CPF_Edit);
	Class.Property(TEXT("Tag"), &ThisClass::Tag, CPF_Edit);
)

bool UStaticMeshSocket::GetSocketTransform(FTransform& OutTransform, const UStaticMeshComponent* MeshComp) const
{
	if (!MeshComp) { return false; }
	// The left transform applies first: socket to component, then component to world.
	OutTransform = GetRelativeTransform() * MeshComp->GetComponentTransform();
	return true;
}
