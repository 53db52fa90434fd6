// ULevelSequencePlayer: the player of a level sequence actor.
#pragma once

#include "CoreMinimal.h"
#include "MovieSceneSequencePlayer.h"

// Adds no playback code: everything it does comes from UMovieSceneSequencePlayer.
// ALevelSequenceActor creates one in its constructor, which needs this class to be a complete type
// there.
UCLASS()
class LEVELSEQUENCE_API ULevelSequencePlayer : public UMovieSceneSequencePlayer
{
	GENERATED_BODY()
	DECLARE_CLASS(ULevelSequencePlayer, UMovieSceneSequencePlayer, CLASS_None, CASTCLASS_None, TEXT("/Script/LevelSequence"), LEVELSEQUENCE_API)

public:
	ULevelSequencePlayer() = default;
	explicit ULevelSequencePlayer(const FObjectInitializer& ObjectInitializer) : UMovieSceneSequencePlayer(ObjectInitializer) {}
};
