// How a viewport draws its scene (the view mode) and from where (the viewport type).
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
