// An effect's values set on a copied template's lightweight modules and emitters, found by class
// name and property name, so a template that lacks a module or property simply skips it.
#pragma once

#include "CoreMinimal.h"

struct FTeskuEffectSettings;
class UNiagaraSystem;
class UStaticMesh;

namespace TeskuRecipeContent
{
	/**
	 * How many distribution settings (and mesh renderers) the effect gives the system's modules and
	 * emitters. With bApply the settings are made; without, the system is left as it is.
	 */
	int32 ApplyStatelessSettings(UNiagaraSystem& System, const FTeskuEffectSettings& Settings, UStaticMesh* Mesh, bool bApply);
}
