// Test seams of players: the keys and mouse of the coming frame, whether a controller is local,
// the pawn input it produced, and a HUD drawn on a canvas of a given size.
#pragma once

#include "CoreMinimal.h"
#include "InputCoreTypes.h"

class AHUD;
class APawn;
class APlayerController;
class UCanvas;

struct ENGINE_API FPlayerInputTesting
{
	/** Held until released; a key held from before is no new press. */
	static void HoldKey(APlayerController* Controller, const FKey& Key);
	static void ReleaseKey(APlayerController* Controller, const FKey& Key);
	/** Held and pressed in the coming frame (the press lasts that frame only). */
	static void PressKey(APlayerController* Controller, const FKey& Key);
	/** The mouse movement of the coming frame. */
	static void SetMouseDelta(APlayerController* Controller, float DeltaX, float DeltaY);
	static void SetLocal(APlayerController* Controller, bool bLocal);

	enum class EInputKind : uint8
	{
		Movement,
		Yaw,
		Pitch,
		Roll,
	};
	struct FPawnInput
	{
		EInputKind Kind = EInputKind::Movement;
		/** The movement's direction times its scale; a look input's value in X. */
		FVector Value = FVector::ZeroVector;
	};
	/** Every movement and look input the pawn was given since the last reset, in order. */
	static TArray<FPawnInput> GetPawnInputs(const APawn* Pawn);
	static void Reset();

	/** Runs the HUD's DrawHUD on a fresh canvas of the size given and answers that canvas. */
	static UCanvas* DrawHUD(AHUD* HUD, float ClipX, float ClipY);
};
