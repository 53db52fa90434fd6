// FMaterialParameterInfo: names one parameter of a material: its name, and whether it belongs to the
// material itself (global) or to one of its layers or blends.
#pragma once

#include "CoreMinimal.h"
#include "Misc/Guid.h"
#include "UObject/ObjectMacros.h"

enum EMaterialParameterAssociation : uint8
{
	LayerParameter,
	BlendParameter,
	GlobalParameter,
};
DECLARE_ENUM(EMaterialParameterAssociation, ENGINE_API)

USTRUCT(BlueprintType)
struct ENGINE_API FMaterialParameterInfo
{
	GENERATED_BODY()
	DECLARE_STRUCT(FMaterialParameterInfo)

	FMaterialParameterInfo() = default;
	FMaterialParameterInfo(FName InName, EMaterialParameterAssociation InAssociation = GlobalParameter, int32 InIndex = INDEX_NONE)
		: Name(InName), Association(InAssociation), Index(InIndex) {}
	FMaterialParameterInfo(const TCHAR* InName, EMaterialParameterAssociation InAssociation = GlobalParameter, int32 InIndex = INDEX_NONE)
		: Name(InName), Association(InAssociation), Index(InIndex) {}

	/** Names compare as engine names do: without regard to case. */
	bool operator==(const FMaterialParameterInfo& Other) const { return Name == Other.Name && Association == Other.Association && Index == Other.Index; }
	bool operator!=(const FMaterialParameterInfo& Other) const { return !(*this == Other); }
	FString ToString() const;

	FName Name;
	EMaterialParameterAssociation Association = GlobalParameter;
	/** The layer or blend index; INDEX_NONE for global parameters. */
	int32 Index = INDEX_NONE;
};

/** The engine's hashed form of a parameter's identity; here the same value. */
using FHashedMaterialParameterInfo = FMaterialParameterInfo;
