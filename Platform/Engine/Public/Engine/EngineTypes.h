// Small value types of the engine: folder and file paths, attachment rules, mobility and collision enums.
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "Engine/AttachmentRules.h"
#include "Engine/ComponentTypes.h"

/** A folder, edited with a folder picker. */
USTRUCT(BlueprintType)
struct ENGINE_API FDirectoryPath
{
	GENERATED_BODY()
	DECLARE_STRUCT(FDirectoryPath)

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = Path)
	FString Path;
};

/** A file, edited with a file picker. */
USTRUCT(BlueprintType)
struct ENGINE_API FFilePath
{
	GENERATED_BODY()
	DECLARE_STRUCT(FFilePath)

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = FilePath)
	FString FilePath;
};

/** How a radial impulse weakens towards its radius. */
enum ERadialImpulseFalloff : int
{
	RIF_Constant,
	RIF_Linear,
	RIF_MAX,
};
