// Placeholder until the effect builder lands.
#include "Content/Effects/TeskuRecipeEffects.h"

#include "Content/TeskuRecipeBuild.h"

namespace TeskuRecipeContent
{
	UNiagaraSystem* MakeEffectSystem(const FString& Name, const FJsonObject& Effect, FTeskuRecipeBuild& Build) { return nullptr; }
}
