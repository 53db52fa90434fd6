// FTeskuGzipInflater: gunzips a body fed in pieces (window bits 31, gzip wrapper only), one
// member after another. The one place of the module that talks to zlib.
#pragma once

#include "CoreMinimal.h"

class FTeskuGzipInflater
{
public:
	FTeskuGzipInflater();
	~FTeskuGzipInflater();
	FTeskuGzipInflater(const FTeskuGzipInflater&) = delete;
	FTeskuGzipInflater& operator=(const FTeskuGzipInflater&) = delete;

	/** True when the body starts with the gzip magic 0x1F 0x8B. */
	static bool IsGzip(const uint8* Data, int64 Num);

	/** Inflates one piece of input and hands each block of output to Sink (which answers false
	 *  to stop). False with OutError on an inflater error or when Sink stopped. */
	bool Feed(const uint8* Data, int64 Num, TFunctionRef<bool(const uint8*, int64)> Sink, FString& OutError);
	/** True when every member fed so far has ended: the input did not stop inside a member. */
	bool IsComplete() const { return !bInMember; }

private:
	struct FState;
	TUniquePtr<FState> State;
	TArray<uint8> OutBuffer;
	bool bInMember = false;
	bool bMemberEnded = false;
};
