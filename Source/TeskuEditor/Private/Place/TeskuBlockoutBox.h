// FTeskuBlockoutBox: the box a blockout takes up, measured in its own frame.
#pragma once

#include "CoreMinimal.h"

struct TESKUEDITOR_API FTeskuBlockoutBox
{
	/** Width (X), depth (Y) and height (Z) in cm, in the actor's own frame; never negative. */
	FVector Size = FVector::ZeroVector;
	/** World location of the middle of the box's bottom face, cm. */
	FVector Base = FVector::ZeroVector;
	/** The actor's turn about the vertical axis, degrees; 0 for a box from world bounds. */
	double Yaw = 0.0;
};
