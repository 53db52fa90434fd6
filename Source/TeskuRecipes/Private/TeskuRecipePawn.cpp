/*
 * Runs a first-person test character, the HUD that shows its last shot, and the game mode that
 * spawns both. On each tick the pawn polls its local controller and turns keys and mouse into
 * movement, view, shots and throws; Fire, Throw and LookAtPoint can also be called directly,
 * without input. Fire traces a line, has UTeskuImpactLibrary play the impact, pushes what was hit,
 * and leaves the outcome in LastShot and LastShotActor, which the HUD reads while drawing. Throw
 * works through the Throwables list with a running counter and spawns a simulating body.
 */
#include "TeskuRecipePawn.h"

#include "Camera/CameraComponent.h"
#include "CollisionQueryParams.h"
#include "Components/CapsuleComponent.h"
#include "Components/StaticMeshComponent.h"
#include "DrawDebugHelpers.h"
#include "Engine/Canvas.h"
#include "Engine/CollisionProfile.h"
#include "Engine/Engine.h"
#include "Engine/StaticMesh.h"
#include "Engine/StaticMeshActor.h"
#include "Engine/World.h"
#include "GameFramework/CharacterMovementComponent.h"
#include "GameFramework/PlayerController.h"
#include "InputCoreTypes.h"
#include "NiagaraSystem.h"
#include "Sound/SoundBase.h"
#include "TeskuBreakableComponent.h"
#include "TeskuBuoyancyComponent.h"
#include "TeskuCollisionSoundComponent.h"
#include "TeskuFootstepComponent.h"
#include "TeskuImpactLibrary.h"
#include "TeskuImpactProfile.h"
#include "TeskuRecipeAssets.h"
#include "TeskuRecipesFields.h"
#include "TeskuRecipesLog.h"
#include "Materials/MaterialInterface.h"

// Binds the members to their property names. The two last-shot fields are transient, so a shot's
// result is never saved with the pawn, and Blueprints can read but not set them.
IMPLEMENT_CLASS(ATeskuRecipePawn,
	Class.Meta(TEXT("DisplayName"), TEXT("Tesku Recipe Pawn"));
	Class.Meta(TEXT("HideCategories"), TEXT("Navigation"));
	TeskuRecipesField(Class, TEXT("Camera"), &ThisClass::Camera, TEXT("Tesku"), CPF_BlueprintVisible | CPF_BlueprintReadOnly);
	TeskuRecipesField(Class, TEXT("Footsteps"), &ThisClass::Footsteps, TEXT("Tesku"), CPF_BlueprintVisible | CPF_BlueprintReadOnly);
	TeskuRecipesField(Class, TEXT("Profile"), &ThisClass::Profile, TEXT("Tesku"), TeskuRecipesReadWrite);
	TeskuRecipesField(Class, TEXT("ShotImpulse"), &ThisClass::ShotImpulse, TEXT("Tesku|Shooting"), TeskuRecipesReadWrite)
		.Meta(TEXT("ClampMin"), TEXT("0"))
		.Meta(TEXT("ToolTip"), TEXT("Shot impulse (kg cm/s) before the row's ImpulseScale: a 9 mm round is about 4 kg m/s."));
	TeskuRecipesField(Class, TEXT("ShotRange"), &ThisClass::ShotRange, TEXT("Tesku|Shooting"), TeskuRecipesReadWrite).Meta(TEXT("ClampMin"), TEXT("100"));
	TeskuRecipesField(Class, TEXT("Throwables"), &ThisClass::Throwables, TEXT("Tesku|Throwing"), TeskuRecipesReadWrite)
		.Meta(TEXT("ToolTip"), TEXT("Meshes E throws, in turn (recipes_demo fills it with the range's Tesku assets)."));
	TeskuRecipesField(Class, TEXT("ThrowSpeed"), &ThisClass::ThrowSpeed, TEXT("Tesku|Throwing"), TeskuRecipesReadWrite)
		.Meta(TEXT("ClampMin"), TEXT("0"))
		.Meta(TEXT("ToolTip"), TEXT("Throw speed (cm/s)."));
	TeskuRecipesField(Class, TEXT("MouseSensitivity"), &ThisClass::MouseSensitivity, TEXT("Tesku|Input"), TeskuRecipesReadWrite).Meta(TEXT("ClampMin"), TEXT("0"));
	TeskuRecipesField(Class, TEXT("LastShot"), &ThisClass::LastShot, TEXT("Tesku"), CPF_BlueprintVisible | CPF_BlueprintReadOnly | CPF_Transient)
		.Meta(TEXT("ToolTip"), TEXT("The last shot's result (the HUD prints it)."));
	TeskuRecipesField(Class, TEXT("LastShotActor"), &ThisClass::LastShotActor, TEXT("Tesku"), CPF_BlueprintVisible | CPF_BlueprintReadOnly | CPF_Transient);
)
IMPLEMENT_CLASS(ATeskuRecipeHUD,
	Class.Meta(TEXT("ToolTip"), TEXT("Crosshair, and what the last shot hit: class, substrate, where the class came from and the profile row."));
)
IMPLEMENT_CLASS(ATeskuRecipeGameMode,
	Class.Meta(TEXT("ToolTip"), TEXT("Spawns the recipe pawn and HUD; the Tesku_Range map uses it."));
)

