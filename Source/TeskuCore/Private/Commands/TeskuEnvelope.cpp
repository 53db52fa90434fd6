/*
 * Wraps the outcome of a command in a JSON body with an "ok" flag and either a "result" or an
 * "error", next to a numeric status code. Success and Failure fill in both together, and Failure
 * takes its code from StatusFor. Ok and ToString only read the body and accept an envelope that
 * has none: it is not ok and prints as an empty object.
 */
#include "Commands/TeskuEnvelope.h"

#include "Dom/JsonObject.h"
#include "Policies/CondensedJsonPrintPolicy.h"
#include "Policies/PrettyJsonPrintPolicy.h"
#include "Serialization/JsonSerializer.h"
#include "Serialization/JsonWriter.h"
#include "TeskuError.h"

FTeskuEnvelope FTeskuEnvelope::Success(const TSharedPtr<FJsonObject>& Result)
{
	FTeskuEnvelope Envelope;
	Envelope.StatusCode = 200;
	Envelope.Body = MakeShared<FJsonObject>();
	Envelope.Body->SetBoolField(TEXT("ok"), true);
	// A command without a result still sends an empty object, so "result" is present in every
	// success.
	Envelope.Body->SetObjectField(TEXT("result"), Result.IsValid() ? Result : MakeShared<FJsonObject>());
	return Envelope;
}

FTeskuEnvelope FTeskuEnvelope::Failure(const FTeskuError& Error)
{
	FTeskuEnvelope Envelope;
	Envelope.StatusCode = StatusFor(Error);
	Envelope.Body = MakeShared<FJsonObject>();
	Envelope.Body->SetBoolField(TEXT("ok"), false);
	TSharedPtr<FJsonObject> ErrorObject = MakeShared<FJsonObject>();
	ErrorObject->SetStringField(TEXT("code"), Error.EnvelopeCode());
	ErrorObject->SetStringField(TEXT("message"), Error.Message);
	// This is the status carried by the error itself, which can differ from the envelope's
	// StatusCode; zero or less means there is none to report.
	if (Error.Status > 0)
	{
		ErrorObject->SetNumberField(TEXT("status_code"), Error.Status);
	}
	Envelope.Body->SetObjectField(TEXT("error"), ErrorObject);
	return Envelope;
}

int32 FTeskuEnvelope::StatusFor(const FTeskuError& Error)
{
	switch (Error.Kind)
	{
	case ETeskuErrorKind::Json:
	case ETeskuErrorKind::Internal:
		return 500;
	case ETeskuErrorKind::Busy:
		return 409;
	case ETeskuErrorKind::Policy:
		return 403;
	case ETeskuErrorKind::InvalidParams:
		return 400;
	case ETeskuErrorKind::Timeout:
		return 504;
	default:
		// The raw code, not the kind's default: only an explicit "unknown_command" is a 404.
		return Error.Code.Equals(TEXT("unknown_command"), ESearchCase::IgnoreCase) ? 404 : 422;
	}
}

bool FTeskuEnvelope::Ok() const
{
	bool bOk = false;
	return Body.IsValid() && Body->TryGetBoolField(TEXT("ok"), bOk) && bOk;
}

FString FTeskuEnvelope::ToString(bool bPretty) const
{
	if (!Body.IsValid())
	{
		return TEXT("{}");
	}
	FString Text;
	if (bPretty)
	{
		FJsonSerializer::Serialize(Body.ToSharedRef(), TJsonWriterFactory<TCHAR, TPrettyJsonPrintPolicy<TCHAR>>::Create(&Text));
	}
	else
	{
		FJsonSerializer::Serialize(Body.ToSharedRef(), TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Text));
	}
	return Text;
}
