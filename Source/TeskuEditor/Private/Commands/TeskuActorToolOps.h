// The handlers of the actor and level tools, and the operations they share.
#pragma once

#include "Commands/TeskuCommand.h"
#include "CoreMinimal.h"

class AActor;
class FJsonObject;
struct FTeskuTransformParams;

namespace TeskuActorTools
{
	/** {"units": "m", <Key>: [actor objects], "count"}. */
	TSharedPtr<FJsonObject> ActorListToJson(const TArray<AActor*>& Actors, const TCHAR* Key);
	/** Applies the parts of the transform that are given; local moves relative to the parent. */
	void ApplyTransformParams(AActor* Actor, const FTeskuTransformParams& Transform, bool bLocal);
	/** True for an empty list, or when the class or a parent class has one of the short names (without case). */
	bool ActorClassMatches(const AActor* Actor, const TArray<FString>& ClassNames);

	FTeskuCommandResult ListActors(const TSharedPtr<FJsonObject>& Params);
	FTeskuCommandResult GetActor(const TSharedPtr<FJsonObject>& Params);
	FTeskuCommandResult SpawnStaticMesh(const TSharedPtr<FJsonObject>& Params);
	FTeskuCommandResult SetTransform(const TSharedPtr<FJsonObject>& Params);
	FTeskuCommandResult DeleteActors(const TSharedPtr<FJsonObject>& Params);
	FTeskuCommandResult Select(const TSharedPtr<FJsonObject>& Params);
	FTeskuCommandResult Duplicate(const TSharedPtr<FJsonObject>& Params);
	FTeskuCommandResult Attach(const TSharedPtr<FJsonObject>& Params);
	FTeskuCommandResult SetFolder(const TSharedPtr<FJsonObject>& Params);
	FTeskuCommandResult SetVisibility(const TSharedPtr<FJsonObject>& Params);

	FTeskuCommandResult SaveLevel(const TSharedPtr<FJsonObject>& Params);
	FTeskuCommandResult OpenLevel(const TSharedPtr<FJsonObject>& Params);
	FTeskuCommandResult NewLevel(const TSharedPtr<FJsonObject>& Params);
}
