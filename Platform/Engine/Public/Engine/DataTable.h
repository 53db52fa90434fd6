// FTableRowBase: the base of the row structs of a data table.
#pragma once

#include "CoreMinimal.h"
#include "UObject/ObjectMacros.h"

USTRUCT(BlueprintInternalUseOnly)
struct ENGINE_API FTableRowBase
{
	GENERATED_BODY()
	DECLARE_STRUCT(FTableRowBase)

	FTableRowBase() = default;
	FTableRowBase(const FTableRowBase&) = default;
	FTableRowBase(FTableRowBase&&) = default;
	FTableRowBase& operator=(const FTableRowBase&) = default;
	FTableRowBase& operator=(FTableRowBase&&) = default;
	virtual ~FTableRowBase() = default;
};
