// USoundConcurrency: a voice limit shared by the voices that carry it.
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"

namespace EMaxConcurrentResolutionRule
{
	enum Type : uint8
	{
		PreventNew,
		StopOldest,
		StopFarthestThenPreventNew,
		StopFarthestThenOldest,
		StopLowestPriority,
		StopQuietest,
		StopLowestPriorityThenPreventNew,
	};
}
using EMaxConcurrentResolutionRuleType = EMaxConcurrentResolutionRule::Type;
DECLARE_ENUM(EMaxConcurrentResolutionRuleType, ENGINE_API)

struct ENGINE_API FSoundConcurrencySettings
{
	GENERATED_BODY()
	DECLARE_STRUCT(FSoundConcurrencySettings)

	/** Voices at once under this limit. */
	int32 MaxCount = 16;
	/** Counts only the voices of one owner against the limit. */
	bool bLimitToOwner = false;
	/** Which voice gives way when the limit is reached. */
	TEnumAsByte<EMaxConcurrentResolutionRule::Type> ResolutionRule = EMaxConcurrentResolutionRule::StopFarthestThenOldest;
};

UCLASS()
class ENGINE_API USoundConcurrency : public UObject
{
	GENERATED_BODY()
	DECLARE_CLASS(USoundConcurrency, UObject, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	USoundConcurrency() = default;
	explicit USoundConcurrency(const FObjectInitializer& ObjectInitializer) : UObject(ObjectInitializer) {}

	FSoundConcurrencySettings Concurrency;
};
