// Test seam of sequence players: put one at a status, frame, sub-frame and rate.
#pragma once

#include "CoreMinimal.h"
#include "MovieSceneSequencePlayer.h"

struct MOVIESCENE_API FSequencePlayerTesting
{
	static void Set(UMovieSceneSequencePlayer* Player, EMovieScenePlayerStatus Status, int32 Frame, float SubFrame, FFrameRate Rate);
};
