// What a play session request asks for: play in the editor's process, or simulate.
#pragma once

#include "CoreMinimal.h"

enum class EPlaySessionWorldType : uint8
{
	/** Play: the player's view, the game running in a copy of the level. */
	PlayInEditor,
	/** Simulate: the copy runs while the editor's camera stays free. */
	SimulateInEditor,
};

enum class EPlaySessionDestinationType : uint8
{
	InProcess,
	NewProcess,
	Launcher,
};

struct FRequestPlaySessionParams
{
	EPlaySessionWorldType WorldType = EPlaySessionWorldType::PlayInEditor;
	EPlaySessionDestinationType SessionDestination = EPlaySessionDestinationType::InProcess;
	/** Where the player starts; the level's start when unset. */
	TOptional<FVector> StartLocation;
	TOptional<FRotator> StartRotation;
};
