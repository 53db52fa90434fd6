/*
 * Registers the impact enums and structs with the engine's reflection, so that Blueprints and the
 * editor can use them. Hit material, mix, result and event are made while playing and register no
 * fields here. The physics and mixing structs expose theirs as read-write, and the effect struct
 * exposes the row that a profile stores, grouped by category. ClampMin and ClampMax bound only
 * what is typed in the editor; values set from code bypass them, which is why playback still
 * cleans numbers such as the decal lifetime itself.
 */
#include "TeskuImpactTypes.h"

#include "Materials/MaterialInterface.h"
#include "NiagaraSystem.h"
#include "Sound/SoundBase.h"
#include "Sound/SoundConcurrency.h"
#include "TeskuRecipesFields.h"

// Each entry pairs a C++ enumerator with the name reflection shows for it, so a new enumerator
// needs an entry in its list as well. The same pattern repeats for the enums below. The event
// kinds repeat the four impact kinds and add Break and Contact, because those two are reported as
// events but cannot be requested through PlayImpact; a new impact kind therefore needs a matching
// event kind. Renaming an entry changes the name that Blueprints and saved data refer to.
IMPLEMENT_ENUM(ETeskuHitSource, TEXT("/Script/TeskuRecipes"),
	{ETeskuHitSource::None, TEXT("None")},
	{ETeskuHitSource::Surface, TEXT("Surface")},
	{ETeskuHitSource::Asset, TEXT("Asset")},
	{ETeskuHitSource::Slot, TEXT("Slot")},
	{ETeskuHitSource::Texel, TEXT("Texel")})

IMPLEMENT_ENUM(ETeskuImpactKind, TEXT("/Script/TeskuRecipes"),
	{ETeskuImpactKind::Bullet, TEXT("Bullet")},
	{ETeskuImpactKind::Collision, TEXT("Collision")},
	{ETeskuImpactKind::Footstep, TEXT("Footstep")},
	{ETeskuImpactKind::Splash, TEXT("Splash")})

IMPLEMENT_ENUM(ETeskuImpactEventKind, TEXT("/Script/TeskuRecipes"),
	{ETeskuImpactEventKind::Bullet, TEXT("Bullet")},
	{ETeskuImpactEventKind::Collision, TEXT("Collision")},
	{ETeskuImpactEventKind::Footstep, TEXT("Footstep")},
	{ETeskuImpactEventKind::Splash, TEXT("Splash")},
	{ETeskuImpactEventKind::Break, TEXT("Break")},
	{ETeskuImpactEventKind::Contact, TEXT("Contact")})

IMPLEMENT_ENUM(ETeskuContactKind, TEXT("/Script/TeskuRecipes"),
	{ETeskuContactKind::None, TEXT("None")},
	{ETeskuContactKind::Hit, TEXT("Hit")},
	{ETeskuContactKind::Slide, TEXT("Slide")},
	{ETeskuContactKind::Roll, TEXT("Roll")})

IMPLEMENT_ENUM(ETeskuSoundSize, TEXT("/Script/TeskuRecipes"),
	{ETeskuSoundSize::Small, TEXT("Small")},
	{ETeskuSoundSize::Medium, TEXT("Medium")},
	{ETeskuSoundSize::Large, TEXT("Large")})

// Values made and read at play: reflected for Blueprints, never stored.
IMPLEMENT_STRUCT(FTeskuHitMaterial, TEXT("/Script/TeskuRecipes"),
	Struct.Meta(TEXT("ToolTip"), TEXT("What a hit landed on, as far as the recipes care: the Tesku material class first, the surface type as a fallback."));
)
IMPLEMENT_STRUCT(FTeskuImpactMix, TEXT("/Script/TeskuRecipes"),
	Struct.Meta(TEXT("ToolTip"), TEXT("What the mixing made of an impact (ComputeMix); PlayPhysicalImpact adds the row's random jitter on top."));
)
IMPLEMENT_STRUCT(FTeskuImpactResult, TEXT("/Script/TeskuRecipes"))
IMPLEMENT_STRUCT(FTeskuImpactEvent, TEXT("/Script/TeskuRecipes"),
	Struct.Meta(TEXT("ToolTip"), TEXT("One recipe impact, raised at the moment the recipes would play it."));
)

