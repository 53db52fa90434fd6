// UTeskuProjectSettings: the settings everyone on one project shares (content folder, import,
// physics, search, looks, tags, surface mapping, style presets, parent materials), under Project
// Settings > Plugins > Tesku and saved in the project's Config/DefaultEditor.ini. Never a secret.
#pragma once

#include "CoreMinimal.h"
#include "Engine/DeveloperSettings.h"
#include "Settings/TeskuCollisionMode.h"
#include "Settings/TeskuMaterialParameterNames.h"
#include "Settings/TeskuStylePreset.h"
#include "UObject/SoftObjectPtr.h"
#include "TeskuProjectSettings.generated.h"

class UTeskuSurfaceMappingAsset;

UCLASS(config = Editor, defaultconfig, meta = (DisplayName = "Tesku"))
class TESKUCORE_API UTeskuProjectSettings : public UDeveloperSettings
{
	GENERATED_BODY()
	DECLARE_CLASS(UTeskuProjectSettings, UDeveloperSettings, CLASS_Config | CLASS_DefaultConfig, CASTCLASS_None, TEXT("/Script/TeskuCore"), TESKUCORE_API)

public:
	static const TCHAR* StaticConfigName() { return TEXT("Editor"); }

	UTeskuProjectSettings();
	~UTeskuProjectSettings() override;

	/** The class default object, read-only; asserts that it exists. */
	static const UTeskuProjectSettings& Get();
	/** Raised when the parent-material settings change; the material tools listen to it and raise it after their own changes. */
	static TMulticastDelegate<void()>& OnMaterialSettingsChanged();
	/** Filled by the editor module: makes an editable copy of the masters under <ContentRoot>/Materials and uses them. */
	static TFunction<void()> CopyMasterHook;

	/** What the content root starts as, and what an empty one stands for. */
	static const TCHAR* const DefaultContentRoot;

	/** Content folder imported assets go under: <ContentRoot>/<Project>/<Asset>/. */
	UPROPERTY(config, EditAnywhere, Category = "Content", meta = (DisplayName = "Content root"))
	FString ContentRoot = DefaultContentRoot;

	/** The content root as every import and every look-up of imports uses it: without a trailing
	 *  "/", and DefaultContentRoot when the setting is empty (or only slashes). */
	FString ImportContentRoot() const;

	/** Whether this project allows the control server at all; the user's switch must be on too. */
	UPROPERTY(config, EditAnywhere, Category = "Agents", meta = (DisplayName = "Allow control server"))
	bool bAllowControlServer = true;

	/** Save the packages an import creates at once instead of leaving them dirty. */
	UPROPERTY(config, EditAnywhere, Category = "Import", meta = (DisplayName = "Auto-save imported assets"))
	bool bAutoSaveImportedAssets = true;

	/** Place an actor in the current level after each import. */
	UPROPERTY(config, EditAnywhere, Category = "Import", meta = (DisplayName = "Spawn on import"))
	bool bSpawnOnImport = true;

	/** Rest a placed import on the surface under it, or on Z = 0 when there is none. */
	UPROPERTY(config, EditAnywhere, Category = "Import", meta = (DisplayName = "Set on ground"))
	bool bSetGroundOnImport = false;

	/** Keep each part of a multi-part asset a Static Mesh of its own under one parent actor. */
	UPROPERTY(config, EditAnywhere, Category = "Import", meta = (DisplayName = "Keep an asset's parts separate"))
	bool bKeepPartsOnImport = false;

	/** Meshes with at least this many triangles are imported as Nanite. */
	UPROPERTY(config, EditAnywhere, Category = "Import", meta = (DisplayName = "Nanite triangle threshold", ClampMin = 0))
	int32 NaniteTriangleThreshold = 100000;

	/** Generate lightmap UVs (channel 1) on import. */
	UPROPERTY(config, EditAnywhere, Category = "Import", meta = (DisplayName = "Generate lightmap UVs"))
	bool bGenerateLightmapUVs = true;

	/** Cap on imported texture size; 0 keeps the source size. */
	UPROPERTY(config, EditAnywhere, Category = "Import", meta = (DisplayName = "Max texture size", ClampMin = 0))
	int32 MaxTextureSize = 0;

