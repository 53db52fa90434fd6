// FTeskuUvFace: one UV triangle of a layout to check, with the material it belongs to and its weight.
#pragma once

#include "CoreMinimal.h"

struct FTeskuUvFace
{
	/** The material (polygon group); overlap counts only within one. */
	int32 Group = 0;
	/** The face number the messages print (a static mesh's polygon id). */
	int32 Face = 0;
	/** The corners as U and 1 - V of the engine's texture coordinates. */
	double U0 = 0.0;
	double V0 = 0.0;
	double U1 = 0.0;
	double V1 = 0.0;
	double U2 = 0.0;
	double V2 = 0.0;
	/** The face's surface area, or 1.0 when there are no positions: its weight in the degenerate share. */
	double Area = 1.0;

	/** A face from its corners as the check reads them (U and 1 - V). */
	static FTeskuUvFace Of(int32 Face, double U0, double V0, double U1, double V1, double U2, double V2, double Area = 1.0, int32 Group = 0)
	{
		FTeskuUvFace Made;
		Made.Group = Group;
		Made.Face = Face;
		Made.U0 = U0;
		Made.V0 = V0;
		Made.U1 = U1;
		Made.V1 = V1;
		Made.U2 = U2;
		Made.V2 = V2;
		Made.Area = Area;
		return Made;
	}
};
