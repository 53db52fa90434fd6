// UTeskuUsdzReimportHandler: the Content Browser's "Reimport" of meshes the import made: the mesh
// is imported again from its USD package and updated in place. Only its class default object is
// used; it registers with the reimport manager when made.
#pragma once

#include "CoreMinimal.h"
#include "EditorReimportHandler.h"
#include "UObject/Object.h"

#include "TeskuUsdzReimportHandler.generated.h"

UCLASS(Transient)
class TESKUEDITOR_API UTeskuUsdzReimportHandler : public UObject, public FReimportHandler
{
	GENERATED_BODY()
	DECLARE_CLASS(UTeskuUsdzReimportHandler, UObject, CLASS_Transient, CASTCLASS_None, TEXT("/Script/TeskuEditor"), TESKUEDITOR_API)

public:
	UTeskuUsdzReimportHandler() = default;
	explicit UTeskuUsdzReimportHandler(const FObjectInitializer& ObjectInitializer) : UObject(ObjectInitializer) {}
	~UTeskuUsdzReimportHandler() override = default;

	bool CanReimport(UObject* Obj, TArray<FString>& OutFilenames) override;
	void SetReimportPaths(UObject* Obj, const TArray<FString>& NewReimportPaths) override;
	EReimportResult::Type Reimport(UObject* Obj) override;
	/** Above the engine's own importers, so imported meshes come here first. */
	int32 GetPriority() const override;

	/** The USD package a mesh with the record was imported from; "" for anything else. */
	static FString SourcePackageOf(UObject* Object);
	/** ".usdz", ".usd", ".usda" or ".usdc", in any case. */
	static bool IsUsdPackagePath(const FString& Path);
};
