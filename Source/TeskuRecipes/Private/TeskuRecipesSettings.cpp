/*
 * Binds the recipes' project-wide defaults to the config file and the settings view, and gives
 * other code one way to read them. The constructors aim the profile and the three sound
 * concurrencies at the plugin's own assets through soft references, so creating the settings loads
 * none of them. Get hands out the shared object, and LoadDefaultProfile adds the loading step with
 * its fallback.
 */
#include "TeskuRecipesSettings.h"

#include "Sound/SoundConcurrency.h"
#include "TeskuImpactProfile.h"
#include "TeskuRecipeAssets.h"
#include "TeskuRecipesFields.h"

namespace
{
	/** Saved to the project's default game config and shown in the settings view. */
	constexpr EPropertyFlags RecipesSaved = CPF_Config | CPF_Edit;
}

// The property names are also the keys in the config file, so renaming one drops the values
// projects have saved under it. The clamps limit what the settings view accepts, not what a
// hand-edited file holds, so readers cannot rely on these ranges.
IMPLEMENT_CLASS(UTeskuRecipesSettings,
	Class.Meta(TEXT("DisplayName"), TEXT("Tesku Recipes"));
	Class.Meta(TEXT("ToolTip"), TEXT("Project Settings > Plugins > Tesku Recipes: the defaults every recipe component falls back to."));
	TeskuRecipesField(Class, TEXT("DefaultImpactProfile"), &ThisClass::DefaultImpactProfile, TEXT("Impacts"), RecipesSaved)
		.Meta(TEXT("AllowedClasses"), TEXT("/Script/TeskuRecipes.TeskuImpactProfile"));
	TeskuRecipesField(Class, TEXT("HollowDensityFactor"), &ThisClass::HollowDensityFactor, TEXT("Physics"), RecipesSaved)
		.Meta(TEXT("ClampMin"), TEXT("0")).Meta(TEXT("ClampMax"), TEXT("1"));
	TeskuRecipesField(Class, TEXT("bPlayBuiltInSounds"), &ThisClass::bPlayBuiltInSounds, TEXT("Built-In Playback"), RecipesSaved);
	TeskuRecipesField(Class, TEXT("bPlayBuiltInDecals"), &ThisClass::bPlayBuiltInDecals, TEXT("Built-In Playback"), RecipesSaved);
	TeskuRecipesField(Class, TEXT("bPlayBuiltInEffects"), &ThisClass::bPlayBuiltInEffects, TEXT("Built-In Playback"), RecipesSaved);
	TeskuRecipesField(Class, TEXT("ImpactConcurrency"), &ThisClass::ImpactConcurrency, TEXT("Sound"), RecipesSaved)
		.Meta(TEXT("AllowedClasses"), TEXT("/Script/Engine.SoundConcurrency"));
	TeskuRecipesField(Class, TEXT("ContactConcurrency"), &ThisClass::ContactConcurrency, TEXT("Sound"), RecipesSaved)
		.Meta(TEXT("AllowedClasses"), TEXT("/Script/Engine.SoundConcurrency"));
	TeskuRecipesField(Class, TEXT("DebrisConcurrency"), &ThisClass::DebrisConcurrency, TEXT("Sound"), RecipesSaved)
		.Meta(TEXT("AllowedClasses"), TEXT("/Script/Engine.SoundConcurrency"));
	TeskuRecipesField(Class, TEXT("RetriggerWindow"), &ThisClass::RetriggerWindow, TEXT("Sound"), RecipesSaved)
		.Meta(TEXT("ClampMin"), TEXT("0")).Meta(TEXT("ClampMax"), TEXT("0.5"));
	TeskuRecipesField(Class, TEXT("DebrisInterval"), &ThisClass::DebrisInterval, TEXT("Sound"), RecipesSaved).Meta(TEXT("ClampMin"), TEXT("0"));
	TeskuRecipesField(Class, TEXT("bReportNoiseToAI"), &ThisClass::bReportNoiseToAI, TEXT("AI"), RecipesSaved);
	TeskuRecipesField(Class, TEXT("AINoiseMaxRange"), &ThisClass::AINoiseMaxRange, TEXT("AI"), RecipesSaved).Meta(TEXT("ClampMin"), TEXT("0"));
	TeskuRecipesField(Class, TEXT("MaxDecals"), &ThisClass::MaxDecals, TEXT("Impacts"), RecipesSaved).Meta(TEXT("ClampMin"), TEXT("0"));
	TeskuRecipesField(Class, TEXT("DefaultWaterDensity"), &ThisClass::DefaultWaterDensity, TEXT("Water"), RecipesSaved).Meta(TEXT("ClampMin"), TEXT("1"));
	TeskuRecipesField(Class, TEXT("bDebugDraw"), &ThisClass::bDebugDraw, TEXT("Debug"), RecipesSaved);
)

UTeskuRecipesSettings::UTeskuRecipesSettings()
	: DefaultImpactProfile(FSoftObjectPath(PluginDefaultProfilePath))
	, ImpactConcurrency(FSoftObjectPath(PluginImpactConcurrencyPath))
	, ContactConcurrency(FSoftObjectPath(PluginContactConcurrencyPath))
	, DebrisConcurrency(FSoftObjectPath(PluginDebrisConcurrencyPath))
{
}

// Sets the same four paths as the constructor above; keep the two lists alike. Values from the
// config file are loaded after construction and replace these.
UTeskuRecipesSettings::UTeskuRecipesSettings(const FObjectInitializer& ObjectInitializer) : UDeveloperSettings(ObjectInitializer)
	, DefaultImpactProfile(FSoftObjectPath(PluginDefaultProfilePath))
	, ImpactConcurrency(FSoftObjectPath(PluginImpactConcurrencyPath))
	, ContactConcurrency(FSoftObjectPath(PluginContactConcurrencyPath))
	, DebrisConcurrency(FSoftObjectPath(PluginDebrisConcurrencyPath))
{
}

const UTeskuRecipesSettings& UTeskuRecipesSettings::Get()
{
	// This is the class default object, shared by all callers and not a copy, so an edit in the
	// settings view shows on the next read.
	const UTeskuRecipesSettings* Settings = GetDefault<UTeskuRecipesSettings>();
	check(Settings);
	return *Settings;
}

UTeskuImpactProfile* UTeskuRecipesSettings::LoadDefaultProfile()
{
	// A missing or mistyped configured profile falls back quietly: no warning for the user to chase.
	if (UTeskuImpactProfile* Profile = LoadRecipeAsset(Get().DefaultImpactProfile)) { return Profile; }
	// Uses the plugin's fixed path, whatever the settings say. The result can still be null when
	// that asset does not load, so callers must test it.
	return LoadObject<UTeskuImpactProfile>(nullptr, PluginDefaultProfilePath, nullptr, LOAD_Quiet | LOAD_NoWarn);
}

// Together with the category below, this decides where the page appears in the settings window.
FName UTeskuRecipesSettings::GetContainerName() const
{
	return FName(TEXT("Project"));
}

FName UTeskuRecipesSettings::GetCategoryName() const
{
	return FName(TEXT("Plugins"));
}
