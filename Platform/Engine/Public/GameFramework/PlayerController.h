// APlayerController: a player's controller: the keys and mouse of this frame, look input turning
// the control rotation, the player's HUD, and console commands in the player's world. Nothing is
// read from a device: tests set the input (Testing/PlayerInputTesting.h).
#pragma once

#include "CoreMinimal.h"
#include "GameFramework/Controller.h"
#include "InputCoreTypes.h"

class AHUD;

UCLASS()
class ENGINE_API APlayerController : public AController
{
	GENERATED_BODY()
	DECLARE_CLASS(APlayerController, AController, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	explicit APlayerController(const FObjectInitializer& ObjectInitializer);

	bool IsInputKeyDown(const FKey& Key) const { return HeldKeys.Contains(Key); }
	/** Pressed in this frame (a key held on from before is not). */
	bool WasInputKeyJustPressed(const FKey& Key) const { return JustPressedKeys.Contains(Key); }
	void GetInputMouseDelta(float& DeltaX, float& DeltaY) const
	{
		DeltaX = MouseDelta.X;
		DeltaY = MouseDelta.Y;
	}

	/** Look input, applied to the control rotation at the end of the frame (pitch kept within ±89.9°). */
	void AddYawInput(float Val) { RotationInput.Yaw += Val; }
	void AddPitchInput(float Val) { RotationInput.Pitch += Val; }
	void AddRollInput(float Val) { RotationInput.Roll += Val; }
	bool IsLocalController() const override { return bLocal; }

	/** Runs a console line in this player's world; answers what the command wrote. */
	virtual FString ConsoleCommand(const FString& Command, bool bWriteToLog = true);

	AHUD* GetHUD() const { return MyHUD; }

	void Tick(float DeltaSeconds) override;

	/** Look input gathered this frame, not yet applied. */
	FRotator RotationInput = FRotator::ZeroRotator;
	AHUD* MyHUD = nullptr;

private:
	friend struct FPlayerInputTesting;
	TSet<FKey> HeldKeys;
	TSet<FKey> JustPressedKeys;
	FVector2D MouseDelta = FVector2D::ZeroVector;
	bool bLocal = true;
};
