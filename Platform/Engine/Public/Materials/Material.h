// UMaterial: a material asset: its graph of expressions feeding the material's inputs (base colour,
// metallic, specular, roughness, normal, emissive, opacity, opacity mask, ambient occlusion,
// displacement), its blend mode, shading model, two-sidedness and the usages it is compiled for.
// Its parameters are the named parameter nodes of the graph; instances override them.
#pragma once

#include "Containers/ArrayView.h"
#include "CoreMinimal.h"
#include "Materials/MaterialEnums.h"
#include "Materials/MaterialExpressionIO.h"
#include "Materials/MaterialInterface.h"
#include "Misc/Guid.h"

class UMaterialExpression;

/** How far displacement moves the surface: Magnitude cm between black and white, Center staying in place. */
USTRUCT(BlueprintType)
struct ENGINE_API FDisplacementScaling
{
	GENERATED_BODY()
	DECLARE_STRUCT(FDisplacementScaling)

	float Magnitude = 1.0f;
	float Center = 0.5f;
};

UCLASS()
class ENGINE_API UMaterial : public UMaterialInterface
{
	GENERATED_BODY()
	DECLARE_CLASS(UMaterial, UMaterialInterface, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	UMaterial() = default;
	explicit UMaterial(const FObjectInitializer& ObjectInitializer) : UMaterialInterface(ObjectInitializer) {}

	/** The engine's default material of the domain (the world grid), what empty slots show. */
	static UMaterial* GetDefaultMaterial(EMaterialDomain Domain);

	UMaterial* GetMaterial() override { return this; }
	using UMaterialInterface::GetMaterial;

	// The graph
	/** The nodes, in the order they were added. */
	TConstArrayView<UMaterialExpression*> GetExpressions() const { return Expressions; }
	/** Adds a node made inside this material (sets its Material). */
	void AddExpression(UMaterialExpression* Expression);
	/** Removes the node and every link to it. */
	void RemoveExpression(UMaterialExpression* Expression);
	void RemoveAllExpressions();
	/** The material input of the property; null for properties this material has no input for. */
	FExpressionInput* GetExpressionInputForProperty(EMaterialProperty InProperty);
	const FExpressionInput* GetExpressionInputForProperty(EMaterialProperty InProperty) const;
	/** The first parameter node of the name and class (or any parameter class when null). */
	UMaterialExpression* FindParameterExpression(FName ParameterName, UClass* ExpressionClass = nullptr) const;

	// Parameters (the material's own defaults)
	void GetAllParameterInfoOfType(UClass* ExpressionClass, TArray<FMaterialParameterInfo>& OutParameterInfo, TArray<FGuid>& OutParameterIds) const;
	void GetAllScalarParameterInfo(TArray<FMaterialParameterInfo>& OutParameterInfo, TArray<FGuid>& OutParameterIds) const override;
	void GetAllVectorParameterInfo(TArray<FMaterialParameterInfo>& OutParameterInfo, TArray<FGuid>& OutParameterIds) const override;
	void GetAllTextureParameterInfo(TArray<FMaterialParameterInfo>& OutParameterInfo, TArray<FGuid>& OutParameterIds) const override;
	void GetAllStaticSwitchParameterInfo(TArray<FMaterialParameterInfo>& OutParameterInfo, TArray<FGuid>& OutParameterIds) const override;
	bool GetScalarParameterValue(const FHashedMaterialParameterInfo& ParameterInfo, float& OutValue, bool bOveriddenOnly = false) const override;
	bool GetVectorParameterValue(const FHashedMaterialParameterInfo& ParameterInfo, FLinearColor& OutValue, bool bOveriddenOnly = false) const override;
	bool GetTextureParameterValue(const FHashedMaterialParameterInfo& ParameterInfo, UTexture*& OutValue, bool bOveriddenOnly = false) const override;
	bool GetStaticSwitchParameterValue(const FHashedMaterialParameterInfo& ParameterInfo, bool& OutValue, FGuid& OutExpressionGuid,
		bool bOveriddenOnly = false) const override;
	void GetUsedTextures(TArray<UTexture*>& OutTextures) const override;

	// Usage and settings
	/** Marks the material as used with the usage; bNeedsRecompile says whether that changed anything. */
	bool SetMaterialUsage(bool& bNeedsRecompile, EMaterialUsage Usage);
	bool GetUsageByFlag(EMaterialUsage Usage) const;
	EBlendMode GetBlendMode() const override { return BlendMode; }
	bool IsTwoSided() const override { return TwoSided; }
	EMaterialShadingModel GetShadingModel() const { return ShadingModel; }
	/** Stand-in of the shader compile: counts compiles and checks that every link points at a node of this material. */
	void ForceRecompileForRendering();
	int32 GetCompileCount() const { return CompileCount; }
	/** Stand-in of shader errors: links to nodes outside the graph found by the last compile. */
	const TArray<FString>& GetCompileErrors() const { return CompileErrors; }

	void PostInitProperties() override;
	void PostLoad() override;
	/** An edit of the material recompiles it, so it gets a new StateId. */
	void PostEditChangeProperty(FPropertyChangedEvent& PropertyChangedEvent) override;

	EMaterialDomain MaterialDomain = MD_Surface;
	EBlendMode BlendMode = BLEND_Opaque;
	/** Read only for translucent blend modes. */
	ETranslucencyLightingMode TranslucencyLightingMode = TLM_VolumetricNonDirectional;
	EMaterialShadingModel ShadingModel = MSM_DefaultLit;
	bool TwoSided = false;
	bool bIsThinSurface = false;
	bool Wireframe = false;
	float OpacityMaskClipValue = 0.3333f;
	bool bTangentSpaceNormal = true;
	bool bUseMaterialAttributes = false;

	bool bUsedWithSkeletalMesh = false;
	bool bUsedWithParticleSprites = false;
	bool bUsedWithBeamTrails = false;
	bool bUsedWithMeshParticles = false;
	bool bUsedWithStaticLighting = false;
	bool bUsedWithMorphTargets = false;
	bool bUsedWithSplineMeshes = false;
	bool bUsedWithInstancedStaticMeshes = false;
	bool bUsedWithGeometryCollections = false;
	bool bUsedWithClothing = false;
	bool bUsedWithNiagaraSprites = false;
	bool bUsedWithNiagaraRibbons = false;
	bool bUsedWithNiagaraMeshParticles = false;
	bool bUsedWithGeometryCache = false;
	bool bUsedWithWater = false;
	bool bUsedWithHairStrands = false;
	bool bUsedWithLidarPointCloud = false;
	bool bUsedWithVirtualHeightfieldMesh = false;
	bool bUsedWithNanite = false;
	/** Nanite tessellation: displacement moves the surface. */
	bool bEnableTessellation = false;
	FDisplacementScaling DisplacementScaling;

	/** Which compiled state the material is in: renewed by every change that recompiles it, kept through save and load. */
	FGuid StateId;

	FColorMaterialInput BaseColor;
	FScalarMaterialInput Metallic;
	FScalarMaterialInput Specular;
	FScalarMaterialInput Roughness;
	FScalarMaterialInput Anisotropy;
	FVectorMaterialInput Normal;
	FVectorMaterialInput Tangent;
	FColorMaterialInput EmissiveColor;
	FScalarMaterialInput Opacity;
	FScalarMaterialInput OpacityMask;
	FScalarMaterialInput AmbientOcclusion;
	FVectorMaterialInput WorldPositionOffset;
	FScalarMaterialInput Displacement;
	FColorMaterialInput SubsurfaceColor;
	FScalarMaterialInput PixelDepthOffset;
	FVectorMaterialInput Refraction;

private:
	friend struct FMaterialTable;
	bool* UsageFlag(EMaterialUsage Usage);

	TArray<UMaterialExpression*> Expressions;
	int32 CompileCount = 0;
	TArray<FString> CompileErrors;
};
