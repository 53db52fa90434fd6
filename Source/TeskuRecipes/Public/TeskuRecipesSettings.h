// UTeskuRecipesSettings: Project Settings > Plugins > Tesku Recipes: the defaults every recipe
// component and impact call falls back to. Readers take the values at the moment of use.
#pragma once

#include "CoreMinimal.h"
#include "Engine/DeveloperSettings.h"
#include "UObject/SoftObjectPtr.h"
#include "TeskuRecipesSettings.generated.h"

class USoundConcurrency;
class UTeskuImpactProfile;

UCLASS(config = Game, defaultconfig, meta = (DisplayName = "Tesku Recipes"))
class TESKURECIPES_API UTeskuRecipesSettings : public UDeveloperSettings
{
	GENERATED_BODY()
	DECLARE_CLASS(UTeskuRecipesSettings, UDeveloperSettings, CLASS_Config | CLASS_DefaultConfig, CASTCLASS_None, TEXT("/Script/TeskuRecipes"), TESKURECIPES_API)

public:
	static const TCHAR* StaticConfigName() { return TEXT("Game"); }

	static constexpr const TCHAR* PluginDefaultProfilePath = TEXT("/Tesku/Recipes/DA_TeskuImpactProfile_Default.DA_TeskuImpactProfile_Default");
	static constexpr const TCHAR* PluginImpactConcurrencyPath = TEXT("/Tesku/Recipes/Audio/Concurrency/SCON_Tesku_Impacts.SCON_Tesku_Impacts");
	static constexpr const TCHAR* PluginContactConcurrencyPath = TEXT("/Tesku/Recipes/Audio/Concurrency/SCON_Tesku_Contacts.SCON_Tesku_Contacts");
	static constexpr const TCHAR* PluginDebrisConcurrencyPath = TEXT("/Tesku/Recipes/Audio/Concurrency/SCON_Tesku_Debris.SCON_Tesku_Debris");

	UTeskuRecipesSettings();
	explicit UTeskuRecipesSettings(const FObjectInitializer& ObjectInitializer);

	/** The class default object. */
	static const UTeskuRecipesSettings& Get();
	/** The project's default profile, else the plug-in's; null (and nothing logged) when neither loads. */
	static UTeskuImpactProfile* LoadDefaultProfile();

	FName GetContainerName() const override;
	FName GetCategoryName() const override;

	/** The impact profile used when a component or call names none. */
	TSoftObjectPtr<UTeskuImpactProfile> DefaultImpactProfile;
	/** Multiplier on the density of assets whose metadata marks them hollow; keep it equal to the import's. */
	float HollowDensityFactor = 0.1f;
	/** Play the profile rows' sounds; off when the project plays its own audio from the impact events. */
	bool bPlayBuiltInSounds = true;
	/** Spawn the profile rows' bullet decals. */
	bool bPlayBuiltInDecals = true;
	/** Spawn the profile rows' Niagara effects and impact flashes. */
	bool bPlayBuiltInEffects = true;
	/** Voice limit over every recipe impact (StopQuietest), on top of each row's own limit. Empty = none. */
	TSoftObjectPtr<USoundConcurrency> ImpactConcurrency;
	/** Voice limit for slide and roll loops. */
	TSoftObjectPtr<USoundConcurrency> ContactConcurrency;
	/** Voice limit for the shared debris patter after breaks. */
	TSoftObjectPtr<USoundConcurrency> DebrisConcurrency;
	/** Seconds after an actor's impact sound during which its next one is dropped (a rattle, not a machine gun). */
	float RetriggerWindow = 0.04f;
	/** Seconds between two debris patters anywhere in the world (they are shared, not stacked). */
	float DebrisInterval = 0.25f;
	/** Report impacts, slides and breaks to AI hearing, tagged with the material class. */
	bool bReportNoiseToAI = true;
	/** Max range (cm) of reported noises; 0 = each listener's hearing range. */
	float AINoiseMaxRange = 0.0f;
	/** Bullet decals alive at once; the oldest goes first. 0 = no cap. */
	int32 MaxDecals = 64;
	/** kg/m^3; fresh water. */
	float DefaultWaterDensity = 1000.0f;
	/** Draw buoyancy sample points and impact rows in PIE. */
	bool bDebugDraw = false;
};
