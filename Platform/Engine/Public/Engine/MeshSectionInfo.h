// FMeshSectionInfoMap: per LOD and section, which material slot it draws with and whether it
// collides and casts shadows.
#pragma once

#include "CoreMinimal.h"
#include "UObject/ObjectMacros.h"

USTRUCT()
struct ENGINE_API FMeshSectionInfo
{
	GENERATED_BODY()
	DECLARE_STRUCT(FMeshSectionInfo)

	FMeshSectionInfo() = default;
	explicit FMeshSectionInfo(int32 InMaterialIndex) : MaterialIndex(InMaterialIndex) {}
	bool operator==(const FMeshSectionInfo& Other) const
	{
		return MaterialIndex == Other.MaterialIndex && bEnableCollision == Other.bEnableCollision && bCastShadow == Other.bCastShadow;
	}

	int32 MaterialIndex = 0;
	bool bEnableCollision = true;
	bool bCastShadow = true;
	bool bVisibleInRayTracing = true;
	bool bForceOpaque = false;
};

USTRUCT()
struct ENGINE_API FMeshSectionInfoMap
{
	GENERATED_BODY()
	DECLARE_STRUCT(FMeshSectionInfoMap)

	/** The section's info; a section not in the map draws with its own index as the slot. */
	FMeshSectionInfo Get(int32 LODIndex, int32 SectionIndex) const;
	void Set(int32 LODIndex, int32 SectionIndex, FMeshSectionInfo Info);
	void Remove(int32 LODIndex, int32 SectionIndex);
	bool IsValidSection(int32 LODIndex, int32 SectionIndex) const;
	int32 GetSectionNumber(int32 LODIndex) const;
	void Clear() { Map.Empty(); }
	void CopyFrom(const FMeshSectionInfoMap& Other) { Map = Other.Map; }

	/** Keyed by LOD << 16 | section. */
	TMap<uint32, FMeshSectionInfo> Map;
};
