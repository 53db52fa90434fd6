// FStaticParameterSet: the static switch values an instance sets; a change needs a shader compile.
#pragma once

#include "CoreMinimal.h"
#include "MaterialTypes.h"
#include "Misc/Guid.h"

USTRUCT()
struct ENGINE_API FStaticSwitchParameter
{
	GENERATED_BODY()
	DECLARE_STRUCT(FStaticSwitchParameter)

	FStaticSwitchParameter() = default;
	FStaticSwitchParameter(const FMaterialParameterInfo& InInfo, bool InValue, bool InOverride, const FGuid& InGuid)
		: ParameterInfo(InInfo), Value(InValue), bOverride(InOverride), ExpressionGUID(InGuid) {}

	FMaterialParameterInfo ParameterInfo;
	bool Value = false;
	/** False leaves the parent's value in force. */
	bool bOverride = false;
	FGuid ExpressionGUID;
};

USTRUCT()
struct ENGINE_API FStaticParameterSet
{
	GENERATED_BODY()
	DECLARE_STRUCT(FStaticParameterSet)

	bool IsEmpty() const { return StaticSwitchParameters.IsEmpty(); }
	bool operator==(const FStaticParameterSet& Other) const;

	TArray<FStaticSwitchParameter> StaticSwitchParameters;
};
