// The recipe content's Niagara effects, made from the engine's lightweight templates.
#pragma once

#include "CoreMinimal.h"
#include "Dom/JsonObject.h"

struct FTeskuRecipeBuild;
class UNiagaraSystem;

namespace TeskuRecipeContent
{
	/**
	 * The system "NS_Tesku_<Name>" of one member of the manifest's "effects": a copy of its template
	 * with the effect's values set on the template's lightweight modules, rendering the build's
	 * debris mesh when the effect names one. Null, with a warning, when it cannot be made.
	 */
	UNiagaraSystem* MakeEffectSystem(const FString& Name, const FJsonObject& Effect, FTeskuRecipeBuild& Build);

	/** The effect's "colour" (linear, alpha 1); white when it has none. */
	FLinearColor EffectColour(const FJsonObject& Effect);
}
