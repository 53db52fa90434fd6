// Placeholder until the cut lands: no mesh can be fractured yet.
#include "Fracture/TeskuFracture.h"

#include "Engine/StaticMesh.h"
#include "GeometryCollection/GeometryCollectionObject.h"

namespace TeskuFracture
{
	UGeometryCollection* MakeGeometryCollection(UStaticMesh* Mesh, int32 Pieces, int32 Seed, const FString& Folder, FString& OutError)
	{
		OutError = Mesh ? TEXT("The Voronoi cut produced no pieces.") : TEXT("No static mesh.");
		return nullptr;
	}

	FString GeometryCollectionPathFor(const UStaticMesh* Mesh)
	{
		if (!Mesh) { return FString(); }
		FString Name = Mesh->GetName();
		if (Name.StartsWith(TEXT("SM_"), ESearchCase::IgnoreCase)) { Name.RightChopInline(3); }
		return FPackageName::GetLongPackagePath(Mesh->GetOutermost()->GetName()) + TEXT("/GC_") + Name;
	}
}
