// The listener interface of recipe impacts: actors that implement it hear every impact that
// involves them (as the hit actor or the source), in Blueprints or in native code.
#pragma once

#include "CoreMinimal.h"
#include "UObject/Interface.h"
#include "TeskuImpactListener.generated.h"

struct FTeskuImpactEvent;

UINTERFACE(BlueprintType)
class TESKURECIPES_API UTeskuImpactListener : public UInterface
{
	GENERATED_BODY()
	DECLARE_CLASS(UTeskuImpactListener, UInterface, CLASS_Interface | CLASS_Abstract, CASTCLASS_None, TEXT("/Script/TeskuRecipes"), TESKURECIPES_API)

public:
	UTeskuImpactListener() = default;
	explicit UTeskuImpactListener(const FObjectInitializer& ObjectInitializer) : UInterface(ObjectInitializer) {}
};

class TESKURECIPES_API ITeskuImpactListener
{
	GENERATED_IINTERFACE_BODY()

public:
	/** One recipe impact this actor took part in. Call Execute_OnTeskuImpact, never this directly. */
	UFUNCTION(BlueprintNativeEvent, BlueprintCallable, Category = "Tesku|Recipes")
	void OnTeskuImpact(const FTeskuImpactEvent& Event);
	virtual void OnTeskuImpact_Implementation(const FTeskuImpactEvent& Event) {}
	virtual ~ITeskuImpactListener() = default;

	/** Tells the object when its class implements the interface (what the header tool would write). */
	static void Execute_OnTeskuImpact(UObject* Object, const FTeskuImpactEvent& Event);
};
