// FTeskuEnvelope: the one reply of a command run, an HTTP-like status and a JSON body.
#pragma once

#include "CoreMinimal.h"

class FJsonObject;
struct FTeskuError;

struct TESKUCORE_API FTeskuEnvelope
{
	/** The status the servers and the relay send with the body. */
	int32 StatusCode = 200;
	/** {"ok": true, "result": ...} or {"ok": false, "error": {"code", "message"[, "status_code"]}}. */
	TSharedPtr<FJsonObject> Body;

	/** Status 200 and the result itself in the body (not a copy); a null result becomes {}. */
	static FTeskuEnvelope Success(const TSharedPtr<FJsonObject>& Result);
	/** The error's reply status and its code, message and (when above 0) its own status. */
	static FTeskuEnvelope Failure(const FTeskuError& Error);
	/** The reply status of an error, from its kind (and, for 404, its code). */
	static int32 StatusFor(const FTeskuError& Error);

	/** True when the body says "ok": true. */
	bool Ok() const;
	/** The body as JSON text, pretty (tabs and line breaks) or condensed; "{}" without a body. */
	FString ToString(bool bPretty) const;
};
