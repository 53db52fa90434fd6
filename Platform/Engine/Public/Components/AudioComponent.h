// UAudioComponent: one voice of a world: a sound played at a place with volume, pitch, a low-pass
// filter and voice limits. Nothing is heard; a voice ends when stopped, when a fade-out ends, or
// after a non-looping sound's duration, and an auto-destroying voice then goes away.
#pragma once

#include "Components/SceneComponent.h"
#include "CoreMinimal.h"
#include "Delegates/DelegateCombinations.h"

class USoundBase;
class USoundConcurrency;

DECLARE_DYNAMIC_MULTICAST_DELEGATE(FOnAudioFinished);

UCLASS()
class ENGINE_API UAudioComponent : public USceneComponent
{
	GENERATED_BODY()
	DECLARE_CLASS(UAudioComponent, USceneComponent, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	explicit UAudioComponent(const FObjectInitializer& ObjectInitializer);

	void SetSound(USoundBase* NewSound) { Sound = NewSound; }
	void SetVolumeMultiplier(float NewVolumeMultiplier) { VolumeMultiplier = NewVolumeMultiplier; }
	void SetPitchMultiplier(float NewPitchMultiplier) { PitchMultiplier = NewPitchMultiplier; }
	void SetLowPassFilterEnabled(bool bInLowPassFilterEnabled) { bEnableLowPassFilter = bInLowPassFilterEnabled; }
	void SetLowPassFilterFrequency(float InLowPassFilterFrequency) { LowPassFilterFrequency = InLowPassFilterFrequency; }

	/** Starts the voice from StartTime seconds in (again from there when it plays already). */
	virtual void Play(float StartTime = 0.0f);
	/** Plays from the start, rising from the volume level to full over the duration. */
	virtual void FadeIn(float FadeInDuration, float FadeVolumeLevel = 1.0f, float StartTime = 0.0f);
	/** Falls to the volume level over the duration, then stops. */
	virtual void FadeOut(float FadeOutDuration, float FadeVolumeLevel);
	virtual void Stop();
	bool IsPlaying() const { return bIsPlaying; }
	/** The fade's current factor on the volume (1 without a fade). */
	float GetFadeVolume() const;
	/** Seconds since the voice started playing. */
	float GetPlayTime() const { return PlayTime; }

	void TickComponent(float DeltaTime, ELevelTick TickType, FActorComponentTickFunction* ThisTickFunction) override;

	USoundBase* Sound = nullptr;
	float VolumeMultiplier = 1.0f;
	float PitchMultiplier = 1.0f;
	bool bEnableLowPassFilter = false;
	float LowPassFilterFrequency = 20000.0f;
	bool bAutoDestroy = false;
	bool bStopWhenOwnerDestroyed = true;
	TSet<USoundConcurrency*> ConcurrencySet;

	UPROPERTY(BlueprintAssignable)
	FOnAudioFinished OnAudioFinished;

private:
	void Finish();

	bool bIsPlaying = false;
	float PlayTime = 0.0f;
	float FadeFrom = 1.0f;
	float FadeTo = 1.0f;
	float FadeDuration = 0.0f;
	float FadeAge = 0.0f;
	bool bStopAfterFade = false;
};
