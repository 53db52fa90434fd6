/*
 * Swaps an actor's root body for fractured pieces once a hit or a shot is hard enough. BeginPlay
 * keeps the root primitive in Body and listens to its hits; HandleHit and NotifyShot both compare
 * against GetBreakSpeed and end in Break. Break is guarded by bBroken: it plays the break effect,
 * spawns the geometry collection, hides the old body and then tells OnBroken. Burst follows on a
 * short world timer and pushes the pieces apart. Until BeginPlay has found a body, Break does
 * nothing and returns null.
 */
#include "TeskuBreakableComponent.h"

#include "Components/PrimitiveComponent.h"
#include "Engine/World.h"
#include "GameFramework/Actor.h"
#include "GeometryCollection/GeometryCollectionActor.h"
#include "GeometryCollection/GeometryCollectionComponent.h"
#include "GeometryCollection/GeometryCollectionObject.h"
#include "Kismet/GameplayStatics.h"
#include "TeskuImpactLibrary.h"
#include "TeskuImpactProfile.h"
#include "TeskuRecipeAssets.h"
#include "TeskuRecipeBodies.h"
#include "TeskuRecipesFields.h"
#include "TeskuRecipesLog.h"
#include "TimerManager.h"

IMPLEMENT_CLASS(UTeskuBreakableComponent,
	Class.Meta(TEXT("DisplayName"), TEXT("Tesku Breakable"));
	Class.Meta(TEXT("BlueprintSpawnableComponent"), TEXT("true"));
	Class.Meta(TEXT("ClassGroupNames"), TEXT("Tesku"));
	TeskuRecipesField(Class, TEXT("GeometryCollection"), &ThisClass::GeometryCollection, TEXT("Tesku"), TeskuRecipesReadWrite)
		.Meta(TEXT("ToolTip"), TEXT("The fractured version of the owner's mesh."));
	TeskuRecipesField(Class, TEXT("Profile"), &ThisClass::Profile, TEXT("Tesku"), TeskuRecipesReadWrite);
	TeskuRecipesField(Class, TEXT("BreakSpeedOverride"), &ThisClass::BreakSpeedOverride, TEXT("Tesku"), TeskuRecipesReadWrite)
		.Meta(TEXT("ClampMin"), TEXT("0"))
		.Meta(TEXT("ToolTip"), TEXT("Speed change (cm/s) that breaks it; 0 = the profile row's BreakSpeed for the owner's class."));
	TeskuRecipesField(Class, TEXT("ShotBreaksAtOrBelow"), &ThisClass::ShotBreaksAtOrBelow, TEXT("Tesku"), TeskuRecipesReadWrite)
		.Meta(TEXT("ClampMin"), TEXT("0"))
		.Meta(TEXT("ToolTip"), TEXT("A shot breaks it only when its threshold is at or below this: brittle glass (250) and ceramic (350) shatter at a bullet, wood (900) only on a hard enough impact."));
	TeskuRecipesField(Class, TEXT("PieceLifetime"), &ThisClass::PieceLifetime, TEXT("Tesku"), TeskuRecipesReadWrite)
		.Meta(TEXT("ClampMin"), TEXT("0"))
		.Meta(TEXT("ToolTip"), TEXT("Seconds the pieces stay; 0 = forever."));
	TeskuRecipesField(Class, TEXT("BurstSpeed"), &ThisClass::BurstSpeed, TEXT("Tesku"), TeskuRecipesReadWrite)
		.Meta(TEXT("ClampMin"), TEXT("0"))
		.Meta(TEXT("ToolTip"), TEXT("Outward push on the pieces (cm/s)."));
	TeskuRecipesField(Class, TEXT("bBroken"), &ThisClass::bBroken, TEXT("Tesku"), CPF_BlueprintVisible | CPF_BlueprintReadOnly | CPF_Transient);
)

UTeskuBreakableComponent::UTeskuBreakableComponent(const FObjectInitializer& ObjectInitializer) : UActorComponent(ObjectInitializer)
{
	PrimaryComponentTick.bCanEverTick = false;
}

// Body is set here and nowhere else in this file, so an owner without a root primitive can't
// break, whatever its thresholds say.
void UTeskuBreakableComponent::BeginPlay()
{
	UActorComponent::BeginPlay();
	UPrimitiveComponent* Primitive = TeskuRootPrimitive(GetOwner());
	if (!Primitive) { return; }
	Body = Primitive;
	// Unreal raises OnComponentHit for simulated contacts only when this flag is on; without it
	// HandleHit would not run for them.
	Primitive->SetNotifyRigidBodyCollision(true);
	Primitive->OnComponentHit.AddDynamic(this, &UTeskuBreakableComponent::HandleHit);
}

void UTeskuBreakableComponent::EndPlay(const EEndPlayReason::Type EndPlayReason)
{
	if (UPrimitiveComponent* Primitive = Body.Get()) { Primitive->OnComponentHit.RemoveDynamic(this, &UTeskuBreakableComponent::HandleHit); }
	UActorComponent::EndPlay(EndPlayReason);
}

