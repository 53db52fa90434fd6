// The tables of the settings' nested records and enum.
#include "Settings/TeskuCollisionMode.h"
#include "Settings/TeskuMaterialParameterNames.h"
#include "Settings/TeskuStylePreset.h"
#include "UObject/Object.h"

// Each enum entry pairs a value with its name and a display text, so Convex shows as "Convex
// hull". In the two struct tables a member pointer ties a text name to a field. The compiler
// checks only the pointer: renaming a field stops the build here, while a text name that no longer
// matches its field still compiles, so change both together. Category groups the fields: "Style"
// for presets, and "Textures", "Values" and "Switches" for material parameters. Some fields add a
// DisplayName, such as "Packed ORM" for Orm; Metallic, Roughness, Normal, Height and Specular have
// none. MultiLine is set for a preset's Text alone.
IMPLEMENT_ENUM(ETeskuCollisionMode, TEXT("/Script/TeskuCore"),
	{ETeskuCollisionMode::UsdThenConvex, TEXT("UsdThenConvex"), TEXT("USD physics, then convex hull")},
	{ETeskuCollisionMode::Convex, TEXT("Convex"), TEXT("Convex hull")},
	{ETeskuCollisionMode::None, TEXT("None"), TEXT("None")})

IMPLEMENT_STRUCT(FTeskuStylePreset, TEXT("/Script/TeskuCore"),
	Struct.Property(TEXT("Name"), &ThisStruct::Name).Meta(TEXT("Category"), TEXT("Style"));
	Struct.Property(TEXT("Text"), &ThisStruct::Text).Meta(TEXT("Category"), TEXT("Style")).Meta(TEXT("MultiLine"), TEXT("true"));
)

IMPLEMENT_STRUCT(FTeskuMaterialParameterNames, TEXT("/Script/TeskuCore"),
	Struct.Property(TEXT("BaseColor"), &ThisStruct::BaseColor).Meta(TEXT("Category"), TEXT("Textures")).Meta(TEXT("DisplayName"), TEXT("Base colour"));
	Struct.Property(TEXT("Orm"), &ThisStruct::Orm).Meta(TEXT("Category"), TEXT("Textures")).Meta(TEXT("DisplayName"), TEXT("Packed ORM"));
	Struct.Property(TEXT("Metallic"), &ThisStruct::Metallic).Meta(TEXT("Category"), TEXT("Textures"));
	Struct.Property(TEXT("Roughness"), &ThisStruct::Roughness).Meta(TEXT("Category"), TEXT("Textures"));
	Struct.Property(TEXT("Normal"), &ThisStruct::Normal).Meta(TEXT("Category"), TEXT("Textures"));
	Struct.Property(TEXT("Height"), &ThisStruct::Height).Meta(TEXT("Category"), TEXT("Textures"));
	Struct.Property(TEXT("BaseColorTint"), &ThisStruct::BaseColorTint).Meta(TEXT("Category"), TEXT("Values")).Meta(TEXT("DisplayName"), TEXT("Base colour tint"));
	Struct.Property(TEXT("Specular"), &ThisStruct::Specular).Meta(TEXT("Category"), TEXT("Values"));
	Struct.Property(TEXT("MetallicScale"), &ThisStruct::MetallicScale).Meta(TEXT("Category"), TEXT("Values")).Meta(TEXT("DisplayName"), TEXT("Metallic scale"));
	Struct.Property(TEXT("RoughnessScale"), &ThisStruct::RoughnessScale).Meta(TEXT("Category"), TEXT("Values")).Meta(TEXT("DisplayName"), TEXT("Roughness scale"));
	Struct.Property(TEXT("UseOrm"), &ThisStruct::UseOrm).Meta(TEXT("Category"), TEXT("Switches")).Meta(TEXT("DisplayName"), TEXT("Use ORM"));
	Struct.Property(TEXT("UseSpecularMap"), &ThisStruct::UseSpecularMap).Meta(TEXT("Category"), TEXT("Switches")).Meta(TEXT("DisplayName"), TEXT("Use specular map"));
)
