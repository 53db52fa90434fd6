/*
 * Keeps the per-world state behind impacts: when each actor last sounded, which decals are alive,
 * which flash lights are fading and when debris last played. Playback asks it for permission
 * first, then hands over decals and flashes, and finally broadcasts the event. Tick fades the
 * flashes, and Deinitialize removes those that remain. Components are tracked through weak
 * pointers, since they can be destroyed elsewhere.
 */
#include "TeskuImpactSubsystem.h"

#include "Components/DecalComponent.h"
#include "Components/PointLightComponent.h"
#include "Engine/World.h"
#include "GameFramework/WorldSettings.h"
#include "TeskuImpactListener.h"
#include "TeskuRecipesSettings.h"

IMPLEMENT_CLASS(UTeskuImpactSubsystem)

namespace Tesku::Private::ImpactSubsystem
{
	// Further flashes are dropped, not queued, while this many are alive.
	constexpr int32 MaxFlashes = 8;
	constexpr double PruneEvery = 5.0;
	// Has to exceed the retrigger window, or pruning could forget an actor whose window is still
	// open.
	constexpr double GateMaxAge = 2.0;

	void TellListener(AActor* Actor, const FTeskuImpactEvent& Event)
	{
		if (!Actor || !IsValid(Actor)) { return; }
		ITeskuImpactListener::Execute_OnTeskuImpact(Actor, Event);
	}
}

// With a window of 0.1, a pass at 1.00 refuses 1.05 and allows 1.11, as time counts from the last
// pass. A null actor or a window of zero or less always passes.
bool FTeskuRetriggerGate::TryPass(const AActor* Actor, double Now, double Window)
{
	if (!Actor || Window <= 0.0) { return true; }
	const TWeakObjectPtr<const AActor> Key(Actor);
	// A swallowed sound keeps the old time, so a rattle cannot hold the window open.
	if (const double* Last = LastPassTime.Find(Key); Last && Now - *Last < Window) { return false; }
	LastPassTime.Add(Key, Now);
	return true;
}

void FTeskuRetriggerGate::Prune(double Now, double MaxAge)
{
	// Keys are gathered first because the map must not change while it is being iterated.
	TArray<TWeakObjectPtr<const AActor>> Stale;
	for (const TPair<TWeakObjectPtr<const AActor>, double>& Entry : LastPassTime)
	{
		if (!Entry.Key.IsValid() || Now - Entry.Value > MaxAge) { Stale.Add(Entry.Key); }
	}
	for (const TWeakObjectPtr<const AActor>& Key : Stale) { LastPassTime.Remove(Key); }
}

UTeskuImpactSubsystem* UTeskuImpactSubsystem::Get(const UWorld* World)
{
	return World ? World->GetSubsystem<UTeskuImpactSubsystem>() : nullptr;
}

bool UTeskuImpactSubsystem::DoesSupportWorldType(const EWorldType::Type WorldType) const
{
	return WorldType == EWorldType::Game || WorldType == EWorldType::Editor || WorldType == EWorldType::PIE;
}

double UTeskuImpactSubsystem::Now() const
{
	// World time, so a paused game also pauses the gate and the debris interval.
	const UWorld* World = GetWorld();
	return World ? World->GetTimeSeconds() : 0.0;
}

bool UTeskuImpactSubsystem::AllowSound(const AActor* Actor)
{
	using namespace Tesku::Private::ImpactSubsystem;
	const double Time = Now();
	// Pruning rides on these calls every few seconds, which keeps the map small without scanning
	// it on each impact.
	if (Time - LastPruneTime > PruneEvery)
	{
		Gate.Prune(Time, GateMaxAge);
		LastPruneTime = Time;
	}
	return Gate.TryPass(Actor, Time, UTeskuRecipesSettings::Get().RetriggerWindow);
}

