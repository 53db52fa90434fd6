// FTeskuRelayStatus: what the panels and the relay commands show of the agent connection.
#pragma once

#include "CoreMinimal.h"
#include "Misc/DateTime.h"
#include "Server/TeskuRelayState.h"

class FJsonObject;

/** A copy of the relay's status record; a plain value. */
struct TESKUCORE_API FTeskuRelayStatus
{
	ETeskuRelayState State = ETeskuRelayState::Off;
	/** The last message for the user. */
	FString Message;
	/** E-mail of the signed-in account from the last connect; empty when the answer had none. */
	FString Account;
	/** The endpoint of the running connection. */
	FString Endpoint;
	/** The session id from the connect answer. */
	FString SessionId;
	/** UTC time of the last change of State. */
	FDateTime Since;
	/** Relayed requests run. */
	int32 HandledCount = 0;
	/** Relayed requests refused by the remote policy. */
	int32 RefusedCount = 0;
	/** Successful connects since the last start. */
	int32 ConnectCount = 0;

	/** Off, empty texts, zero counts, Since now. */
	FTeskuRelayStatus();

	/** {"state", "message", "account", "endpoint", "session_id", "since", "handled", "refused", "connects"}. */
	TSharedPtr<FJsonObject> ToJson() const;

	/** "off", "connecting", "connected", "retrying", "replaced", "refused"; "off" for anything else. */
	static const TCHAR* StateToken(ETeskuRelayState State);
};
