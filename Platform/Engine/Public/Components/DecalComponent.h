// UDecalComponent: a material projected onto surfaces in a box (DecalSize holds the box's
// half-extents), with a life span and a fade-out. Nothing is drawn here.
#pragma once

#include "Components/SceneComponent.h"
#include "CoreMinimal.h"
#include "Engine/TimerHandle.h"

class UMaterialInterface;

UCLASS()
class ENGINE_API UDecalComponent : public USceneComponent
{
	GENERATED_BODY()
	DECLARE_CLASS(UDecalComponent, USceneComponent, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	UDecalComponent() = default;
	explicit UDecalComponent(const FObjectInitializer& ObjectInitializer) : USceneComponent(ObjectInitializer) {}

	void SetDecalMaterial(UMaterialInterface* NewDecalMaterial) { DecalMaterial = NewDecalMaterial; }
	UMaterialInterface* GetDecalMaterial() const { return DecalMaterial; }
	/** Screen size below which the decal fades out; 0 never fades by distance. */
	void SetFadeScreenSize(float NewFadeScreenSize) { FadeScreenSize = NewFadeScreenSize; }
	/** Starts fading after the delay for the duration; with bDestroyOwnerAfterFading the owner goes too. */
	void SetFadeOut(float StartDelay, float Duration, bool bDestroyOwnerAfterFading = true);
	float GetFadeStartDelay() const { return FadeStartDelay; }
	float GetFadeDuration() const { return FadeDuration; }
	bool GetDestroyOwnerAfterFade() const { return bDestroyOwnerAfterFade; }
	/** Destroys the decal after the seconds of game time (0 keeps it). */
	void SetLifeSpan(float LifeSpan);

	UMaterialInterface* DecalMaterial = nullptr;
	FVector DecalSize = FVector(128.0, 256.0, 256.0);
	float FadeScreenSize = 0.01f;

protected:
	void OnUnregister() override;

private:
	void LifeSpanCallback();

	float FadeStartDelay = 0.0f;
	float FadeDuration = 0.0f;
	bool bDestroyOwnerAfterFade = true;
	FTimerHandle LifeSpanTimer;
};
