// UAutomatedAssetImportData: what an unattended import is asked to do: the files, the content
// folder they go to, the factory (or none, to choose one by the file), and whether existing
// assets are replaced and read-only places skipped.
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"

class UFactory;

UCLASS()
class ASSETTOOLS_API UAutomatedAssetImportData : public UObject
{
	GENERATED_BODY()
	DECLARE_CLASS(UAutomatedAssetImportData, UObject, CLASS_None, CASTCLASS_None, TEXT("/Script/UnrealEd"), ASSETTOOLS_API)

public:
	UAutomatedAssetImportData() = default;
	explicit UAutomatedAssetImportData(const FObjectInitializer& ObjectInitializer) : UObject(ObjectInitializer) {}

	/** True when there are files and a destination. */
	bool IsValid() const { return !Filenames.IsEmpty() && !DestinationPath.IsEmpty(); }

	TArray<FString> Filenames;
	/** The content folder ("/Game/Imported"). */
	FString DestinationPath;
	/** The factory class's name; empty to choose by each file. */
	FString FactoryName;
	bool bReplaceExisting = false;
	bool bSkipReadOnly = false;
	FString GroupName;
	FString LevelToLoad;
	/** The factory to use; null to go by FactoryName or the file. */
	UFactory* Factory = nullptr;
};
