// A UV layout cut into a grid: Side x Side quads of the unit square, two triangles each, that only
// touch one another.
#pragma once

#include "CoreMinimal.h"
#include "Export/TeskuUvFace.h"

namespace UE::Tests
{
	/** The faces numbered in order, row by row, all in one material. */
	inline TArray<FTeskuUvFace> UvGrid(int32 Side, int32 Group = 0)
	{
		TArray<FTeskuUvFace> Faces;
		Faces.Reserve(Side * Side * 2);
		const double Step = 1.0 / Side;
		for (int32 Row = 0; Row < Side; ++Row)
		{
			for (int32 Column = 0; Column < Side; ++Column)
			{
				const double U = Column * Step;
				const double V = Row * Step;
				Faces.Add(FTeskuUvFace::Of(Faces.Num(), U, V, U + Step, V, U + Step, V + Step, 1.0, Group));
				Faces.Add(FTeskuUvFace::Of(Faces.Num(), U, V, U + Step, V + Step, U, V + Step, 1.0, Group));
			}
		}
		return Faces;
	}
}
