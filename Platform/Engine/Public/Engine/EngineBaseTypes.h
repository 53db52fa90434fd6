// How a viewport draws its scene (the view mode) and from where (the viewport type); tick groups and
// tick functions of actors and components; why play ends; the network role of a world.
#pragma once

#include "CoreMinimal.h"

enum EViewModeIndex : int32
{
	VMI_BrushWireframe = 0,
	VMI_Wireframe = 1,
	VMI_Unlit = 2,
	VMI_Lit = 3,
	VMI_Lit_DetailLighting = 4,
	VMI_LightingOnly = 5,
	VMI_LightComplexity = 6,
	VMI_ShaderComplexity = 8,
	/** Shows one buffer of the renderer (base colour, roughness, ...): the client's buffer visualisation mode. */
	VMI_VisualizeBuffer = 12,
	VMI_CollisionPawn = 15,
	VMI_CollisionVisibility = 16,
	VMI_Max,
	VMI_Unknown = 255,
};

enum ELevelViewportType : int32
{
	LVT_OrthoXY = 0,
	LVT_OrthoXZ = 1,
	LVT_OrthoYZ = 2,
	LVT_Perspective = 3,
	LVT_OrthoFreelook = 4,
	LVT_OrthoNegativeXY = 5,
	LVT_OrthoNegativeXZ = 6,
	LVT_OrthoNegativeYZ = 7,
	LVT_MAX,
	LVT_None = 255,
};

/** What a world's tick does: only time, viewports, everything, or the paused tick. */
enum ELevelTick : uint8
{
	LEVELTICK_TimeOnly,
	LEVELTICK_ViewportsOnly,
	LEVELTICK_All,
	LEVELTICK_PauseTick,
};

/** When in a world's frame a tick function runs: the groups run in this order. */
enum ETickingGroup : uint8
{
	TG_PrePhysics,
	TG_StartPhysics,
	TG_DuringPhysics,
	TG_EndPhysics,
	TG_PostPhysics,
	TG_PostUpdateWork,
	TG_LastDemotable,
	TG_NewlySpawned,
	TG_MAX,
};

/** Whether and when an actor or component ticks. */
struct ENGINE_API FTickFunction
{
	ETickingGroup TickGroup = TG_PrePhysics;
	/** Without it the object never ticks, whatever else is set. */
	bool bCanEverTick = false;
	/** The enabled state play begins with. */
	bool bStartWithTickEnabled = true;
	bool bTickEvenWhenPaused = false;

	/** Before play begins this sets the state play will begin with. */
	void SetTickFunctionEnable(bool bInEnabled)
	{
		bEnabled = bInEnabled;
		bEnableSet = true;
	}
	bool IsTickFunctionEnabled() const { return bEnableSet ? bEnabled : bStartWithTickEnabled; }

private:
	bool bEnabled = false;
	bool bEnableSet = false;
};

struct ENGINE_API FActorTickFunction : public FTickFunction
{
};

struct ENGINE_API FActorComponentTickFunction : public FTickFunction
{
};

namespace EEndPlayReason
{
	enum Type : int
	{
		/** The actor or component was destroyed. */
		Destroyed,
		/** The world is being left for another map. */
		LevelTransition,
		/** The play-in-editor session ended. */
		EndPlayInEditor,
		/** Its level was taken out of the world. */
		RemovedFromWorld,
		/** The application is closing. */
		Quit,
	};
}

/** The network role a world runs in. */
enum ENetMode
{
	NM_Standalone,
	NM_DedicatedServer,
	NM_ListenServer,
	NM_Client,
	NM_MAX,
};
