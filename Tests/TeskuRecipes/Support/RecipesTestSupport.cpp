/*
 * Gives each recipes test an Unreal project of its own and builds the small assets and actors it
 * works with. Setup moves the project directory to a temporary folder and swaps the /Tesku mount
 * before it boots the engine without the editor; teardown destroys the worlds first, then shuts
 * the engine down and restores the mount and the directory. Asset helpers create objects in memory
 * under /Game, and meshes get their slots and body setup in one shared step before they are built.
 * Worlds are remembered so that teardown can find them, and what listeners hear goes to one static
 * list that setup empties.
 */
#include "Support/RecipesTestSupport.h"

#include "CollisionQueryParams.h"
#include "Editor/EditorBoot.h"
#include "Misc/PackageName.h"
#include "PhysicsEngine/BodySetup.h"
#include "StaticMeshAttributes.h"
#include "StaticMeshTestMeshes.h"
#include "Testing/AINoiseTesting.h"
#include "Testing/AudioTesting.h"
#include "Testing/NiagaraTesting.h"
#include "Testing/ObjectTesting.h"
#include "Testing/PathsTesting.h"
#include "Testing/WorldTesting.h"
#include "TeskuImpactLibrary.h"
#include "TeskuRecipesSettings.h"
#include "UObject/Package.h"

IMPLEMENT_CLASS(ARecipesListenerActor)
IMPLEMENT_CLASS(URecipesBlueprintListener)

TArray<FString>& RecipesHeard()
{
	// Lives as long as the process and is handed out by reference, so listeners append to one list
	// in the order they are called. It outlasts a test, hence the reset in SetUp.
	static TArray<FString> Heard;
	return Heard;
}

namespace RecipesTestSupport
{
	// Takes over the geometry and leaves the mesh unbuilt: the caller finishes collision settings
	// and then calls Build.
	UStaticMesh* NewMeshFrom(const TCHAR* Name, FMeshDescription&& Description, const TArray<FName>& Slots)
	{
		UStaticMesh* Mesh = NewAsset<UStaticMesh>(TEXT("/Game/Meshes"), Name);
		*Mesh->CreateMeshDescription(0) = MoveTemp(Description);
		// The position in Slots becomes the material index. The name is also given as the imported
		// slot name, by which the build matches polygon groups to slots, so it must equal the
		// group's name.
		for (const FName& Slot : Slots) { Mesh->GetStaticMaterials().Add(FStaticMaterial(nullptr, Slot, Slot)); }
		// Stores the edited description as the source of LOD 0; a build before this would not see
		// the geometry.
		Mesh->CommitMeshDescription(0);
		// Callers use GetBodySetup() without a null check and rely on this.
		Mesh->CreateBodySetup();
		return Mesh;
	}
}

void FRecipesTest::SetUp()
{
	UE::Testing::SetProjectDir(Project.Path());
	// Tests reuse asset names and paths. A package left from an earlier test could answer for an
	// asset that is meant to be missing.
	UE::Testing::UnloadPackages();
	UE::Testing::ResetInMemoryPackages();
	// /Tesku on a folder of the test's own: the plug-in's built recipe content must not answer for a missing asset.
	FPackageName::TryConvertLongPackageNameToFilename(TEXT("/Tesku/"), PluginContent);
	// The earlier mount's folder has to be asked for before this call, otherwise the answer could
	// be the test's own folder and TearDown would restore the wrong one.
	FPackageName::RegisterMountPoint(TEXT("/Tesku/"), Project.Path() / TEXT("PluginContent"));
	UE::Editor::Boot(EEditorBootMode::NoEditor);
	// Drops edits an earlier test made on the class default object.
	UE::Testing::RecreateDefaultObject(UTeskuRecipesSettings::StaticClass());
	FAudioTesting::Reset();
	FNiagaraTesting::Reset();
	FAINoiseTesting::Reset();
	RecipesHeard().Reset();
	// A fixed seed makes the draws of FMath's global generator repeat from run to run.
	FMath::RandInit(1234);
}

