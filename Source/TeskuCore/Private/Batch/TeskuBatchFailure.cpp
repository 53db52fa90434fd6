/*
 * Sorts a service error into the failure kind that tells the batch engine how far the trouble
 * reaches: the whole account, one item, or a wait. FromError decides by error kind first and, for
 * API answers, by service code and then by HTTP status. Its results are all built through Make,
 * with RateLimited adding the length of the wait.
 */
#include "Batch/TeskuBatchFailure.h"

#include "TeskuError.h"

namespace
{
	/** Service codes that stop every item of the account, not only the one that met them. */
	const TCHAR* const SystemicCodes[] = {TEXT("PROJECT_NOT_FOUND"), TEXT("GRAPH_NOT_FOUND"), TEXT("INSUFFICIENT_CREDITS"), TEXT("QUOTA_EXCEEDED"),
		TEXT("PLAN_FEATURE_REQUIRED")};

	/** How long a 429 answer makes a stage wait. */
	constexpr double RateLimitSeconds = 30.0;
}

FTeskuBatchFailure FTeskuBatchFailure::Make(ETeskuBatchFailureKind Kind, const FString& Message, const FString& Code)
{
	FTeskuBatchFailure Failure;
	Failure.Kind = Kind;
	Failure.Message = Message;
	Failure.Code = Code;
	return Failure;
}

// The wait is rounded to whole seconds in the message only; RetryAfter keeps it exact, and
// LocalFailed adds that to the clock to set the stage's retry_at.
FTeskuBatchFailure FTeskuBatchFailure::RateLimited(double Seconds)
{
	FTeskuBatchFailure Failure = Make(ETeskuBatchFailureKind::RateLimited, FString::Printf(TEXT("rate limited for %.0fs"), Seconds));
	Failure.RetryAfter = Seconds;
	return Failure;
}

FTeskuBatchFailure FTeskuBatchFailure::FromError(const FTeskuError& Error)
{
	using EKind = ETeskuBatchFailureKind;
	switch (Error.Kind)
	{
	case ETeskuErrorKind::Auth:
		return Make(EKind::Systemic, FString::Printf(TEXT("The API key was refused: %s"), *Error.Message), Error.Code);
	case ETeskuErrorKind::Plan:
		return Make(EKind::Systemic, FString::Printf(TEXT("The plan does not include this: %s"), *Error.Message), Error.Code);
	case ETeskuErrorKind::Api:
		// Codes come before the status: a 404 with PROJECT_NOT_FOUND is systemic, while a 404 with
		// a code not in the list goes on to the status tests and ends as permanent.
		for (const TCHAR* Code : SystemicCodes)
		{
			if (Error.Code.Equals(Code, ESearchCase::IgnoreCase))
			{
				return Make(EKind::Systemic, FString::Printf(TEXT("%s (%s)"), *Error.Message, *Error.Code), Error.Code);
			}
		}
		if (Error.Status == 402) { return Make(EKind::Systemic, FString::Printf(TEXT("%s (402)"), *Error.Message), Error.Code); }
		if (Error.Status == 429) { return RateLimited(RateLimitSeconds); }
		if (Error.Status == 400 || Error.Status == 404 || Error.Status == 409 || Error.Status == 422)
		{
			// An answer without a code gets its status as one, so a bare 404 is recorded as "404".
			return Make(EKind::Permanent, Error.Message, Error.Code.IsEmpty() ? FString::Printf(TEXT("%d"), Error.Status) : Error.Code);
		}
		// Whatever no test above caught, such as a 500, counts as transient.
		return Make(EKind::Transient, Error.Message, Error.Code);
	case ETeskuErrorKind::Policy:
	case ETeskuErrorKind::InvalidParams:
	case ETeskuErrorKind::Service:
		return Make(EKind::Permanent, Error.Message, Error.Code);
	default:
		return Make(EKind::Transient, Error.Message, Error.Code);
	}
}
