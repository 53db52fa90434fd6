/*
 * Implements the error value that carries a kind, an HTTP status, a machine-readable code and a
 * message. The factories fix the kind and, for most kinds, the code; status 0 stands where no HTTP
 * status applies. Whether an error is set depends on its two strings alone, which is why moving
 * from one empties them.
 */
#include "TeskuError.h"

FTeskuError::FTeskuError(ETeskuErrorKind InKind, FString InMessage, FString InCode, int32 InStatus)
	: Kind(InKind), Status(InStatus), Code(MoveTemp(InCode)), Message(MoveTemp(InMessage))
{
}

// A moved-from error keeps its kind and status; only the strings move.
FTeskuError::FTeskuError(FTeskuError&& Other) noexcept
	: Kind(Other.Kind), Status(Other.Status), Code(MoveTemp(Other.Code)), Message(MoveTemp(Other.Message))
{
	// Emptied explicitly so that IsSet is false for the moved-from error, whatever the string
	// moves left behind.
	Other.Code.Empty();
	Other.Message.Empty();
}

FTeskuError& FTeskuError::operator=(FTeskuError&& Other) noexcept
{
	// Without this test a self-move would empty the error's own strings below.
	if (this != &Other)
	{
		Kind = Other.Kind;
		Status = Other.Status;
		Code = MoveTemp(Other.Code);
		Message = MoveTemp(Other.Message);
		Other.Code.Empty();
		Other.Message.Empty();
	}
	return *this;
}

// Code may be empty, as when an answer named none; EnvelopeCode then gives "api_error".
FTeskuError FTeskuError::Api(FString Message, int32 Status, FString Code) { return FTeskuError(ETeskuErrorKind::Api, MoveTemp(Message), MoveTemp(Code), Status); }
FTeskuError FTeskuError::Auth(FString Message, int32 Status) { return FTeskuError(ETeskuErrorKind::Auth, MoveTemp(Message), TEXT("auth"), Status); }
FTeskuError FTeskuError::Plan(FString Message) { return FTeskuError(ETeskuErrorKind::Plan, MoveTemp(Message), TEXT("PLAN_FEATURE_REQUIRED"), 403); }
FTeskuError FTeskuError::Network(FString Message) { return FTeskuError(ETeskuErrorKind::Network, MoveTemp(Message), TEXT("network"), 0); }
FTeskuError FTeskuError::Json(FString Message) { return FTeskuError(ETeskuErrorKind::Json, MoveTemp(Message), TEXT("json"), 0); }
FTeskuError FTeskuError::Cancelled() { return FTeskuError(ETeskuErrorKind::Cancelled, TEXT("Cancelled."), TEXT("cancelled"), 0); }
FTeskuError FTeskuError::Busy(FString Message) { return FTeskuError(ETeskuErrorKind::Busy, MoveTemp(Message), TEXT("busy"), 0); }
FTeskuError FTeskuError::Policy(FString Message, FString Code) { return FTeskuError(ETeskuErrorKind::Policy, MoveTemp(Message), MoveTemp(Code), 0); }
FTeskuError FTeskuError::InvalidParams(FString Message) { return FTeskuError(ETeskuErrorKind::InvalidParams, MoveTemp(Message), TEXT("invalid_params"), 0); }
FTeskuError FTeskuError::Service(FString Message, FString Code) { return FTeskuError(ETeskuErrorKind::Service, MoveTemp(Message), MoveTemp(Code), 0); }
FTeskuError FTeskuError::Timeout(FString Message) { return FTeskuError(ETeskuErrorKind::Timeout, MoveTemp(Message), TEXT("timeout"), 0); }
FTeskuError FTeskuError::Internal(FString Message) { return FTeskuError(ETeskuErrorKind::Internal, MoveTemp(Message), TEXT("internal_error"), 0); }

// Kind and status do not count: an error with status 500 but no code and no message reads as not
// set.
bool FTeskuError::IsSet() const
{
	return !Message.IsEmpty() || !Code.IsEmpty();
}

FString FTeskuError::EnvelopeCode() const
{
	return Code.IsEmpty() ? FString(DefaultCode(Kind)) : Code;
}

// For kinds whose factory fixes the code, the text here is the same, so keep the two in step. The
// fallback matters for Api, Policy and Service, whose code comes from the caller.
const TCHAR* FTeskuError::DefaultCode(ETeskuErrorKind Kind)
{
	switch (Kind)
	{
	case ETeskuErrorKind::Api: return TEXT("api_error");
	case ETeskuErrorKind::Auth: return TEXT("auth");
	case ETeskuErrorKind::Plan: return TEXT("PLAN_FEATURE_REQUIRED");
	case ETeskuErrorKind::Network: return TEXT("network");
	case ETeskuErrorKind::Json: return TEXT("json");
	case ETeskuErrorKind::Cancelled: return TEXT("cancelled");
	case ETeskuErrorKind::Busy: return TEXT("busy");
	case ETeskuErrorKind::Policy: return TEXT("not_allowed");
	case ETeskuErrorKind::InvalidParams: return TEXT("invalid_params");
	case ETeskuErrorKind::Service: return TEXT("service_error");
	case ETeskuErrorKind::Timeout: return TEXT("timeout");
	// Covers Internal, and also a kind that has no case of its own.
	default: return TEXT("internal_error");
	}
}
