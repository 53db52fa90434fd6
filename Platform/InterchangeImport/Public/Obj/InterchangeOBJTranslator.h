// UInterchangeOBJTranslator: Wavefront OBJ text files with their MTL material libraries; the
// engine's centimetres, Y up.
#pragma once

#include "CoreMinimal.h"
#include "InterchangeTranslatorBase.h"

UCLASS()
class INTERCHANGEIMPORT_API UInterchangeOBJTranslator : public UInterchangeTranslatorBase
{
	GENERATED_BODY()
	DECLARE_CLASS(UInterchangeOBJTranslator, UInterchangeTranslatorBase, CLASS_None, CASTCLASS_None, TEXT("/Script/InterchangeImport"), INTERCHANGEIMPORT_API)

public:
	UInterchangeOBJTranslator();
	explicit UInterchangeOBJTranslator(const FObjectInitializer& ObjectInitializer);

protected:
	bool CheckSignature(const TArray<uint8>& Bytes, FString& OutReason) const override;
	uint8 GetSceneFormat() const override;
};