void FRecipesTest::TearDown()
{
	// Worlds go while the engine is still up. The check skips one that a test has already
	// destroyed.
	for (UWorld* World : Worlds)
	{
		if (IsValid(World)) { FWorldTesting::DestroyWorld(World); }
	}
	Worlds.Reset();
	UE::Editor::Shutdown();
	UE::Testing::RecreateDefaultObject(UTeskuRecipesSettings::StaticClass());
	UE::Testing::UnloadPackages();
	UE::Testing::ResetInMemoryPackages();
	// Must name the same root and folder as the registration in SetUp.
	FPackageName::UnRegisterMountPoint(TEXT("/Tesku/"), Project.Path() / TEXT("PluginContent"));
	// Empty means that /Tesku had no mount before the test, so there is nothing to put back.
	if (!PluginContent.IsEmpty()) { FPackageName::RegisterMountPoint(TEXT("/Tesku/"), PluginContent); }
	UE::Testing::ResetProjectDir();
}

UWorld* FRecipesTest::NewGameWorld()
{
	UWorld* World = FWorldTesting::CreateGameWorld();
	Worlds.Add(World);
	return World;
}

// Rounds to the nearest whole frame: 0.25 s gives 15 steps, 0.04 s is 2.4 frames and gives 2, and
// anything under half a frame does not tick at all.
void FRecipesTest::Advance(UWorld* World, double Seconds)
{
	// Whole steps of a 60 Hz frame, so times that are multiples of it land on a tick exactly.
	const int32 Steps = FMath::RoundToInt(Seconds * 60.0);
	for (int32 Step = 0; Step < Steps; ++Step) { World->Tick(LEVELTICK_All, 1.0f / 60.0f); }
}

USoundWave* FRecipesTest::NewSound(const TCHAR* Name, float Duration, bool bLooping)
{
	USoundWave* Sound = RecipesTestSupport::NewAsset<USoundWave>(TEXT("/Game/Audio"), Name);
	Sound->Duration = Duration;
	Sound->bLooping = bLooping;
	return Sound;
}

USoundConcurrency* FRecipesTest::NewConcurrency(const TCHAR* Name)
{
	USoundConcurrency* Concurrency = RecipesTestSupport::NewAsset<USoundConcurrency>(TEXT("/Game/Audio"), Name);
	// At most six sounds play under this concurrency; one more makes the quietest stop.
	Concurrency->Concurrency.MaxCount = 6;
	Concurrency->Concurrency.ResolutionRule = EMaxConcurrentResolutionRule::StopQuietest;
	return Concurrency;
}

UNiagaraSystem* FRecipesTest::NewEffect(const TCHAR* Name, bool bSurfaceColour)
{
	UNiagaraSystem* System = RecipesTestSupport::NewAsset<UNiagaraSystem>(TEXT("/Game/VFX"), Name);
	// "User." is Niagara's namespace for exposed parameters and belongs to the stored name.
	if (bSurfaceColour) { System->GetExposedParameters().AddParameter(FNiagaraVariable(FNiagaraTypeDefinition::GetColorDef(), TEXT("User.SurfaceColour"))); }
	return System;
}

UMaterialInstanceConstant* FRecipesTest::NewMaterial(const TCHAR* Name, const TArray<TPair<FName, FLinearColor>>& Colours, UPhysicalMaterial* Physical)
{
	UMaterialInstanceConstant* Material = RecipesTestSupport::NewAsset<UMaterialInstanceConstant>(TEXT("/Game/Materials"), Name);
	// The colours are overrides on the instance itself; no parent material is set.
	for (const TPair<FName, FLinearColor>& Colour : Colours) { Material->SetVectorParameterValueEditorOnly(FMaterialParameterInfo(Colour.Key), Colour.Value); }
	Material->PhysMaterial = Physical;
	return Material;
}

UPhysicalMaterial* FRecipesTest::NewPhysicalMaterial(const TCHAR* Name, EPhysicalSurface Surface)
{
	UPhysicalMaterial* Physical = RecipesTestSupport::NewAsset<UPhysicalMaterial>(TEXT("/Game/Physics"), Name);
	Physical->SurfaceType = Surface;
	return Physical;
}