void UTeskuImpactSubsystem::AddDecal(UDecalComponent* Decal, int32 MaxDecals)
{
	// Decals that already expired must not count towards the cap, or live ones would be removed
	// too early.
	Decals.RemoveAll([](const TWeakObjectPtr<UDecalComponent>& Entry) { return !Entry.IsValid(); });
	if (!Decal) { return; }
	Decals.Add(Decal);
	// Zero or less means no cap.
	if (MaxDecals <= 0) { return; }
	while (Decals.Num() > MaxDecals)
	{
		// New decals go to the end, so index 0 is the oldest.
		if (UDecalComponent* Oldest = Decals[0].Get()) { Oldest->DestroyComponent(); }
		Decals.RemoveAt(0);
	}
}

bool UTeskuImpactSubsystem::TakeDebrisSlot(double MinInterval)
{
	const double Time = Now();
	if (MinInterval > Time - LastDebrisTime) { return false; }
	LastDebrisTime = Time;
	return true;
}

void UTeskuImpactSubsystem::Flash(const FVector& Location, const FLinearColor& Colour, float Candela, float Duration, float Radius)
{
	using namespace Tesku::Private::ImpactSubsystem;
	UWorld* World = GetWorld();
	AWorldSettings* Settings = World ? World->GetWorldSettings() : nullptr;
	if (!Settings || !(Candela > 0.0f) || Flashes.Num() >= MaxFlashes) { return; }
	// The world settings actor serves as the outer, giving the light an owner that lives as long
	// as the world.
	UPointLightComponent* Light = NewObject<UPointLightComponent>(Settings, NAME_None, RF_Transient);
	Light->SetMobility(EComponentMobility::Movable);
	Light->SetIntensityUnits(ELightUnits::Candelas);
	Light->SetIntensity(Candela);
	Light->SetLightColor(Colour, true);
	Light->SetAttenuationRadius(Radius);
	Light->SetCastShadows(false);
	Light->SetWorldLocation(Location);
	Light->RegisterComponentWithWorld(World);
	FTeskuImpactFlash& Record = Flashes.AddDefaulted_GetRef();
	Record.Light = Light;
	Record.PeakCandela = Candela;
	Record.Age = 0.0f;
	// The minimum keeps Tick from dividing by zero.
	Record.Duration = FMath::Max(Duration, 0.01f);
}

void UTeskuImpactSubsystem::Tick(float DeltaTime)
{
	// Runs backwards because RemoveAtSwap moves the last record into the gap, and that one has
	// already been updated this frame.
	for (int32 Index = Flashes.Num() - 1; Index >= 0; --Index)
	{
		FTeskuImpactFlash& Record = Flashes[Index];
		Record.Age += DeltaTime;
		UPointLightComponent* Light = Record.Light.Get();
		if (Light && Record.Age < Record.Duration)
		{
			const float Left = 1.0f - Record.Age / Record.Duration;
			// Squaring makes the light drop quickly at first: halfway through its life it is at a
			// quarter of its peak.
			Light->SetIntensity(Record.PeakCandela * Left * Left);
			continue;
		}
		if (Light) { Light->DestroyComponent(); }
		Flashes.RemoveAtSwap(Index);
	}
}

TStatId UTeskuImpactSubsystem::GetStatId() const
{
	RETURN_QUICK_DECLARE_CYCLE_STAT(UTeskuImpactSubsystem, STATGROUP_Tickables);
}

void UTeskuImpactSubsystem::Broadcast(const FTeskuImpactEvent& Event)
{
	using namespace Tesku::Private::ImpactSubsystem;
	++EventCount;
	OnImpactNative.Broadcast(Event);
	OnImpact.Broadcast(Event);
	AActor* HitActor = Event.Hit.GetActor();
	TellListener(HitActor, Event);
	// An actor that is both source and target hears of the event once.
	if (Event.Source != HitActor) { TellListener(Event.Source, Event); }
}

void UTeskuImpactSubsystem::Deinitialize()
{
	// Only the lights are destroyed here; decals are merely forgotten.
	for (const FTeskuImpactFlash& Record : Flashes)
	{
		if (UPointLightComponent* Light = Record.Light.Get()) { Light->DestroyComponent(); }
	}
	Flashes.Reset();
	Decals.Reset();
	Super::Deinitialize();
}
