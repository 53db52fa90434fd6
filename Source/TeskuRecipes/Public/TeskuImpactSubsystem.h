// UTeskuImpactSubsystem: the state all recipe impacts of one world share: the retrigger gate, the
// bullet decal pool, the debris slot, short impact flashes, and the impact event for listeners.
#pragma once

#include "CoreMinimal.h"
#include "Delegates/DelegateCombinations.h"
#include "Subsystems/WorldSubsystem.h"
#include "TeskuImpactTypes.h"
#include "UObject/WeakObjectPtrTemplates.h"
#include "TeskuImpactSubsystem.generated.h"

class AActor;
class UDecalComponent;
class UPointLightComponent;

DECLARE_DYNAMIC_MULTICAST_DELEGATE_OneParam(FTeskuImpactEventSignature, const FTeskuImpactEvent&, Event);
DECLARE_MULTICAST_DELEGATE_OneParam(FTeskuImpactEventNative, const FTeskuImpactEvent&);

/** One live impact flash: a point light fading to dark. */
struct FTeskuImpactFlash
{
	TWeakObjectPtr<UPointLightComponent> Light;
	float PeakCandela = 0.0f;
	float Age = 0.0f;
	float Duration = 0.1f;
};

/** Per actor, the world time it last passed: keeps an actor from sounding again within a window. */
struct TESKURECIPES_API FTeskuRetriggerGate
{
	/** True when the actor may sound now (and the pass is recorded); a null actor or a window of 0 always passes. */
	bool TryPass(const AActor* Actor, double Now, double Window);
	/** Drops entries of actors that are gone and entries older than MaxAge. */
	void Prune(double Now, double MaxAge);
	int32 Num() const { return LastPassTime.Num(); }

	TMap<TWeakObjectPtr<const AActor>, double> LastPassTime;
};

UCLASS()
class TESKURECIPES_API UTeskuImpactSubsystem : public UTickableWorldSubsystem
{
	GENERATED_BODY()
	DECLARE_CLASS(UTeskuImpactSubsystem, UTickableWorldSubsystem, CLASS_None, CASTCLASS_None, TEXT("/Script/TeskuRecipes"), TESKURECIPES_API)

public:
	UTeskuImpactSubsystem() = default;
	explicit UTeskuImpactSubsystem(const FObjectInitializer& ObjectInitializer) : UTickableWorldSubsystem(ObjectInitializer) {}

	/** The world's instance; null for a null world or one without it. */
	static UTeskuImpactSubsystem* Get(const UWorld* World);

	/** The retrigger gate for one impact sound of the actor at the current world time. */
	bool AllowSound(const AActor* Actor);
	/** Registers a fresh bullet decal and destroys the oldest ones beyond the cap (0 or less: no cap). */
	void AddDecal(UDecalComponent* Decal, int32 MaxDecals);
	/** Takes the world's debris slot when MinInterval seconds passed since it was last taken. */
	bool TakeDebrisSlot(double MinInterval);
	/** A short point-light flash that fades to dark; at most 8 live at once. */
	void Flash(const FVector& Location, const FLinearColor& Colour, float Candela, float Duration, float Radius);
	/** Tells every listener about one impact: native bindings, Blueprint bindings, then the actors involved. */
	void Broadcast(const FTeskuImpactEvent& Event);
	/** Entries in the decal list (stale ones go with the next AddDecal). */
	int32 NumDecals() const { return Decals.Num(); }
	int32 NumEvents() const { return EventCount; }
	int32 NumFlashes() const { return Flashes.Num(); }

	void Deinitialize() override;
	void Tick(float DeltaTime) override;
	bool IsTickable() const override { return !Flashes.IsEmpty(); }
	TStatId GetStatId() const override;

	/** Every recipe impact in this world at the moment the recipes would play it. */
	UPROPERTY(BlueprintAssignable, Category = "Tesku|Recipes")
	FTeskuImpactEventSignature OnImpact;
	/** The same events for native code. */
	FTeskuImpactEventNative OnImpactNative;
	FTeskuRetriggerGate Gate;
	int32 EventCount = 0;
	double LastPruneTime = 0.0;
	TArray<TWeakObjectPtr<UDecalComponent>> Decals;
	double LastDebrisTime = -1e9;
	TArray<FTeskuImpactFlash> Flashes;

protected:
	bool DoesSupportWorldType(const EWorldType::Type WorldType) const override;

private:
	double Now() const;
};
