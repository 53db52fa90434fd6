/*
 * Registers the sequence actor and player classes with their module, and gives every actor its own
 * player as a default subobject during construction.
 */
#include "LevelSequenceActor.h"

#include "LevelSequencePlayer.h"
#include "Modules/ModuleManager.h"
#include "UObject/PropertyTable.h"

IMPLEMENT_CLASS(ULevelSequencePlayer)
IMPLEMENT_CLASS(ALevelSequenceActor)

ALevelSequenceActor::ALevelSequenceActor(const FObjectInitializer& ObjectInitializer) : AActor(ObjectInitializer)
{
	SequencePlayer = CreateDefaultSubobject<ULevelSequencePlayer>(TEXT("AnimationPlayer"));
}

IMPLEMENT_MODULE(FDefaultModuleImpl, LevelSequence)
