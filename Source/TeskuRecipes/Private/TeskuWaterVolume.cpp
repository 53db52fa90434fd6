/*
 * Models a box of water that answers where its surface is, whether a point belongs to it and how
 * dense it is. Volumes enter a shared registry in BeginPlay and leave it in EndPlay, and FindAt
 * searches that registry, so a volume is found only while in play. The box extent drives both the
 * queries and the visible plane, which FitSurface lays on the box's top. The swell is computed on
 * demand from world time, with no tick.
 */
#include "TeskuWaterVolume.h"

#include "Components/BoxComponent.h"
#include "Components/StaticMeshComponent.h"
#include "Engine/CollisionProfile.h"
#include "Engine/StaticMesh.h"
#include "Engine/World.h"
#include "Materials/MaterialInterface.h"
#include "TeskuImpactProfile.h"
#include "TeskuRecipeAssets.h"
#include "TeskuRecipesFields.h"
#include "TeskuRecipesSettings.h"
#include "UObject/ConstructorHelpers.h"

IMPLEMENT_CLASS(ATeskuWaterVolume,
	Class.Meta(TEXT("DisplayName"), TEXT("Tesku Water Volume"));
	TeskuRecipesField(Class, TEXT("Volume"), &ThisClass::Volume, TEXT("Tesku"), CPF_BlueprintVisible | CPF_BlueprintReadOnly);
	TeskuRecipesField(Class, TEXT("Surface"), &ThisClass::Surface, TEXT("Tesku"), CPF_BlueprintVisible | CPF_BlueprintReadOnly);
	TeskuRecipesField(Class, TEXT("SurfaceMaterial"), &ThisClass::SurfaceMaterial, TEXT("Tesku"), TeskuRecipesReadWrite);
	TeskuRecipesField(Class, TEXT("Density"), &ThisClass::Density, TEXT("Tesku"), TeskuRecipesReadWrite).Meta(TEXT("ClampMin"), TEXT("0"));
	TeskuRecipesField(Class, TEXT("WaveAmplitude"), &ThisClass::WaveAmplitude, TEXT("Tesku"), TeskuRecipesReadWrite).Meta(TEXT("ClampMin"), TEXT("0"));
	TeskuRecipesField(Class, TEXT("WaveLength"), &ThisClass::WaveLength, TEXT("Tesku"), TeskuRecipesReadWrite).Meta(TEXT("ClampMin"), TEXT("1"));
	TeskuRecipesField(Class, TEXT("LinearDrag"), &ThisClass::LinearDrag, TEXT("Tesku"), TeskuRecipesReadWrite).Meta(TEXT("ClampMin"), TEXT("0"));
	TeskuRecipesField(Class, TEXT("AngularDrag"), &ThisClass::AngularDrag, TEXT("Tesku"), TeskuRecipesReadWrite).Meta(TEXT("ClampMin"), TEXT("0"));
	TeskuRecipesField(Class, TEXT("SplashProfile"), &ThisClass::SplashProfile, TEXT("Tesku"), TeskuRecipesReadWrite);
)

ATeskuWaterVolume::ATeskuWaterVolume(const FObjectInitializer& ObjectInitializer)
	: AActor(ObjectInitializer)
	, SurfaceMaterial(FSoftObjectPath(DefaultSurfaceMaterialPath))
{
	PrimaryActorTick.bCanEverTick = false;

	Volume = CreateDefaultSubobject<UBoxComponent>(TEXT("Volume"));
	Volume->SetBoxExtent(FVector(400.0, 400.0, 100.0));
	Volume->SetCollisionProfileName(UCollisionProfile::OverlapAllDynamic_ProfileName);
	// Lookups go through the registry and ContainsXY, so no overlap events are needed.
	Volume->SetGenerateOverlapEvents(false);
	RootComponent = Volume;

	Surface = CreateDefaultSubobject<UStaticMeshComponent>(TEXT("Surface"));
	Surface->SetupAttachment(Volume);
	Surface->SetCollisionEnabled(ECollisionEnabled::NoCollision);
	Surface->CastShadow = false;
	// FObjectFinder may only be used while a constructor runs, so the mesh is looked up here and
	// not in FitSurface.
	ConstructorHelpers::FObjectFinder<UStaticMesh> PlaneMesh(PlaneMeshPath);
	if (PlaneMesh.Succeeded()) { Surface->SetStaticMesh(PlaneMesh.Object); }

	FitSurface();
}

TArray<TWeakObjectPtr<ATeskuWaterVolume>>& ATeskuWaterVolume::Registry()
{
	// One list serves every world in the process, which is why FindAt compares worlds. The weak
	// pointers do not keep a volume alive, so readers must expect null entries.
	static TArray<TWeakObjectPtr<ATeskuWaterVolume>> Volumes;
	return Volumes;
}

