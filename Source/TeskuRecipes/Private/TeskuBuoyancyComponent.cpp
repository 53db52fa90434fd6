/*
 * Floats a simulating body by splitting its collision box into cells and pushing each one up by
 * the water it displaces. BeginPlay builds the cells, measures the collider's volume and may set
 * the mass from a density. TickComponent then asks QueryWater for the surface, lets ComputeForces
 * turn the cells into points and forces, and adds drag, heave damping and an entry splash. Cells
 * are kept in the body's unscaled local space, and the current transform is applied on each tick.
 * Without cells or a volume the tick does nothing but clear the submerged fraction.
 */
#include "TeskuBuoyancyComponent.h"

#include "Components/PrimitiveComponent.h"
#include "DrawDebugHelpers.h"
#include "Engine/World.h"
#include "GameFramework/Actor.h"
#include "PhysicsEngine/BodySetup.h"
#include "TeskuImpactLibrary.h"
#include "TeskuImpactProfile.h"
#include "TeskuRecipeBodies.h"
#include "TeskuRecipesFields.h"
#include "TeskuRecipesSettings.h"
#include "TeskuWaterVolume.h"

IMPLEMENT_CLASS(UTeskuBuoyancyComponent,
	Class.Meta(TEXT("DisplayName"), TEXT("Tesku Buoyancy"));
	Class.Meta(TEXT("BlueprintSpawnableComponent"), TEXT("true"));
	Class.Meta(TEXT("ClassGroupNames"), TEXT("Tesku"));
	TeskuRecipesField(Class, TEXT("SamplesPerAxis"), &ThisClass::SamplesPerAxis, TEXT("Tesku"), TeskuRecipesReadWrite)
		.Meta(TEXT("ClampMin"), TEXT("1")).Meta(TEXT("ClampMax"), TEXT("6"));
	TeskuRecipesField(Class, TEXT("bMassFromTeskuDensity"), &ThisClass::bMassFromTeskuDensity, TEXT("Tesku"), TeskuRecipesReadWrite);
	TeskuRecipesField(Class, TEXT("DensityOverride"), &ThisClass::DensityOverride, TEXT("Tesku"), TeskuRecipesReadWrite).Meta(TEXT("ClampMin"), TEXT("0"));
	TeskuRecipesField(Class, TEXT("VerticalDampingRatio"), &ThisClass::VerticalDampingRatio, TEXT("Tesku"), TeskuRecipesReadWrite)
		.Meta(TEXT("ClampMin"), TEXT("0")).Meta(TEXT("ClampMax"), TEXT("2"));
	TeskuRecipesField(Class, TEXT("SplashMinSpeed"), &ThisClass::SplashMinSpeed, TEXT("Tesku"), TeskuRecipesReadWrite).Meta(TEXT("ClampMin"), TEXT("0"));
	TeskuRecipesField(Class, TEXT("Profile"), &ThisClass::Profile, TEXT("Tesku"), TeskuRecipesReadWrite);
	TeskuRecipesField(Class, TEXT("Water"), &ThisClass::Water, TEXT("Tesku"), TeskuRecipesReadWrite);
	TeskuRecipesField(Class, TEXT("SubmergedFraction"), &ThisClass::SubmergedFraction, TEXT("Tesku"), CPF_BlueprintVisible | CPF_BlueprintReadOnly | CPF_Transient);
	TeskuRecipesField(Class, TEXT("MassKg"), &ThisClass::MassKg, TEXT("Tesku"), CPF_BlueprintVisible | CPF_BlueprintReadOnly | CPF_Transient);
	TeskuRecipesField(Class, TEXT("DensityKgM3"), &ThisClass::DensityKgM3, TEXT("Tesku"), CPF_BlueprintVisible | CPF_BlueprintReadOnly | CPF_Transient);
	TeskuRecipesField(Class, TEXT("Splashes"), &ThisClass::Splashes, TEXT("Tesku"), CPF_BlueprintVisible | CPF_BlueprintReadOnly | CPF_Transient);
)

UTeskuBuoyancyComponent::UTeskuBuoyancyComponent(const FObjectInitializer& ObjectInitializer) : UActorComponent(ObjectInitializer)
{
	PrimaryComponentTick.bCanEverTick = true;
	PrimaryComponentTick.bStartWithTickEnabled = true;
	// Runs before the physics step, so the forces added in a frame act in that frame's step.
	PrimaryComponentTick.TickGroup = TG_PrePhysics;
}

