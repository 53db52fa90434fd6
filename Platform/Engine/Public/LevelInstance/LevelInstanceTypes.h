// What making a level instance from actors takes: the kind of actor placed back, where its pivot
// goes and the package the new level is written to.
#pragma once

#include "CoreMinimal.h"

class AActor;
class UWorld;

enum class ELevelInstanceCreationType : uint8
{
	LevelInstance,
	PackedLevelActor
};

enum class ELevelInstancePivotType : uint8
{
	/** The centre of the actors' bounds at their lowest point. */
	CenterMinZ,
	Center,
	Actor,
	WorldOrigin
};

struct FNewLevelInstanceParams
{
	ELevelInstanceCreationType Type = ELevelInstanceCreationType::LevelInstance;
	/** The long package name of the new level; empty makes the engine ask (refused headless). */
	FString LevelPackageName;
	bool bAlwaysShowDialog = true;
	ELevelInstancePivotType PivotType = ELevelInstancePivotType::CenterMinZ;
	AActor* PivotActor = nullptr;
	UWorld* TemplateWorld = nullptr;

	void HideCreationDialog() { bAlwaysShowDialog = false; }
};
