// UTeskuServeCommandlet: the local servers without an editor window (-run=TeskuServe port= token=),
// serving agents until the "shutdown" command or an exit request.
#pragma once

#include <atomic>
#include "CoreMinimal.h"
#include "Commandlets/Commandlet.h"
#include "TeskuServeCommandlet.generated.h"

UCLASS()
class TESKUCORE_API UTeskuServeCommandlet : public UCommandlet
{
	GENERATED_BODY()
	DECLARE_CLASS(UTeskuServeCommandlet, UCommandlet, CLASS_None, CASTCLASS_None, TEXT("/Script/TeskuCore"), TESKUCORE_API)

public:
	/** How often the serve loop ticks the engine. */
	static constexpr float TickIntervalSeconds = 0.01f;
	/** Ticks at most after the loop ends while the host still holds replies (waits), so they are answered. */
	static constexpr int32 DrainTicks = 20;

	UTeskuServeCommandlet();

	/** 1 when the local host cannot start, 0 after an orderly stop. */
	int32 Main(const FString& Params) override;

	/** Asks the serve loop to end at its next pass. */
	static void RequestShutdown();
	static bool IsShutdownRequested();

private:
	/** Registers "shutdown" unless a command of that name exists already. */
	static void RegisterShutdownCommand();

	static std::atomic<bool> bShutdownRequested;
};
