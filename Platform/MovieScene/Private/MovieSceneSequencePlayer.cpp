/*
 * Registers the player class and implements the test hook, which writes the player's private
 * fields directly and so can set statuses such as Scrubbing that Play, Pause and Stop never
 * produce.
 */
#include "MovieSceneSequencePlayer.h"

#include "Testing/SequencePlayerTesting.h"
#include "UObject/PropertyTable.h"

IMPLEMENT_CLASS(UMovieSceneSequencePlayer)

void FSequencePlayerTesting::Set(UMovieSceneSequencePlayer* Player, EMovieScenePlayerStatus Status, int32 Frame, float SubFrame, FFrameRate Rate)
{
	// A null player is ignored.
	if (!Player) { return; }
	Player->Status = Status;
	Player->Time = FFrameTime(FFrameNumber(Frame), SubFrame);
	Player->FrameRate = Rate;
}
