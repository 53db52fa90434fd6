/*
 * Implements pawns, characters, their controllers, the HUD and the hooks that let tests drive
 * player input. A pawn gathers movement until ConsumeMovementInputVector takes it, and passes look
 * input to its player controller. The controller's Tick turns that input into the control
 * rotation, hands it to the pawn's FaceRotation, then clears the frame's input. Inputs given to a
 * pawn are also written to a shared journal, which FPlayerInputTesting reads back. HUD drawing is
 * recorded as lines and texts on a canvas that is set only while DrawHUD runs.
 */
#include "Components/CapsuleComponent.h"
#include "Engine/Canvas.h"
#include "Engine/Engine.h"
#include "Engine/Font.h"
#include "Engine/World.h"
#include "EngineUtils.h"
#include "GameFramework/Character.h"
#include "GameFramework/CharacterMovementComponent.h"
#include "GameFramework/GameModeBase.h"
#include "GameFramework/HUD.h"
#include "GameFramework/Pawn.h"
#include "GameFramework/PlayerController.h"
#include "GameFramework/PlayerStart.h"
#include "HAL/IConsoleManager.h"
#include "Misc/OutputDeviceRedirector.h"
#include "Misc/StringOutputDevice.h"
#include "Testing/PlayerInputTesting.h"
#include "UObject/PropertyTable.h"
#include "UObject/WeakObjectPtrTemplates.h"

IMPLEMENT_ENUM(EAutoReceiveInputType, TEXT("/Script/Engine"),
	{EAutoReceiveInput::Disabled, TEXT("Disabled")},
	{EAutoReceiveInput::Player0, TEXT("Player0")},
	{EAutoReceiveInput::Player1, TEXT("Player1")},
	{EAutoReceiveInput::Player2, TEXT("Player2")},
	{EAutoReceiveInput::Player3, TEXT("Player3")})

IMPLEMENT_CLASS(AController)
IMPLEMENT_CLASS(APlayerController)
IMPLEMENT_CLASS(APawn,
	Class.Property(TEXT("AutoPossessPlayer"), &ThisClass::AutoPossessPlayer, CPF_Edit);
	Class.Property(TEXT("bUseControllerRotationPitch"), &ThisClass::bUseControllerRotationPitch, CPF_Edit);
	Class.Property(TEXT("bUseControllerRotationYaw"), &ThisClass::bUseControllerRotationYaw, CPF_Edit);
	Class.Property(TEXT("bUseControllerRotationRoll"), &ThisClass::bUseControllerRotationRoll, CPF_Edit);
	Class.Property(TEXT("BaseEyeHeight"), &ThisClass::BaseEyeHeight, CPF_Edit);
)
IMPLEMENT_CLASS(ACharacter,
	Class.Property(TEXT("CapsuleComponent"), &ThisClass::CapsuleComponent);
	Class.Property(TEXT("CharacterMovement"), &ThisClass::CharacterMovement);
)
IMPLEMENT_CLASS(UCharacterMovementComponent,
	Class.Property(TEXT("MaxWalkSpeed"), &ThisClass::MaxWalkSpeed, CPF_Edit);
	Class.Property(TEXT("JumpZVelocity"), &ThisClass::JumpZVelocity, CPF_Edit);
)
IMPLEMENT_CLASS(AHUD)
IMPLEMENT_CLASS(UCanvas)
IMPLEMENT_CLASS(UFont)
IMPLEMENT_CLASS(AGameModeBase)
IMPLEMENT_CLASS(APlayerStart,
	Class.Property(TEXT("CapsuleComponent"), &ThisClass::CapsuleComponent);
	Class.Property(TEXT("PlayerStartTag"), &ThisClass::PlayerStartTag, CPF_Edit);
)

namespace UE::Engine::Private::PawnInput
{
	// A pawn driven every frame for minutes must not grow its journal without end.
	constexpr int32 MaxInputsPerPawn = 1024;