// Cuts the box into PerAxis cells along each axis, held between 1 and 6, and returns their centres
// and shared half size. A box from 0 to 60 with PerAxis 3 has cells of 20, centres at 10, 30 and
// 50 on each axis, and 27 samples in all.
void UTeskuBuoyancyComponent::MakeSamples(const FBox& Box, int32 PerAxis, TArray<FVector>& OutCentres, FVector& OutHalfCell)
{
	OutCentres.Reset();
	int32 Count = FMath::Min(PerAxis, 6);
	if (Count < 2) { Count = 1; }
	const FVector Cell = (Box.Max - Box.Min) / (double)Count;
	OutHalfCell = Cell * 0.5;
	OutCentres.Reserve(Count * Count * Count);
	for (int32 I = 0; I < Count; ++I)
	{
		for (int32 J = 0; J < Count; ++J)
		{
			for (int32 K = 0; K < Count; ++K)
			{
				OutCentres.Add(Box.Min + FVector(I + 0.5, J + 0.5, K + 0.5) * Cell);
			}
		}
	}
}

// Share of a cell's height below the surface: a bottom at 0, a height of 20 and a surface at 15
// give 0.75. A cell with next to no height is either wholly in or wholly out, which avoids
// dividing by zero.
float UTeskuBuoyancyComponent::CellSubmersion(float CellBottomZ, float CellHeight, float SurfaceZ)
{
	if (CellHeight > 1e-4f) { return FMath::Clamp((SurfaceZ - CellBottomZ) / CellHeight, 0.0f, 1.0f); }
	return CellBottomZ <= SurfaceZ ? 1.0f : 0.0f;
}

// Gives one world point and one upward force per cell, index for index, and returns the mean
// submerged share. The collider's volume is divided evenly among the cells, so the total lift
// matches the real volume even where the box is larger than the shape. Forces are in Unreal's kg
// cm/s2.
float UTeskuBuoyancyComponent::ComputeForces(const TArray<FVector>& Centres, const FVector& HalfCell, const FTransform& Body, float VolumeCm3, float SurfaceZ,
	float DensityKgM3, float GravityCmS2, TArray<FVector>& OutPoints, TArray<float>& OutForces)
{
	OutPoints.Reset(Centres.Num());
	OutForces.Reset(Centres.Num());
	if (Centres.IsEmpty()) { return 0.0f; }

	const FQuat Rotation = Body.GetRotation();
	const FVector Scale = Body.GetScale3D().GetAbs();
	const FVector AxisX = Rotation.GetAxisX(), AxisY = Rotation.GetAxisY(), AxisZ = Rotation.GetAxisZ();
	// Half the vertical extent of a rotated, scaled cell: each axis adds as much as it points up
	// or down. A cube cell with half size 10 tilted 45 degrees about one horizontal axis gives
	// about 14.1. The cells share size and rotation, so one value serves them all.
	const double HalfHeight = FMath::Abs(AxisX.Z) * Scale.X * HalfCell.X + FMath::Abs(AxisY.Z) * Scale.Y * HalfCell.Y + FMath::Abs(AxisZ.Z) * Scale.Z * HalfCell.Z;
	// The 1e-6 turns kg/m3 into kg/cm3. For 8000 cm3 in 8 cells, gravity 980 and density 1000, a
	// fully sunk cell lifts with 1000 * 980 * 0.001 = 980.
	const float CellForce = (VolumeCm3 / Centres.Num()) * GravityCmS2 * (DensityKgM3 * 1e-6f);

	double SubmergedSum = 0.0;
	for (const FVector& Centre : Centres)
	{
		const FVector Point = Body.TransformPosition(Centre);
		const double Bottom = Point.Z - HalfHeight;
		const double Height = 2.0 * HalfHeight;
		const double Fraction = Height > 1e-4 ? FMath::Clamp((SurfaceZ - Bottom) / Height, 0.0, 1.0) : (SurfaceZ >= Bottom ? 1.0 : 0.0);
		OutPoints.Add(Point);
		OutForces.Add(CellForce * (float)Fraction);
		SubmergedSum += Fraction;
	}
	return (float)(SubmergedSum / Centres.Num());
}

// The box is taken in local space without scale, since ComputeForces and HeaveHeight apply the
// component's scale themselves. When there is no body setup or no valid box, Samples stays empty
// and TickComponent returns early.
void UTeskuBuoyancyComponent::BuildSamples()
{
	Samples.Reset();
	UPrimitiveComponent* Primitive = Body.Get();
	UBodySetup* Setup = Primitive ? Primitive->GetBodySetup() : nullptr;
	if (!Setup) { return; }
	const FBox Bounds = Setup->AggGeom.CalcAABB(FTransform::Identity);
	if (!Bounds.IsValid) { return; }
	MakeSamples(Bounds, SamplesPerAxis, Samples, HalfCell);
	HalfExtent = Bounds.GetExtent();
}

