// UFactory: what makes new assets of a class (CreateAsset) and imports files. Each factory class
// names the class it supports; IAssetTools finds the factory of a class among the registered ones.
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"

class FFeedbackContext;

UCLASS(Abstract)
class ASSETTOOLS_API UFactory : public UObject
{
	GENERATED_BODY()
	DECLARE_CLASS(UFactory, UObject, CLASS_Abstract, CASTCLASS_None, TEXT("/Script/UnrealEd"), ASSETTOOLS_API)

public:
	UFactory() = default;
	explicit UFactory(const FObjectInitializer& ObjectInitializer) : UObject(ObjectInitializer) {}

	/** Makes a new asset of the class inside the package; null when it cannot. */
	virtual UObject* FactoryCreateNew(UClass* InClass, UObject* InParent, FName InName, EObjectFlags Flags, UObject* Context, FFeedbackContext* Warn);
	/**
	 * Makes an asset from a file; null when it cannot (nothing is then made). When InParent holds an
	 * asset named InName of the supported class, the file is imported into it (a re-import): it
	 * keeps its object, so what uses it shows the new contents. Assets made beside it (materials,
	 * textures) are listed in AdditionalImportedObjects.
	 */
	virtual UObject* FactoryCreateFile(UClass* InClass, UObject* InParent, FName InName, EObjectFlags Flags, const FString& Filename, const TCHAR* Parms,
		FFeedbackContext* Warn, bool& bOutOperationCanceled);
	virtual bool CanCreateNew() const { return bCreateNew; }
	/** True when the file's extension is one of Formats ("usdz;USD package"). */
	virtual bool FactoryCanImport(const FString& Filename);
	UClass* GetSupportedClass() const { return SupportedClass; }
	virtual bool DoesSupportClass(UClass* Class) { return Class == SupportedClass; }
	/** The name new assets of this factory start from ("NewMaterial"). */
	virtual FString GetDefaultNewAssetName() const;

	static constexpr int32 DefaultImportPriority = 100;

	/** The class this factory makes. */
	UClass* SupportedClass = nullptr;
	/** Other classes made alongside (not used here). */
	UClass* ContextClass = nullptr;
	/** "ext;Description" entries of the files it imports. */
	TArray<FString> Formats;
	bool bCreateNew = false;
	bool bEditAfterNew = false;
	bool bEditorImport = false;
	bool bText = false;
	int32 ImportPriority = DefaultImportPriority;
	/** The other assets the last FactoryCreateFile made or imported into, beside the one it returned. */
	TArray<UObject*> AdditionalImportedObjects;
};
