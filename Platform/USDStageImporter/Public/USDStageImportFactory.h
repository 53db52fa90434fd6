// UUsdStageImportFactory: the importer of USD files (.usd, .usda, .usdc and .usdz packages) that
// the automated import picks for them. The stage's visible meshes become one Static Mesh named
// after the file, in stage space (centimetres, Z up), with one slot per bound material, named after
// it, holding a material instance of the USD importer's preview-surface material whose textures
// are the package's own, imported beside the mesh. A file that does not open as a stage, or holds
// no triangle, imports nothing and says why in the log.
#pragma once

#include "CoreMinimal.h"
#include "Factories/Factory.h"

UCLASS()
class USDSTAGEIMPORTER_API UUsdStageImportFactory : public UFactory
{
	GENERATED_BODY()
	DECLARE_CLASS(UUsdStageImportFactory, UFactory, CLASS_None, CASTCLASS_None, TEXT("/Script/USDStageImporter"), USDSTAGEIMPORTER_API)

public:
	UUsdStageImportFactory();
	explicit UUsdStageImportFactory(const FObjectInitializer& ObjectInitializer);

	UObject* FactoryCreateFile(UClass* InClass, UObject* InParent, FName InName, EObjectFlags Flags, const FString& Filename, const TCHAR* Parms,
		FFeedbackContext* Warn, bool& bOutOperationCanceled) override;

	/** A file larger than this is refused unread. */
	static constexpr int64 MaxImportFileBytes = 2048ll * 1024 * 1024;
	/** The parent of the material instances it makes. */
	static constexpr const TCHAR* PreviewSurfaceMaterial = TEXT("/USDImporter/Materials/UsdPreviewSurface.UsdPreviewSurface");
};
