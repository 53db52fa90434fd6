/*
 * Sets up the world, meshes and project file that the asset preparation suites run on. SetUp makes
 * the two materials and the two box meshes; BuildStool, which a test calls itself, then places
 * actors that share those meshes and hangs them below an empty root. The remaining helpers read
 * back what a preparation leaves behind: the saved records and a mesh's UV channel count.
 */
#include "AssemblyFixture.h"

#include "Components/SceneComponent.h"
#include "Engine/StaticMesh.h"
#include "Engine/World.h"
#include "GameFramework/Actor.h"
#include "Misc/FileHelper.h"
#include "StaticMeshAttributes.h"
#include "Testing/PathsTesting.h"
#include "Texture/TeskuAssemblies.h"
#include "Texture/TeskuMeshLookups.h"
#include "Texture/TeskuSavedJson.h"

void FAssemblyFixture::SetUp()
{
	FTextureFixture::SetUp();
	EnableModelingPlugin(true);
	Wood = NewMaterial(TEXT("/Game/Materials/MI_Wood"));
	Metal = NewMaterial(TEXT("/Game/Materials/MI_Metal"));
	SeatMesh = NewMesh(TEXT("/Game/Props/SM_Seat"), FLooksShape::Box(FVector3f(40, 40, 5)), {TEXT("Top")}, {Wood});
	LegMesh = NewMesh(TEXT("/Game/Props/SM_Leg"), FLooksShape::Box(FVector3f(3, 3, 40)), {TEXT("Wood")}, {Wood});
}

void FAssemblyFixture::EnableModelingPlugin(bool bEnabled)
{
	const FString File = Project.Path() / TEXT("Assembly.uproject");
	FFileHelper::SaveStringToFile(FString::Printf(TEXT("{\"FileVersion\": 3, \"Plugins\": [{\"Name\": \"MeshModelingToolsetExp\", \"Enabled\": %s}]}"),
		bEnabled ? TEXT("true") : TEXT("false")), *File);
	UE::Testing::SetProjectDir(File);
}

AActor* FAssemblyFixture::SpawnEmpty(const TCHAR* Label, const FVector& Location)
{
	AActor* Actor = TeskuTexture::EditorWorld()->SpawnActor(AActor::StaticClass());
	USceneComponent* Scene = NewObject<USceneComponent>(Actor, FName(TEXT("Root")), RF_Transactional);
	// A bare AActor has no root component, and without one SetActorLocation below would have
	// nothing to move.
	Actor->SetRootComponent(Scene);
	Actor->AddInstanceComponent(Scene);
	Scene->RegisterComponent();
	Actor->SetActorLocation(Location);
	Actor->SetActorLabel(Label);
	return Actor;
}

AStaticMeshActor* FAssemblyFixture::PlaceAt(UStaticMesh* Mesh, const TCHAR* Label, const FVector& Location)
{
	AStaticMeshActor* Actor = Place(Mesh, Label);
	Actor->SetActorLocation(Location);
	return Actor;
}

void FAssemblyFixture::Attach(AActor* Child, AActor* Parent)
{
	Child->AttachToActor(Parent, FAttachmentTransformRules::KeepWorldTransform);
}

void FAssemblyFixture::BuildStool()
{
	Root = SpawnEmpty(TEXT("Stool Asset"));
	// The seat's height of 40 equals the legs' length, and 17 + 3 = 20 mirrors the -20 on the
	// other side.
	Seat = PlaceAt(SeatMesh, TEXT("Seat"), FVector(-20, -20, 40));
	LegA = PlaceAt(LegMesh, TEXT("LegA"), FVector(-20, -20, 0));
	LegB = PlaceAt(LegMesh, TEXT("LegB"), FVector(17, 17, 0));
	for (AActor* Part : TArray<AActor*>{Seat, LegA, LegB}) { Attach(Part, Root); }
}

TSharedPtr<FJsonObject> FAssemblyFixture::ReadAssemblies()
{
	return TeskuTexture::ReadSavedJson(TeskuAssembly::RecordFileName);
}

int32 FAssemblyFixture::UvChannels(const UStaticMesh* Mesh)
{
	// A null mesh or one without a description at LOD 0 gives -1, which cannot be confused with a
	// real count.
	const FMeshDescription* Description = Mesh ? Mesh->GetMeshDescription(0) : nullptr;
	return Description ? FStaticMeshConstAttributes(*Description).GetVertexInstanceUVs().GetNumChannels() : -1;
}