IMPLEMENT_STRUCT(FTeskuImpactPhysics, TEXT("/Script/TeskuRecipes"),
	Struct.Meta(TEXT("ToolTip"), TEXT("The physics of one impact, for PlayPhysicalImpact and ComputeMix. Zero fields are unknown."));
	TeskuRecipesField(Struct, TEXT("SpeedCmS"), &ThisStruct::SpeedCmS, TEXT("Tesku"), TeskuRecipesReadWrite);
	TeskuRecipesField(Struct, TEXT("MassKg"), &ThisStruct::MassKg, TEXT("Tesku"), TeskuRecipesReadWrite);
	TeskuRecipesField(Struct, TEXT("SizeCm"), &ThisStruct::SizeCm, TEXT("Tesku"), TeskuRecipesReadWrite);
)

IMPLEMENT_STRUCT(FTeskuImpactMixing, TEXT("/Script/TeskuRecipes"),
	TeskuRecipesField(Struct, TEXT("EnergyRangeJ"), &ThisStruct::EnergyRangeJ, TEXT("Loudness"), TeskuRecipesReadWrite);
	TeskuRecipesField(Struct, TEXT("LoudnessRangeDb"), &ThisStruct::LoudnessRangeDb, TEXT("Loudness"), TeskuRecipesReadWrite)
		.Meta(TEXT("ClampMin"), TEXT("1")).Meta(TEXT("ClampMax"), TEXT("80"));
	TeskuRecipesField(Struct, TEXT("SilentBelowJPerKg"), &ThisStruct::SilentBelowJPerKg, TEXT("Loudness"), TeskuRecipesReadWrite).Meta(TEXT("ClampMin"), TEXT("0"));
	TeskuRecipesField(Struct, TEXT("LowPassHz"), &ThisStruct::LowPassHz, TEXT("Brightness"), TeskuRecipesReadWrite);
	TeskuRecipesField(Struct, TEXT("BrightnessSpeedCmS"), &ThisStruct::BrightnessSpeedCmS, TEXT("Brightness"), TeskuRecipesReadWrite);
	TeskuRecipesField(Struct, TEXT("SizePitchExponent"), &ThisStruct::SizePitchExponent, TEXT("Pitch"), TeskuRecipesReadWrite)
		.Meta(TEXT("ClampMin"), TEXT("0")).Meta(TEXT("ClampMax"), TEXT("2"));
	TeskuRecipesField(Struct, TEXT("MaxSemitones"), &ThisStruct::MaxSemitones, TEXT("Pitch"), TeskuRecipesReadWrite)
		.Meta(TEXT("ClampMin"), TEXT("0")).Meta(TEXT("ClampMax"), TEXT("24"));
	TeskuRecipesField(Struct, TEXT("AINoiseLoudness"), &ThisStruct::AINoiseLoudness, TEXT("AI"), TeskuRecipesReadWrite).Meta(TEXT("ClampMin"), TEXT("0"));
)

