// AHUD: what a player's screen shows over the world, drawn by DrawHUD on the frame's canvas.
#pragma once

#include "CoreMinimal.h"
#include "GameFramework/Actor.h"

class APawn;
class APlayerController;
class UCanvas;
class UFont;

UCLASS()
class ENGINE_API AHUD : public AActor
{
	GENERATED_BODY()
	DECLARE_CLASS(AHUD, AActor, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	AHUD() = default;
	explicit AHUD(const FObjectInitializer& ObjectInitializer) : AActor(ObjectInitializer) {}

	/** Called each frame with Canvas set; the base draws nothing. */
	virtual void DrawHUD() {}
	void DrawLine(float StartScreenX, float StartScreenY, float EndScreenX, float EndScreenY, FLinearColor LineColor, float LineThickness = 0.0f);
	/** Scale grows the text; with bScalePosition the position is scaled too. */
	void DrawText(const FString& Text, FLinearColor TextColor, float ScreenX, float ScreenY, UFont* Font = nullptr, float Scale = 1.0f,
		bool bScalePosition = false);
	/** The owning player's pawn (the HUD's owner is its player controller). */
	APawn* GetOwningPawn() const;
	APlayerController* GetOwningPlayerController() const;

	UCanvas* Canvas = nullptr;
};
