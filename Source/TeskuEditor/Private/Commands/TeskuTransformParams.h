// FTeskuTransformParams: the "location", "rotation_deg" and "scale" of a command's parameters.
#pragma once

#include "CoreMinimal.h"

/** A transform as a command gives it, each part only where given; read by TeskuCommands::ReadTransformParams. */
struct FTeskuTransformParams
{
	/** "location", in metres as given. */
	TOptional<FVector> LocationM;
	/** "rotation_deg": roll, pitch and yaw in degrees. */
	TOptional<FRotator> Rotation;
	/** "scale": one number for all three axes, or three. */
	TOptional<FVector> Scale;

	bool IsEmpty() const { return !LocationM && !Rotation && !Scale; }

	/** In centimetres, with no move, no turn and a scale of 1 where a part is not given. */
	FTransform ToTransform() const
	{
		return FTransform(Rotation.Get(FRotator::ZeroRotator), LocationM.Get(FVector::ZeroVector) * 100.0, Scale.Get(FVector::OneVector));
	}
};
