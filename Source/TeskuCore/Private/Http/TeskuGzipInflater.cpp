/*
 * Drives zlib's inflate over input that arrives in pieces and passes each filled block of output
 * on to the caller's sink. The stream state lives across Feed calls, so pieces must come in order.
 * One input may hold several gzip members back to back; the stream is reset between them.
 */
#include "TeskuGzipInflater.h"

#include "zlib.h"
#include "Http/TeskuInflatingArchive.h"

struct FTeskuGzipInflater::FState
{
	z_stream Stream{};
	bool bStarted = false;
	bool bFailed = false;
};

FTeskuGzipInflater::FTeskuGzipInflater()
	: State(MakeUnique<FState>())
{
	OutBuffer.SetNum(FTeskuInflatingArchive::OutBufferBytes);
}

FTeskuGzipInflater::~FTeskuGzipInflater()
{
	// inflateEnd may only follow a successful inflateInit2, which first happens in Feed.
	if (State->bStarted) { inflateEnd(&State->Stream); }
}

bool FTeskuGzipInflater::IsGzip(const uint8* Data, int64 Num)
{
	return Num >= 2 && Data[0] == 0x1F && Data[1] == 0x8B;
}

bool FTeskuGzipInflater::Feed(const uint8* Data, int64 Num, TFunctionRef<bool(const uint8*, int64)> Sink, FString& OutError)
{
	// A failure is final: later calls return false and leave OutError as it was.
	if (State->bFailed) { return false; }
	if (Num <= 0) { return true; }
	z_stream& Stream = State->Stream;
	if (!State->bStarted)
	{
		// Window bits 31: a gzip wrapper and nothing else.
		if (inflateInit2(&Stream, 15 + 16) != Z_OK)
		{
			State->bFailed = true;
			OutError = TEXT("inflateInit2 failed");
			return false;
		}
		State->bStarted = true;
	}
	else if (bMemberEnded)
	{
		// More input after a member that ended with its piece: the next member starts.
		if (inflateReset(&Stream) != Z_OK)
		{
			State->bFailed = true;
			OutError = TEXT("inflateReset failed");
			return false;
		}
		bMemberEnded = false;
	}

	const uint8* Input = Data;
	int64 Remaining = Num;
	// Set before any input is consumed, so a body cut off in the middle reads as incomplete.
	bInMember = true;
	for (;;)
	{
		// zlib counts input in a uInt, so a larger piece is offered in slices of at most 1 GiB.
		const uInt Offered = (uInt)FMath::Min<int64>(Remaining, 1 << 30);
		Stream.next_in = const_cast<Bytef*>(reinterpret_cast<const Bytef*>(Input));
		Stream.avail_in = Offered;
		Stream.next_out = reinterpret_cast<Bytef*>(OutBuffer.GetData());
		Stream.avail_out = (uInt)OutBuffer.Num();
		const int Result = inflate(&Stream, Z_NO_FLUSH);
		const int64 Consumed = (int64)(Offered - Stream.avail_in);
		const int64 Produced = (int64)OutBuffer.Num() - (int64)Stream.avail_out;
		Input += Consumed;
		Remaining -= Consumed;
		// When the sink stops, OutError is left untouched, which sets this case apart from a zlib
		// error.
		if (Produced > 0 && !Sink(OutBuffer.GetData(), Produced))
		{
			State->bFailed = true;
			return false;
		}
		if (Result == Z_STREAM_END)
		{
			bInMember = false;
			// With no input left, the reset waits for the next Feed, so a body that ends here
			// counts as complete.
			if (Remaining == 0)
			{
				bMemberEnded = true;
				return true;
			}
			if (inflateReset(&Stream) != Z_OK)
			{
				State->bFailed = true;
				OutError = TEXT("inflateReset failed");
				return false;
			}
			bInMember = true;
			continue;
		}
		// Z_BUF_ERROR only says that no progress was possible with these buffers; zlib can go on
		// once it gets more input or room.
		if (Result != Z_OK && Result != Z_BUF_ERROR)
		{
			State->bFailed = true;
			OutError = FString::Printf(TEXT("inflate failed (%d)"), Result);
			return false;
		}
		// The input is used up and nothing is left inside the inflater: wait for more.
		if (Remaining == 0 && Stream.avail_out != 0) { return true; }
		// No progress is possible with what is here.
		if (Consumed == 0 && Produced == 0) { return true; }
	}
}
