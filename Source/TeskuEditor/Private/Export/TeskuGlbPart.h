// FTeskuGlbPart: one mesh of an upload GLB, with where it sits and the materials it shows.
#pragma once

#include "CoreMinimal.h"

class UMaterialInterface;
class UStaticMesh;
class UStaticMeshComponent;

struct FTeskuGlbPart
{
	FTeskuGlbPart() = default;
	/** The mesh as the component shows it: its world scale, its materials (overrides first) and its actor's label; without a component the mesh alone. */
	explicit FTeskuGlbPart(UStaticMesh* InMesh, const UStaticMeshComponent* Component = nullptr);

	/** Its LOD 0 source description is what is exported. */
	UStaticMesh* Mesh = nullptr;
	/** Applied to the geometry when the parts are merged (centimetres). */
	FTransform Transform = FTransform::Identity;
	/** One per static material slot of the mesh, in slot order. */
	TArray<UMaterialInterface*> Materials;
	/** The UV channel that becomes channel 0 of the upload. */
	int32 UvChannel = 0;
	/** What messages call the part. */
	FString Name;
};