namespace Tesku::Private::RecipePawn
{
	// The impact may have no decal, effect or sound, and the log line needs text for each of them.
	FString NameOrDash(const UObject* Object)
	{
		return Object ? Object->GetName() : FString(TEXT("-"));
	}
}

ATeskuRecipePawn::ATeskuRecipePawn(const FObjectInitializer& ObjectInitializer) : ACharacter(ObjectInitializer)
{
	GetCapsuleComponent()->InitCapsuleSize(34.0f, 88.0f);
	// The capsule turns with the controller's yaw but stays upright; pitch reaches only the
	// camera, through bUsePawnControlRotation below.
	bUseControllerRotationYaw = true;
	bUseControllerRotationPitch = false;
	GetCharacterMovement()->MaxWalkSpeed = 450.0f;
	// Under the engine's usual gravity of 980 cm/s2 this lifts the pawn about 103 cm: 450 x 450 /
	// (2 x 980).
	GetCharacterMovement()->JumpZVelocity = 450.0f;

	Camera = CreateDefaultSubobject<UCameraComponent>(TEXT("Camera"));
	Camera->SetupAttachment(GetCapsuleComponent());
	// Measured from the capsule's centre, which is 88 cm above its base, so the eye is 152 cm
	// above the floor.
	Camera->SetRelativeLocation(FVector(0.0, 0.0, 64.0));
	Camera->SetFieldOfView(85.0f);
	Camera->bUsePawnControlRotation = true;

	// Input is polled in Tick, so without ticking the pawn would ignore keys and mouse.
	PrimaryActorTick.bCanEverTick = true;
	Footsteps = CreateDefaultSubobject<UTeskuFootstepComponent>(TEXT("Footsteps"));
	AutoPossessPlayer = EAutoReceiveInput::Disabled;
}

// Shots, throws, LookAtPoint and the aim search all start from this point, which keeps them in
// line with what the camera shows. Without a camera the base class's eye position serves.
FVector ATeskuRecipePawn::GetPawnViewLocation() const
{
	return Camera ? Camera->GetComponentLocation() : ACharacter::GetPawnViewLocation();
}

void ATeskuRecipePawn::Tick(float DeltaSeconds)
{
	ACharacter::Tick(DeltaSeconds);
	HandleInput(DeltaSeconds);
}

