// UInterchangeGLTFTranslator: glTF 2.0 files, as JSON (.gltf, its buffers and images beside it) or
// binary (.glb); metres, Y up.
#pragma once

#include "CoreMinimal.h"
#include "InterchangeTranslatorBase.h"

UCLASS()
class INTERCHANGEIMPORT_API UInterchangeGLTFTranslator : public UInterchangeTranslatorBase
{
	GENERATED_BODY()
	DECLARE_CLASS(UInterchangeGLTFTranslator, UInterchangeTranslatorBase, CLASS_None, CASTCLASS_None, TEXT("/Script/InterchangeImport"), INTERCHANGEIMPORT_API)

public:
	UInterchangeGLTFTranslator();
	explicit UInterchangeGLTFTranslator(const FObjectInitializer& ObjectInitializer);

protected:
	bool CheckSignature(const TArray<uint8>& Bytes, FString& OutReason) const override;
	uint8 GetSceneFormat() const override;
};
