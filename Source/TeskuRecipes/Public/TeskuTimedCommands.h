// ATeskuTimedCommands: runs console commands at set times, a scripted take that plays the same in
// play-in-editor and in a movie render. The clock follows a playing level sequence when there is
// one (cues land on the same frames however long a render warms up), else game time since play.
#pragma once

#include "CoreMinimal.h"
#include "GameFramework/Actor.h"
#include "TeskuTimedCommands.generated.h"

/** One command and the clock time it runs at. */
USTRUCT(BlueprintType)
struct TESKURECIPES_API FTeskuTimedCommand
{
	GENERATED_BODY()
	DECLARE_STRUCT(FTeskuTimedCommand)

	float Time = 0.0f;
	/** Any console command line. */
	FString Command;
};

UCLASS(meta = (DisplayName = "Tesku Timed Commands"))
class TESKURECIPES_API ATeskuTimedCommands : public AActor
{
	GENERATED_BODY()
	DECLARE_CLASS(ATeskuTimedCommands, AActor, CLASS_None, CASTCLASS_None, TEXT("/Script/TeskuRecipes"), TESKURECIPES_API)

public:
	explicit ATeskuTimedCommands(const FObjectInitializer& ObjectInitializer);

	/** The clock the commands run on: the sequence's time, else game time since play began. */
	UFUNCTION(BlueprintPure, Category = "Tesku")
	float Elapsed() const { return Clock; }

	void BeginPlay() override;
	void Tick(float DeltaSeconds) override;

	TArray<FTeskuTimedCommand> Commands;
	bool bFollowLevelSequence = true;

private:
	/** Seconds of the first playing or paused level sequence of the world, else -1. */
	double SequenceSeconds() const;
	bool HasLevelSequence() const;

	TArray<FTeskuTimedCommand> Pending;
	float Clock = 0.0f;
	bool bSequenceSeen = false;
};
