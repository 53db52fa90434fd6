// The agent-built asset suites' fixture: the texture fixture with the geometry processing plug-in
// enabled, a seat and a leg mesh in wood, and a stool built from them: an empty root "Stool Asset"
// with the seat and two legs (one mesh for both legs) attached below it.
#pragma once

#include "CoreMinimal.h"
#include "Dom/JsonObject.h"
#include "TextureFixture.h"

class AActor;
class UMaterialInterface;
class UStaticMesh;

class FAssemblyFixture : public FTextureFixture
{
protected:
	void SetUp() override;

	/** The project's file, enabling the geometry processing plug-in the atlas unwrap needs, or not. */
	void EnableModelingPlugin(bool bEnabled);
	/** A plain actor with a scene root at the location, labelled; no undo step. */
	static AActor* SpawnEmpty(const TCHAR* Label, const FVector& Location = FVector::ZeroVector);
	/** A mesh actor at the location. */
	static AStaticMeshActor* PlaceAt(UStaticMesh* Mesh, const TCHAR* Label, const FVector& Location);
	static void Attach(AActor* Child, AActor* Parent);
	/** Fills Root, Seat, LegA and LegB. */
	void BuildStool();
	/** assemblies.json as it is on disk (empty when missing). */
	static TSharedPtr<FJsonObject> ReadAssemblies();
	static int32 UvChannels(const UStaticMesh* Mesh);

	UMaterialInterface* Wood = nullptr;
	UMaterialInterface* Metal = nullptr;
	UStaticMesh* SeatMesh = nullptr;
	UStaticMesh* LegMesh = nullptr;
	AActor* Root = nullptr;
	AStaticMeshActor* Seat = nullptr;
	AStaticMeshActor* LegA = nullptr;
	AStaticMeshActor* LegB = nullptr;
};
