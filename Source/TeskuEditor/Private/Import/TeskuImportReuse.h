// FTeskuImportReuse: how an import finds what the project already holds (a look of the same id, a
// mesh of the same shape), names and describes an existing mesh, and moves a fresh mesh's geometry
// and slots into it in place. Game thread, with the editor present.
#pragma once

#include "CoreMinimal.h"

class UStaticMesh;
struct FTeskuImportResult;
struct FTeskuImportedMesh;

class TESKUEDITOR_API FTeskuImportReuse
{
public:
	/** The mesh carrying a look made from the id, with that look's name; null when none does. */
	static UStaticMesh* FindLookHolder(const FString& AssetId, FString& OutLookName);
	/**
	 * An imported mesh (not Fresh itself, not of AssetId, no entity) with exactly Fresh's geometry,
	 * or null with the reason in OutReason.
	 */
	static UStaticMesh* FindSameShapeMesh(const UStaticMesh* Fresh, const FString& AssetId, FString& OutReason);
	/** The mesh's name without "SM_" and without the entity's "_<name>" ending: the asset name to reuse. */
	static FString ExistingAssetBaseName(const UStaticMesh* Mesh, const FString& EntityName);
	/** Path, folder, triangles, Nanite, size, materials, physical material and the record's identity of the mesh into the result. */
	static void DescribeMeshInResult(const UStaticMesh* Mesh, struct FTeskuImportResult& Result);
	/** Triangles and the size of the meshes placed together by their transforms. */
	static void SumEntityMeshes(FTeskuImportResult& Result, const TArray<FTeskuImportedMesh>& Entries);
	/**
	 * Gives Target the geometry, build settings and slots of Fresh, keeping Target's object, package
	 * and the order of slots whose names survive; the changes to slots are reported as warnings.
	 */
	static void ReimportInPlace(UStaticMesh* Target, const UStaticMesh* Fresh, TArray<FString>& Warnings);
	/** Warns once when a side of the mesh (sorted) is over 25 % longer or 20 % shorter than the enrichment's. */
	static void CheckEnrichmentSize(const FVector& MeshSizeM, const FVector& EnrichmentSizeM, TArray<FString>& Warnings);
	/** The mesh's box size in metres; zero when the box is not valid. */
	static FVector MeshSizeM(const UStaticMesh* Mesh);
};
