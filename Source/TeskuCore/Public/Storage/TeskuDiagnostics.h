// FTeskuDiagnostics: the journal of jobs that ended badly, "failures.jsonl" (one condensed JSON
// record per line, oldest first), scrubbed of secrets and kept to the newest records.
#pragma once

#include "CoreMinimal.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"

struct TESKUCORE_API FTeskuDiagnostics
{
	/** The number of newest records the journal keeps. */
	static constexpr int32 Keep = 500;
	/** The journal is kept below this size: an append drops the oldest records past it, and of a
	 *  larger file (written by hand, or before the cap) only its newest part is read. */
	static constexpr int64 MaxJournalBytes = 16 * 1024 * 1024;
	/** Longest text value of a record, in characters; a longer one is cut and marked. */
	static constexpr int32 MaxTextChars = 4096;
	/** Largest record, as a line of UTF-8; a larger one keeps only its main fields. */
	static constexpr int32 MaxRecordBytes = 64 * 1024;

	static const TCHAR* LogName() { return TEXT("failures.jsonl"); }
	/** Folder/failures.jsonl. */
	static FString LogPath(const FString& Folder);

	/**
	 * Adds the scrubbed record, its texts and size capped, as the newest line and keeps the newest
	 * Keep lines within MaxJournalBytes; answers the journal's path, or empty when it could not be
	 * stored. An existing journal that cannot be read is left as it is.
	 */
	static FString Append(const FString& Folder, const TSharedPtr<FJsonObject>& Record, int32 Keep);
	/** Up to Limit records, newest first, of one kind (ignoring case) or of all when Kind is empty. */
	static TArray<TSharedPtr<FJsonObject>> Read(const FString& Folder, int32 Limit, const FString& Kind);

	/** Names whose values are secrets: containing key, token, secret, password, authorization or cookie, but not the id names. */
	static bool IsSecretName(const FString& Name);
	/** A copy with the values of secret names replaced by "[redacted]"; never null. */
	static TSharedPtr<FJsonObject> Scrub(const TSharedPtr<FJsonObject>& Object);
	static TSharedPtr<FJsonValue> Scrub(const TSharedPtr<FJsonValue>& Value);
	/**
	 * Text fit for a journal, a log line or an error: the secret (by default the API key in effect)
	 * becomes "[redacted]", and signed addresses lose their query strings.
	 */
	static FString ScrubText(const FString& Text, const FString& Secret = FString());
	/** The text whole when it holds at most MaxTextChars characters, else its first MaxTextChars
	 *  followed by a mark that says how much was cut. */
	static FString CapText(const FString& Text);
	/** The record as the journal stores it: scrubbed, texts cut to MaxTextChars, and reduced to
	 *  its main fields when it would still exceed MaxRecordBytes; one condensed line. */
	static FString RecordLine(const TSharedPtr<FJsonObject>& Record, const FString& Secret = FString());
};
