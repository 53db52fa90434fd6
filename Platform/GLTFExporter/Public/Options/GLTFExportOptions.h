// UGLTFExportOptions: how the glTF exporter writes a file: the scale of the geometry, what it
// includes (vertex colours, skin weights, animation, lights, cameras, variants) and how materials
// and textures are written.
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"

enum class EGLTFTextureImageFormat : uint8
{
	None,
	PNG,
	JPEG,
};

enum class EGLTFMaterialBakeMode : uint8
{
	Disabled,
	Simple,
	UseMeshData,
};

enum class EGLTFMaterialVariantMode : uint8
{
	None,
	Simple,
	UseMeshData,
};

UCLASS()
class GLTFEXPORTER_API UGLTFExportOptions : public UObject
{
	GENERATED_BODY()
	DECLARE_CLASS(UGLTFExportOptions, UObject, CLASS_None, CASTCLASS_None, TEXT("/Script/GLTFExporter"), GLTFEXPORTER_API)

public:
	UGLTFExportOptions() { ResetToDefault(); }
	explicit UGLTFExportOptions(const FObjectInitializer& ObjectInitializer) : UObject(ObjectInitializer) { ResetToDefault(); }

	/** Back to the exporter's defaults. */
	void ResetToDefault();

	/** Engine units times this are glTF units (centimetres to metres by default). */
	float ExportUniformScale;
	bool bExportPreviewMesh;
	/** Proxy materials are written as the glTF materials they stand for. */
	bool bExportProxyMaterials;
	bool bExportUnlitMaterials;
	bool bExportClearCoatMaterials;
	bool bExportExtraBlendModes;
	EGLTFMaterialBakeMode BakeMaterialInputs;
	/** Images of the textures a material samples; None writes no images. */
	EGLTFTextureImageFormat TextureImageFormat;
	bool bExportTextureTransforms;
	bool bExportLightmaps;
	/** COLOR_0 from the mesh's vertex colours. */
	bool bExportVertexColors;
	bool bExportVertexSkinWeights;
	bool bUseMeshQuantization;
	bool bExportLevelSequences;
	bool bExportAnimationSequences;
	bool bExportLights;
	bool bExportCameras;
	EGLTFMaterialVariantMode ExportMaterialVariants;
	bool bExportSourceModel;
	bool bIncludeGeneratorVersion;
};
