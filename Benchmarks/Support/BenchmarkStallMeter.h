// The game-thread stall meter: the longest stretch of a benchmark's measured steps in which the game
// thread was never free. The thread is free at the start of each pass of the engine loop (nested
// passes included, as when a command keeps the loop running while it waits on a worker) and at
// the end of each step. A step that never lets the loop run is therefore one stall as long as the
// whole call; time between steps (the benchmark's own set-up and bookkeeping) is not counted.
#pragma once

#include "Misc/CoreDelegates.h"

#include <cstdio>
#include <utility>

#include "BenchmarkClock.h"

namespace UE::Benchmarks
{
	/** Measures steps run on the game thread; prints the worst stall beside the goal. */
	class FStallMeter
	{
	public:
		FStallMeter()
		{
			PassHandle = FCoreDelegates::OnBeginFrame.AddLambda([this] { Free(); });
		}
		~FStallMeter() { FCoreDelegates::OnBeginFrame.Remove(PassHandle); }
		FStallMeter(const FStallMeter&) = delete;
		FStallMeter& operator=(const FStallMeter&) = delete;

		/** Runs one step of the benchmark on the game thread and answers what it answers. */
		template <typename FunctionType>
		decltype(auto) Measure(const char* Step, FunctionType&& Function)
		{
			FStepScope Scope(*this, Step);
			return std::forward<FunctionType>(Function)();
		}

		/** Counts a stall measured elsewhere, as by a step run in a process of its own. */
		void Record(const char* Step, double Milliseconds)
		{
			if (Milliseconds > WorstMilliseconds())
			{
				WorstSeconds = Milliseconds / 1000.0;
				WorstStepName = Step;
			}
		}

		/** The longest stall seen so far, in milliseconds. */
		double WorstMilliseconds() const { return WorstSeconds * 1000.0; }
		/** The step in which it happened ("none" before any step). */
		const char* WorstStep() const { return WorstStepName; }

		/** Prints the worst stall and the step it was in beside the goal (100 ms unless given). */
		void Print(double GoalMilliseconds = 100.0) const
		{
			std::printf("%-52s %9.3f ms  goal <= %.0f ms  %s  (in: %s)\n", "worst game-thread stall", WorstMilliseconds(), GoalMilliseconds,
				WorstMilliseconds() <= GoalMilliseconds ? "met" : "MISSED", WorstStep());
		}

		/** Prints the worst stall of a reference measure, which has no goal of its own. */
		void PrintReference() const
		{
			std::printf("%-52s %9.3f ms  (in: %s)\n", "reference's longest game-thread stall", WorstMilliseconds(), WorstStep());
		}

		/** Says, in place of the stall line, why a benchmark measures no work of the game thread. */
		static void PrintNoGameThreadWork(const char* Why)
		{
			std::printf("%-52s none measured: %s\n", "worst game-thread stall", Why);
		}

	private:
		struct FStepScope
		{
			FStepScope(FStallMeter& InMeter, const char* Step) : Meter(InMeter), OuterStep(InMeter.CurrentStep)
			{
				// A step inside a step belongs to the outer one's stretch.
				if (!OuterStep) { Meter.FreeSince = NowSeconds(); }
				Meter.CurrentStep = OuterStep ? OuterStep : Step;
			}
			~FStepScope()
			{
				if (!OuterStep) { Meter.Free(); }
				Meter.CurrentStep = OuterStep;
			}
			FStallMeter& Meter;
			const char* OuterStep;
		};

		void Free()
		{
			const double Now = NowSeconds();
			if (CurrentStep && Now - FreeSince > WorstSeconds)
			{
				WorstSeconds = Now - FreeSince;
				WorstStepName = CurrentStep;
			}
			FreeSince = Now;
		}

		FDelegateHandle PassHandle;
		const char* CurrentStep = nullptr;
		const char* WorstStepName = "none";
		double FreeSince = 0.0;
		double WorstSeconds = 0.0;
	};
}
