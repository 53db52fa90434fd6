/*
 * Turns the relay's state, texts and counters into one flat JSON object, with the state written as
 * a lower-case word and the start time as ISO 8601 text.
 */
#include "Server/TeskuRelayStatus.h"

#include "Dom/JsonObject.h"

FTeskuRelayStatus::FTeskuRelayStatus()
	: Since(FDateTime::UtcNow())
{
}

// Takes no lock: a caller reading a status that other threads update must hold its lock or pass a
// copy.
TSharedPtr<FJsonObject> FTeskuRelayStatus::ToJson() const
{
	TSharedPtr<FJsonObject> Object = MakeShared<FJsonObject>();
	Object->SetStringField(TEXT("state"), StateToken(State));
	Object->SetStringField(TEXT("message"), Message);
	Object->SetStringField(TEXT("account"), Account);
	Object->SetStringField(TEXT("endpoint"), Endpoint);
	Object->SetStringField(TEXT("session_id"), SessionId);
	Object->SetStringField(TEXT("since"), Since.ToIso8601());
	Object->SetNumberField(TEXT("handled"), HandledCount);
	Object->SetNumberField(TEXT("refused"), RefusedCount);
	Object->SetNumberField(TEXT("connects"), ConnectCount);
	return Object;
}

const TCHAR* FTeskuRelayStatus::StateToken(ETeskuRelayState State)
{
	switch (State)
	{
	case ETeskuRelayState::Connecting: return TEXT("connecting");
	case ETeskuRelayState::Connected: return TEXT("connected");
	case ETeskuRelayState::Retrying: return TEXT("retrying");
	case ETeskuRelayState::Replaced: return TEXT("replaced");
	case ETeskuRelayState::Refused: return TEXT("refused");
	// Covers the off state and any value without a case of its own, so the result is never null.
	default: return TEXT("off");
	}
}