	// One list for the whole process, created on first use. Its keys are weak, so the journal does
	// not keep a pawn alive.
	TArray<TPair<TWeakObjectPtr<const APawn>, TArray<FPlayerInputTesting::FPawnInput>>>& Journal()
	{
		static TArray<TPair<TWeakObjectPtr<const APawn>, TArray<FPlayerInputTesting::FPawnInput>>> Instance;
		return Instance;
	}

	void Record(const APawn* Pawn, FPlayerInputTesting::EInputKind Kind, const FVector& Value)
	{
		auto& List = Journal();
		TArray<FPlayerInputTesting::FPawnInput>* Inputs = nullptr;
		for (auto& Entry : List)
		{
			if (Entry.Key.Get() == Pawn) { Inputs = &Entry.Value; }
		}
		if (!Inputs)
		{
			// Entries of destroyed pawns are cleared out only when a new pawn is added. This comes
			// before the append because Inputs points into the list, and a later removal could
			// move what it points at.
			List.RemoveAll([](const auto& Entry) { return !Entry.Key.IsValid(); });
			Inputs = &List.Emplace_GetRef(TWeakObjectPtr<const APawn>(Pawn), TArray<FPlayerInputTesting::FPawnInput>()).Value;
		}
		// At 1024 inputs the oldest goes, so the journal holds the latest ones in the order they
		// were given.
		if (Inputs->Num() >= MaxInputsPerPawn) { Inputs->RemoveAt(0); }
		FPlayerInputTesting::FPawnInput Input;
		Input.Kind = Kind;
		Input.Value = Value;
		Inputs->Add(Input);
	}
}

// Both sides are freed first: the pawn's former controller lets go of it, then this controller
// lets go of its own pawn. Only then is the new link made, so neither side is left with two
// partners. The view starts out along the pawn's facing. Null or the pawn already held changes
// nothing.
void AController::Possess(APawn* InPawn)
{
	if (!InPawn || InPawn == Pawn) { return; }
	if (InPawn->Controller && InPawn->Controller != this) { InPawn->Controller->UnPossess(); }
	if (Pawn) { UnPossess(); }
	Pawn = InPawn;
	InPawn->PossessedBy(this);
	SetControlRotation(InPawn->GetActorRotation());
}

void AController::UnPossess()
{
	if (!Pawn) { return; }
	APawn* Held = Pawn;
	// Cleared before the pawn is told, so a call back into UnPossess from UnPossessed finds
	// nothing to release and returns.
	Pawn = nullptr;
	Held->UnPossessed();
}

APlayerController::APlayerController(const FObjectInitializer& ObjectInitializer) : AController(ObjectInitializer)
{
	bIsPlayerController = true;
	PrimaryActorTick.bCanEverTick = true;
	// After the pawns: the look input they gave this frame turns the view, then the frame's keys end.
	PrimaryActorTick.TickGroup = TG_PostUpdateWork;
}

// Runs the command through the engine when there is one, otherwise through the console manager
// directly, and returns the text it printed.
FString APlayerController::ConsoleCommand(const FString& Command, bool bWriteToLog)
{
	FStringOutputDevice Output;
	if (GEngine) { GEngine->Exec(GetWorld(), *Command, Output); }
	else { IConsoleManager::Get().ProcessUserConsoleInput(*Command, Output, GetWorld()); }
	if (bWriteToLog && !Output.IsEmpty() && GLog) { GLog->Log(Output); }
	// The output device is itself a string, so its text is moved out rather than copied. This must
	// follow the logging, which still needs the text.
	return MoveTemp(static_cast<FString&>(Output));
}

void APlayerController::Tick(float DeltaSeconds)
{
	AController::Tick(DeltaSeconds);
	if (!RotationInput.IsZero())
	{
		FRotator View = ControlRotation + RotationInput;
		// The angle is brought into -180 to 180 before the clamp: 350 becomes -10 and stays, where
		// clamping it directly would give 89.9. Looking up from 80 by 15 gives 95, held at 89.9,
		// just short of straight up, where yaw and roll become indistinguishable.
		View.Pitch = FMath::Clamp(FRotator::NormalizeAxis(View.Pitch), -89.9, 89.9);
		SetControlRotation(View);
	}
	RotationInput = FRotator::ZeroRotator;
	// Done on every tick, even without look input, so a control rotation set elsewhere reaches the
	// pawn too.
	if (Pawn) { Pawn->FaceRotation(ControlRotation, DeltaSeconds); }
	// These two last one frame, so they are cleared at the very end; held keys stay until they are
	// released.
	JustPressedKeys.Reset();
	MouseDelta = FVector2D::ZeroVector;
}

