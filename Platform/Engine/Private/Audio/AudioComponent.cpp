/*
 * Keeps the play state of sound voices by game time and records every start for tests.
 * FAudioDevice::CreateComponent makes, places and registers a voice and may start it; Play and
 * FadeIn set its clock and fade, and TickComponent moves both forward. Stop, a completed fade to
 * silence and the end of a sound that does not loop all lead to Finish, which tells the listeners
 * and may destroy the component. The list of recorded plays is shared by all voices and grows
 * until FAudioTesting::Reset.
 */
#include "Components/AudioComponent.h"

#include "AudioDevice.h"
#include "CoreGlobals.h"
#include "Engine/World.h"
#include "GameFramework/WorldSettings.h"
#include "Sound/SoundAttenuation.h"
#include "Sound/SoundBase.h"
#include "Sound/SoundConcurrency.h"
#include "Sound/SoundWave.h"
#include "Testing/AudioTesting.h"
#include "UObject/PropertyTable.h"

IMPLEMENT_CLASS(USoundBase,
	Class.Property(TEXT("Duration"), &ThisClass::Duration, CPF_Edit);
	Class.Property(TEXT("AttenuationSettings"), &ThisClass::AttenuationSettings, CPF_Edit);
)
IMPLEMENT_CLASS(USoundWave,
	Class.Property(TEXT("bLooping"), &ThisClass::bLooping, CPF_Edit);
	Class.Property(TEXT("NumChannels"), &ThisClass::NumChannels);
	Class.Property(TEXT("SampleRate"), &ThisClass::SampleRate);
)
IMPLEMENT_ENUM(EMaxConcurrentResolutionRuleType, TEXT("/Script/Engine"),
	{EMaxConcurrentResolutionRule::PreventNew, TEXT("PreventNew")},
	{EMaxConcurrentResolutionRule::StopOldest, TEXT("StopOldest")},
	{EMaxConcurrentResolutionRule::StopFarthestThenPreventNew, TEXT("StopFarthestThenPreventNew")},
	{EMaxConcurrentResolutionRule::StopFarthestThenOldest, TEXT("StopFarthestThenOldest")},
	{EMaxConcurrentResolutionRule::StopLowestPriority, TEXT("StopLowestPriority")},
	{EMaxConcurrentResolutionRule::StopQuietest, TEXT("StopQuietest")},
	{EMaxConcurrentResolutionRule::StopLowestPriorityThenPreventNew, TEXT("StopLowestPriorityThenPreventNew")})
IMPLEMENT_STRUCT(FSoundConcurrencySettings, TEXT("/Script/Engine"),
	Struct.Property(TEXT("MaxCount"), &ThisStruct::MaxCount);
	Struct.Property(TEXT("bLimitToOwner"), &ThisStruct::bLimitToOwner);
	Struct.Property(TEXT("ResolutionRule"), &ThisStruct::ResolutionRule);
)
IMPLEMENT_CLASS(USoundConcurrency,
	Class.Property(TEXT("Concurrency"), &ThisClass::Concurrency, CPF_Edit);
)
IMPLEMENT_CLASS(UAudioComponent)

namespace
{
	// The list is made on first use, so it does not depend on the order in which static objects
	// are set up.
	TArray<FAudioTesting::FPlayed>& PlayedVoices()
	{
		static TArray<FAudioTesting::FPlayed> Played;
		return Played;
	}

	// Takes the settings as they are at the moment of the play, so a voice has to be configured
	// before it is started for the record to show it.
	void RecordPlay(UAudioComponent& Voice, bool bFadeIn)
	{
		FAudioTesting::FPlayed& Played = PlayedVoices().AddDefaulted_GetRef();
		Played.Voice = &Voice;
		Played.World = Voice.GetWorld();
		Played.Sound = Voice.Sound;
		Played.Location = Voice.GetComponentLocation();
		Played.Volume = Voice.VolumeMultiplier;
		Played.Pitch = Voice.PitchMultiplier;
		Played.bLowPass = Voice.bEnableLowPassFilter;
		Played.LowPassHz = Voice.LowPassFilterFrequency;
		Played.bAutoDestroy = Voice.bAutoDestroy;
		for (USoundConcurrency* Concurrency : Voice.ConcurrencySet) { Played.Concurrency.Add(Concurrency); }
		Played.bFadeIn = bFadeIn;
	}
}

// The reference is to the live list: later plays add to it and Reset empties it.
const TArray<FAudioTesting::FPlayed>& FAudioTesting::GetPlayed()
{
	return PlayedVoices();
}

void FAudioTesting::Reset()
{
	PlayedVoices().Reset();
}

UAudioComponent::UAudioComponent(const FObjectInitializer& ObjectInitializer) : USceneComponent(ObjectInitializer)
{
	// Without the tick, PlayTime and fades would stand still and a sound would not end by itself.
	PrimaryComponentTick.bCanEverTick = true;
	// Voices go on while the game is paused only when asked; here they follow game time.
	PrimaryComponentTick.TickGroup = TG_PostPhysics;
}