UTeskuImpactProfile* FRecipesTest::NewProfile(const TCHAR* Name, const TArray<FTeskuImpactEffect>& Rows, const FTeskuImpactEffect& Default)
{
	UTeskuImpactProfile* Profile = RecipesTestSupport::NewAsset<UTeskuImpactProfile>(TEXT("/Game/Recipes"), Name);
	Profile->Rows = Rows;
	Profile->Default = Default;
	return Profile;
}

FTeskuImpactEffect FRecipesTest::Row(const TCHAR* Name, const TArray<FName>& Classes, const TArray<EPhysicalSurface>& Surfaces)
{
	FTeskuImpactEffect Effect;
	Effect.Name = FName(Name);
	Effect.MaterialClasses = Classes;
	for (const EPhysicalSurface Surface : Surfaces) { Effect.SurfaceTypes.Add(Surface); }
	return Effect;
}

FTeskuMaterialInfo FRecipesTest::Material(const TCHAR* Class, const TCHAR* Substrate, const TCHAR* Finish)
{
	FTeskuMaterialInfo Info;
	Info.MaterialClass.Token = Class;
	Info.Substrate.Token = Substrate;
	Info.Finish.Token = Finish;
	return Info;
}

FTeskuSlotMaterial FRecipesTest::SlotEntry(const TCHAR* Slot, int32 MaterialIndex)
{
	FTeskuSlotMaterial Entry;
	Entry.SlotName = FName(Slot);
	Entry.MaterialIndex = MaterialIndex;
	Entry.MatchedBy = TEXT("name");
	return Entry;
}

UStaticMesh* FRecipesTest::NewBoxMesh(const TCHAR* Name)
{
	// Corners at -50 and 50 centre the box on its origin, which PlaceFloor relies on for its
	// height.
	UStaticMesh* Mesh = RecipesTestSupport::NewMeshFrom(Name, UE::Testing::MakeBox(FVector3f(-50, -50, -50), FVector3f(50, 50, 50), TEXT("Body")), {FName(TEXT("Body"))});
	// FKBoxElem takes full edge lengths, so 100 matches the visible box; 50 would make collision
	// half as wide.
	FKBoxElem Box(100.0f, 100.0f, 100.0f);
	Mesh->GetBodySetup()->AggGeom.BoxElems.Add(Box);
	Mesh->Build(true);
	return Mesh;
}

UStaticMesh* FRecipesTest::NewLampMesh(const TCHAR* Name)
{
	FMeshDescription Description;
	// The attributes must be registered before slots and quads are written into them.
	FStaticMeshAttributes(Description).Register();
	// X = 0 makes the brass quad over 0..100 and X = 200 the glass one over 200..300. The gap from
	// 100 to 200 belongs to neither.
	for (const float X : {0.0f, 200.0f})
	{
		const FPolygonGroupID Group = UE::Testing::AddSlot(Description, X > 0.0f ? TEXT("glass_shade") : TEXT("brass_base"));
		const FVector3f Corners[4] = {FVector3f(X, 0, 0), FVector3f(X, 100, 0), FVector3f(X + 100, 100, 0), FVector3f(X + 100, 0, 0)};
		UE::Testing::AddQuad(Description, Group, Corners, FVector3f(0, 0, 1));
	}
	// Same order as the groups were added, so brass is material index 0 and glass index 1. No
	// simple shape is added, so hits on this mesh need a complex trace.
	UStaticMesh* Mesh = RecipesTestSupport::NewMeshFrom(Name, MoveTemp(Description), {FName(TEXT("brass_base")), FName(TEXT("glass_shade"))});
	Mesh->Build(true);
	return Mesh;
}

