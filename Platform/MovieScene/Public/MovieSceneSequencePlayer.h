// UMovieSceneSequencePlayer: plays a sequence: stopped, playing or paused, at a frame of its
// display rate. Nothing is evaluated: the status and time change by Play/Pause/Stop and by tests
// (Testing/SequencePlayerTesting.h).
#pragma once

#include "CoreMinimal.h"
#include "Misc/FrameRate.h"
#include "Misc/QualifiedFrameTime.h"
#include "UObject/Object.h"

enum class EMovieScenePlayerStatus : uint8
{
	Stopped,
	Playing,
	Scrubbing,
	Jumping,
	Stepping,
	Paused,
};

UCLASS(abstract)
class MOVIESCENE_API UMovieSceneSequencePlayer : public UObject
{
	GENERATED_BODY()
	DECLARE_CLASS(UMovieSceneSequencePlayer, UObject, CLASS_None, CASTCLASS_None, TEXT("/Script/MovieScene"), MOVIESCENE_API)

public:
	UMovieSceneSequencePlayer() = default;
	explicit UMovieSceneSequencePlayer(const FObjectInitializer& ObjectInitializer) : UObject(ObjectInitializer) {}

	void Play() { Status = EMovieScenePlayerStatus::Playing; }
	void Pause() { Status = EMovieScenePlayerStatus::Paused; }
	void Stop() { Status = EMovieScenePlayerStatus::Stopped; }
	bool IsPlaying() const { return Status == EMovieScenePlayerStatus::Playing; }
	bool IsPaused() const { return Status == EMovieScenePlayerStatus::Paused; }
	EMovieScenePlayerStatus GetPlaybackStatus() const { return Status; }
	/** Where playback stands, at the display rate. */
	FQualifiedFrameTime GetCurrentTime() const { return FQualifiedFrameTime(Time, FrameRate); }
	FFrameRate GetFrameRate() const { return FrameRate; }
	void SetFrameRate(FFrameRate InFrameRate) { FrameRate = InFrameRate; }

private:
	friend struct FSequencePlayerTesting;
	EMovieScenePlayerStatus Status = EMovieScenePlayerStatus::Stopped;
	FFrameTime Time;
	FFrameRate FrameRate = FFrameRate(30, 1);
};
