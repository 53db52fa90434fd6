// FTeskuError: the one error value of the system (kind, HTTP status, wire code, message).
#pragma once

#include "CoreMinimal.h"

/** What went wrong, in broad terms; the envelope derives a reply's status from it. */
enum class ETeskuErrorKind : uint8
{
	Api = 0,
	Auth = 1,
	Plan = 2,
	Network = 3,
	Json = 4,
	Cancelled = 5,
	Busy = 6,
	Policy = 7,
	InvalidParams = 8,
	Service = 9,
	Timeout = 10,
	Internal = 11,
};

struct TESKUCORE_API FTeskuError
{
	ETeskuErrorKind Kind = ETeskuErrorKind::Internal;
	/** The HTTP status of the service answer the error came from; 0 when there was none. */
	int32 Status = 0;
	/** The wire code: the system's own snake_case code or one passed on from the service; may be empty. */
	FString Code;
	/** The text shown to the user or agent. */
	FString Message;

	FTeskuError() = default;
	FTeskuError(ETeskuErrorKind InKind, FString InMessage, FString InCode, int32 InStatus);
	FTeskuError(const FTeskuError&) = default;
	FTeskuError& operator=(const FTeskuError&) = default;
	FTeskuError(FTeskuError&& Other) noexcept;
	FTeskuError& operator=(FTeskuError&& Other) noexcept;

	static FTeskuError Api(FString Message, int32 Status, FString Code);
	static FTeskuError Auth(FString Message, int32 Status);
	static FTeskuError Plan(FString Message);
	static FTeskuError Network(FString Message);
	static FTeskuError Json(FString Message);
	static FTeskuError Cancelled();
	static FTeskuError Busy(FString Message);
	static FTeskuError Policy(FString Message, FString Code);
	static FTeskuError InvalidParams(FString Message);
	static FTeskuError Service(FString Message, FString Code);
	static FTeskuError Timeout(FString Message);
	static FTeskuError Internal(FString Message);

	/** True when the message or the code is not empty. */
	bool IsSet() const;
	/** The code for the wire: Code when set, else the kind's default code. */
	FString EnvelopeCode() const;
	/** The default wire code of a kind; "internal_error" for a value outside the enumeration. */
	static const TCHAR* DefaultCode(ETeskuErrorKind Kind);
};
