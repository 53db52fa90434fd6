// UFbxFactory: the importer of mesh files (FBX, OBJ, glTF/GLB, USD and USDZ). Here a file becomes a
// Static Mesh named after it, with one material slot and a 100 cm box; its contents are not read.
#pragma once

#include "CoreMinimal.h"
#include "Factories/Factory.h"

UCLASS()
class UNREALED_API UFbxFactory : public UFactory
{
	GENERATED_BODY()
	DECLARE_CLASS(UFbxFactory, UFactory, CLASS_None, CASTCLASS_None, TEXT("/Script/UnrealEd"), UNREALED_API)

public:
	UFbxFactory();
	explicit UFbxFactory(const FObjectInitializer& ObjectInitializer);

	UObject* FactoryCreateFile(UClass* InClass, UObject* InParent, FName InName, EObjectFlags Flags, const FString& Filename, const TCHAR* Parms,
		FFeedbackContext* Warn, bool& bOutOperationCanceled) override;
};