void ATeskuRecipePawn::HandleInput(float DeltaSeconds)
{
	APlayerController* Player = Cast<APlayerController>(GetController());
	// A pawn without a player, or one controlled from another machine, reads no input here.
	if (!Player || !Player->IsLocalController()) { return; }
	// Fills in the footsteps' profile only while they have none, so one set on the component
	// itself wins. Doing it on each tick also catches a profile given to the pawn after
	// construction.
	if (Footsteps && Profile && !Footsteps->Profile) { Footsteps->Profile = Profile; }

	// Walking follows the view's heading only: looking down does not slow it.
	const FQuat Heading = FRotator(0.0, GetControlRotation().Yaw, 0.0).Quaternion();
	const FVector Forward = Heading.GetAxisX().GetSafeNormal(1e-8);
	const FVector Right = Heading.GetAxisY().GetSafeNormal(1e-8);
	// Opposite keys cancel out: W and S together give 1 - 1 = 0, and no input is added.
	const float Ahead = (Player->IsInputKeyDown(EKeys::W) ? 1.0f : 0.0f) - (Player->IsInputKeyDown(EKeys::S) ? 1.0f : 0.0f);
	const float Aside = (Player->IsInputKeyDown(EKeys::D) ? 1.0f : 0.0f) - (Player->IsInputKeyDown(EKeys::A) ? 1.0f : 0.0f);
	if (Ahead != 0.0f) { AddMovementInput(Forward, Ahead, false); }
	if (Aside != 0.0f) { AddMovementInput(Right, Aside, false); }

	float DeltaX = 0.0f, DeltaY = 0.0f;
	Player->GetInputMouseDelta(DeltaX, DeltaY);
	// The mouse delta is already the movement of this frame, so it is not multiplied by
	// DeltaSeconds; doing so would tie the turning speed to the frame rate.
	AddControllerYawInput(DeltaX * MouseSensitivity);
	AddControllerPitchInput(-(DeltaY * MouseSensitivity));

	// These three act once per press, not for as long as the key is held.
	if (Player->WasInputKeyJustPressed(EKeys::SpaceBar)) { Jump(); }
	if (Player->WasInputKeyJustPressed(EKeys::LeftMouseButton)) { FireFromView(); }
	if (Player->WasInputKeyJustPressed(EKeys::E)) { Throw(); }
}

bool ATeskuRecipePawn::Fire(const FVector& Start, const FVector& Direction)
{
	UWorld* World = GetWorld();
	if (!World) { return false; }
	// Unit length makes ShotRange a distance in cm and ShotImpulse a strength, however long the
	// given direction is.
	const FVector Along = Direction.GetSafeNormal(1e-8);
	FCollisionQueryParams Params(FName(TEXT("TeskuShot")), true);
	UTeskuImpactLibrary::MakeTraceParams(Params, this);
	FHitResult Hit;
	if (!World->LineTraceSingleByChannel(Hit, Start, Start + Along * ShotRange, ECC_Visibility, Params))
	{
		// Clears the earlier result, so that its class and row do not stay on the HUD beside a
		// miss.
		LastShot = FTeskuImpactResult();
		LastShotActor = TEXT("(nothing)");
		return false;
	}

	// The impact comes before the push because its result supplies the ImpulseScale used below.
	LastShot = UTeskuImpactLibrary::PlayImpact(this, Hit, ETeskuImpactKind::Bullet, 1.0f, Profile);
	AActor* HitActor = Hit.GetActor();
	LastShotActor = HitActor ? HitActor->GetActorLabel() : FString();
	// In kg cm/s: a ShotImpulse of 400 with a scale of 0.5 pushes with 200 along the shot.
	const FVector Impulse = Along * ShotImpulse * LastShot.ImpulseScale;
	// Only a simulating body can take an impulse. It is applied at the hit point, so an off-centre
	// shot also spins the body.
	if (UPrimitiveComponent* HitComponent = Hit.GetComponent(); HitComponent && HitComponent->IsSimulatingPhysics())
	{
		HitComponent->AddImpulseAtLocation(Impulse, Hit.ImpactPoint);
	}
	// Told of the shot whether or not the hit component simulates, with the same scaled impulse.
	if (UTeskuBreakableComponent* Breakable = HitActor ? HitActor->FindComponentByClass<UTeskuBreakableComponent>() : nullptr)
	{
		Breakable->NotifyShot(Hit, Impulse);
	}
	if (LastShot.bRicochet)
	{
		// Only a drawn line, 4 m long and gone after 0.15 s; the ricochet is not traced on to a
		// second hit.
		const FVector Reflected = FMath::GetReflectionVector(Along, Hit.ImpactNormal);
		DrawDebugLine(World, Hit.ImpactPoint, Hit.ImpactPoint + Reflected * 400.0, FColor(255, 220, 140, 255), false, 0.15f, 0, 0.6f);
	}

	const FTeskuHitMaterial& Material = LastShot.Material;
	const UEnum* Sources = StaticEnum<ETeskuHitSource>();
	UE_LOG(LogTeskuRecipes, Display, TEXT("Shot %s: class=%s substrate=%s slot=%s source=%s row=%s matched_by=%s decal=%s effect=%s sound=%s"), *LastShotActor,
		*Material.MaterialClass, *Material.Substrate, *Material.SlotName.ToString(), *Sources->GetNameByValue((int64)Material.Source).ToString(),
		*LastShot.Row.ToString(), *LastShot.MatchedBy, *Tesku::Private::RecipePawn::NameOrDash(LastShot.Decal),
		*Tesku::Private::RecipePawn::NameOrDash(LastShot.Effect), *Tesku::Private::RecipePawn::NameOrDash(LastShot.Sound));
	return true;
}

