// The object paths of the engine's built-in content under /Engine: the basic shapes, the default
// materials and textures, the sky cube map and the level templates. Each package is made by code the
// first time it is loaded and is read-only.
#pragma once

#include "CoreMinimal.h"
#include "Engine/ComponentTypes.h"

class UPackage;
class UWorld;

namespace UE::Engine::Content
{
	/** "/Engine/BasicShapes/<Name>.<Name>" for Cube, Sphere, Cylinder, Cone and Plane (100 cm, centred on their origin; the plane faces +Z). */
	inline const TCHAR* const BasicShapeNames[] = {TEXT("Cube"), TEXT("Sphere"), TEXT("Cylinder"), TEXT("Cone"), TEXT("Plane")};
	/** The basic shapes' material, with its colour parameter "Color". */
	inline const TCHAR* const BasicShapeMaterial = TEXT("/Engine/BasicShapes/BasicShapeMaterial.BasicShapeMaterial");
	/** The material of slots without one. */
	inline const TCHAR* const WorldGridMaterial = TEXT("/Engine/EngineMaterials/WorldGridMaterial.WorldGridMaterial");
	inline const TCHAR* const DefaultMaterial = TEXT("/Engine/EngineMaterials/DefaultMaterial.DefaultMaterial");
	/** A flat tangent-space normal map. */
	inline const TCHAR* const DefaultNormal = TEXT("/Engine/EngineMaterials/DefaultNormal.DefaultNormal");
	inline const TCHAR* const DefaultTexture = TEXT("/Engine/EngineResources/DefaultTexture.DefaultTexture");
	/** The daylight sky cube map sky lights take. */
	inline const TCHAR* const DaylightAmbientCubemap = TEXT("/Engine/MapTemplates/Sky/DaylightAmbientCubemap.DaylightAmbientCubemap");
	/** The level templates: a floor, a sun, a sky light, an atmosphere and fog. */
	inline const TCHAR* const TemplateDefaultMap = TEXT("/Engine/Maps/Templates/Template_Default");
	inline const TCHAR* const OpenWorldMap = TEXT("/Engine/Maps/Templates/OpenWorld");

	/**
	 * A new level that is a copy of the template's (its actors, components and settings), in the
	 * package (named after it) or in a new "/Temp/Untitled_N"; null when the template is missing.
	 */
	ENGINE_API UWorld* NewWorldFromTemplate(const FString& TemplatePackageName, UPackage* InPackage = nullptr, EWorldType::Type WorldType = EWorldType::Editor);

	/** "/Engine/BasicShapes/Cube.Cube" for "Cube". */
	ENGINE_API FString BasicShapePath(const TCHAR* ShapeName);
}
