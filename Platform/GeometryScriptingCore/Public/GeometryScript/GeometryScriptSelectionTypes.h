// FGeometryScriptMeshSelection: a set of vertices, triangles or polygroups of a mesh, by id.
#pragma once

#include "CoreMinimal.h"

enum class EGeometryScriptMeshSelectionType : uint8
{
	Vertices,
	Triangles,
	Polygroups
};

enum class EGeometryScriptEmptySelectionBehavior : uint8
{
	FullMeshSelection,
	EmptySelection
};

struct GEOMETRYSCRIPTINGCORE_API FGeometryScriptMeshSelection
{
	EGeometryScriptMeshSelectionType GetSelectionType() const { return Type; }
	int32 GetNumSelected() const { return Ids.Num(); }
	bool IsEmpty() const { return Ids.Num() == 0; }
	void ClearSelection() { Ids.Reset(); }
	void SetSelection(EGeometryScriptMeshSelectionType InType, TArray<int32> InIds) { Type = InType; Ids = MoveTemp(InIds); }
	/** The selected ids, ascending. */
	const TArray<int32>& GetIds() const { return Ids; }

private:
	EGeometryScriptMeshSelectionType Type = EGeometryScriptMeshSelectionType::Triangles;
	TArray<int32> Ids;
};