bool ATeskuRecipePawn::FireFromView()
{
	// The camera follows the same control rotation, so the shot passes through the crosshair.
	return Fire(GetPawnViewLocation(), GetControlRotation().Vector());
}

void ATeskuRecipePawn::LookAtPoint(const FVector& Target)
{
	FRotator Look = (Target - GetPawnViewLocation()).Rotation();
	Look.Roll = 0.0;
	// The pitch lives only in the controller: without one, the pawn just turns its body to the
	// target's heading.
	if (AController* Owner = GetController()) { Owner->SetControlRotation(Look); }
	SetActorRotation(FRotator(0.0, Look.Yaw, 0.0));
}

AActor* ATeskuRecipePawn::Throw()
{
	UWorld* World = GetWorld();
	if (!World || Throwables.IsEmpty()) { return nullptr; }
	// The remainder wraps the counter: with three entries, throws take 0, 1, 2 and then 0 again.
	// The empty check above keeps the divisor from being zero.
	const TSoftObjectPtr<UStaticMesh>& Entry = Throwables[NextThrowable % Throwables.Num()];
	// Counted before loading, so an entry that fails is passed over on the next throw.
	++NextThrowable;
	UStaticMesh* Mesh = LoadRecipeAsset(Entry);
	if (!Mesh) { return nullptr; }

	const FRotator View = GetControlRotation();
	const FVector Along = View.Vector();
	// Starts the mesh its bounding radius plus 60 cm ahead, 90 cm for a radius of 30, so that a
	// level throw clears the pawn's own 34 cm capsule.
	const FVector Location = GetPawnViewLocation() + Along * (Mesh->GetBounds().SphereRadius + 60.0);
	FActorSpawnParameters Parameters;
	// Spawns even where the body overlaps something, so a throw close to a wall still yields an
	// actor.
	Parameters.SpawnCollisionHandlingOverride = ESpawnActorCollisionHandlingMethod::AlwaysSpawn;
	AStaticMeshActor* Thrown = World->SpawnActor<AStaticMeshActor>(Location, FRotator(0.0, View.Yaw, 0.0), Parameters);
	if (!Thrown) { return nullptr; }

	UStaticMeshComponent* Body = Thrown->GetStaticMeshComponent();
	// A static mesh actor starts out static, and in that state would refuse both the new mesh and
	// the simulation, so mobility is changed first.
	Body->SetMobility(EComponentMobility::Movable);
	Body->SetStaticMesh(Mesh);
	Body->SetCollisionProfileName(UCollisionProfile::PhysicsActor_ProfileName);
	Body->SetSimulatePhysics(true);
	// The sound and buoyancy components are made at run time, so each must be registered to take
	// effect. By then the body already has its mesh and simulates.
	UTeskuCollisionSoundComponent* Sounds = NewObject<UTeskuCollisionSoundComponent>(Thrown);
	Thrown->AddInstanceComponent(Sounds);
	Sounds->RegisterComponent();
	UTeskuBuoyancyComponent* Buoyancy = NewObject<UTeskuBuoyancyComponent>(Thrown);
	Thrown->AddInstanceComponent(Buoyancy);
	Buoyancy->RegisterComponent();
	// The pawn's own velocity is added: thrown at 1000 cm/s while walking ahead at 450, the body
	// leaves at 1450.
	Body->SetPhysicsLinearVelocity(Along * ThrowSpeed + GetVelocity());
	// Removes the body after 90 seconds, so repeated throws do not pile up in the world.
	Thrown->SetLifeSpan(90.0f);
	return Thrown;
}