void UAudioComponent::Play(float StartTime)
{
	bIsPlaying = true;
	PlayTime = FMath::Max(StartTime, 0.0f);
	// Drops a fade still under way, so a voice restarted during a fade-out is back at full volume
	// and no longer stops when that fade would have ended.
	FadeFrom = FadeTo = 1.0f;
	FadeDuration = FadeAge = 0.0f;
	bStopAfterFade = false;
	RecordPlay(*this, false);
}

void UAudioComponent::FadeIn(float FadeInDuration, float FadeVolumeLevel, float StartTime)
{
	// Play has to come first: it resets the fade values set below and adds the record that the
	// next line marks.
	Play(StartTime);
	PlayedVoices().Last().bFadeIn = true;
	if (FadeInDuration <= 0.0f) { return; }
	FadeFrom = 0.0f;
	FadeTo = FadeVolumeLevel;
	FadeDuration = FadeInDuration;
}

void UAudioComponent::FadeOut(float FadeOutDuration, float FadeVolumeLevel)
{
	if (!bIsPlaying) { return; }
	if (FadeOutDuration <= 0.0f)
	{
		if (FadeVolumeLevel <= 0.0f) { Stop(); }
		return;
	}
	// Read before the fields below are overwritten, so the fade goes on from the present volume
	// without a jump. One second into a two-second fade from 0 to 1, it starts at 0.5.
	FadeFrom = GetFadeVolume();
	FadeTo = FadeVolumeLevel;
	FadeDuration = FadeOutDuration;
	FadeAge = 0.0f;
	// A fade to a level above zero leaves the voice playing at that level.
	bStopAfterFade = FadeVolumeLevel <= 0.0f;
}

float UAudioComponent::GetFadeVolume() const
{
	// No fade has been set; this also keeps the division below from dividing by zero.
	if (FadeDuration <= 0.0f) { return FadeTo; }
	// FadeDuration stays set after the fade, so the clamp holds the volume at FadeTo: from 0 to
	// 0.8 over 4 seconds gives 0.2 at 1 second and 0.8 at 6.
	const float Alpha = FMath::Clamp(FadeAge / FadeDuration, 0.0f, 1.0f);
	return FMath::Lerp(FadeFrom, FadeTo, Alpha);
}

void UAudioComponent::Stop()
{
	if (!bIsPlaying) { return; }
	Finish();
}

void UAudioComponent::Finish()
{
	// Cleared before the broadcast, so a listener that calls Stop does not finish the voice a
	// second time.
	bIsPlaying = false;
	OnAudioFinished.Broadcast();
	// A listener may already have destroyed the component, hence the validity test.
	if (bAutoDestroy && IsValid(this)) { DestroyComponent(); }
}

void UAudioComponent::TickComponent(float DeltaTime, ELevelTick, FActorComponentTickFunction*)
{
	if (!bIsPlaying) { return; }
	PlayTime += DeltaTime;
	if (FadeDuration > 0.0f)
	{
		FadeAge += DeltaTime;
		if (FadeAge >= FadeDuration && bStopAfterFade)
		{
			Finish();
			// Leaves the tick here so that the length test below cannot finish the voice again.
			return;
		}
	}
	// A looping sound or one without a positive duration runs until it is stopped or faded out. A
	// 3-second sound started at 2 ends after 1 second of ticks.
	if (Sound && !Sound->IsLooping() && Sound->GetDuration() > 0.0f && PlayTime >= Sound->GetDuration()) { Finish(); }
}

UAudioComponent* FAudioDevice::CreateComponent(USoundBase* Sound, const FCreateComponentParams& Params)
{
	UWorld* World = Params.World;
	// Dedicated servers make no voices, so callers must expect null even for a valid sound and
	// world.
	if (!Sound || !World || IsRunningDedicatedServer() || World->GetNetMode() == NM_DedicatedServer) { return nullptr; }
	// A voice that follows no actor belongs to the world's settings actor, as world-placed effects do.
	AActor* Owner = Params.Actor ? Params.Actor : World->GetWorldSettings();
	if (!Owner) { return nullptr; }
	// RF_Transient keeps the voice out of saved packages.
	UAudioComponent* Voice = NewObject<UAudioComponent>(Owner, NAME_None, RF_Transient);
	Voice->Sound = Sound;
	Voice->bAutoDestroy = Params.bAutoDestroy;
	Voice->bStopWhenOwnerDestroyed = Params.bStopWhenOwnerDestroyed;
	Voice->ConcurrencySet = Params.ConcurrencySet;
	if (Params.Actor && Params.Actor->GetRootComponent())
	{
		Voice->AttachToComponent(Params.Actor->GetRootComponent(), FAttachmentTransformRules::KeepRelativeTransform);
	}
	// Set after attaching, because the attachment keeps the relative transform. With an unrotated,
	// unscaled root at X 100, a location of X 150 becomes an offset of 50; set earlier, 150 would
	// be taken as the offset and the voice would end up at 250.
	if (Params.bLocationSet) { Voice->SetWorldLocation(Params.Location); }
	Voice->RegisterComponentWithWorld(World);
	// Comes last so that the record made by Play has the final place and settings.
	if (Params.bPlay) { Voice->Play(); }
	return Voice;
}
