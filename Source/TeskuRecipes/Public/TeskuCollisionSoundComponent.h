// UTeskuCollisionSoundComponent: the contact router of one simulating body. Hits strong enough
// play the profile row's impact; a held contact is classified each tick as resting, sliding or
// rolling and plays the row's loop, whose volume, brightness and (rolling) pitch follow the contact;
// every change of contact is broadcast as a Contact event.
#pragma once

#include "Components/ActorComponent.h"
#include "CoreMinimal.h"
#include "Engine/HitResult.h"
#include "TeskuImpactTypes.h"
#include "UObject/WeakObjectPtrTemplates.h"
#include "TeskuCollisionSoundComponent.generated.h"

class UAudioComponent;
class UPrimitiveComponent;
class USoundBase;
class UTeskuImpactProfile;

UCLASS(ClassGroup = (Tesku), meta = (BlueprintSpawnableComponent, DisplayName = "Tesku Collision Sound"))
class TESKURECIPES_API UTeskuCollisionSoundComponent : public UActorComponent
{
	GENERATED_BODY()
	DECLARE_CLASS(UTeskuCollisionSoundComponent, UActorComponent, CLASS_None, CASTCLASS_None, TEXT("/Script/TeskuRecipes"), TESKURECIPES_API)

public:
	explicit UTeskuCollisionSoundComponent(const FObjectInitializer& ObjectInitializer);

	void BeginPlay() override;
	void EndPlay(const EEndPlayReason::Type EndPlayReason) override;
	void TickComponent(float DeltaTime, ELevelTick TickType, FActorComponentTickFunction* ThisTickFunction) override;

	/** Bound to the body's OnComponentHit. */
	UFUNCTION()
	void HandleHit(UPrimitiveComponent* HitComponent, AActor* OtherActor, UPrimitiveComponent* OtherComp, FVector NormalImpulse, const FHitResult& Hit);

	/** At rest, sliding (the contact point slips) or rolling (it barely slips); OutSpeed drives the loop. */
	static ETeskuContactKind ClassifyContact(float TangentialSpeed, float SlipSpeed, float RestBelow, float RollSlip, float& OutSpeed);
	/** 0..1.3: loudness by mass times how far the speed change is between silent and full. */
	static float ComputeIntensity(float NormalImpulse, float MassKg, float SilentBelow, float FullAt);
	/** 0..1: the square root of the force share times the speed share. */
	static float ContactGain(float NormalForceN, float SpeedCmS, float FullForceN, float FullSpeedCmS);
	/** 400 Hz at 2 cm/s rising logarithmically to 14 kHz at 400 cm/s. */
	static float ContactLowPassHz(float SpeedCmS);

	UTeskuImpactProfile* Profile = nullptr;
	float MinSpeedChange = 40.0f;
	float FullSpeedChange = 600.0f;
	float MinInterval = 0.04f;
	bool bContactSounds = true;
	float SlideSpeed = 2.0f;
	float RollSlipFraction = 0.25f;
	float FullContactForce = 50.0f;
	float FullContactSpeed = 300.0f;
	float ContactVolume = 0.6f;
	float ContactHoldTime = 0.05f;
	float ContactFadeTime = 0.08f;

	int32 SoundsPlayed = 0;
	int32 ContactsStarted = 0;
	ETeskuContactKind CurrentContact = ETeskuContactKind::None;
	float CurrentContactSpeed = 0.0f;
	float CurrentContactGain = 0.0f;
	UAudioComponent* Voice = nullptr;

private:
	void ResolveContactSounds(UPrimitiveComponent* HitComponent, const FHitResult& Hit);
	/** The hit, or the body itself when what it touched resolves to no material. */
	FHitResult SoundingHit(UPrimitiveComponent* HitComponent, const FHitResult& Hit) const;
	void RaiseContact(ETeskuContactKind Kind, float SpeedCmS, float Gain);
	void StopVoice(float FadeSeconds);
	float RollPitch(float SpeedCmS) const;

	TWeakObjectPtr<UPrimitiveComponent> Body;
	double LastImpactTime = -1.0;
	double LastContactTime = -1.0;
	FVector ContactPoint = FVector::ZeroVector;
	FVector ContactNormal = FVector::UpVector;
	float ContactForceN = 0.0f;
	TWeakObjectPtr<UPrimitiveComponent> OtherBody;
	TWeakObjectPtr<UPrimitiveComponent> ResolvedFor;
	TWeakObjectPtr<USoundBase> SlideLoop;
	TWeakObjectPtr<USoundBase> RollLoop;
	float ContactNoiseLoudness = 0.0f;
	FString ContactTag;
	FTeskuHitMaterial ContactMaterial;
	FName ContactRow;
	FString ContactMatchedBy;
	FHitResult ContactHit;
	ETeskuContactKind RaisedContact = ETeskuContactKind::None;
	ETeskuContactKind VoiceKind = ETeskuContactKind::None;
	float SmoothedGain = 0.0f;
	double LastNoiseTime = -1.0;
};
