// UGLTFExporter: writes an engine object as a glTF file. Here a static mesh as built (LOD 0), as
// one binary glTF (.glb): one scene, one node, one mesh with a primitive per section, and a
// material per slot made from the exporter's proxy materials.
#pragma once

#include "CoreMinimal.h"
#include "Exporters/GLTFExportMessages.h"
#include "UObject/Object.h"

class AActor;
class UGLTFExportOptions;

UCLASS()
class GLTFEXPORTER_API UGLTFExporter : public UObject
{
	GENERATED_BODY()
	DECLARE_CLASS(UGLTFExporter, UObject, CLASS_None, CASTCLASS_None, TEXT("/Script/GLTFExporter"), GLTFEXPORTER_API)

public:
	UGLTFExporter() = default;
	explicit UGLTFExporter(const FObjectInitializer& ObjectInitializer) : UObject(ObjectInitializer) {}

	/**
	 * Writes the object to the file (".glb"). Null options mean the defaults. True when the file was
	 * written; the messages say why not, and what was left out.
	 */
	static bool ExportToGLTF(UObject* Object, const FString& FilePath, const UGLTFExportOptions* Options, const TSet<AActor*>& SelectedActors,
		FGLTFExportMessages& OutMessages);
};
