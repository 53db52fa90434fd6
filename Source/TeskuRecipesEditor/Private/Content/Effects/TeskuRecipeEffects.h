// The recipe content's Niagara effects, made from the engine's lightweight templates.
#pragma once

#include "CoreMinimal.h"
#include "Dom/JsonObject.h"

struct FTeskuRecipeBuild;
class UNiagaraSystem;

namespace TeskuRecipeContent
{
	/** The system "NS_Tesku_<Name>" of one member of the manifest's "effects"; null, with a warning, when it cannot be made. */
	UNiagaraSystem* MakeEffectSystem(const FString& Name, const FJsonObject& Effect, FTeskuRecipeBuild& Build);
}