IMPLEMENT_STRUCT(FTeskuImpactEffect, TEXT("/Script/TeskuRecipes"),
	Struct.Meta(TEXT("ToolTip"), TEXT("One row of an impact profile: what plays when something of these material classes (or surface types) is hit."));
	TeskuRecipesField(Struct, TEXT("Name"), &ThisStruct::Name, TEXT("Match"));
	TeskuRecipesField(Struct, TEXT("MaterialClasses"), &ThisStruct::MaterialClasses, TEXT("Match"));
	TeskuRecipesField(Struct, TEXT("SurfaceTypes"), &ThisStruct::SurfaceTypes, TEXT("Match"));
	TeskuRecipesField(Struct, TEXT("Decal"), &ThisStruct::Decal, TEXT("Decal"));
	TeskuRecipesField(Struct, TEXT("DecalSize"), &ThisStruct::DecalSize, TEXT("Decal"));
	TeskuRecipesField(Struct, TEXT("DecalLifetime"), &ThisStruct::DecalLifetime, TEXT("Decal")).Meta(TEXT("ClampMin"), TEXT("0"));
	TeskuRecipesField(Struct, TEXT("Effect"), &ThisStruct::Effect, TEXT("Effect"));
	TeskuRecipesField(Struct, TEXT("SecondaryEffect"), &ThisStruct::SecondaryEffect, TEXT("Effect"));
	TeskuRecipesField(Struct, TEXT("EffectScale"), &ThisStruct::EffectScale, TEXT("Effect"));
	TeskuRecipesField(Struct, TEXT("FlashCandela"), &ThisStruct::FlashCandela, TEXT("Effect")).Meta(TEXT("ClampMin"), TEXT("0"));
	TeskuRecipesField(Struct, TEXT("DustColour"), &ThisStruct::DustColour, TEXT("Effect"));
	TeskuRecipesField(Struct, TEXT("Sound"), &ThisStruct::Sound, TEXT("Sound"));
	TeskuRecipesField(Struct, TEXT("SoundSmall"), &ThisStruct::SoundSmall, TEXT("Sound"));
	TeskuRecipesField(Struct, TEXT("SoundLarge"), &ThisStruct::SoundLarge, TEXT("Sound"));
	TeskuRecipesField(Struct, TEXT("SizeReferenceCm"), &ThisStruct::SizeReferenceCm, TEXT("Sound"));
	TeskuRecipesField(Struct, TEXT("SizeBandsCm"), &ThisStruct::SizeBandsCm, TEXT("Sound"));
	TeskuRecipesField(Struct, TEXT("Concurrency"), &ThisStruct::Concurrency, TEXT("Sound"));
	TeskuRecipesField(Struct, TEXT("Mixing"), &ThisStruct::Mixing, TEXT("Sound"));
	TeskuRecipesField(Struct, TEXT("SlideSound"), &ThisStruct::SlideSound, TEXT("Contact"));
	TeskuRecipesField(Struct, TEXT("RollSound"), &ThisStruct::RollSound, TEXT("Contact"));
	TeskuRecipesField(Struct, TEXT("BreakSound"), &ThisStruct::BreakSound, TEXT("Break"));
	TeskuRecipesField(Struct, TEXT("DebrisSound"), &ThisStruct::DebrisSound, TEXT("Break"));
	TeskuRecipesField(Struct, TEXT("FootstepSound"), &ThisStruct::FootstepSound, TEXT("Sound"));
	TeskuRecipesField(Struct, TEXT("PitchRange"), &ThisStruct::PitchRange, TEXT("Sound"));
	TeskuRecipesField(Struct, TEXT("VolumeRange"), &ThisStruct::VolumeRange, TEXT("Sound"));
	TeskuRecipesField(Struct, TEXT("ImpulseScale"), &ThisStruct::ImpulseScale, TEXT("Physics")).Meta(TEXT("ClampMin"), TEXT("0"));
	TeskuRecipesField(Struct, TEXT("RicochetChance"), &ThisStruct::RicochetChance, TEXT("Physics")).Meta(TEXT("ClampMin"), TEXT("0")).Meta(TEXT("ClampMax"), TEXT("1"));
	TeskuRecipesField(Struct, TEXT("BreakSpeed"), &ThisStruct::BreakSpeed, TEXT("Physics")).Meta(TEXT("ClampMin"), TEXT("0"));
	TeskuRecipesField(Struct, TEXT("SplashSound"), &ThisStruct::SplashSound, TEXT("Water"));
	TeskuRecipesField(Struct, TEXT("SplashEffect"), &ThisStruct::SplashEffect, TEXT("Water"));
)
