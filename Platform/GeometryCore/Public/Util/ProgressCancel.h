// FProgressCancel: how long geometry work tells its caller how far it has come, and learns
// between its steps that it should stop.
#pragma once

#include "CoreMinimal.h"

class FProgressCancel
{
public:
	/** Answers true once the work should stop; unbound never stops it. */
	TFunction<bool()> CancelF;
	/** Receives the fraction done (0..1) and the step under way; unbound hears nothing. */
	TFunction<void(float, const FString&)> ProgressF;

	bool Cancelled() const { return CancelF && CancelF(); }
	void Report(float Fraction, const FString& Step) const
	{
		if (ProgressF) { ProgressF(Fraction, Step); }
	}

	/** Between two steps: true when the work should stop; else reports the step about to start.
	 *  Work given no progress never stops. */
	static bool StopBefore(FProgressCancel* Progress, float Fraction, const TCHAR* Step)
	{
		if (!Progress) { return false; }
		if (Progress->Cancelled()) { return true; }
		Progress->Report(Fraction, Step);
		return false;
	}
};
