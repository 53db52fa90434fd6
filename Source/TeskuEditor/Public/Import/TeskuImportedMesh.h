// FTeskuImportedMesh: one final mesh of an import, as placing and the result helpers take it.
#pragma once

#include "CoreMinimal.h"

class UStaticMesh;

/** One final mesh of an import; built inside the import only. */
struct TESKUEDITOR_API FTeskuImportedMesh
{
	FTeskuImportedMesh();
	FTeskuImportedMesh(const FTeskuImportedMesh& Other);
	FTeskuImportedMesh(FTeskuImportedMesh&& Other);
	FTeskuImportedMesh& operator=(const FTeskuImportedMesh& Other);
	FTeskuImportedMesh& operator=(FTeskuImportedMesh&& Other);
	~FTeskuImportedMesh();

	UStaticMesh* Mesh = nullptr;
	/** The part or entity name; empty for a single mesh. */
	FString Name;
	/** Placement relative to the package root. */
	FTransform Transform = FTransform::Identity;
};
