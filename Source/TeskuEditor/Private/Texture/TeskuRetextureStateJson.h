// The pieces of the retexture state object that other answers share.
#pragma once

#include "CoreMinimal.h"

class AActor;
class FJsonObject;
class FJsonValue;
class FTeskuTextureState;
struct FTeskuMeshTarget;

namespace TeskuTexture
{
	/** {"object": label, "shares": mesh name} for every other actor showing the target's mesh, in the world's order. */
	TESKUEDITOR_API TArray<TSharedPtr<FJsonValue>> SharedWith(const FTeskuMeshTarget& Target, const TArray<AActor*>& LeaveOut);
	/** The state object of no target, the reason in "blocker". */
	TESKUEDITOR_API TSharedRef<FJsonObject> RetextureStateWithoutTarget(const FTeskuTextureState& State, const FString& Blocker);
}