// Zero means "does not break": both HandleHit and NotifyShot turn away a threshold of zero or
// less. A positive override skips the profile altogether.
float UTeskuBreakableComponent::GetBreakSpeed() const
{
	if (BreakSpeedOverride > 0.0f) { return BreakSpeedOverride; }
	const UTeskuImpactProfile* Resolved = UTeskuImpactLibrary::ResolveProfile(Profile);
	// Before play (the editor commands ask) the owner's root stands in for the body.
	UPrimitiveComponent* Component = Body.IsValid() ? Body.Get() : TeskuRootPrimitive(GetOwner());
	if (!Resolved || !Component) { return 0.0f; }
	// The hit carries a component but no face or physical material, so the threshold belongs to
	// the body as a whole and not to the spot that was struck.
	FHitResult Hit;
	Hit.Component = Component;
	return Resolved->FindEffect(UTeskuImpactLibrary::ResolveHitMaterial(Hit)).BreakSpeed;
}

// Mass in kg for turning an impulse into a speed change. A simulating body gives its own mass;
// otherwise it is worked out from density and collider volume, for example 1000 cm3 at 2500 kg/m3
// gives 1000 * 2500 * 1e-6 = 2.5 kg. With neither to go on it is 1 kg, and computed masses are
// held at 0.01 or more because HandleHit divides by the result.
float UTeskuBreakableComponent::EffectiveMass() const
{
	UPrimitiveComponent* Primitive = Body.Get();
	if (!Primitive) { return 1.0f; }
	if (Primitive->IsSimulatingPhysics()) { return FMath::Max(Primitive->GetMass(), 0.01f); }
	const float Density = UTeskuImpactLibrary::TeskuDensity(Primitive);
	const float Volume = UTeskuImpactLibrary::CollisionVolumeCm3(Primitive);
	if (Density > 0.0f && Volume > 0.0f) { return FMath::Max(Volume * Density * 1e-6f, 0.01f); }
	return 1.0f;
}

void UTeskuBreakableComponent::HandleHit(UPrimitiveComponent* HitComponent, AActor* OtherActor, UPrimitiveComponent* OtherComp, FVector NormalImpulse,
	const FHitResult& Hit)
{
	const float Threshold = GetBreakSpeed();
	if (bBroken || Threshold <= 0.0f) { return; }
	float Mass = EffectiveMass();
	// When the other body moves, the lighter of the two takes the speed change.
	if (OtherComp && OtherComp->IsSimulatingPhysics()) { Mass = FMath::Min(FMath::Max(OtherComp->GetMass(), 0.01f), Mass); }
	// Impulse is in kg cm/s, so dividing by kg gives cm/s, the unit of the threshold. An impulse
	// of 3000 between a 10 kg body and a simulating 2 kg one counts as 3000 / 2 = 1500 cm/s.
	const double SpeedChange = NormalImpulse.Size() / (double)Mass;
	if (SpeedChange < Threshold) { return; }
	const AActor* Owner = GetOwner();
	UE_LOG(LogTeskuRecipes, Display, TEXT("%s breaks on a hit from %s: %.0f cm/s change (threshold %.0f) at %s"), Owner ? *Owner->GetName() : TEXT("None"),
		OtherActor ? *OtherActor->GetName() : TEXT("None"), SpeedChange, Threshold, *Hit.ImpactPoint.ToCompactString());
	// Break negates its direction again to make the effect's normal, so the effect gets back the
	// normal of this hit.
	Break(Hit.ImpactPoint, -Hit.ImpactNormal);
}

// A shot is judged by the threshold alone; the size of Impulse plays no part and just its
// direction is used. With ShotBreaksAtOrBelow at 400, a threshold of 250 breaks and one of 900
// returns false.
bool UTeskuBreakableComponent::NotifyShot(const FHitResult& Hit, const FVector& Impulse)
{
	const float Threshold = GetBreakSpeed();
	if (bBroken || Threshold <= 0.0f || Threshold > ShotBreaksAtOrBelow) { return false; }
	Break(Hit.ImpactPoint, Impulse.GetSafeNormal(1e-8));
	// The flag is returned and not Break's actor, because a body without a geometry collection
	// breaks yet yields a null actor.
	return bBroken;
}