APawn::APawn(const FObjectInitializer& ObjectInitializer) : AActor(ObjectInitializer)
{
	PrimaryActorTick.bCanEverTick = true;
}

FVector APawn::GetPawnViewLocation() const
{
	// The eye height is added along the world's up axis and does not tilt with the pawn.
	return GetActorLocation() + FVector(0.0, 0.0, BaseEyeHeight);
}

FRotator APawn::GetControlRotation() const
{
	return Controller ? Controller->GetControlRotation() : FRotator::ZeroRotator;
}

bool APawn::IsPlayerControlled() const
{
	return Controller && Controller->IsPlayerController();
}

bool APawn::IsLocallyControlled() const
{
	return Controller && Controller->IsLocalController();
}

// Inputs add up and are not limited here: (1, 0, 0) at 1 and (0, 1, 0) at 0.5 leave (1, 0.5, 0).
// Zero input is neither added nor recorded.
void APawn::AddMovementInput(FVector WorldDirection, float ScaleValue, bool bForce)
{
	if (ScaleValue == 0.0f || WorldDirection.IsZero()) { return; }
	ControlInputVector += WorldDirection * ScaleValue;
	UE::Engine::Private::PawnInput::Record(this, FPlayerInputTesting::EInputKind::Movement, WorldDirection * ScaleValue);
}

// Reading empties the sum, so the same input cannot move the pawn twice.
FVector APawn::ConsumeMovementInputVector()
{
	const FVector Input = ControlInputVector;
	ControlInputVector = FVector::ZeroVector;
	return Input;
}

void APawn::AddControllerYawInput(float Val)
{
	if (Val == 0.0f) { return; }
	// Recorded before the controller is looked at, so the journal shows the input even for a pawn
	// that no local player controls. The amount sits in X, as it does for pitch and roll.
	UE::Engine::Private::PawnInput::Record(this, FPlayerInputTesting::EInputKind::Yaw, FVector(Val, 0.0, 0.0));
	if (APlayerController* Player = Cast<APlayerController>(Controller); Player && Player->IsLocalController()) { Player->AddYawInput(Val); }
}

void APawn::AddControllerPitchInput(float Val)
{
	if (Val == 0.0f) { return; }
	UE::Engine::Private::PawnInput::Record(this, FPlayerInputTesting::EInputKind::Pitch, FVector(Val, 0.0, 0.0));
	if (APlayerController* Player = Cast<APlayerController>(Controller); Player && Player->IsLocalController()) { Player->AddPitchInput(Val); }
}

void APawn::AddControllerRollInput(float Val)
{
	if (Val == 0.0f) { return; }
	UE::Engine::Private::PawnInput::Record(this, FPlayerInputTesting::EInputKind::Roll, FVector(Val, 0.0, 0.0));
	if (APlayerController* Player = Cast<APlayerController>(Controller); Player && Player->IsLocalController()) { Player->AddRollInput(Val); }
}

// Axes whose flag is off keep the actor's present angle. With all three off the rotation is not
// written at all.
void APawn::FaceRotation(FRotator NewControlRotation, float)
{
	if (!bUseControllerRotationPitch && !bUseControllerRotationYaw && !bUseControllerRotationRoll) { return; }
	FRotator Facing = GetActorRotation();
	if (bUseControllerRotationPitch) { Facing.Pitch = NewControlRotation.Pitch; }
	if (bUseControllerRotationYaw) { Facing.Yaw = NewControlRotation.Yaw; }
	if (bUseControllerRotationRoll) { Facing.Roll = NewControlRotation.Roll; }
	SetActorRotation(Facing);
}