// The full vertical extent of the whole box as it is now turned, used as the height over which
// lift builds up when the damping is worked out.
float UTeskuBuoyancyComponent::HeaveHeight(const FTransform& BodyTransform) const
{
	const FQuat Rotation = BodyTransform.GetRotation();
	const FVector Scale = BodyTransform.GetScale3D().GetAbs();
	return (float)(FMath::Abs(Rotation.GetAxisX().Z) * Scale.X * 2.0 * HalfExtent.X + FMath::Abs(Rotation.GetAxisY().Z) * Scale.Y * 2.0 * HalfExtent.Y
		+ FMath::Abs(Rotation.GetAxisZ().Z) * Scale.Z * 2.0 * HalfExtent.Z);
}

void UTeskuBuoyancyComponent::BeginPlay()
{
	UActorComponent::BeginPlay();
	UPrimitiveComponent* Primitive = TeskuRootPrimitive(GetOwner());
	if (!Primitive) { return; }
	Body = Primitive;
	BuildSamples();
	ColliderVolumeCm3 = UTeskuImpactLibrary::CollisionVolumeCm3(Primitive);

	float Density = 0.0f;
	// An override beats the material's density. If neither gives a positive value, the body keeps
	// the mass the engine gave it.
	if (DensityOverride > 0.0f) { Density = DensityOverride; }
	else if (bMassFromTeskuDensity) { Density = FMath::Max(UTeskuImpactLibrary::TeskuDensity(Primitive), 0.0f); }
	DensityKgM3 = Density;

	FBodyInstance* Instance = Primitive->GetBodyInstance();
	if (Density > 0.0f && ColliderVolumeCm3 > 0.0f && Instance)
	{
		// For example 700 kg/m3 and 20000 cm3 give 700 * 20000 * 1e-6 = 14 kg.
		MassKg = Density * ColliderVolumeCm3 * 1e-6f;
		Instance->SetMassOverride(FMath::Max(MassKg, 0.001f), true);
		// The override takes effect once the mass properties are recomputed, so this has to follow
		// SetMassOverride.
		Instance->UpdateMassProperties();
		return;
	}
	// Also reached when a density was found but the volume or body instance was missing; zero then
	// says that the mass was not derived from a density.
	DensityKgM3 = 0.0f;
	MassKg = Primitive->IsSimulatingPhysics() ? Primitive->GetMass() : 0.0f;
}

bool UTeskuBuoyancyComponent::QueryWater(const FVector& WorldLocation, float& OutSurfaceZ, float& OutDensityKgM3, float& OutLinearDrag, float& OutAngularDrag)
{
	return QueryWater_Implementation(WorldLocation, OutSurfaceZ, OutDensityKgM3, OutLinearDrag, OutAngularDrag);
}

bool UTeskuBuoyancyComponent::QueryWater_Implementation(const FVector& WorldLocation, float& OutSurfaceZ, float& OutDensityKgM3, float& OutLinearDrag,
	float& OutAngularDrag)
{
	// An assigned Water wins over the lookup by location, but the body must still pass its
	// ContainsXY. On false the outputs are left untouched.
	const ATeskuWaterVolume* Volume = Water ? Water : ATeskuWaterVolume::FindAt(GetWorld(), WorldLocation);
	if (!Volume || !Volume->ContainsXY(WorldLocation)) { return false; }
	OutSurfaceZ = Volume->SurfaceZAt(WorldLocation);
	OutDensityKgM3 = Volume->EffectiveDensity();
	OutLinearDrag = Volume->LinearDrag;
	OutAngularDrag = Volume->AngularDrag;
	return true;
}