void ATeskuRecipeHUD::DrawHUD()
{
	AHUD::DrawHUD();
	if (!Canvas) { return; }
	const float CentreX = Canvas->ClipX * 0.5f;
	const float CentreY = Canvas->ClipY * 0.5f;
	const FLinearColor Cross(1.0f, 1.0f, 1.0f, 0.85f);
	// Four arms; the middle 6 x 6 pixels stay open.
	DrawLine(CentreX - 10.0f, CentreY, CentreX - 3.0f, CentreY, Cross, 2.0f);
	DrawLine(CentreX + 3.0f, CentreY, CentreX + 10.0f, CentreY, Cross, 2.0f);
	DrawLine(CentreX, CentreY - 10.0f, CentreX, CentreY - 3.0f, Cross, 2.0f);
	DrawLine(CentreX, CentreY + 3.0f, CentreX, CentreY + 10.0f, Cross, 2.0f);

	const ATeskuRecipePawn* Pawn = Cast<ATeskuRecipePawn>(GetOwningPawn());
	// The name is empty until the first shot, so only the crosshair shows; a miss stores a text
	// and is therefore printed.
	if (!Pawn || Pawn->LastShotActor.IsEmpty()) { return; }
	const FTeskuHitMaterial& Material = Pawn->LastShot.Material;
	const FString Source = StaticEnum<ETeskuHitSource>()->GetDisplayNameTextByValue((int64)Material.Source).ToString();
	const FString Suffix = Material.Substrate.IsEmpty() ? FString() : FString::Printf(TEXT(" / %s"), *Material.Substrate);
	const FString Class = Material.MaterialClass.IsEmpty() ? FString(TEXT("(no class)")) : Material.MaterialClass;
	const FString First = FString::Printf(TEXT("%s  \u00B7  %s%s"), *Pawn->LastShotActor, *Class, *Suffix);
	const FString Second = FString::Printf(TEXT("from %s  \u00B7  row %s (%s)"), *Source, *Pawn->LastShot.Row.ToString(), *Pawn->LastShot.MatchedBy);
	// Both lines are placed from the bottom edge: on a canvas 1080 high they start at 988 and
	// 1022.
	DrawText(First, FLinearColor(0.71f, 0.55f, 1.0f, 1.0f), 32.0f, Canvas->ClipY - 92.0f, UEngine::GetLargeFont(), 1.0f, false);
	DrawText(Second, FLinearColor(1.0f, 1.0f, 1.0f, 0.85f), 32.0f, Canvas->ClipY - 58.0f, UEngine::GetMediumFont(), 1.0f, false);
}

ATeskuRecipeGameMode::ATeskuRecipeGameMode(const FObjectInitializer& ObjectInitializer) : AGameModeBase(ObjectInitializer)
{
	DefaultPawnClass = ATeskuRecipePawn::StaticClass();
	HUDClass = ATeskuRecipeHUD::StaticClass();
}