AActor* UTeskuBreakableComponent::Break(const FVector& Location, const FVector& Direction)
{
	UPrimitiveComponent* Primitive = Body.Get();
	UWorld* World = GetWorld();
	if (bBroken || !Primitive || !World) { return nullptr; }
	// Set before any effect, spawn or broadcast, so a hit or listener that calls back into this
	// component during the break is turned away.
	bBroken = true;

	UGeometryCollection* Collection = LoadRecipeAsset(GeometryCollection);
	// One less than the collection's transform count, as the root is not a piece: 13 transforms
	// count as 12 pieces. A missing collection or a single transform counts as 1.
	const int32 Pieces = FMath::Max((Collection ? Collection->NumElements(FTransformCollection::TransformGroup) : 0) - 1, 1);
	const FVector Away = Direction.GetSafeNormal(1e-8);

	FHitResult Hit;
	Hit.Component = Primitive;
	Hit.Location = Hit.ImpactPoint = Location;
	Hit.Normal = Hit.ImpactNormal = -Away;
	// Must come before physics is switched off below: EffectiveMass reads the body's real mass
	// only while it simulates.
	UTeskuImpactLibrary::PlayBreak(this, Hit, Pieces, EffectiveMass(), Profile);

	AActor* PiecesActor = nullptr;
	if (Collection)
	{
		const FTransform Transform = Primitive->GetComponentTransform();
		// The spawn is deferred so that the rest collection, object type and simulation flag are
		// in place before FinishSpawningActor completes the actor.
		AGeometryCollectionActor* Spawned = Cast<AGeometryCollectionActor>(UGameplayStatics::BeginDeferredActorSpawnFromClass(
			this, AGeometryCollectionActor::StaticClass(), Transform, ESpawnActorCollisionHandlingMethod::AlwaysSpawn, GetOwner()));
		UGeometryCollectionComponent* PiecesComponent = Spawned ? Spawned->GetGeometryCollectionComponent() : nullptr;
		if (PiecesComponent)
		{
			PiecesComponent->SetRestCollection(Collection, true);
			PiecesComponent->ObjectType = EObjectStateTypeEnum::Chaos_Object_Dynamic;
			PiecesComponent->SetSimulatePhysics(true);
			UGameplayStatics::FinishSpawningActor(Spawned, Transform);
			PiecesActor = Spawned;

			// Read while the old body still simulates; after SetSimulatePhysics(false) the branch
			// would give zero and the pieces would lose their motion.
			const FVector Velocity = Primitive->IsSimulatingPhysics() ? Primitive->GetPhysicsLinearVelocity() : FVector::ZeroVector;
			// The origin lies 5 cm behind the impact point, so pieces at the point itself are
			// pushed along Away. A direction too short to normalise leaves the origin on Location.
			const FVector Origin = Location - 5.0 * Away;
			// Wide enough to reach the far side from any point within the bounds: a sphere radius
			// of 50 gives 2 * 50 + 20 = 120 cm.
			const float Radius = 2.0f * (float)Primitive->Bounds.SphereRadius + 20.0f;
			const float Strength = BurstSpeed;
			const TWeakObjectPtr<UGeometryCollectionComponent> WeakPieces(PiecesComponent);
			FTimerHandle Unkept;
			// The timer belongs to the world and the lambda holds values and a weak pointer, not
			// this component, so the burst copes with either the component or the pieces being
			// destroyed in the meantime.
			World->GetTimerManager().SetTimer(Unkept, [WeakPieces, Origin, Radius, Strength, Velocity]() { Burst(WeakPieces, Origin, Radius, Strength, Velocity); },
				0.05f, false);
			if (PieceLifetime > 0.0f) { Spawned->SetLifeSpan(PieceLifetime); }
		}
		else if (Spawned)
		{
			// A deferred actor still has to be finished even when it has no usable component;
			// PiecesActor stays null in that case.
			UGameplayStatics::FinishSpawningActor(Spawned, Transform);
		}
	}

	// The owner is not destroyed, just made inert and invisible, attached children included, so
	// this component and its OnBroken listeners live on.
	Primitive->SetSimulatePhysics(false);
	Primitive->SetCollisionEnabled(ECollisionEnabled::NoCollision);
	Primitive->SetVisibility(false, true);

	const AActor* Owner = GetOwner();
	const FString Detail = PiecesActor ? FString::Printf(TEXT("%s spawned from %s"), *PiecesActor->GetName(), *GeometryCollection.ToString())
									   : FString(TEXT("no geometry collection, hidden"));
	UE_LOG(LogTeskuRecipes, Display, TEXT("Broke %s: %s"), Owner ? *Owner->GetName() : TEXT("None"), *Detail);
	OnBroken.Broadcast(PiecesActor, Location);
	return PiecesActor;
}

// The clusters are crumbled first so that the impulses act on separate pieces and not on one
// whole. Both impulses are applied as velocity changes, so Strength and Velocity are in cm/s
// whatever a piece weighs; the radial one fades linearly towards Radius.
void UTeskuBreakableComponent::Burst(TWeakObjectPtr<UGeometryCollectionComponent> Pieces, FVector Origin, float Radius, float Strength, FVector Velocity)
{
	UGeometryCollectionComponent* Component = Pieces.Get();
	if (!Component) { return; }
	const AActor* Owner = Component->GetOwner();
	UE_LOG(LogTeskuRecipes, Display, TEXT("Crumbling %s (physics proxy %s, simulating %d)"), Owner ? *Owner->GetName() : TEXT("None"),
		Component->GetPhysicsProxy() ? TEXT("ready") : TEXT("missing"), Component->IsSimulatingPhysics() ? 1 : 0);
	Component->CrumbleActiveClusters();
	Component->AddRadialImpulse(Origin, Radius, Strength, RIF_Linear, true);
	// The pieces keep the speed the body had before it broke.
	if (Velocity.GetAbsMax() > 1e-4) { Component->AddImpulse(Velocity, NAME_None, true); }
}