void UTeskuBuoyancyComponent::TickComponent(float DeltaTime, ELevelTick TickType, FActorComponentTickFunction* ThisTickFunction)
{
	UActorComponent::TickComponent(DeltaTime, TickType, ThisTickFunction);
	UPrimitiveComponent* Primitive = Body.Get();
	UWorld* World = GetWorld();
	if (!Primitive || !World || !Primitive->IsSimulatingPhysics() || Samples.IsEmpty() || ColliderVolumeCm3 <= 0.0f)
	{
		// bWasInWater is kept here, unlike on leaving the water, so a body that stops simulating
		// while afloat does not splash when it resumes.
		SubmergedFraction = 0.0f;
		return;
	}

	float SurfaceZ = 0.0f, WaterDensity = 0.0f, LinearDrag = 0.0f, AngularDrag = 0.0f;
	if (!QueryWater(Primitive->GetComponentLocation(), SurfaceZ, WaterDensity, LinearDrag, AngularDrag))
	{
		SubmergedFraction = 0.0f;
		bWasInWater = false;
		return;
	}

	// World gravity points down and is negative; the sign is flipped so that lift comes out
	// positive.
	const float Gravity = -World->GetGravityZ();
	const FTransform BodyTransform = Primitive->GetComponentTransform();
	TArray<FVector> Points;
	TArray<float> Forces;
	SubmergedFraction = ComputeForces(Samples, HalfCell, BodyTransform, ColliderVolumeCm3, SurfaceZ, WaterDensity, Gravity, Points, Forces);
	const bool bDebugDraw = UTeskuRecipesSettings::Get().bDebugDraw;
	for (int32 Index = 0; Index < Points.Num(); ++Index)
	{
		// Pushing at each cell's own point, not at the centre of mass, is what rights or tilts the
		// body when one side sits deeper.
		if (Forces[Index] > 0.0f) { Primitive->AddForceAtLocation(FVector(0.0, 0.0, Forces[Index]), Points[Index]); }
		if (bDebugDraw) { DrawDebugPoint(World, Points[Index], 6.0f, Forces[Index] > 0.0f ? FColor::Cyan : FColor::White, false, -1.0f); }
	}

	const float Fraction = SubmergedFraction;
	if (Fraction > 0.0f)
	{
		const float Mass = Primitive->GetMass();
		const FVector Velocity = Primitive->GetPhysicsLinearVelocity();
		const FVector Spin = Primitive->GetPhysicsAngularVelocityInRadians();
		// Multiplying by mass makes LinearDrag a rate per second, the same for light and heavy
		// bodies. The torque gets this from its last argument, which applies it as an
		// acceleration.
		Primitive->AddForce(-Velocity * Fraction * Mass * LinearDrag);
		Primitive->AddTorqueInRadians(-Spin * AngularDrag * Fraction, NAME_None, true);

		const float BodyDensity = Mass / FMath::Max(ColliderVolumeCm3 * 1e-6f, 1e-9f);
		const float Ratio = WaterDensity / FMath::Max(BodyDensity, 1.0f);
		// Natural rate of bobbing, from gravity, the density ratio and the body's height. A body
		// half as dense as the water, 20 cm high, under gravity 980 gives sqrt(980 * 2 / 20),
		// about 9.9 per second.
		const float HeaveRate = FMath::Sqrt(Gravity * FMath::Max(Ratio, 0.0f) / FMath::Max(HeaveHeight(BodyTransform), 1.0f));
		// A damping ratio of 1 is critical damping. The cap keeps one step from taking away more
		// than 1.5 times the vertical speed, so at worst the motion turns round at half speed
		// instead of growing. At 1/60 s the cap is 90 per second.
		const float Damping = FMath::Min(2.0f * VerticalDampingRatio * HeaveRate, 1.5f / FMath::Max(DeltaTime, 0.001f));
		Primitive->AddForce(FVector(0.0, 0.0, -Damping * Velocity.Z * Mass));
	}

	const FVector Velocity = Primitive->GetPhysicsLinearVelocity();
	// Fires on the tick the body first touches the water, and only when it is falling at
	// SplashMinSpeed or faster.
	if (!bWasInWater && Fraction > 0.0f && -Velocity.Z >= SplashMinSpeed)
	{
		const FVector BodyLocation = Primitive->GetComponentLocation();
		FHitResult Hit;
		Hit.FaceIndex = INDEX_NONE;
		Hit.Component = Primitive;
		Hit.PhysMaterial = TeskuSimplePhysicalMaterial(Primitive);
		Hit.Location = Hit.ImpactPoint = FVector(BodyLocation.X, BodyLocation.Y, SurfaceZ);
		Hit.Normal = Hit.ImpactNormal = FVector::UpVector;
		const float Mass = Primitive->GetMass();
		// Grows with the root of the mass and with falling speed, held between 0.2 and 2. A 4 kg
		// body at 200 cm/s gives 2 * 200 * 0.00125 = 0.5.
		const float Intensity = FMath::Clamp(FMath::Sqrt(FMath::Max(Mass, 0.01f)) * (float)(-Velocity.Z) * 0.00125f, 0.2f, 2.0f);
		UTeskuImpactProfile* SplashProfile = Profile;
		if (!SplashProfile)
		{
			const ATeskuWaterVolume* Under = ATeskuWaterVolume::FindAt(World, BodyLocation);
			SplashProfile = Under ? Under->SplashProfile : nullptr;
		}
		UTeskuImpactLibrary::PlayImpact(this, Hit, ETeskuImpactKind::Splash, Intensity, SplashProfile);
		++Splashes;
	}
	// Updated after the splash test, which needs last tick's value. A slow entry sets it too, so a
	// body that slid in quietly cannot splash until it has come out again.
	bWasInWater = Fraction > 0.0f;
}