void APawn::BeginPlay()
{
	AActor::BeginPlay();
	UWorld* World = GetWorld();
	// A pawn that already has a controller keeps it; automatic possession is only for one that has
	// none.
	if (AutoPossessPlayer == EAutoReceiveInput::Disabled || !World || Controller) { return; }
	APlayerController* Player = nullptr;
	for (TActorIterator<APlayerController> It(World); It; ++It)
	{
		Player = *It;
		break;
	}
	// A world without a player controller gets one spawned, so a pawn placed in a bare level can
	// still be controlled.
	if (!Player) { Player = World->SpawnActor<APlayerController>(); }
	if (Player) { Player->Possess(this); }
}

ACharacter::ACharacter(const FObjectInitializer& ObjectInitializer) : APawn(ObjectInitializer)
{
	CapsuleComponent = CreateDefaultSubobject<UCapsuleComponent>(TEXT("CollisionCylinder"));
	// Radius and half height: the capsule is 68 wide and 176 tall.
	CapsuleComponent->InitCapsuleSize(34.0f, 88.0f);
	CapsuleComponent->SetCollisionProfileName(TEXT("Pawn"));
	RootComponent = CapsuleComponent;
	CharacterMovement = CreateDefaultSubobject<UCharacterMovementComponent>(TEXT("CharMoveComp"));
	// Only yaw follows the view, so the character turns with the player but stays upright when
	// they look up or down.
	bUseControllerRotationPitch = false;
	bUseControllerRotationYaw = true;
	bUseControllerRotationRoll = false;
}

// The launch happens only from the ground. Switching to falling means that a second call in the
// air sets the pressed flag but adds no speed.
void ACharacter::Jump()
{
	bPressedJump = true;
	if (CharacterMovement && CharacterMovement->IsMovingOnGround())
	{
		CharacterMovement->Velocity.Z = CharacterMovement->JumpZVelocity;
		CharacterMovement->SetMovementMode(MOVE_Falling);
		++JumpCurrentCount;
	}
}

// Taken from the movement component, because a walking character is not a simulated body and the
// base version would report zero.
FVector ACharacter::GetVelocity() const
{
	return CharacterMovement ? CharacterMovement->Velocity : FVector::ZeroVector;
}

void UCharacterMovementComponent::SetMovementMode(EMovementMode NewMovementMode, uint8 NewCustomMode)
{
	MovementMode = NewMovementMode;
	// The custom mode has meaning only together with MOVE_Custom and is zero otherwise, so no old
	// value lingers.
	CustomMovementMode = NewMovementMode == MOVE_Custom ? NewCustomMode : 0;
	// Landing cancels the fall speed. Falling leaves Z alone, which is what lets Jump set its
	// speed before it changes the mode.
	if (NewMovementMode == MOVE_Walking || NewMovementMode == MOVE_NavWalking) { Velocity.Z = 0.0; }
}

ACharacter* UCharacterMovementComponent::GetCharacterOwner() const
{
	return Cast<ACharacter>(GetOwner());
}

void AHUD::DrawLine(float StartScreenX, float StartScreenY, float EndScreenX, float EndScreenY, FLinearColor LineColor, float LineThickness)
{
	// Outside DrawHUD there is no canvas, and the call is dropped.
	if (!Canvas) { return; }
	UCanvas::FDrawnLine Line;
	Line.Start = FVector2D(StartScreenX, StartScreenY);
	Line.End = FVector2D(EndScreenX, EndScreenY);
	Line.Color = LineColor;
	Line.Thickness = LineThickness;
	Canvas->DrawnLines.Add(Line);
}

void AHUD::DrawText(const FString& Text, FLinearColor TextColor, float ScreenX, float ScreenY, UFont* Font, float Scale, bool bScalePosition)
{
	if (!Canvas || Text.IsEmpty()) { return; }
	UCanvas::FDrawnText Drawn;
	Drawn.Text = Text;
	Drawn.Color = TextColor;
	// With bScalePosition the position grows with the text: (100, 50) at scale 2 lands on (200,
	// 100). Otherwise the scale affects the text alone.
	Drawn.Position = bScalePosition ? FVector2D(ScreenX * Scale, ScreenY * Scale) : FVector2D(ScreenX, ScreenY);
	Drawn.Font = Font;
	Drawn.Scale = Scale;
	Canvas->DrawnTexts.Add(Drawn);
}

