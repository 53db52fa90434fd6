// The looks suites' fixture: a project folder, a freshly booted headless editor, meshes built from
// hand-written shapes, materials and physical materials in packages of their own, placed actors.
#pragma once

#include <gtest/gtest.h>
#include <string>
#include "CoreMinimal.h"
#include "Engine/StaticMeshActor.h"
#include "MeshDescription.h"
#include "PackageProjectTest.h"

class UMaterialInterface;
class UPhysicalMaterial;
class UStaticMesh;
class UTeskuAssetUserData;

/** A mesh as lists: one vertex instance per triangle corner. */
struct FLooksShape
{
	TArray<FVector3f> Positions;
	/** Three vertex indices per triangle. */
	TArray<int32> Corners;
	/** The polygon group of each triangle. */
	TArray<int32> Groups;
	int32 NumGroups = 1;
	/** One UV per corner; empty for a description without texture coordinates. */
	TArray<FVector2f> UVs;
	/** The element id each vertex gets (its index when empty). */
	TArray<int32> VertexIds;

	/** An axis-aligned box of 24 vertices and 12 triangles from the origin to Size, in one section. */
	static FLooksShape Box(const FVector3f& Size);
	/** A zig-zag strip of Count vertices and Count - 2 triangles, one section. */
	static FLooksShape Strip(int32 Count);
	/** A stool: a seat box on four leg boxes, one section. */
	static FLooksShape Stool();
	/** A lamp: base and shade boxes in two sections. */
	static FLooksShape Lamp();

	/** The same shape with every position times Factor. */
	FLooksShape Scaled(float Factor) const;
	/** The mesh description of the shape. */
	FMeshDescription ToDescription() const;
};

class FLooksTest : public FPackageProjectTest
{
protected:
	void SetUp() override;
	void TearDown() override;
	/** A fresh editor over an empty project, as if the test began again. */
	void StartAgain();

	/** A mesh asset of the shape with the named slots and their materials (no record). */
	static UStaticMesh* NewMesh(const TCHAR* PackageName, const FLooksShape& Shape, const TArray<FName>& Slots = {TEXT("Body")},
		const TArray<UMaterialInterface*>& Materials = {});
	/** A mesh asset without any level of detail. */
	static UStaticMesh* NewEmptyMesh(const TCHAR* PackageName);
	static UMaterialInterface* NewMaterial(const TCHAR* PackageName);
	static UPhysicalMaterial* NewPhysicalMaterial(const TCHAR* PackageName);
	static UTeskuAssetUserData* AddRecord(UStaticMesh* Mesh);
	/** A static mesh actor showing the mesh in the editor world, labelled as given; no undo step. */
	static AStaticMeshActor* Place(UStaticMesh* Mesh, const TCHAR* Label);
	static bool Save(UObject* Asset);
	/** The undo steps in the editor's queue. */
	static int32 UndoSteps();
	/** The title of the newest undo step. */
	static FString LastUndoTitle();
	/** The title of the undo step at the index, oldest first. */
	static FString UndoTitle(int32 Index);
	/** The stored members of the object as condensed JSON text. */
	static std::string RecordText(const UObject* Object);
};
