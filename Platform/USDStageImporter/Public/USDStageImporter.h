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
struct FUsdStageImportGeometry;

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

	/**
	 * The geometry step of an import, apart so that the reading and the mesh descriptions can be
	 * worked out on another thread while the game thread goes on: PrepareGeometry (game thread) takes
	 * the stage and the options of the context; TranslateGeometry (any thread, no object touched)
	 * reads the stage's meshes and makes every asset's description, looking at IsCancelled between
	 * meshes; the result goes into the context's Geometry for ImportFromFile. Null when the stage
	 * cannot be opened or the context imports no geometry.
	 */
	static TSharedPtr<FUsdStageImportGeometry> PrepareGeometry(const FUsdStageImportContext& ImportContext);
	/** False when IsCancelled answered true: then the geometry is empty. */
	static bool TranslateGeometry(FUsdStageImportGeometry& Geometry, const TFunction<bool()>& IsCancelled = nullptr);
};
