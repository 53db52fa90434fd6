// UUsdStageImporter: imports a USD stage into content assets. The model makes static meshes of the
// stage's visible meshes of the purposes asked for: triangulated, in engine space, with normals and
// the first UV set; one mesh per collapsed prim (in that prim's own space) or per mesh prim (in its
// own space); one polygon group and material slot per bound material, named by the material's
// path. A mesh whose counts, indices or points are damaged is left out with a log line, and so is a
// damaged normal or UV set (the rest of the mesh is kept). With "USD.EnableCollision" on (the
// default), every mesh made gets a body setup.
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"

struct FUsdStageImportContext;

DECLARE_LOG_CATEGORY_EXTERN(LogUsd, Log, All);

UCLASS(transient)
class USDSTAGEIMPORTER_API UUsdStageImporter : public UObject
{
	GENERATED_BODY()
	DECLARE_CLASS(UUsdStageImporter, UObject, CLASS_None, CASTCLASS_None, TEXT("/Script/USDStageImporter"), USDSTAGEIMPORTER_API)

public:
	UUsdStageImporter() = default;
	explicit UUsdStageImporter(const FObjectInitializer& ObjectInitializer) : UObject(ObjectInitializer) {}

	void ImportFromFile(FUsdStageImportContext& ImportContext);
};