float ATeskuWaterVolume::SurfaceZAt(const FVector& WorldLocation) const
{
	// Only the centre of the top face is transformed, so the still level is horizontal even when
	// the box is tilted. With extent 100, scale 2 and the actor at Z 50, it lies at 250.
	const FVector Top(0.0, 0.0, Volume->GetUnscaledBoxExtent().Z);
	const float Height = (float)Volume->GetComponentTransform().TransformPosition(Top).Z;
	if (WaveAmplitude <= 0.0f) { return Height; }
	const UWorld* World = GetWorld();
	const float Time = World ? (float)World->GetTimeSeconds() : 0.0f;
	// Radians per cm; the floor of 1 avoids a division by zero.
	const float K = 6.2831855f / FMath::Max(WaveLength, 1.0f);
	// Two sines travel along Y and X at different lengths and rates. Their sum stays within -2..2,
	// so half the amplitude keeps the swell within WaveAmplitude: at 10, both peaks together give
	// +10.
	const double Swell = FMath::Sin((double)(0.7f * K) * WorldLocation.Y + (double)(0.9f * Time)) + FMath::Sin((double)K * WorldLocation.X + (double)(1.3f * Time));
	return (float)(Height + (WaveAmplitude * 0.5f) * Swell);
}

bool ATeskuWaterVolume::ContainsXY(const FVector& WorldLocation) const
{
	const FTransform& Transform = Volume->GetComponentTransform();
	const FVector Scale = Transform.GetScale3D();
	// An axis scaled to nothing yields 0 instead of infinity, so the point counts as centred on
	// it.
	const auto Reciprocal = [](double Value) { return FMath::Abs(Value) <= 1e-8 ? 0.0 : 1.0 / Value; };
	// Undoes the transform in reverse order: translation, rotation, then scale. The result can be
	// compared with the unscaled extent.
	const FVector Unrotated = Transform.GetRotation().UnrotateVector(WorldLocation - Transform.GetLocation());
	const FVector Local(Unrotated.X * Reciprocal(Scale.X), Unrotated.Y * Reciprocal(Scale.Y), Unrotated.Z * Reciprocal(Scale.Z));
	const FVector Extent = Volume->GetUnscaledBoxExtent();
	// True does not mean submerged: points up to 1000 cm above the surface still pass, so callers
	// must compare heights with SurfaceZAt. The sides and the bottom are hard limits, edges
	// included.
	return FMath::Abs(Local.X) <= Extent.X && FMath::Abs(Local.Y) <= Extent.Y && Local.Z >= -Extent.Z && WorldLocation.Z <= SurfaceZAt(WorldLocation) + 1000.0;
}

float ATeskuWaterVolume::EffectiveDensity() const
{
	// A density of 0 or less means the project's default.
	return Density > 0.0f ? Density : UTeskuRecipesSettings::Get().DefaultWaterDensity;
}

ATeskuWaterVolume* ATeskuWaterVolume::FindAt(const UWorld* World, const FVector& WorldLocation)
{
	for (const TWeakObjectPtr<ATeskuWaterVolume>& Entry : Registry())
	{
		ATeskuWaterVolume* Water = Entry.Get();
		// Where volumes overlap, the one registered first wins.
		if (Water && Water->GetWorld() == World && Water->ContainsXY(WorldLocation)) { return Water; }
	}
	return nullptr;
}

void ATeskuWaterVolume::FitSurface()
{
	if (!Volume || !Surface) { return; }
	// The class default object is never shown, so it skips loading the material.
	if (!HasAnyFlags(RF_ClassDefaultObject) && !SurfaceMaterial.IsNull())
	{
		if (UMaterialInterface* Material = LoadRecipeAsset(SurfaceMaterial)) { Surface->SetMaterial(0, Material); }
	}
	const FVector Extent = Volume->GetUnscaledBoxExtent();
	Surface->SetRelativeLocation(FVector(0.0, 0.0, Extent.Z));
	// The plane inherits the box's scale through attachment, so the unscaled extent is used to
	// avoid applying it twice. An extent of 400 gives scale 8, which stretches a 100 cm mesh to
	// the box's full 800 cm.
	Surface->SetRelativeScale3D(FVector(Extent.X * 0.02, Extent.Y * 0.02, 1.0));
}

void ATeskuWaterVolume::OnConstruction(const FTransform& Transform)
{
	AActor::OnConstruction(Transform);
	// Refits the plane after the box or the material was changed on the placed actor.
	FitSurface();
}

void ATeskuWaterVolume::BeginPlay()
{
	AActor::BeginPlay();
	TArray<TWeakObjectPtr<ATeskuWaterVolume>>& Volumes = Registry();
	// Keeps one entry per volume should BeginPlay run again.
	if (!Volumes.Contains(TWeakObjectPtr<ATeskuWaterVolume>(this))) { Volumes.Add(this); }
}

void ATeskuWaterVolume::EndPlay(const EEndPlayReason::Type EndPlayReason)
{
	TArray<TWeakObjectPtr<ATeskuWaterVolume>>& Volumes = Registry();
	Volumes.RemoveAll([this](const TWeakObjectPtr<ATeskuWaterVolume>& Entry) { return Entry.Get() == this; });
	// Also sweeps out entries whose volumes are gone, from whichever world, so the shared list
	// does not grow.
	Volumes.RemoveAll([](const TWeakObjectPtr<ATeskuWaterVolume>& Entry) { return !Entry.IsValid(); });
	AActor::EndPlay(EndPlayReason);
}
