// ALevelSequenceActor: a level sequence placed in a level, with the player that plays it.
#pragma once

#include "CoreMinimal.h"
#include "GameFramework/Actor.h"

class ULevelSequencePlayer;

UCLASS()
class LEVELSEQUENCE_API ALevelSequenceActor : public AActor
{
	GENERATED_BODY()
	DECLARE_CLASS(ALevelSequenceActor, AActor, CLASS_None, CASTCLASS_None, TEXT("/Script/LevelSequence"), LEVELSEQUENCE_API)

public:
	explicit ALevelSequenceActor(const FObjectInitializer& ObjectInitializer);

	ULevelSequencePlayer* GetSequencePlayer() const { return SequencePlayer; }

	ULevelSequencePlayer* SequencePlayer = nullptr;
};