// The HUD's owner is expected to be its player controller; any other owner, or none, gives null,
// and GetOwningPawn then does too.
APlayerController* AHUD::GetOwningPlayerController() const
{
	return Cast<APlayerController>(GetOwner());
}

APawn* AHUD::GetOwningPawn() const
{
	const APlayerController* Player = GetOwningPlayerController();
	return Player ? Player->GetPawn() : nullptr;
}

// Starting choices that a derived game mode replaces in its own constructor.
AGameModeBase::AGameModeBase(const FObjectInitializer& ObjectInitializer) : AActor(ObjectInitializer)
{
	DefaultPawnClass = APawn::StaticClass();
	HUDClass = AHUD::StaticClass();
	PlayerControllerClass = APlayerController::StaticClass();
}

APlayerStart::APlayerStart(const FObjectInitializer& ObjectInitializer) : AActor(ObjectInitializer)
{
	CapsuleComponent = CreateDefaultSubobject<UCapsuleComponent>(TEXT("CollisionCapsule"));
	// The half height of 92 equals the height at which the level templates put the start, so the
	// capsule just touches a floor at 0.
	CapsuleComponent->InitCapsuleSize(40.0f, 92.0f);
	RootComponent = CapsuleComponent;
}

void FPlayerInputTesting::HoldKey(APlayerController* Controller, const FKey& Key)
{
	if (Controller) { Controller->HeldKeys.Add(Key); }
}

void FPlayerInputTesting::ReleaseKey(APlayerController* Controller, const FKey& Key)
{
	if (Controller) { Controller->HeldKeys.Remove(Key); }
}

// The key counts as held until ReleaseKey, but as just pressed only until the controller's next
// Tick. Releasing it earlier does not take back the press.
void FPlayerInputTesting::PressKey(APlayerController* Controller, const FKey& Key)
{
	if (!Controller) { return; }
	Controller->HeldKeys.Add(Key);
	Controller->JustPressedKeys.Add(Key);
}

// Replaces the frame's movement instead of adding to it, and the controller's Tick sets it back to
// zero.
void FPlayerInputTesting::SetMouseDelta(APlayerController* Controller, float DeltaX, float DeltaY)
{
	if (Controller) { Controller->MouseDelta = FVector2D(DeltaX, DeltaY); }
}

void FPlayerInputTesting::SetLocal(APlayerController* Controller, bool bLocal)
{
	if (Controller) { Controller->bLocal = bLocal; }
}

// Gives a copy, oldest input first, which later input does not change. A pawn with no recorded
// input gives an empty list.
TArray<FPlayerInputTesting::FPawnInput> FPlayerInputTesting::GetPawnInputs(const APawn* Pawn)
{
	for (const auto& Entry : UE::Engine::Private::PawnInput::Journal())
	{
		if (Entry.Key.Get() == Pawn) { return Entry.Value; }
	}
	return {};
}

// Forgets the recorded inputs of all pawns; keys and mouse state on the controllers stay.
void FPlayerInputTesting::Reset()
{
	UE::Engine::Private::PawnInput::Journal().Reset();
}

// Each call draws on a new canvas of the given size and returns it, so the caller can inspect the
// recorded lines and texts.
UCanvas* FPlayerInputTesting::DrawHUD(AHUD* HUD, float ClipX, float ClipY)
{
	if (!HUD) { return nullptr; }
	UCanvas* Canvas = NewObject<UCanvas>(HUD);
	Canvas->ClipX = ClipX;
	Canvas->ClipY = ClipY;
	HUD->Canvas = Canvas;
	HUD->DrawHUD();
	// Taken away again so that later draw calls are ignored. The HUD no longer refers to the
	// canvas, so a caller that needs it past a garbage collection must hold it.
	HUD->Canvas = nullptr;
	return Canvas;
}
