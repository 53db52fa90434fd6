// UInterchangeFbxTranslator: FBX files, binary or text, in the axes and unit their global settings name.
#pragma once

#include "CoreMinimal.h"
#include "InterchangeTranslatorBase.h"

UCLASS()
class INTERCHANGEIMPORT_API UInterchangeFbxTranslator : public UInterchangeTranslatorBase
{
	GENERATED_BODY()
	DECLARE_CLASS(UInterchangeFbxTranslator, UInterchangeTranslatorBase, CLASS_None, CASTCLASS_None, TEXT("/Script/InterchangeImport"), INTERCHANGEIMPORT_API)

public:
	UInterchangeFbxTranslator();
	explicit UInterchangeFbxTranslator(const FObjectInitializer& ObjectInitializer);

protected:
	bool CheckSignature(const TArray<uint8>& Bytes, FString& OutReason) const override;
	uint8 GetSceneFormat() const override;
};
