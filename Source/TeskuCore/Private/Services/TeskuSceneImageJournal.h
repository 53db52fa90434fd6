// The scene image journal: one JSON file per request id, written whole after every step; the
// request view made of it; and the recording of a failed step. Used by the request calls on the
// game thread and by each request's worker on its job's thread.
#pragma once

#include "CoreMinimal.h"
#include "TeskuError.h"

class FJsonObject;
class FJsonValue;
class FTeskuJob;
class FTeskuJobContext;

namespace UE::Tesku::SceneImages
{
	/** 1 to 64 ASCII letters, digits, "-" or "_". */
	bool IsValidRequestId(const FString& RequestId);
	/** The journal of the (valid) id: <JournalDir>/<id in lower case>.json, so ids that differ only
	 *  in case are one request on every platform. */
	FString JournalPath(const FString& RequestId);
	/** The journal; a null object when there is none; journal_unreadable when it cannot be read,
	 *  is not an object, or names another request. */
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> ReadJournal(const FString& RequestId);
	/** Replaces the id's journal with the object; false when it could not be written. */
	bool WriteJournal(const FString& RequestId, const TSharedPtr<FJsonObject>& Journal);
	/** Stamps "updated_at", then writes. */
	bool SaveJournal(const FString& RequestId, const TSharedPtr<FJsonObject>& Journal);
	/** Now, as "%Y-%m-%dT%H:%M:%SZ". */
	FString UtcStamp();

	/** What callers are told about a request; the job's live state when one is given. */
	TSharedPtr<FJsonObject> BuildRequestView(const TSharedPtr<FJsonObject>& Journal, const TSharedPtr<FTeskuJob>& Job);
	/** {"code", "http_status", "message"} of an error. */
	TSharedPtr<FJsonObject> ErrorObject(const FTeskuError& Error);
	/** Records a failed service call in the journal (unless a cancel, or the status already holds its
	 *  own error), sets the job's result to the view and answers the error the job ends with. */
	FTeskuError FailStep(const FString& RequestId, const TSharedPtr<FJsonObject>& Journal, FTeskuJobContext& Context, FTeskuError Error);

	// Reading journals and requests: only a value of the right JSON type counts.

	FString Str(const TSharedPtr<FJsonObject>& Object, const TCHAR* Key);
	bool Flag(const TSharedPtr<FJsonObject>& Object, const TCHAR* Key);
	/** The key's object; null when absent or not an object. */
	TSharedPtr<FJsonObject> Obj(const TSharedPtr<FJsonObject>& Object, const TCHAR* Key);
	/** The key's object, made (empty) and set when absent or not an object. */
	TSharedPtr<FJsonObject> ObjOrNew(const TSharedPtr<FJsonObject>& Object, const TCHAR* Key);
	/** A string value, or JSON null for an empty one. */
	TSharedPtr<FJsonValue> StringOrNull(const FString& Text);
}