UStaticMesh* FRecipesTest::NewPanelMesh(const TCHAR* Name)
{
	FMeshDescription Description;
	FStaticMeshAttributes(Description).Register();
	const FPolygonGroupID Group = UE::Testing::AddSlot(Description, TEXT("panel"));
	// Corners from the top left, so UV (0, 0) is the top: V runs down the wall.
	const FVector3f Corners[4] = {FVector3f(0, 0, 100), FVector3f(100, 0, 100), FVector3f(100, 0, 0), FVector3f(0, 0, 0)};
	UE::Testing::AddQuad(Description, Group, Corners, FVector3f(0, -1, 0));
	UStaticMesh* Mesh = RecipesTestSupport::NewMeshFrom(Name, MoveTemp(Description), {FName(TEXT("panel"))});
	// Set before the build, because the UVs have to be stored with the collision data for a hit to
	// find them.
	Mesh->GetBodySetup()->bSupportUVsAndFaceRemap = true;
	Mesh->Build(true);
	return Mesh;
}

UTeskuAssetUserData* FRecipesTest::AddRecord(UStaticMesh* Mesh, const TArray<FTeskuMaterialInfo>& Materials, const TArray<FTeskuSlotMaterial>& Slots)
{
	// The mesh is the record's outer. A static mesh keeps one user data object per class, so a
	// second record replaces the first.
	UTeskuAssetUserData* Record = NewObject<UTeskuAssetUserData>(Mesh);
	Record->AssetId = Mesh->GetName();
	Record->Materials = Materials;
	Record->SlotMaterials = Slots;
	Mesh->AddAssetUserData(Record);
	return Record;
}

AStaticMeshActor* FRecipesTest::Place(UWorld* World, UStaticMesh* Mesh, const FVector& Location, bool bMovable)
{
	AStaticMeshActor* Actor = World->SpawnActor<AStaticMeshActor>(Location, FRotator::ZeroRotator);
	UStaticMeshComponent* Component = Actor->GetStaticMeshComponent();
	// A static component of a playing game takes no new mesh: placed movable, then made what is asked.
	Component->SetMobility(EComponentMobility::Movable);
	Component->SetStaticMesh(Mesh);
	Component->SetMobility(bMovable ? EComponentMobility::Movable : EComponentMobility::Static);
	return Actor;
}

AStaticMeshActor* FRecipesTest::PlaceFloor(UWorld* World, const TCHAR* Name, const TArray<FTeskuMaterialInfo>& Materials)
{
	UStaticMesh* Mesh = NewBoxMesh(Name);
	AddRecord(Mesh, Materials);
	// The box reaches 50 cm above its origin, so z -50 puts the top at 0. The scale keeps z at 1,
	// which leaves it there, and stretches 100 cm to 2000 cm in x and y.
	AStaticMeshActor* Floor = Place(World, Mesh, FVector(0, 0, -50));
	// Place has left the component static, and in a playing world a static component refuses a new
	// scale.
	Floor->GetStaticMeshComponent()->SetMobility(EComponentMobility::Movable);
	Floor->SetActorScale3D(FVector(20, 20, 1));
	Floor->GetStaticMeshComponent()->SetMobility(EComponentMobility::Static);
	return Floor;
}

// Works like Place, but the actor adds its name to RecipesHeard when it is told of an impact.
ARecipesListenerActor* FRecipesTest::PlaceListener(UWorld* World, UStaticMesh* Mesh, const FVector& Location, bool bMovable)
{
	ARecipesListenerActor* Actor = World->SpawnActor<ARecipesListenerActor>(Location, FRotator::ZeroRotator);
	UStaticMeshComponent* Component = Actor->GetStaticMeshComponent();
	// A static component of a playing game takes no new mesh: placed movable, then made what is asked.
	Component->SetMobility(EComponentMobility::Movable);
	Component->SetStaticMesh(Mesh);
	Component->SetMobility(bMovable ? EComponentMobility::Movable : EComponentMobility::Static);
	return Actor;
}

FHitResult FRecipesTest::Trace(UWorld* World, const FVector& Start, const FVector& End)
{
	FCollisionQueryParams Params;
	UTeskuImpactLibrary::MakeTraceParams(Params, nullptr);
	FHitResult Hit;
	// A fatal assertion cannot be used in a function that returns a value. After a miss the test
	// is marked failed but goes on with an empty hit.
	EXPECT_TRUE(World->LineTraceSingleByChannel(Hit, Start, End, ECC_Visibility, Params));
	return Hit;
}