	/** Pack occlusion, roughness and metallic into one ORM texture. */
	UPROPERTY(config, EditAnywhere, Category = "Import", meta = (DisplayName = "Pack ORM texture"))
	bool bPackOrm = true;

	/** How simple collision is built for imported meshes. */
	UPROPERTY(config, EditAnywhere, Category = "Physics", meta = (DisplayName = "Collision"))
	ETeskuCollisionMode CollisionMode = ETeskuCollisionMode::UsdThenConvex;

	/** Create a physical material per asset from its physics data. */
	UPROPERTY(config, EditAnywhere, Category = "Physics", meta = (DisplayName = "Create physical materials"))
	bool bCreatePhysicalMaterials = true;

	/** Class of the per-asset physical materials; empty means the system's own. */
	UPROPERTY(config, EditAnywhere, Category = "Physics", meta = (DisplayName = "Physical material class", MetaClass = "/Script/PhysicsCore.PhysicalMaterial", EditCondition = "bCreatePhysicalMaterials"))
	FSoftClassPath PhysicalMaterialClass;

	/** Multiplies the density of assets marked hollow; 1 treats hollow objects as solid. */
	UPROPERTY(config, EditAnywhere, Category = "Physics", meta = (DisplayName = "Hollow density factor", ClampMin = 0.0, ClampMax = 1.0))
	float HollowDensityFactor = 0.1f;

	/** At editor start, bring the search tags of assets imported by an older version up to date. */
	UPROPERTY(config, EditAnywhere, Category = "Search", meta = (DisplayName = "Update search data on startup"))
	bool bUpdateSearchDataOnStartup = true;

	/** Import a retexture of a mesh already in the project as a look of that mesh. */
	UPROPERTY(config, EditAnywhere, Category = "Import", meta = (DisplayName = "Merge retextures into looks"))
	bool bMergeRetexturesIntoLooks = true;

	/** Add gameplay tags (category, material class, placement) to imported assets. */
	UPROPERTY(config, EditAnywhere, Category = "Metadata", meta = (DisplayName = "Add gameplay tags"))
	bool bAddGameplayTags = true;

	/** Maps the service's material classes to this project's physical surface types or shared physical materials. */
	UPROPERTY(config, EditAnywhere, Category = "Physics", meta = (DisplayName = "Surface mapping"))
	TSoftObjectPtr<UTeskuSurfaceMappingAsset> SurfaceMapping;

	/** The project's own prompt styles, listed after the built-in ones. */
	UPROPERTY(config, EditAnywhere, Category = "Prompts", meta = (DisplayName = "Style presets", TitleProperty = "Name"))
	TArray<FTeskuStylePreset> StylePresets;

	/** The parent of material instances; empty means the system's own master "M_Tesku_Base". */
	UPROPERTY(config, EditAnywhere, Category = "Materials", meta = (DisplayName = "Parent material", AllowedClasses = "/Script/Engine.MaterialInterface"))
	FSoftObjectPath ParentMaterial;

	/** The parent for a material with a height map; empty means "M_Tesku_Base_Displaced". */
	UPROPERTY(config, EditAnywhere, Category = "Materials", meta = (DisplayName = "Parent material, displaced", AllowedClasses = "/Script/Engine.MaterialInterface"))
	FSoftObjectPath DisplacedParentMaterial;

	/** The parent for an agent-built asset's atlas material; empty means "M_Tesku_Base_Atlas". */
	UPROPERTY(config, EditAnywhere, Category = "Materials", meta = (DisplayName = "Parent material, atlas", AllowedClasses = "/Script/Engine.MaterialInterface"))
	FSoftObjectPath AtlasParentMaterial;

	/** Which parameter of the parent takes each map and value. */
	UPROPERTY(config, EditAnywhere, Category = "Materials", meta = (DisplayName = "Parameter names"))
	FTeskuMaterialParameterNames ParameterNames;

	/** Makes an editable copy of the system's masters and uses them as the parents; does nothing until the editor module fills the hook. */
	UFUNCTION(CallInEditor, Category = "Materials", meta = (DisplayName = "Copy the Tesku master into the project"))
	void CopyTeskuMasterIntoProject();

	void PostEditChangeProperty(FPropertyChangedEvent& PropertyChangedEvent) override;
	FName GetContainerName() const override;
	FName GetCategoryName() const override;
	FName GetSectionName() const override;
};
