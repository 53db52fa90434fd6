/*
 * Plays a footstep whenever the owner has covered a stride along the ground. The tick adds the
 * horizontal distance from LastLocation to Travelled; once that reaches StrideLength, the sum is
 * reset and PlayFootstep traces down for the floor and hands the hit to
 * UTeskuImpactLibrary::PlayImpact. BeginPlay records LastLocation so that the first tick measures
 * from where the owner stands.
 */
#include "TeskuFootstepComponent.h"

#include "CollisionQueryParams.h"
#include "Engine/World.h"
#include "GameFramework/Actor.h"
#include "GameFramework/Character.h"
#include "GameFramework/CharacterMovementComponent.h"
#include "TeskuImpactLibrary.h"
#include "TeskuImpactProfile.h"
#include "TeskuRecipesFields.h"

IMPLEMENT_CLASS(UTeskuFootstepComponent,
	Class.Meta(TEXT("DisplayName"), TEXT("Tesku Footsteps"));
	Class.Meta(TEXT("BlueprintSpawnableComponent"), TEXT("true"));
	Class.Meta(TEXT("ClassGroupNames"), TEXT("Tesku"));
	TeskuRecipesField(Class, TEXT("Profile"), &ThisClass::Profile, TEXT("Tesku"), TeskuRecipesReadWrite);
	TeskuRecipesField(Class, TEXT("StrideLength"), &ThisClass::StrideLength, TEXT("Tesku"), TeskuRecipesReadWrite).Meta(TEXT("ClampMin"), TEXT("0"));
	TeskuRecipesField(Class, TEXT("TraceDistance"), &ThisClass::TraceDistance, TEXT("Tesku"), TeskuRecipesReadWrite).Meta(TEXT("ClampMin"), TEXT("1"));
	TeskuRecipesField(Class, TEXT("FullVolumeSpeed"), &ThisClass::FullVolumeSpeed, TEXT("Tesku"), TeskuRecipesReadWrite).Meta(TEXT("ClampMin"), TEXT("1"));
	TeskuRecipesField(Class, TEXT("LastStep"), &ThisClass::LastStep, TEXT("Tesku"), CPF_BlueprintVisible | CPF_BlueprintReadOnly | CPF_Transient);
	TeskuRecipesField(Class, TEXT("Steps"), &ThisClass::Steps, TEXT("Tesku"), CPF_BlueprintVisible | CPF_BlueprintReadOnly | CPF_Transient);
)

UTeskuFootstepComponent::UTeskuFootstepComponent(const FObjectInitializer& ObjectInitializer) : UActorComponent(ObjectInitializer)
{
	PrimaryComponentTick.bCanEverTick = true;
	PrimaryComponentTick.bStartWithTickEnabled = true;
}

FVector UTeskuFootstepComponent::OwnerLocation() const
{
	const AActor* Owner = GetOwner();
	const USceneComponent* Root = Owner ? Owner->GetRootComponent() : nullptr;
	return Root ? Root->GetComponentLocation() : FVector::ZeroVector;
}

void UTeskuFootstepComponent::BeginPlay()
{
	UActorComponent::BeginPlay();
	LastLocation = OwnerLocation();
}

void UTeskuFootstepComponent::TickComponent(float DeltaTime, ELevelTick TickType, FActorComponentTickFunction* ThisTickFunction)
{
	UActorComponent::TickComponent(DeltaTime, TickType, ThisTickFunction);
	const AActor* Owner = GetOwner();
	if (!Owner || StrideLength <= 0.0f) { return; }
	const FVector Location = OwnerLocation();
	if (const ACharacter* Character = Cast<ACharacter>(Owner))
	{
		// Distance covered in the air does not count towards a stride.
		const UCharacterMovementComponent* Movement = Character->GetCharacterMovement();
		if (!Movement || !Movement->IsMovingOnGround())
		{
			// Keeps the reference point moving while airborne, so landing does not add the length
			// of the jump. Travelled stays as it was: 100 units walked before a jump still count
			// after it.
			LastLocation = Location;
			return;
		}
	}
	Travelled += (float)FVector::Dist2D(LastLocation, Location);
	if (Travelled >= StrideLength)
	{
		// Drops the overshoot, so one tick plays at most one step: with a stride of 150, a sum of
		// 140 plus 30 plays once and the extra 20 are lost.
		Travelled = 0.0f;
		PlayFootstep();
	}
	LastLocation = Location;
}

FTeskuImpactResult UTeskuFootstepComponent::PlayFootstep()
{
	FTeskuImpactResult Result;
	AActor* Owner = GetOwner();
	UWorld* World = GetWorld();
	if (!Owner || !World) { return Result; }

	const FVector Start = OwnerLocation();
	// The trace starts at the root, which for a character is the middle of its capsule, so
	// TraceDistance has to exceed the capsule's half height to reach the floor.
	const FVector End = Start - FVector(0.0, 0.0, TraceDistance);
	FCollisionQueryParams Params(FName(TEXT("TeskuFootstep")), true);
	UTeskuImpactLibrary::MakeTraceParams(Params, Owner);
	FHitResult Hit;
	// With no floor in reach the result is empty, and LastStep and Steps keep their values.
	if (!World->LineTraceSingleByChannel(Hit, Start, End, ECC_Visibility, Params)) { return Result; }

	const FVector Velocity = Owner->GetVelocity();
	const float Speed = (float)FVector(Velocity.X, Velocity.Y, 0.0).Size();
	// With FullVolumeSpeed at 600, a speed of 300 gives 0.5, and standing still gives the floor of
	// 0.3. The inner Max prevents a division by zero.
	const float Volume = FMath::Clamp(Speed / FMath::Max(FullVolumeSpeed, 1.0f), 0.3f, 1.0f);
	Result = UTeskuImpactLibrary::PlayImpact(this, Hit, ETeskuImpactKind::Footstep, Volume, Profile);
	LastStep = Result;
	++Steps;
	return Result;
}
